# Sourced by the run and test commands, with $here set to the checkout. Root working in a checkout that belongs
# to somebody else builds (and tests) as its owner, so that the checkout never holds files its owner cannot
# change: $as_owner is then the prefix that runs a command as the owner, with the owner's home, and what an
# earlier build as root left in build/ becomes the owner's again. Anybody else must be able to write the
# checkout and its build/; otherwise this says what is wrong and how to mend it, and exits with status 1.
me="$(id -u)"
owner="$(stat -c %u "$here")"
as_owner=""
if [ "$me" -eq 0 ] && [ "$owner" -ne 0 ]; then
  group="$(stat -c %g "$here")"
  owner_home="$(getent passwd "$owner" | cut -d: -f6)"
  [ -d "$owner_home" ] && [ -w "$owner_home" ] || owner_home="$here/build"
  as_owner="setpriv --reuid=$owner --regid=$group --clear-groups -- env HOME=$owner_home"
  if [ -e "$here/build" ]; then chown -R "$owner:$group" "$here/build"; fi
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
