#!/bin/sh
# Makes the Debian package from the build tree given (build/ by default, already built) into a scratch folder,
# passes it through lintian, unpacks it and checks what a user gets: a Depends that names SDL2, libjpeg-turbo
# and Little CMS, the program built hardened, the compressed manual page (which renders without warnings), README
# and changelog, the machine-readable copyright, and the unpacked program's --version.
set -e
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
fail() { echo "package check: $*" >&2; exit 1; }
[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build tree"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1) \
  || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$tmp"/package/korandel_*.deb)"
[ -f "$deb" ] || fail "no package was made"
dpkg-deb -x "$deb" "$tmp/root"

# lintian: no error and no warning (the informational tags that remain are explained in the README).
lintian --display-info --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 \
  || { cat "$tmp/lintian" >&2; fail "lintian found errors or warnings"; }

version="$(sed -n 's/^project(korandel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$(dpkg-deb -f "$deb" Package)" = korandel ] || fail "the package is not named korandel"
package_version="$(dpkg-deb -f "$deb" Version)"
[ "$package_version" = "$version" ] || fail "package version $package_version, not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
printf '%s\n' "$depends" | grep -q 'libsdl2-2\.0-0' || fail "Depends does not name SDL2: $depends"
for library in libjpeg62-turbo liblcms2-2; do
  printf '%s\n' "$depends" | grep -q "$library" || fail "Depends does not name $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "the package has no long description"

[ -x "$tmp/root/usr/bin/korandel" ] || fail "no /usr/bin/korandel"
programs="$(find "$tmp/root" -type f -perm -u+x | sed "s|^$tmp/root||")"
[ "$programs" = /usr/bin/korandel ] || fail "programs other than korandel in the package: $programs"
page="$tmp/root/usr/share/man/man1/korandel.1.gz"
[ -f "$page" ] || fail "no manual page at /usr/share/man/man1/korandel.1.gz"
[ ! -e "$tmp/root/usr/share/man/man1/korandel.1" ] || fail "an uncompressed manual page beside the compressed one"
gzip -dc "$page" >"$tmp/korandel.1" || fail "the manual page is not gzip data"
scripts/check-manual.sh "$tmp/korandel.1" || fail "the packaged manual page does not render cleanly"
doc="$tmp/root/usr/share/doc/korandel"
for file in README.md.gz changelog.gz; do
  gzip -t "$doc/$file" 2>/dev/null || fail "no compressed $file in /usr/share/doc/korandel"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
  || fail "no machine-readable copyright in /usr/share/doc/korandel"
grep -q '^License: Expat' "$doc/copyright" || fail "the copyright file does not give the MIT (Expat) licence"
# Hardened as Debian builds: fortified calls, a stack protector, read-only relocations bound now.
headers="$(LC_ALL=C readelf -W -d -l -s "$tmp/root/usr/bin/korandel")"
printf '%s\n' "$headers" | grep -q 'GNU_RELRO' || fail "the program has no read-only relocations"
printf '%s\n' "$headers" | grep -q 'BIND_NOW' || fail "the program's relocations are not bound at start"
printf '%s\n' "$headers" | grep -q '__stack_chk_fail' || fail "the program has no stack protector"
printf '%s\n' "$headers" | grep -q '_chk@' || fail "the program calls no fortified function"

status=0
out="$(env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 20 "$tmp/root/usr/bin/korandel" --version \
  </dev/null 2>"$tmp/err")" || status=$?
[ "$status" -eq 0 ] || fail "korandel --version ended with status $status: $(cat "$tmp/err")"
[ "$out" = "korandel $version" ] || fail "korandel --version printed \"$out\", not \"korandel $version\""
echo "package check: $(basename "$deb") holds korandel $version, its manual page, README, changelog and"\
  "copyright; lintian: $(grep -c '^I:' "$tmp/lintian" || true) informational tags; Depends: $depends"
