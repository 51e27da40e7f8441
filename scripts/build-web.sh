#!/bin/sh
# Makes build-web/korandel.html: the page that fits, builds, shows and verifies in any browser, offline. The
# program's own computations (the image, the reports, the television's view, the fitting and the patterns) are
# compiled to WebAssembly by Debian's emscripten with the page's entry points (web/korandel_web.cc), and the page
# (web/korandel.html) gets that script and its own (web/page.js) inlined: one file, no server.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-web"
mkdir -p "$out/objects"
# emscripten's JavaScript optimizer needs acorn, which Debian keeps outside the paths of a node that is not
# Debian's own. Its system libraries come prebuilt in Debian's frozen cache, so nothing else is needed.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
stb_flags=$(pkg-config --cflags stb 2>/dev/null || echo -I/usr/include/stb)
flags="-std=c++20 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -I$root/src $stb_flags"
# The computations, as the program compiles them, and what the page puts in the place of the desktop's.
sources="src/console/cp850.cc src/eprom/frame_layout.cc src/eprom/image.cc src/eprom/image_report.cc
  src/eprom/tv_view.cc src/pictures/fit.cc src/pictures/test_patterns.cc
  web/korandel_web.cc web/workers_in_turn.cc web/stb_image_resize.cc"
# The console's 8 x 16 glyphs, in which patterns letter their text: converted from the console fonts of
# console-setup-linux (those tools/CMakeLists.txt names) by the program's own converter, compiled for this machine
# (by emscripten's own clang when there is no other compiler), as the program's build does.
host_compiler=$(command -v c++ || command -v clang++-14)
"$host_compiler" -std=c++20 -O1 -I"$root/src" "$root/tools/make_glyph_table.cc" "$root/src/console/cp850.cc" \
  -o "$out/make_glyph_table"
fonts=""
for font in Uni2-VGA16 Vietnamese-TerminusBoldVGA16; do
  gzip -dc "/usr/share/consolefonts/$font.psf.gz" > "$out/$font.psf"
  fonts="$fonts $out/$font.psf"
done
# shellcheck disable=SC2086
"$out/make_glyph_table" "$out/glyph_table.cc" $fonts
sources="$sources build-web/glyph_table.cc"
objects=""
for source in $sources; do objects="$objects $out/objects/$(basename "$source" .cc).o"; done
# Both processors, one source each at a time; stb_image_resize's own code as its package leaves it, without the
# program's warnings; the fit's blue-noise matrix, which the compiler works out, with the steps it takes (as
# src/pictures/CMakeLists.txt gives them).
# shellcheck disable=SC2086,SC2016 # the flags and sources are separate words; $2 is the inner shell's
printf '%s\n' $sources | xargs -P 2 -I{} sh -c \
  'case "$2" in *stb*) extra="-w -DNDEBUG" ;; */fit.cc) extra="-fconstexpr-steps=1073741824" ;; *) extra="" ;; esac
   em++ '"$flags"' $extra -c "$1/$2" -o "$3/objects/$(basename "$2" .cc).o"' sh "$root" {} "$out"
# The module in one script (-o x.html is not used: Debian's emscripten 3.1.6 fails in its HTML minifier).
# shellcheck disable=SC2086
em++ -O2 $objects -o "$out/korandel.js" -sMODULARIZE=1 -sEXPORT_NAME=createKorandel -sSINGLE_FILE=1 \
  -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB \
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,HEAPU8
# Inlined as it is, a script must not hold the end of its element.
if grep -qi '</script' "$out/korandel.js" "$root/web/page.js"; then
  echo "build-web.sh: a script holds </script" >&2
  exit 1
fi
awk -v module="$out/korandel.js" -v page="$root/web/page.js" '
  function inline(file,  line) { while ((getline line < file) > 0) print line; close(file) }
  /<!-- korandel.js -->/ { inline(module); next }
  /<!-- page.js -->/ { inline(page); next }
  { print }' "$root/web/korandel.html" > "$out/korandel.html.new"
mv "$out/korandel.html.new" "$out/korandel.html"
echo "$out/korandel.html"
