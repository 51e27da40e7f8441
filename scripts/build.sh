#!/bin/sh
# Configures and builds korandel, its tests, its benchmarks and its manual page in build/.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORANDEL_TESTS=ON -DKORANDEL_BENCHMARKS=ON >/dev/null
cmake --build build -j"$(nproc)"
