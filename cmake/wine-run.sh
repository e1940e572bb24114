#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross-built Windows program under Wine, headless, in a Wine prefix
# of the build tree's own (made on first use), so that nothing of the user's
# ~/.wine is touched. The prefix's ANSI code page is pinned to 1252 (en-US),
# and a new prefix does not try to download Wine's Mono and Gecko add-ons.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENT]...  (MORVANE_WINEPREFIX overrides
# the prefix, which is otherwise found beside PROGRAM's build tree)
set -euo pipefail
program=$1
if [ -z "${MORVANE_WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$program")" && pwd)
  MORVANE_WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX=$MORVANE_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@" 2> >(grep -v -e '^it looks like wine32 is missing' -e 'multiarch needs to be enabled' \
  -e 'execute "dpkg --add-architecture' -e 'apt-get install wine32' >&2)
