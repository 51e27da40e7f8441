#!/bin/sh
# The README's run command in a clean clone of this checkout's last commit: it builds nothing but the program,
# keeps its build output off standard output, and korandel, its answers piped in, ends with status 0. Then the
# paths of a user who is not root: without sudo it says what root must run; with sudo it installs through it;
# a checkout the user cannot write, or a build/ that root made in it, is refused with a message naming the fix;
# root in the user's checkout builds as the user. Every run has a deadline.
set -e
source_tree="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail() { echo "run check: $*" >&2; exit 1; }
show() { echo "--- $1:" >&2; cat "$1" >&2; }

# The checkout may belong to another user than the one that checks it (root in a user's checkout): its last
# commit is copied out with git archive, which reads it in this process and so needs no global git setting.
clone="$tmp/korandel"
mkdir "$clone"
git -c safe.directory="$source_tree" -C "$source_tree" archive HEAD | tar -x -C "$clone"
mkdir "$tmp/pictures"
cd "$tmp/pictures"

# A preview given up at once, then the end: no picture needed, and no display.
status=0
printf '2\nexit\n3\n' | env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 10 1200 "$clone/scripts/run.sh" \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 0 ] || { show "$tmp/err"; fail "the run command ended with status $status"; }
[ ! -s "$tmp/out" ] || { show "$tmp/out"; fail "something other than korandel wrote to standard output"; }
built="$(cd "$clone/build" && find . -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort | tr '\n' ' ')"
[ "$built" = "./korandel ./tools/make_glyph_table " ] || fail "the run command built more than the program: $built"
grep -qx 'KORANDEL_TESTS:BOOL=OFF' "$clone/build/CMakeCache.txt" || fail "the run command configured the tests"
[ -z "$(ls -A "$tmp/pictures")" ] || fail "the run left files in the current directory: $(ls -A "$tmp/pictures")"

# The rest runs as a user who is not root: nobody, when this check runs as root.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else "$@"; fi
}
run_packages="$(sed -n 's/^run_packages="\(.*\)"$/\1/p' "$clone/scripts/setup.sh")"
[ -n "$run_packages" ] || fail "no run_packages line in scripts/setup.sh"

# A checkout that the user cannot write: a message and status 1, nothing installed or built.
if [ "$(id -u)" -ne 0 ]; then chmod a-w "$clone"; fi
status=0
as_user timeout -k 10 60 env -u DISPLAY -u WAYLAND_DISPLAY "$clone/scripts/run.sh" </dev/null \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$(id -u)" -eq 0 ] || chmod u+w "$clone"
[ "$status" -eq 1 ] || { show "$tmp/err"; fail "an unwritable checkout gave status $status, not 1"; }
grep -q "cannot be written by you" "$tmp/err" \
  || { show "$tmp/err"; fail "no message about the unwritable checkout"; }
[ ! -s "$tmp/out" ] || fail "the refusal wrote to standard output"

# A Debian where none of the packages is installed, seen through a dpkg-query that knows none, with a PATH that
# holds only what the scripts use, and no sudo.
[ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$clone"
mkdir "$tmp/bin"
for tool in dirname id env stat find; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query"
chmod 755 "$tmp/bin" "$tmp/bin/dpkg-query"
status=0
as_user timeout -k 10 60 env -i PATH="$tmp/bin" HOME="$tmp" "$clone/scripts/run.sh" </dev/null \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 1 ] || { show "$tmp/err"; fail "without sudo the run command gave status $status, not 1"; }
[ ! -s "$tmp/out" ] || fail "the refusal wrote to standard output"
! grep -qi "not found" "$tmp/err" || { show "$tmp/err"; fail "a command was not found"; }
[ "$(grep -c 'apt-get' "$tmp/err")" -eq 1 ] || { show "$tmp/err"; fail "not exactly one apt-get line"; }
# shellcheck disable=SC2086 # the package names are separate words
expected="  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(echo $run_packages)"
grep -qxF "$expected" "$tmp/err" || { show "$tmp/err"; fail "the apt-get line is not: $expected"; }

# With sudo, the installation goes through it (here a sudo that notes what it was asked to run).
printf '#!/bin/sh\necho "$*" >>"%s/sudo.log"\n' "$tmp" >"$tmp/bin/sudo"
chmod 755 "$tmp/bin/sudo"
touch "$tmp/sudo.log"
chmod 666 "$tmp/sudo.log"
status=0
as_user timeout -k 10 60 env -i PATH="$tmp/bin" HOME="$tmp" "$clone/scripts/setup.sh" run </dev/null \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 0 ] || { show "$tmp/err"; fail "with sudo the setup gave status $status"; }
grep -q "^env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(echo $run_packages)\$" \
  "$tmp/sudo.log" \
  || { show "$tmp/sudo.log"; fail "the setup did not install the packages through sudo"; }

# The arguments reach korandel, and its standard output is all that standard output holds.
version="$(sed -n 's/^project(korandel VERSION \([0-9.]*\).*/\1/p' "$clone/CMakeLists.txt")"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 10 300 "$clone/scripts/run.sh" --version </dev/null \
  >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 0 ] || { show "$tmp/err"; fail "run.sh --version ended with status $status"; }
[ "$(cat "$tmp/out")" = "korandel $version" ] \
  || { show "$tmp/out"; fail "run.sh --version printed more or other than korandel $version"; }

if [ "$(id -u)" -eq 0 ]; then
  # Root ran the command in nobody's checkout: it built as nobody, so nothing there is root's.
  [ -z "$(find "$clone" ! -user nobody -print -quit)" ] \
    || fail "root's run left files that are not the checkout owner's: $(find "$clone" ! -user nobody | head -3)"
  # A build/ that holds root's files (an older root build): the user is told which folder and how to mend it.
  touch "$clone/build/made-by-root"
  status=0
  as_user timeout -k 10 60 env -u DISPLAY -u WAYLAND_DISPLAY "$clone/scripts/run.sh" --version </dev/null \
    >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 1 ] || { show "$tmp/err"; fail "a build/ with root's files gave status $status, not 1"; }
  grep -q "^$clone/build holds files that belong to root" "$tmp/err" \
    || { show "$tmp/err"; fail "the message does not name $clone/build and root"; }
  grep -qxF "  chown -R nobody: '$clone/build'" "$tmp/err" || { show "$tmp/err"; fail "no chown line"; }
fi

echo "run check: a clean clone built only korandel and ran it (status 0); without sudo, with sudo, in an" \
  "unwritable checkout, as root in a user's checkout and with root's files in build/ the run command behaved"
