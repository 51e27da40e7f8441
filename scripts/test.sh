#!/bin/sh
# The README's test command: installs what the tests need, builds everything in build/ and runs the whole CTest
# suite (unit tests, the real binary, the real window under Xvfb, real terminals, the manual page, the Debian
# package through lintian). The longer checks that CI adds are in scripts/ci-checks.sh.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
