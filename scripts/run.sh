#!/bin/sh
# The README's run command: installs what building and running korandel needs, builds the program alone in
# build/, and starts it in the current directory (where the pictures are) with the arguments it was given.
# Standard output is korandel's own: everything else here goes to standard error.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -w "$here" ] || { [ -e "$here/build" ] && [ ! -w "$here/build" ]; }; then
  echo "korandel is built inside its checkout, and $here cannot be written by you." >&2
  echo "Clone korandel into a folder of your own, or install its Debian package (see the README)." >&2
  exit 1
fi
"$here/scripts/setup.sh" run >&2
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORANDEL_TESTS=OFF -DKORANDEL_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$here/build" -j"$(nproc)" --target korandel >&2
exec "$here/build/korandel" "$@"
