#!/usr/bin/env bash
# Builds Parvolin and starts it on the current X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
exec "$root/build/src/shell/parvolin"
