#!/bin/sh
# The longer checks that CI runs after the README's test command: the run command in a clean clone
# (scripts/check-run.sh), the page built and tested in headless chromium against the program that the test
# command built (scripts/check-web.sh), every fuzz target for a fixed number of runs (scripts/fuzz.sh), and the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh).
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh ci
scripts/check-run.sh
scripts/check-web.sh
scripts/fuzz.sh
scripts/sanitize.sh
