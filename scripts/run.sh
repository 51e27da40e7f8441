#!/bin/sh
# Sets up, builds and starts korandel in the current directory (where the pictures are).
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "$here/build/korandel"
