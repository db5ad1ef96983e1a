#!/usr/bin/env bash
# Draws the program's logo and tray icon with ImageMagick into app/assets/ (the results are committed;
# run again only to change the drawing). The feedback group QR code is made at build time instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/app/assets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The padlock's shackle: a ring cut out of a disc, with straight legs.
convert -size 256x256 xc:none -fill white -draw "circle 128,94 128,43" -draw "rectangle 77,94 179,130" \
    \( -size 256x256 xc:none -fill white -draw "circle 128,94 128,65" -draw "rectangle 99,94 157,140" \) \
    -compose DstOut -composite "$work/shackle.png"

# Red rounded square, white padlock, red keyhole.
convert -size 256x256 gradient:'#F25C54-#C62828' \
    \( -size 256x256 xc:black -fill white -draw "roundrectangle 8,8 247,247 56,56" \) \
    -alpha off -compose CopyOpacity -composite \
    "$work/shackle.png" -compose Over -composite \
    -fill white -draw "roundrectangle 60,112 196,212 22,22" \
    -fill '#D83434' -draw "circle 128,152 128,136" -draw "polygon 120,158 136,158 142,192 114,192" \
    -strip -depth 8 "$out/logo.png"

convert "$out/logo.png" -define icon:auto-resize=256,64,48,32,24,16 "$out/icon.ico"
echo "wrote $out/logo.png and $out/icon.ico"
