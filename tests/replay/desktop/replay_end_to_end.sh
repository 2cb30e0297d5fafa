#!/usr/bin/env bash
# A replay end to end on a desktop of its own (Xvfb, openbox, a D-Bus session with the
# accessibility bus): the test application is brought up from behind another window, its
# entry gets a pasted text and its button is clicked by its label, all through the headless
# driver, while get_replay_status is polled until the replay ends.
#   replay_end_to_end.sh <pv-invoke> <replay_test_app>
set -uo pipefail
invoke="$1"
app="$2"

if [ -z "${PV_E2E_DESKTOP:-}" ]; then
  for tool in Xvfb openbox dbus-run-session xdotool xprop xclip; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
  done
  work="$(mktemp -d)"
  # A display of our own: the injected input must reach no other test's windows.
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then echo "Xvfb did not start"; kill $xvfb; rm -rf "$work"; exit 1; fi
  # The accessibility bus hangs off the session bus: a session of our own, for our display.
  DISPLAY=":$(head -n1 "$work/display")" PV_E2E_DESKTOP="$work" dbus-run-session -- "$0" "$@"
  rc=$?
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  rm -rf "$work"
  exit $rc
fi

work="$PV_E2E_DESKTOP"
# GTK talks to the accessibility bus only without this.
unset NO_AT_BRIDGE
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- application log"; cat "$work/app.log"
  echo "--- driver replies"; cat "$work/replies" 2>/dev/null
  echo "--- driver stderr"; cat "$work/driver.err" 2>/dev/null
  exit 1
}
wait_for() {  # wait_for <tenths of a second> <command...>
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

"$app" >"$work/app.log" 2>/dev/null &
pids+=($!)
wait_for 100 grep -q '^ready' "$work/app.log" || fail "the test application did not come up"
# Another window in front of it.
"$app" "Cover - Blocker" >"$work/cover.log" 2>/dev/null &
pids+=($!)
wait_for 100 grep -q '^ready' "$work/cover.log" || fail "the covering window did not come up"
wait_for 50 sh -c 'xdotool getactivewindow getwindowname 2>/dev/null | grep -q "^Cover - Blocker$"' ||
  fail "the covering window is not in front"

text="it's ‘fine’ é"
home="$work/home"
mkdir -p "$home/Parvolin/patterns"
step() {  # step <action> <typed text or null> <labels>
  printf '{"ts":1,"duration_ms":100,"window_title":"Untitled - Replay Test App","url":null,"action_type":"%s","typed_text":%s,"click_count":1,"middle_click_count":0,"right_click_count":0,"scroll_count":0,"click_labels":%s,"click_x":null,"click_y":null}' "$1" "$2" "$3"
}
cat >"$home/Parvolin/patterns/e2e.json" <<PATTERN
{"id":"e2e","task_hint":null,"auto_name":"Report","recorded_at":"05 Mar 2025, 09:07","time_of_day":"Morning",
 "steps":[$(step read null '[]'),$(step type "\"$text\"" '[]'),$(step click null '["Save report"]')],
 "variables":[],"total_duration_ms":300,"confidence":0.8,"app_sequence":["Replay Test App"],
 "dominant_app":"Replay Test App","task_type":"General Task","recording_count":1,"stability_score":1.0}
PATTERN

coproc DRIVER { HOME="$home" exec "$invoke" 2>"$work/driver.err"; }
pids+=($DRIVER_PID)
ask() {
  echo "$1" >&"${DRIVER[1]}"
  local reply
  IFS= read -r -t 20 reply <&"${DRIVER[0]}" || fail "no reply to $1"
  echo "$reply" >>"$work/replies"
  printf '%s' "$reply"
}

reply="$(ask '{"cmd":"start_replay","args":{"patternId":"e2e","variables":{}}}')"
[ "$reply" = '{"ok":null}' ] || fail "start_replay answered $reply"
seen=""
for _ in $(seq 120); do
  status="$(ask '{"cmd":"get_replay_status"}')"
  action="$(printf '%s' "$status" | sed -n 's/.*"current_action":"\([^"]*\)".*/\1/p')"
  case "$seen" in *"|$action|"*) ;; *) seen="$seen|$action|" ;; esac
  case "$status" in *'"thread_alive":false'*) break ;; esac
  sleep 0.5
done
expected='{"ok":{"running":false,"current_step":3,"total_steps":3,"current_action":"Replay complete! ✓","error":null,"thread_alive":false}}'
[ "$status" = "$expected" ] || fail "the replay ended as $status"
for want in "Step 1/3: Opening Replay Test App..." "Typing: $text" "Step 3/3: click in Replay Test App"; do
  case "$seen" in *"|$want|"*) ;; *) fail "the status never showed '$want' (seen: $seen)" ;; esac
done

grep -qxF "text $text" "$work/app.log" || fail "the entry never held the text"
grep -qx 'clicked Save report' "$work/app.log" || fail "the button was never clicked"
grep -q "^Accessibility found 'Save report' at " "$work/driver.err" || fail "the button was not found by its label"
echo "replay end to end: ok"
