#!/bin/bash
# Runs a desktop test with openbox on the current display, so minimising and keep-above have
# a window manager to act on. Without a display or a window manager the test fails.
set -u
if [ -n "${PV_ARTEFACT_DIR:-}" ]; then mkdir -p "$PV_ARTEFACT_DIR"; fi
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY: the desktop cannot start" >&2; exit 1; }
command -v openbox >/dev/null || { echo "FAIL: openbox is missing: the desktop cannot start" >&2; exit 1; }
openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager is ready once it has announced itself on the root window.
ready=""
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { ready=1; break; }
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "FAIL: no window manager announced itself on $DISPLAY within 10 s" >&2
  kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null
  exit 1
fi
"$@"
rc=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit $rc
