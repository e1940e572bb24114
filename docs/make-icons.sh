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
