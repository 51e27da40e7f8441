#!/bin/sh
# Builds the Debian package in build-package/ (the program and its manual page, no tests or benchmarks) and
# prints the package's path on standard output.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORANDEL_TESTS=OFF -DKORANDEL_BENCHMARKS=OFF >/dev/null
cmake --build build-package -j"$(nproc)" >&2
rm -f build-package/korandel_*.deb
(cd build-package && cpack -G DEB >&2)
ls "$(pwd)"/build-package/korandel_*.deb
