#!/usr/bin/env bash
# A replay end to end on a desktop of its own (Xvfb, openbox, a D-Bus session with the
# accessibility bus): the test application is brought up from behind another window, its
# entry gets a pasted text and its button is clicked by its label, all through the headless
# driver, while get_replay_status is polled until the replay ends.
#   replay_end_to_end.sh <pv-invoke> <replay_test_app>
set -uo pipefail
source "$(dirname "$0")/rig.sh"
rig_enter "$0" "$@"
invoke="$1"
app="$2"
rig_setup

start_app "$app" app
# Another window in front of it.
start_app "$app" cover "Cover - Blocker"
wait_for 50 sh -c 'xdotool getactivewindow getwindowname 2>/dev/null | grep -q "^Cover - Blocker$"' ||
  fail "the covering window is not in front"

text="it's ‘fine’ é"
title="Untitled - Replay Test App"
put_pattern e2e "$(step "$title" read null '[]'),$(step "$title" type "\"$text\"" '[]'),$(step "$title" click null '["Save report"]')" "Replay Test App"

start_driver "$invoke"
reply="$(ask '{"cmd":"start_replay","args":{"patternId":"e2e","variables":{}}}')"
[ "$reply" = '{"ok":null}' ] || fail "start_replay answered $reply"
wait_replay_end
expected='{"ok":{"running":false,"current_step":3,"total_steps":3,"current_action":"Replay complete! ✓","error":null,"thread_alive":false}}'
[ "$status" = "$expected" ] || fail "the replay ended as $status"
for want in "Step 1/3: Opening Replay Test App..." "Typing: $text" "Step 3/3: click in Replay Test App"; do
  case "$seen" in *"|$want|"*) ;; *) fail "the status never showed '$want' (seen: $seen)" ;; esac
done

grep -qxF "text $text" "$work/app.log" || fail "the entry never held the text"
grep -qx 'clicked Save report' "$work/app.log" || fail "the button was never clicked"
grep -q "^Accessibility found 'Save report' at " "$work/driver.err" || fail "the button was not found by its label"
echo "replay end to end: ok"
