#!/bin/sh
# Makes the pictures that the README shows, in doc/, with the korandel of a build tree (build/ by default, or the
# one named by KORANDEL) and ImageMagick's convert. Run it again after a change to what they show.
#   scripts/make-doc-pictures.sh
# Each picture is made by a function of its own below; to add one, write its function and call it at the end.
set -eu

cd "$(dirname "$0")/.."
korandel=${KORANDEL:-build/korandel}
doc=doc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

[ -x "$korandel" ] || { echo "$korandel: build korandel first (scripts/build.sh)" >&2; exit 2; }
command -v convert >/dev/null || { echo "convert: install imagemagick" >&2; exit 2; }

# A 400 x 288 picture as the PNG the README shows, without ImageMagick's dates, so that the file changes only when
# its pixels do.
to_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time "$2"
}

# The source of the fit pictures: a smooth colourful field (a blurred plasma, something like a photo) with a
# grey ramp from black to white along its bottom and a white disc, 800 x 600 (4:3).
make_fit_source() {
  convert -size 800x600 -seed 4 plasma:fractal -blur 0x12 -auto-level \
    \( -size 120x800 gradient:white-black -rotate 90 \) -gravity south -composite \
    -fill white -draw "circle 620,180 620,100" \
    "$work/source.png"
  convert "$work/source.png" -resize 400x300 -depth 8 -strip -define png:exclude-chunks=date,time "$doc/fit-source.png"
}

# The source fitted in each way of dithering.
make_fit_pictures() {
  for dither in none diffusion sierra atkinson ordered; do
    "$korandel" fit "$work/source.png" "$work/fit-$dither.bmp" --dither "$dither"
    to_png "$work/fit-$dither.bmp" "$doc/fit-$dither.png"
  done
}

# The television view of the built-in test card (picture 1) and the colour bars (picture 2), with the safe areas,
# as korandel show draws it.
make_show_picture() {
  "$korandel" pattern card "$work/card.bmp"
  "$korandel" pattern bars "$work/bars.bmp"
  "$korandel" build "$work/card.bmp" "$work/bars.bmp" "$work/eprom.bin" >/dev/null
  "$korandel" show "$work/eprom.bin" --safe-areas "$doc/show-tv-view.png" >/dev/null
}

# The television views of the card with a caption (picture 1) and of the gratings (picture 2).
make_pattern_pictures() {
  "$korandel" pattern card "$work/call.bmp" --text "F6ABC  JO10"
  "$korandel" pattern gratings "$work/gratings.bmp"
  "$korandel" build "$work/call.bmp" "$work/gratings.bmp" "$work/patterns.bin" >/dev/null
  "$korandel" show "$work/patterns.bin" --picture 1 "$doc/show-card.png" >/dev/null
  "$korandel" show "$work/patterns.bin" --picture 2 "$doc/show-gratings.png" >/dev/null
}

make_fit_source
make_fit_pictures
make_show_picture
make_pattern_pictures
echo "pictures made in $doc/"
