#!/bin/sh
# Sets up, builds and runs every test, then fuzzes the answer parsers briefly.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j2
# The answer parsers take whatever is typed: a short libFuzzer run over them.
mkdir -p build/fuzz/corpus
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
  src/console/answers.cc src/console/answers_fuzz.cc -o build/fuzz/answers_fuzz
build/fuzz/answers_fuzz -max_total_time=20 -max_len=300 -print_final_stats=0 build/fuzz/corpus 2>build/fuzz/log \
  || { tail -n 40 build/fuzz/log; exit 1; }
echo "fuzzing: $(grep -c . build/fuzz/log) log lines, no failure"
