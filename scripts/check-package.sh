#!/bin/sh
# Builds the Debian package from a configured build tree, unpacks it and checks what a user gets: a Depends
# that names SDL2, the program, the compressed manual page (which renders without warnings), the README, and
# the unpacked program's --version.
set -e
cd "$(dirname "$0")/.."
fail() { echo "package check: $*" >&2; exit 1; }
deb="$(scripts/package.sh)"
[ -f "$deb" ] || fail "no package was made"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"

version="$(sed -n 's/^project(korandel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$(dpkg-deb -f "$deb" Package)" = korandel ] || fail "the package is not named korandel"
package_version="$(dpkg-deb -f "$deb" Version)"
[ "$package_version" = "$version" ] || fail "package version $package_version, not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
printf '%s\n' "$depends" | grep -q 'libsdl2-2\.0-0' || fail "Depends does not name SDL2: $depends"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "the package has no long description"

[ -x "$tmp/root/usr/bin/korandel" ] || fail "no /usr/bin/korandel"
programs="$(find "$tmp/root" -type f -perm -u+x | sed "s|^$tmp/root||")"
[ "$programs" = /usr/bin/korandel ] || fail "programs other than korandel in the package: $programs"
page="$tmp/root/usr/share/man/man1/korandel.1.gz"
[ -f "$page" ] || fail "no manual page at /usr/share/man/man1/korandel.1.gz"
[ ! -e "$tmp/root/usr/share/man/man1/korandel.1" ] || fail "an uncompressed manual page beside the compressed one"
gzip -dc "$page" >"$tmp/korandel.1" || fail "the manual page is not gzip data"
scripts/check-manual.sh "$tmp/korandel.1" || fail "the packaged manual page does not render cleanly"
[ -f "$tmp/root/usr/share/doc/korandel/README.md" ] || fail "no README in /usr/share/doc/korandel"

status=0
out="$(env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 20 "$tmp/root/usr/bin/korandel" --version \
  </dev/null 2>"$tmp/err")" || status=$?
[ "$status" -eq 0 ] || fail "korandel --version ended with status $status: $(cat "$tmp/err")"
[ "$out" = "korandel $version" ] || fail "korandel --version printed \"$out\", not \"korandel $version\""
echo "package check: $(basename "$deb") holds korandel $version, its manual page and README; Depends: $depends"
