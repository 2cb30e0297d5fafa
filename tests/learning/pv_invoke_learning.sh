#!/usr/bin/env bash
# A recording through the headless driver: start_session, lines appended to the session's events
# log, stop_session; then the crell, the task group, the insight and the brain it became.
set -euo pipefail
invoke="$1"
. "$(dirname "$0")/pv_invoke_rig.sh"

expect '{"cmd":"start_session","args":{"taskHint":null}}' '{"ok":null}'
session="$(ls -d "$home"/Parvolin/sessions/*)"
[ -d "$session" ] || fail "no session folder"
cat >>"$session/events.jsonl" <<'LOG'
{"type":"WindowChange","title":"Editor - Notepad","url":null,"ts":1000}
{"type":"Key","key":"h","ts":1100}
{"type":"Key","key":"i","ts":1200}
{"type":"Key","key":"Backspace","ts":1300}
{"type":"Key","key":"Enter","ts":1400}
{"type":"WindowChange","title":"Chrome","url":null,"ts":5000}
{"type":"Click","x":10.5,"y":20.0,"button":"left","ts":6000,"label":"OK"}
{"type":"Click","x":1.0,"y":2.0,"button":"right","ts":6500,"label":null}
{"type":"Scroll","delta":-1,"ts":7000}
LOG

crell="$(ask '{"cmd":"stop_session","args":{}}')"
case "$crell" in '{"ok":{"id":"'*) ;; *) fail "stop_session: $crell" ;; esac

# The post-processing run ends by itself; wait for it with a bound.
for _ in $(seq 1 200); do
  [ "$(ask '{"cmd":"get_processing_status","args":{}}')" = '{"ok":false}' ] && break
  sleep 0.05
done
expect '{"cmd":"get_processing_status","args":{}}' '{"ok":false}'
expect '{"cmd":"stop_session","args":{}}' '{"err":"No active session"}'

pattern_file="$(ls "$home"/Parvolin/patterns/*.json)"
pattern_id="$(basename "$pattern_file" .json)"
[[ "$pattern_id" =~ ^[0-9]{17}$ ]] || fail "pattern id $pattern_id"
hour=$(( 10#$(date -u +%H) ))
if (( hour >= 6 && hour <= 11 )); then tod=Morning
elif (( hour >= 12 && hour <= 16 )); then tod=Afternoon
elif (( hour >= 17 && hour <= 20 )); then tod=Evening
else tod=Night; fi
name="$tod General Task Session"
# The pattern may have been made in the previous hour if the clock just turned.
grep -q "\"auto_name\": \"$name\"" "$pattern_file" || {
  name="$(sed -n 's/^  "auto_name": "\(.*\)",$/\1/p' "$pattern_file")"
  tod="${name%% *}"
}

crell_json="${crell#\{\"ok\":}"
crell_json="${crell_json%\}}"
id="$(printf '%s' "$crell_json" | sed 's/^{"id":"\([0-9]*\)".*/\1/')"
date_text="$(printf '%s' "$crell_json" | sed 's/.*"date":"\([^"]*\)".*/\1/')"
[ "$crell_json" = "{\"id\":\"$id\",\"title\":\"$name\",\"date\":\"$date_text\",\"screenshots_count\":0,\"session_dir\":\"$session\"}" ] \
  || fail "crell $crell_json"

expect '{"cmd":"load_crells","args":{}}' "{\"ok\":[$crell_json]}"
expect '{"cmd":"get_task_groups","args":{}}' \
  "{\"ok\":[{\"confidence\":0.5,\"crells\":[{\"date\":\"$date_text\",\"id\":\"$id\",\"screenshots_count\":0,\"session_dir\":\"$session\",\"title\":\"$name\"}],\"dominant_app\":\"Notepad\",\"pattern_id\":\"$pattern_id\",\"task_name\":\"$name\",\"task_type\":\"General Task\"}]}"
expect '{"cmd":"get_pattern_insight","args":{"taskType":"General Task"}}' \
  "{\"ok\":{\"app_sequence\":[\"Notepad\",\"Chrome\"],\"auto_name\":\"$name\",\"confidence\":0.5,\"dominant_app\":\"Notepad\",\"message\":\"Record this task a few more times to help the algorithm learn.\",\"recording_count\":1,\"stability\":1.0,\"status\":\"needs_more_data\",\"task_type\":\"General Task\",\"time_of_day\":\"$tod\",\"variables\":[]}}"
expect '{"cmd":"get_pattern_insight","args":{"taskType":"general task"}}' '{"ok":{"status":"no_data"}}'
expect '{"cmd":"match_pattern","args":{"windowTitle":"Chrome","typedText":"h"}}' \
  "{\"ok\":{\"confidence\":0.20000000298023224,\"pattern_id\":\"$pattern_id\",\"stability\":1.0,\"task\":\"$name\",\"task_type\":\"General Task\",\"variables\":[]}}"

# The run's rebuild made both rules once (0.5 x 0.5); build_brain merges the pattern again.
brain="$(ask '{"cmd":"build_brain","args":{}}')"
[[ "$brain" =~ ^\{\"ok\":\{\"last_updated\":\"[0-9]{2}\ [A-Z][a-z]{2}\ [0-9]{4},\ [0-9]{2}:[0-9]{2}\",\"rules_count\":2\}\}$ ]] \
  || fail "build_brain: $brain"
updated="$(printf '%s' "$brain" | sed 's/.*"last_updated":"\([^"]*\)".*/\1/')"
expect '{"cmd":"get_brain_stats","args":{}}' \
  "{\"ok\":{\"last_updated\":\"$updated\",\"rules_count\":2,\"top_rules\":[{\"action\":\"type\",\"app\":\"Notepad\",\"confidence\":0.5,\"fail\":0,\"success\":2,\"target\":null},{\"action\":\"click\",\"app\":\"Chrome\",\"confidence\":0.5,\"fail\":0,\"success\":2,\"target\":\"OK\"}],\"total_replays\":0}}"

expect "{\"cmd\":\"delete_crell\",\"args\":{\"id\":\"$id\"}}" '{"ok":null}'
[ ! -e "$session" ] || fail "session folder kept"
expect '{"cmd":"get_task_groups","args":{}}' '{"ok":[]}'
end_driver
echo "pv-invoke learning: ok"
