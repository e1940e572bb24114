#!/usr/bin/env bash
# Builds Morvane and starts it on the directory this is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
exec "$root/build/morvane-convert" "$@"
