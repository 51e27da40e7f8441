#!/bin/sh
# Builds every fuzz target with clang in build-fuzz/ and runs each one for a fixed number of runs
# (KORANDEL_FUZZ_RUNS, 20000 by default), so that a slow machine tests as much as a fast one, keeping its corpus
# for the next time. The targets and their options come from the list that the build writes, so a new target is
# fuzzed as soon as it is declared.
set -e
cd "$(dirname "$0")/.."
here="$(pwd)"
runs="${KORANDEL_FUZZ_RUNS:-20000}"
cxx="${KORANDEL_FUZZ_CXX:-clang++-16}"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DKORANDEL_FUZZ=ON -DKORANDEL_TESTS=OFF -DKORANDEL_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets
export LSAN_OPTIONS="suppressions=$here/sanitize/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
count=0
while read -r program options; do
  [ -n "$program" ] || continue
  name="$(basename "$program")"
  mkdir -p "build-fuzz/corpus/$name"
  started="$(date +%s%N)"
  # The corpus that grows comes first; a target's options may name folders of seeds after it, only read.
  # shellcheck disable=SC2086 # the options are separate words
  if ! timeout -k 10 1800 "$program" "build-fuzz/corpus/$name" -runs="$runs" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$name-" $options >"build-fuzz/$name.log" 2>&1; then
    tail -n 40 "build-fuzz/$name.log"
    echo "fuzzing $name failed; its log is build-fuzz/$name.log" >&2
    exit 1
  fi
  done_runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$name.log")"
  milliseconds=$((($(date +%s%N) - started) / 1000000))
  echo "fuzzing $name: ${done_runs:-?} runs in $milliseconds ms" \
    "($((${done_runs:-0} * 1000 / (milliseconds > 0 ? milliseconds : 1))) a second), no failure"
  count=$((count + 1))
done < build-fuzz/fuzz_targets.txt
[ "$count" -gt 0 ] || { echo "the fuzz build produced no fuzz target" >&2; exit 1; }
