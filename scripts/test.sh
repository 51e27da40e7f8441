#!/bin/sh
# The README's test command: installs what the tests need, builds everything and runs every test; checks the
# manual page, the Debian package and the run command in a clean clone; fuzzes every fuzz target briefly;
# then builds and runs the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh
ctest --test-dir build --output-on-failure -j2
scripts/check-package.sh
scripts/check-run.sh
scripts/fuzz.sh
scripts/sanitize.sh
