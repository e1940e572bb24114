#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Finds a window's title bar, as Qt draws it under a Wayland compositor that
# has no decorations of its own, in a screenshot (binary PPM).
# Usage: wayland_title_bar.py IMAGE.ppm [WIDTH]
# Prints the left x, the y and the right x of the first row, from the top,
# that holds a run of the title bar's colour at least 200 pixels long (or,
# with WIDTH, WIDTH pixels long): the top of the bar, within its rounded
# corners, is 3 pixels narrower on each side than the frame.
import sys

TITLE_BAR = bytes((239, 239, 239))  # the palette's window colour


def read_ppm(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i : i + 1].isspace():
            i += 1
        j = i
        while not data[j : j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return int(fields[1]), int(fields[2]), data[i + 1 :]


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    for y in range(40, height):  # below the desktop's panel
        row = pixels[y * width * 3 : (y + 1) * width * 3]
        x = 0
        while x < width:
            if row[x * 3 : x * 3 + 3] != TITLE_BAR:
                x += 1
                continue
            start = x
            while x < width and row[x * 3 : x * 3 + 3] == TITLE_BAR:
                x += 1
            length = x - start
            if (wanted and abs(length - wanted) <= 1) or (not wanted and length >= 200):
                print(start, y, x - 1)
                return 0
    print("none")
    return 1


sys.exit(main())
