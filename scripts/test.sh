#!/bin/sh
# The README's test command: installs what the tests need, builds everything in build/ and runs the whole CTest
# suite (unit tests, the real binary, the real window under Xvfb, real terminals, the manual page, the Debian
# package through lintian). The longer checks that CI adds are in scripts/ci-checks.sh. Root in a checkout that
# belongs to somebody else builds and tests as its owner, as the run command does.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/owner.sh"
"$here/scripts/setup.sh" test
$as_owner "$here/scripts/build.sh"
$as_owner ctest --test-dir "$here/build" --output-on-failure -j"$(nproc)"
