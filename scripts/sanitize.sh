#!/bin/sh
# Builds korandel and its tests in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test there. Any finding fails its test; leaks are reported except those that
# sanitize/lsan-suppressions.txt lists (memory that third-party libraries keep until the end).
set -e
cd "$(dirname "$0")/.."
here="$(pwd)"
# A picture's reader runs in a child whose address space cannot be limited under the sanitizer: allocations
# above 1 GiB are refused instead, as the limit refuses them in the normal build.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:allocator_may_return_null=1:max_allocation_size_mb=1024"
export LSAN_OPTIONS="suppressions=$here/sanitize/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORANDEL_SANITIZE=ON \
  -DKORANDEL_TESTS=ON -DKORANDEL_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j2
