#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Morvane and opens its window on the directory this is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$root/build/morvane" ]; then
  echo "Building Morvane: the first time installs what is missing and builds it, a few minutes on 2 cores." >&2
else
  echo "Building what changed..." >&2
fi
# The build's own progress goes to standard error, so that the wait shows.
"$root/scripts/build.sh" >&2
exec "$root/build/morvane" "$@"
