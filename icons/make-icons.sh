#!/usr/bin/env bash
# Regenerates the bundle icons from monogram.svg (the wrapper page's monogram) with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # size out
  convert -background none -density 1536 monogram.svg -resize "$1x$1" -depth 8 \
    -define png:color-type=6 -define png:exclude-chunk=date,time,tIME "$2"
}

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png

for s in 16 24 32 48 64 256 512; do
  render "$s" "$work/$s.png"
done
for s in 16 24 32 48 64; do
  convert "$work/$s.png" -depth 8 "rgba:$work/$s.rgba"
done

node pack-icons.mjs ico icon.ico \
  "16:$work/16.rgba" "24:$work/24.rgba" "32:$work/32.rgba" "48:$work/48.rgba" \
  "64:$work/64.rgba" "256:$work/256.png"
node pack-icons.mjs icns icon.icns \
  "icp4:$work/16.png" "icp5:$work/32.png" "icp6:$work/64.png" \
  "ic07:128x128.png" "ic08:$work/256.png" "ic09:$work/512.png"
