#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The batch tool on real file systems that ignore case, through FUSE: exFAT
# (exfat-fuse, on a loop device) and vfat (fusefat, on an image file). An
# existing output keeps its own name on disk whatever case the run asks
# for, a dry run says that name, and an output is replaced on vfat, which
# keeps no modes.
# Usage: folding_fs_test.sh MORVANE-CONVERT
set -euo pipefail
tool=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "needs root to mount"
[ -c /dev/fuse ] || skip "no /dev/fuse here"
for tool_needed in mkfs.exfat mount.exfat-fuse mkfs.vfat fusefat losetup fusermount; do
  command -v "$tool_needed" >/dev/null || skip "$tool_needed is not installed"
done

work=$(mktemp -d)
mounted=
loop=
cleanup() {
  cd /
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The cases, in the folder of a fresh file system each time.
check_folder() {
  local name=$1
  cd "$mounted"
  printf 'h\rabc' > station17.aqi
  printf 'h\rdef' > b.aqi
  printf 'old' > STATION17.TXT
  printf 'old' > b.txt
  local said
  said=$("$tool" -n) || fail "$name: dry run: status $?"
  [ "$said" = $'2 ".aqi" files\nWould write: b.txt\nWould write: STATION17.TXT\nNo errors found' ] ||
    fail "$name: dry run said: $said"
  said=$("$tool" 2>&1) || fail "$name: status $?: $said"
  [ "$said" = $'2 ".aqi" files\nWritten: b.txt\nWritten: STATION17.TXT\nNo errors found' ] || fail "$name: said: $said"
  [ "$(ls -A | LC_ALL=C sort | tr '\n' ' ')" = "STATION17.TXT b.aqi b.txt station17.aqi " ] ||
    fail "$name: the names on disk are $(ls -A | tr '\n' ' ')"
  [ "$(cat STATION17.TXT)" = $'STATION17,I,20abc\r' ] || fail "$name: STATION17.TXT holds $(cat STATION17.TXT)"
  [ "$(cat b.txt)" = $'B,I,20def\r' ] || fail "$name: b.txt holds $(cat b.txt)"
  # A new output takes the name the run gives it.
  rm STATION17.TXT
  "$tool" -q >/dev/null || fail "$name: new output: status $?"
  [ -n "$(ls -A | grep -x 'STATION17.txt')" ] || fail "$name: new output named $(ls -A | tr '\n' ' ')"
  cd /
}

mkdir "$work/mnt"
truncate -s 64M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null
if loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null); then
  mount.exfat-fuse "$loop" "$work/mnt" >/dev/null 2>&1 || fail "exFAT would not mount"
  mounted=$work/mnt
  check_folder exFAT
  fusermount -u "$mounted" 2>/dev/null || umount "$mounted"
  mounted=
  losetup -d "$loop"
  loop=
  echo "exFAT: names kept"
else
  echo "SKIP (exFAT only): no loop device to be had"
fi

truncate -s 64M "$work/vfat.img"
mkfs.vfat "$work/vfat.img" >/dev/null
fusefat -o rw+ "$work/vfat.img" "$work/mnt" >/dev/null 2>&1 || fail "vfat would not mount"
mounted=$work/mnt
check_folder vfat
echo "vfat: names kept, outputs replaced"
