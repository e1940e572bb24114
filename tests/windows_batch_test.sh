#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# morvane-convert.exe under Wine as scripts use it (report, exit statuses,
# options, failures), and the same outputs and report as the Linux build's
# on one generated corpus: edge files and random files with CR, CR LF, lone
# LF, byte 26, NUL and bytes of 128 and above, ASCII names.
# Usage: windows_batch_test.sh MORVANE-CONVERT.EXE WINE-RUN [LINUX-MORVANE-CONVERT]
set -euo pipefail
exe=$1
wine_run=$2
linux_tool=${3:-}
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs the .exe in the current directory; its output in $out, status in $status.
run_exe() {
  status=0
  out=$("$wine_run" "$exe" "$@" 2>"$work/err") || status=$?
  err=$(cat "$work/err")
}

mkdir "$work/basic" && cd "$work/basic"
printf 'h\r1,2,3\r' > a.aqi
printf 'h\rab' > b.aqi
printf 'h\rxyz' > c.aqi
run_exe
[ "$status" = 1 ] || fail "status $status, expected 1: $err"
[ "$out" = $'3 ".aqi" files\nWritten: A.txt\nRejected: b.aqi\nWritten: C.txt\nErrors in 1 files' ] || fail "report: $out"
[ "$(cat A.txt)" = $'A,I,201,200,3\r' ] || fail "A.txt"

run_exe --version
[ "$status" = 0 ] && [ "$out" = "morvane-convert 1.05 beta" ] || fail "--version: $status $out"
run_exe -h
[ "$status" = 0 ] && [[ "$out" == "Usage: morvane-convert [OPTION]... [DIRECTORY]"* ]] || fail "-h: $status"
run_exe --bogus
[ "$status" = 2 ] && [[ "$err" == 'morvane-convert: unrecognized option "--bogus"'* ]] || fail "--bogus: $status $err"

# A read-only output (a file without write permission is read-only to Wine)
# stops the run; with --keep-going the rest is converted.
printf 'h\rdef' > d.aqi
printf 'locked' > C.txt
chmod 444 C.txt
run_exe
[ "$status" = 2 ] || fail "read-only: status $status"
[ "$err" = "morvane-convert: C.txt: cannot write: File access denied" ] || fail "read-only: $err"
[ ! -e D.txt ] || fail "D.txt was written after the failure"
run_exe --keep-going
[ "$status" = 2 ] && [ -e D.txt ] && [ "$(cat C.txt)" = locked ] || fail "--keep-going: $status"
chmod 644 C.txt

# A folder without input files, and a folder that is not there.
mkdir "$work/empty" && cd "$work/empty"
run_exe
[ "$status" = 2 ] && [[ "$err" == *'there are no ".aqi" files' ]] || fail "no files: $status $err"
run_exe no-such-folder
[ "$status" = 2 ] && [ "$err" = "morvane-convert: no-such-folder: cannot open: File not found" ] || fail "no folder: $err"

# Names outside ASCII are read as UTF-16 and reported as UTF-8.
mkdir "$work/names" && cd "$work/names"
printf 'h\rabc' > "$(printf 'caf\xc3\xa9.aqi')"
run_exe
[ "$out" = $'1 ".aqi" files\nWritten: CAF\xc3\xa9.txt\nNo errors found' ] || fail "UTF-8 names: $out"
[ "$(cat "$(printf 'CAF\xc3\xa9.txt')")" = $'CAF\xe9,I,20abc\r' ] || fail "the stem's byte in code page 1252"

if [ -z "$linux_tool" ]; then
  echo "windows batch test passed (no Linux build given: corpus comparison not run)"
  exit 0
fi

# The corpus, the same for both builds.
mkdir "$work/corpus" && cd "$work/corpus"
perl -e '
  srand(20261216);
  my @pieces = ("\r", "\r\n", "\n", "\x1a", "\0", "\x80", "\xe9", "\xff", ",", ",,", "a", "12", "x" x 300);
  my %edge = (
    "empty" => "", "one-line" => "only", "short" => "h\rab", "three" => "h\rabc",
    "lf-only" => "h\nabc\ndef\n", "sub-in-second" => "h\rab\x1acdef\rmore", "two-lines" => "h\rx,y,z\r\n",
    "empty-third" => "h\rabc\r\rdef", "nul-bytes" => "h\r\0\0\0\r,\0,", "high" => "h\r\xe9\xff,\x80,\x81\r\n",
    "long" => "h\r" . ("x," x 200) . "\r" . ("," x 300) . "tail",
  );
  for my $name (keys %edge) { open(my $f, ">", "$name.aqi") or die; binmode $f; print $f $edge{$name}; close $f }
  for my $i (1 .. 200) {
    my $text = "";
    $text .= $pieces[int(rand(@pieces))] for 1 .. int(rand(200));
    open(my $f, ">", sprintf("random%03d.aqi", $i)) or die; binmode $f; print $f $text; close $f;
  }'
cp -r "$work/corpus" "$work/corpus-linux"
(cd "$work/corpus-linux" && "$linux_tool" > "$work/report-linux" 2>&1) || true
run_exe --keep-going
printf '%s\n' "$out" > "$work/report-windows"
diff "$work/report-linux" "$work/report-windows" || fail "the reports differ"
outputs=0
for file in "$work"/corpus-linux/*.txt; do
  cmp -s "$file" "$work/corpus/$(basename "$file")" || fail "$(basename "$file") differs"
  outputs=$((outputs + 1))
done
[ "$(ls "$work"/corpus/*.txt | wc -l)" = "$outputs" ] || fail "the Windows build wrote other files"
echo "windows batch test passed: $outputs outputs and $(wc -l < "$work/report-linux") report lines the same"
