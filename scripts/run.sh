#!/usr/bin/env bash
# Builds what is out of date (nothing, when nothing changed) and starts Parvolin on the current
# X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The program alone (with the plugin it loads): the tests' targets are not waited for.
"$root/scripts/build.sh" parvolin
exec "$root/build/src/shell/parvolin" "$@"
