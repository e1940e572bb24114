#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Morvane and opens its window on the directory this is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
exec "$root/build/morvane" "$@"
