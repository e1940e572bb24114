#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# generate.sh FILE LINES: writes a ".aqi" file of a heading and LINES data
# lines of about 40 bytes, each ended by CR LF.
set -euo pipefail
file=$1 lines=$2
awk -v n="$lines" 'BEGIN {
  ORS = "\r\n"
  print "Station 17;hourly values"
  for (i = 0; i < n; i++) printf "2612%02d,%02d00,%.1f,%.1f,1013.2,0.12,%d\r\n", 10 + i % 20, i % 24, 20 + i % 97 / 10, 40 + i % 53 / 10, i % 9
}' > "$file"
