#!/usr/bin/env bash
# Builds everything and runs the whole suite through ctest: unit tests (also under ASan and
# UBSan), the headless driver, the page tests and the desktop tests on a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1
# GTK programs of the suite (the shell's WebKitGTK windows) stay off the accessibility bus; the
# replay's desktop tests start a bus of their own and turn the bridge back on for their processes.
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  ctest --output-on-failure -j2 --timeout 900
