#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The batch tool on large inputs: a 5,000,000-line file and a single line of
# 1 GB are converted in full, and its peak memory stays the same as on a
# file of 200,000 lines. Usage: heavy_test.sh BUILD_DIR
set -euo pipefail
tool="$1/morvane-convert"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
peak_kib() { (cd "$1" && /usr/bin/time -f %M "$tool" 2>&1 >/dev/null | tail -n 1); }

mkdir "$work/small" "$work/lines" "$work/long"
"$here/../bench/generate.sh" "$work/small/S.aqi" 200000
small=$(peak_kib "$work/small")

# 5,000,000 lines, checked against sed doing the same conversion.
"$here/../bench/generate.sh" "$work/lines/BIG.aqi" 5000000
lines=$(peak_kib "$work/lines")
LC_ALL=C sed -n '2,$ { s/^\([^,]*,[^,]*\),/\100,/; s/^/BIG,I,20/; p; }' "$work/lines/BIG.aqi" > "$work/expected"
cmp -s "$work/lines/BIG.txt" "$work/expected" || fail "the 5,000,000-line output differs from sed's"
[ "$(wc -l < "$work/lines/BIG.txt")" -eq 5000000 ] || fail "not every line was converted"
rm -f "$work/expected" "$work/lines"/*

# One line of 1 GiB after the heading.
{ printf 'heading\r1,2,'; head -c $((1024 * 1024 * 1024)) /dev/zero | tr '\0' 'x'; printf ',3\r\n'; } > "$work/long/L.aqi"
long=$(peak_kib "$work/long")
expected_size=$((6 + 6 + 1024 * 1024 * 1024 + 2 + 2))  # "L,I,20", "1,200,", x..., ",3", CR LF
[ "$(stat -c %s "$work/long/L.txt")" -eq "$expected_size" ] || fail "the 1 GiB line's output has the wrong size"
[ "$(head -c 12 "$work/long/L.txt")" = "L,I,201,200," ] || fail "the 1 GiB line's output starts wrong"
[ "$(tail -c 6 "$work/long/L.txt" | od -An -c | tr -d ' ')" = "xx,3\r\n" ] || fail "the 1 GiB line's output ends wrong"
[ "$(tr -d 'x' < "$work/long/L.txt" | head -c 100)" = "$(printf 'L,I,201,200,,3\r\n')" ] || fail "bytes lost in the 1 GiB line"

echo "peak memory: ${small} KiB on 200,000 lines, ${lines} KiB on 5,000,000 lines, ${long} KiB on a 1 GiB line"
for peak in "$lines" "$long"; do
  [ "$peak" -le $((small + 1024)) ] || fail "memory grew with the input: $peak KiB against $small KiB"
done
echo "heavy test passed"
