#!/usr/bin/env bash
# Replays through the headless driver on a desktop of its own, one case per run, each judged
# by what the test application itself logged:
#   workspace       the application sits on the second workspace: it is brought up and clicked
#   stop-wait       stop during "please open it manually", then the application appears:
#                   nothing is typed and the status stays "Stopped by user"
#   clipboard-fail  the clipboard cannot be set under a "Search" title: no text, no Return,
#                   a diagnostic line naming the failure
#   clipboard-keep  after a paste the user's earlier clipboard text is back
#   clipboard-picture  a picture (image/png only, large enough to go in increments) on the
#                   clipboard before a paste is there after it, byte for byte, and no text is
#                   offered in its place
#   replay_runs.sh <pv-invoke> <replay_test_app> <case>
set -uo pipefail
source "$(dirname "$0")/rig.sh"
rig_enter "$0" "$@"
invoke="$1"
app="$2"
case_name="$3"
rig_setup

start_replay() {
  local reply
  reply="$(ask "{\"cmd\":\"start_replay\",\"args\":{\"patternId\":\"$1\",\"variables\":{}}}")"
  [ "$reply" = '{"ok":null}' ] || fail "start_replay answered $reply"
}

expect_complete() {
  case "$status" in
    *'"running":false'*'"current_action":"Replay complete! ✓","error":null'*) ;;
    *) fail "the replay ended as $status" ;;
  esac
}

title="Untitled - Replay Test App"

# replay_typing_gamma <pattern id>: a replay that types "gamma" into the test application,
# judged complete and typed.
replay_typing_gamma() {
  start_app "$app" app
  put_pattern "$1" "$(step "$title" type '"gamma"' '[]')" "Replay Test App"
  start_driver "$invoke"
  start_replay "$1"
  wait_replay_end
  expect_complete
  grep -qx 'text gamma' "$work/app.log" || fail "the paste never reached the entry"
}

case "$case_name" in
workspace)
  # Each request is sent again until it shows: a window manager that has only just started
  # may not have handled the first.
  wait_for 100 sh -c 'xdotool set_num_desktops 2; sleep 0.1; [ "$(xdotool get_num_desktops)" = 2 ]' ||
    fail "openbox did not make a second workspace"
  start_app "$app" app
  window="$(sed -n 's/^ready //p' "$work/app.log" | head -n1)"
  wait_for 100 sh -c "xdotool set_desktop_for_window $window 1; sleep 0.1; [ \"\$(xprop -id $window _NET_WM_DESKTOP | sed 's/.*= //')\" = 1 ]" ||
    fail "the application did not move to the second workspace"
  wait_for 100 sh -c 'xdotool set_desktop 0; sleep 0.1; [ "$(xdotool get_desktop)" = 0 ]' ||
    fail "the first workspace is not shown"
  start_app "$app" cover "Cover - Blocker"
  put_pattern ws "$(step "$title" click null '["Save report"]')" "Replay Test App"
  start_driver "$invoke"
  start_replay ws
  wait_replay_end
  expect_complete
  grep -qx 'clicked Save report' "$work/app.log" || fail "the button on the second workspace was never clicked"
  [ "$(xdotool get_desktop)" = 1 ] || fail "the second workspace is not shown"
  grep -qx 'clicked Save report' "$work/cover.log" && fail "the covering window was clicked"
  ;;

stop-wait)
  notebook="Untitled - Notebook"
  put_pattern stop "$(step "$notebook" type '"gamma"' '[]')" "Notebook"
  start_driver "$invoke"
  start_replay stop
  waiting="Waiting for Notebook — please open it manually"
  for _ in $(seq 300); do
    status="$(ask '{"cmd":"get_replay_status"}')"
    [ "$(action_of "$status")" = "$waiting" ] && break
    sleep 0.1
  done
  [ "$(action_of "$status")" = "$waiting" ] || fail "the replay never waited for the user (last: $status)"
  stopped_at=$(date +%s%N)
  [ "$(ask '{"cmd":"stop_replay"}')" = '{"ok":null}' ] || fail "stop_replay was refused"
  # The window the replay was waiting for comes right after the stop, focused, as in the
  # report: an unstopped replay would paste into it.
  "$app" "$notebook" >"$work/app.log" 2>/dev/null &
  pids+=($!)
  wait_replay_end 50
  ended_ms=$((($(date +%s%N) - stopped_at) / 1000000))
  echo "the replay thread ended ${ended_ms} ms after the stop (one poll is 0.1 s)"
  wait_for 100 grep -q '^ready' "$work/app.log" || fail "the application did not come up"
  expected='{"ok":{"running":false,"current_step":1,"total_steps":1,"current_action":"Stopped by user","error":null,"thread_alive":false}}'
  [ "$status" = "$expected" ] || fail "the replay ended as $status"
  # Long enough for a replay that had not stopped to paste (it would within 1.5 s).
  sleep 2
  grep -q '^text ' "$work/app.log" && fail "text reached the application after the stop"
  status="$(ask '{"cmd":"get_replay_status"}')"
  [ "$status" = "$expected" ] || fail "the status changed after the stop: $status"
  ;;

clipboard-fail)
  search="Web Search - Replay Test App"
  start_app "$app" app "$search"
  # An xclip that cannot set anything, found first on PATH.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexit 1\n' >"$work/bin/xclip"
  chmod +x "$work/bin/xclip"
  put_pattern fail "$(step "$search" type '"gamma"' '[]')" "Replay Test App"
  start_driver "$invoke" PATH="$work/bin:$PATH"
  start_replay fail
  wait_replay_end
  expect_complete
  grep -q '^Nothing was typed: The clipboard could not be set: xclip failed with exit code 1$' "$work/driver.err" ||
    fail "no diagnostic line names the clipboard's failure"
  # Return would have come 0.2 s after the paste, well before the end.
  grep -q '^activated' "$work/app.log" && fail "Return reached the application"
  grep -q '^text ' "$work/app.log" && fail "text reached the application"
  ;;

clipboard-keep)
  earlier="the user's own text — kept"
  printf '%s' "$earlier" | xclip -selection clipboard -in
  wait_for 50 sh -c '[ "$(xclip -selection clipboard -out 2>/dev/null)" = "$0" ]' "$earlier" ||
    fail "the earlier clipboard text was never set"
  replay_typing_gamma keep
  now="$(xclip -selection clipboard -out 2>/dev/null)"
  [ "$now" = "$earlier" ] || fail "the clipboard holds '$now' after the replay"
  ;;

clipboard-picture)
  picture="$work/picture.png"
  { printf '\211PNG\r\n\032\n'; head -c 600000 /dev/urandom; } >"$picture"
  xclip -selection clipboard -t image/png -i "$picture"
  wait_for 50 sh -c 'xclip -selection clipboard -t image/png -out 2>/dev/null | cmp -s - "$0"' "$picture" ||
    fail "the picture was never on the clipboard"
  replay_typing_gamma picture
  xclip -selection clipboard -t image/png -out >"$work/after.png" 2>/dev/null || fail "no picture after the replay"
  cmp -s "$picture" "$work/after.png" || fail "the picture changed: $(stat -c %s "$work/after.png") bytes after the replay"
  targets="$(xclip -selection clipboard -t TARGETS -out 2>/dev/null | sort | tr '\n' ' ')"
  [ "$targets" = "TARGETS TIMESTAMP image/png " ] || fail "the clipboard offers: $targets"
  xclip -selection clipboard -out >/dev/null 2>&1 && fail "the clipboard offers a text in place of the picture"
  ;;

*)
  fail "no such case: $case_name"
  ;;
esac
echo "replay $case_name: ok"
