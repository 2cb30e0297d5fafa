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
#   text-canvas     a window that only paints its words, moved after the pattern was made:
#                   its painted "Send invoice" is found by its text and pressed
#   text-chromium   a Chromium page started without any accessibility switch (no tree), its
#                   window moved after the pattern was made: the brain's target "Send invoice"
#                   is found by its text and the page's own state shows the press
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

text-canvas)
  canvas="Invoices - Replay Canvas"
  start_app "$app" canvas --canvas "$canvas"
  window="$(sed -n 's/^ready //p' "$work/canvas.log" | head -n1)"
  wait_for 100 grep -q '^layout send ' "$work/canvas.log" || fail "the canvas never said where it painted"
  read -r x y w h < <(sed -n 's/^layout send //p' "$work/canvas.log" | tail -n1)
  put_pattern drawn "$(step "$canvas" click null '["Send invoice"]' $((x + w / 2)) $((y + h / 2)))" "Replay Canvas"
  # Moved after the recording, far enough that the recorded point misses the painted button.
  xdotool windowmove "$window" $((x + 500)) $((y + 200))
  wait_for 100 sh -c "sed -n 's/^layout send //p' '$work/canvas.log' | tail -n1 | grep -qv '^$x $y '" ||
    fail "the window did not move"
  start_driver "$invoke"
  start_replay drawn
  wait_replay_end
  expect_complete
  grep -q "^Screen text found 'Send invoice' at " "$work/driver.err" || fail "the button was not found by its text"
  grep -qx 'pressed Send invoice' "$work/canvas.log" || fail "the painted button was never pressed"
  grep -qx 'pressed Cancel' "$work/canvas.log" && fail "the wrong painted button was pressed"
  ;;

text-chromium)
  command -v chromium >/dev/null || fail "chromium is missing"
  page="$work/page.html"
  cat >"$page" <<'PAGE'
<!doctype html><title>Invoices</title>
<style>body{margin:0;font:16px sans-serif}h1{margin:24px 40px;font-size:28px}
button{position:absolute;left:40px;top:100px;width:200px;height:44px;font-size:16px}</style>
<h1>Invoices</h1><button onclick="document.title='Invoice sent'">Send invoice</button>
PAGE
  mkdir -p "$work/chromium"
  # Started as people start their browser: no accessibility switch, none in its environment.
  env -u ACCESSIBILITY_ENABLED chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9 \
    --window-position=0,0 --window-size=900,640 \
    --user-data-dir="$work/chromium" "file://$page" >"$work/chromium.out" 2>&1 &
  pids+=($!)
  wait_for 300 sh -c 'xdotool search --name "^Invoices - Chromium$" >/dev/null' || fail "Chromium never showed the page"
  window="$(xdotool search --name '^Invoices - Chromium$' | head -n1)"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Where the button was when the pattern was made: below the tab strip and the address bar.
  put_pattern page "$(step "Invoices - Chromium" click null '[]' $((X + 140)) $((Y + 200)))" "Chromium"
  # A rule that targets the button, so the click goes by the label.
  cat >"$home/Parvolin/brain.json" <<'BRAIN'
{"rules":[{"trigger_app":"Chromium","trigger_labels":[],"action_type":"click","action_target":"Send invoice","success_count":3,"fail_count":0,"confidence":0.9}],"total_replays":0,"last_updated":""}
BRAIN
  xdotool windowmove "$window" $((X + 300)) $((Y + 120))
  wait_for 100 sh -c "xdotool getwindowgeometry --shell $window | grep '^X=' | grep -qvx 'X=$X'" ||
    fail "the window did not move"
  start_driver "$invoke"
  [ -n "${PV_DEBUG_SHOT:-}" ] && xwd -root -silent > "$PV_DEBUG_SHOT"
  start_replay page
  wait_replay_end
  expect_complete
  grep -q "^Screen text found 'Send invoice' at " "$work/driver.err" || fail "the button was not found by its text"
  wait_for 50 sh -c 'xdotool search --name "^Invoice sent - Chromium$" >/dev/null' ||
    fail "the page never saw the click ($(xdotool getwindowname "$window"))"
  ;;

*)
  fail "no such case: $case_name"
  ;;
esac
echo "replay $case_name: ok"
