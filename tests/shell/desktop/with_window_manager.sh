#!/bin/bash
# Runs a desktop test with openbox on the current display, so minimising and keep-above have
# a window manager to act on. Without a display the test itself skips.
set -u
if [ -n "${PV_ARTEFACT_DIR:-}" ]; then mkdir -p "$PV_ARTEFACT_DIR"; fi
wm_pid=""
if [ -n "${DISPLAY:-}" ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
"$@"
rc=$?
if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
exit $rc
