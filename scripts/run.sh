#!/bin/sh
# The README's run command: installs what building and running korandel needs, builds the program alone in
# build/, and starts it in the current directory (where the pictures are) with the arguments it was given.
# Standard output is korandel's own: everything else here goes to standard error. Root in a checkout that
# belongs to somebody else builds as its owner, so that the checkout never holds files its owner cannot change.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/owner.sh"
"$here/scripts/setup.sh" run >&2
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  $as_owner cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORANDEL_TESTS=OFF -DKORANDEL_BENCHMARKS=OFF >/dev/null
fi
$as_owner cmake --build "$here/build" -j"$(nproc)" --target korandel >&2
exec "$here/build/korandel" "$@"
