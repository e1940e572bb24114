#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the program's icon, drawn as vector art in
# resources/icons/example.brintox.Morvane.svg, to the PNG sizes a desktop
# asks for (resources/icons/SIZE.png). Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
icons=$(cd "$(dirname "$0")/../resources/icons" && pwd)
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/example.brintox.Morvane.svg" -o "$icons/$size.png"
done
# The Windows program's icon file and its logo as a 24-bit bitmap, made
# from the same pictures. Needs ImageMagick.
convert "$icons"/16.png "$icons"/32.png "$icons"/48.png "$icons"/256.png "$icons/morvane.ico"
convert "$icons/../logo.png" -type TrueColor BMP3:"$icons/../logo.bmp"
