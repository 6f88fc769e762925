#!/usr/bin/env bash
# Draws the application icon (a rounded square with a sound wave shaped like
# an M) and writes every packaged size. Run again after changing the design.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
master="$(mktemp --suffix=.png)"
trap 'rm -f "$master"' EXIT

# 512x512 master: violet rounded square with a light sound wave of five
# bars; the outer bars stand on the baseline, the inner ones hang from the
# top and deepen towards the middle, so the wave reads as an M.
convert -size 512x512 xc:none \
  \( -size 480x480 gradient:'#8070f2-#4a3cc4' \
     \( -size 480x480 xc:black -fill white -draw 'roundrectangle 0,0 479,479 112,112' \) \
     -alpha off -compose copy_opacity -composite \) \
  -geometry +16+16 -compose over -composite \
  -fill '#f4f2ff' \
  -draw 'roundrectangle 96,136 140,376 22,22' \
  -draw 'roundrectangle 165,136 209,286 22,22' \
  -draw 'roundrectangle 234,136 278,336 22,22' \
  -draw 'roundrectangle 303,136 347,286 22,22' \
  -draw 'roundrectangle 372,136 416,376 22,22' \
  "$master"

convert "$master" -resize 32x32 -strip 32x32.png
convert "$master" -resize 128x128 -strip 128x128.png
convert "$master" -resize 256x256 -strip 128x128@2x.png
convert "$master" -define icon:auto-resize=256,128,64,48,32,16 icon.ico
