#!/bin/sh
# The page in a real browser: builds build-web/korandel.html (scripts/build-web.sh) and runs tests/web/page_test.py
# in Debian's headless chromium against the program in build/ (made by the README's test command), with a time
# limit. `check-web.sh --screenshot doc/web-page.png` also writes the README's picture of the page.
set -e
cd "$(dirname "$0")/.."
[ -x build/korandel ] || scripts/build.sh
scripts/build-web.sh >/dev/null
timeout 300 /usr/bin/python3 tests/web/page_test.py build-web/korandel.html build/korandel "$@"
