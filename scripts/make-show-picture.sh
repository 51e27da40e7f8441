#!/bin/sh
# Makes doc/show-tv-view.png, the README's television view: the built-in circle test card as picture 1 and the
# colour bars as picture 2, built into an image and drawn by korandel show with the safe areas.
# Usage: scripts/make-show-picture.sh [KORANDEL]  (default: build/korandel)
set -e
cd "$(dirname "$0")/.."
korandel=${1:-build/korandel}
[ -x "$korandel" ] || { echo "make-show-picture.sh: $korandel not found: build it first (scripts/build.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$korandel" pattern circle "$work/card.bmp"
"$korandel" pattern bars "$work/bars.bmp"
"$korandel" build "$work/card.bmp" "$work/bars.bmp" "$work/eprom.bin"
"$korandel" show "$work/eprom.bin" --safe-areas doc/show-tv-view.png >/dev/null
echo "doc/show-tv-view.png"
