#!/usr/bin/env bash
# Builds what is out of date (nothing, when nothing changed) and starts Parvolin on the current
# X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
exec "$root/build/src/shell/parvolin" "$@"
