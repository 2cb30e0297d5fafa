#!/usr/bin/env bash
# A click recorded with its crop of real rendered text, through the headless driver: after
# stop_session the post-processing run, with the real text-recognition engine, labels the click
# from its crop and writes the word into the pattern, before the brain is rebuilt from it.
set -euo pipefail
invoke="$1"
. "$(dirname "$0")/pv_invoke_rig.sh"

[ "$(ask '{"cmd":"start_session","args":{"taskHint":null}}')" = '{"ok":null}' ] || fail "start_session"
session="$(ls -d "$home"/Parvolin/sessions/*)"
[ -d "$session" ] || fail "no session folder"
# The crop's top-left pixel is at (600, 300) on the screen; the word's top-left near (900, 480),
# within reach of the click at (930, 490) only in screen pixels.
convert -size 800x400 xc:white -fill black -pointsize 14 -annotate +300+192 'Settings' -quality 92 \
  "$session/click_6000_600_300.jpg" || fail "convert"
chmod 600 "$session/click_6000_600_300.jpg"
cat >>"$session/events.jsonl" <<'LOG'
{"type":"WindowChange","title":"Preferences - Editor","url":null,"ts":5000}
{"type":"Click","x":930.0,"y":490.0,"button":"left","ts":6000,"label":null}
{"type":"Key","key":"a","ts":7000}
LOG

crell="$(ask '{"cmd":"stop_session","args":{}}')"
case "$crell" in '{"ok":{"id":"'*) ;; *) fail "stop_session: $crell" ;; esac
# The run may have relabelled the pattern already, so only its end state is checked.
pattern_file="$(ls "$home"/Parvolin/patterns/*.json)"

# The run ends by itself (the engine is built on first use); wait for it with a bound.
for _ in $(seq 1 600); do
  [ "$(ask '{"cmd":"get_processing_status","args":{}}')" = '{"ok":false}' ] && break
  sleep 0.1
done
[ "$(ask '{"cmd":"get_processing_status","args":{}}')" = '{"ok":false}' ] || fail "post-processing did not end"

grep -q '"label":"Settings"' "$session/events.jsonl" || fail "log: $(cat "$session/events.jsonl")"
[ "$(ls "$home"/Parvolin/patterns/)" = "$(basename "$pattern_file")" ] || fail "pattern files: $(ls "$home"/Parvolin/patterns/)"
tr -d ' \n' <"$pattern_file" | grep -q '"click_labels":\["Settings"\]' || fail "pattern: $(cat "$pattern_file")"
# The run's rebuild came after the rewrite: its rule targets the word.
stats="$(ask '{"cmd":"get_brain_stats","args":{}}')"
case "$stats" in *'"target":"Settings"'*) ;; *) fail "brain: $stats" ;; esac

end_driver
echo "pv-invoke click crop: ok"
