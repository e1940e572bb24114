#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross-built Windows program under Wine, headless, in a Wine prefix
# of the build tree's own (made on first use), so that nothing of the user's
# ~/.wine is touched. The prefix's ANSI code page is pinned to 1252 (en-US),
# and a new prefix does not try to download Wine's Mono and Gecko add-ons.
# Usage: wine-run.sh PROGRAM.exe [ARGUMENT]...  (MORVANE_WINEPREFIX overrides
# the prefix, which is otherwise found beside PROGRAM's build tree)
# Windows need a display: MORVANE_WINE_DISPLAY=xvfb runs the program on a
# virtual X display of its own; MORVANE_WINE_DISPLAY=inherit keeps the
# caller's DISPLAY. MORVANE_WINE_DPI=192 uses a prefix of its own
# whose screen is set to that many dots per inch.
set -euo pipefail
program=$1
if [ -z "${MORVANE_WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$program")" && pwd)
  MORVANE_WINEPREFIX=$dir/wineprefix
fi
dpi=${MORVANE_WINE_DPI:-}
[ -z "$dpi" ] || MORVANE_WINEPREFIX=$MORVANE_WINEPREFIX-${dpi}dpi
export WINEPREFIX=$MORVANE_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# MORVANE_WINE_LOCALE: the locale, and so the ANSI code page, Wine takes
# (ja_JP.UTF-8 gives code page 932; LOCPATH may name where it is built).
export LANG=en_US.UTF-8 LC_ALL=${MORVANE_WINE_LOCALE:-C.UTF-8}
[ "${MORVANE_WINE_DISPLAY:-}" = inherit ] || unset DISPLAY
unset WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      if [ -n "$dpi" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      fi
      wineserver --wait
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# The faces the window is designed in: Wine's own "MS Sans Serif", "Tahoma"
# and the rest (fonts-wine) are not in a new prefix, which would draw them
# all in a fallback family (Arial's stays Liberation Sans, its designed
# substitute).
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/tahoma.ttf" ]; then
  (
    flock 9
    [ -f "$fonts/tahoma.ttf" ] || { mkdir -p "$fonts" && cp /usr/share/wine/fonts/* "$fonts/"; }
  ) 9>"$WINEPREFIX.lock"
fi
if [ -n "${MORVANE_WINE_DISPLAY:-}" ]; then
  # A Wine session still ending belongs to another display (or to none): its
  # desktop would refuse this program's windows. It ends by itself within
  # seconds; window tests run alone, so nothing else keeps it alive.
  wineserver --wait
fi
if [ "${MORVANE_WINE_DISPLAY:-}" = xvfb ]; then
  # The virtual display's own farewell is no output of the program's.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" wine "$@" \
    2> >(grep -v -e '^X connection to .* broken (explicit kill or server shutdown)' >&2)
fi
# Straight to the caller's streams, with no filter between: a filter would
# still be writing the program's messages after the program has ended.
# (With WINEDEBUG=-all, Debian's wine prints no hint about wine32.)
exec wine "$@"
