#!/bin/sh
# fptool compress and decompress end to end: image -> record -> image, and
# image -> .wsq -> raw image; a file of another kind is refused.
set -eu
fptool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A print-sized test image: grey ramps with a little texture.
awk 'BEGIN { printf "P5\n256 360\n255\n"; for (y = 0; y < 360; y++) for (x = 0; x < 256; x++) printf "%c", (x * 3 + y * 5 + (x * y) % 7) % 200 + 30 }' > print.pgm

"$fptool" compress --finger 12 print.pgm print.rec
test "$(wc -c < print.rec)" -eq 20480
"$fptool" decompress print.rec back.pgm
test "$(wc -c < back.pgm)" -eq $((15 + 92160))

"$fptool" compress --bitrate 2.25 print.pgm print.wsq
"$fptool" decompress print.wsq back.raw
test "$(wc -c < back.raw)" -eq 92160

if "$fptool" decompress print.pgm refused.pgm 2> error.txt; then
  echo "a PGM file was taken for a record" >&2
  exit 1
fi
grep -q "neither a WSQ stream nor" error.txt
