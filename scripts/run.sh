#!/bin/sh
# The README's run command: installs what building and running korandel needs, builds the program alone in
# build/, and starts it in the current directory (where the pictures are) with the arguments it was given.
# Standard output is korandel's own: everything else here goes to standard error. Root in a checkout that
# belongs to somebody else builds as its owner, so that the checkout never holds files its owner cannot change.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
me="$(id -u)"
owner="$(stat -c %u "$here")"
build_as=""
if [ "$me" -eq 0 ] && [ "$owner" -ne 0 ]; then
  build_as="setpriv --reuid=$owner --regid=$(stat -c %g "$here") --clear-groups --"
  # What an earlier root build left behind becomes the owner's again.
  if [ -e "$here/build" ]; then chown -R "$owner:$(stat -c %g "$here")" "$here/build"; fi
elif [ ! -w "$here" ]; then
  echo "korandel is built inside its checkout, and $here cannot be written by you." >&2
  echo "Clone korandel into a folder of your own, or install its Debian package (see the README)." >&2
  exit 1
elif [ -e "$here/build" ] && [ -n "$(find "$here/build" ! -user "$me" -print -quit)" ]; then
  echo "$here/build holds files that belong to $(stat -c %U "$(find "$here/build" ! -user "$me" -print -quit)")," \
    "not to you (a build as another user made them), so korandel cannot be built there." >&2
  echo "As root, run:" >&2
  echo "  chown -R $(id -un): '$here/build'" >&2
  echo "and then this command again." >&2
  exit 1
fi
"$here/scripts/setup.sh" run >&2
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  $build_as cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORANDEL_TESTS=OFF -DKORANDEL_BENCHMARKS=OFF >/dev/null
fi
$build_as cmake --build "$here/build" -j"$(nproc)" --target korandel >&2
exec "$here/build/korandel" "$@"
