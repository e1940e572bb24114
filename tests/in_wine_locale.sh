#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command with Wine taking its ANSI code page from LOCALE (ja_JP:
# 932, zh_CN: 936, ko_KR: 949, zh_TW: 950), the locale built here for the
# run from Debian's locale sources; exit status 77 (skipped) where it
# cannot be built.
# Usage: in_wine_locale.sh LOCALE COMMAND [ARGUMENT]...
set -euo pipefail
locale=$1
shift
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
if ! localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" 2>/dev/null; then
  echo "SKIP: no $locale locale to build (Debian's locales)"
  exit 77
fi
LOCPATH=$locales MORVANE_WINE_LOCALE=$locale.UTF-8 "$@"
