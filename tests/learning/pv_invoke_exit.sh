#!/usr/bin/env bash
# The headless driver's exit: a session stopped just before the input ends still gets its brain
# rebuilt (the exit waits for post-processing), and the next start removes what killed writes
# of a gone process left beside the stores, but not the files of a running one.
set -euo pipefail
invoke="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" TZ=UTC "$invoke"; }

for round in 1 2 3 4 5; do
  rm -rf "$home/Parvolin" "$home/no-session-folder"
  # The session folder is named by the second it starts in; the log is written before the stop,
  # once the start has made the folder (the driver answers in its own time).
  out="$( { echo '{"cmd":"start_session","args":{}}'
            session=""
            for _ in $(seq 400); do
              for s in "$home"/Parvolin/sessions/*; do [ -d "$s" ] && session="$s"; done
              [ -n "$session" ] && break
              sleep 0.025
            done
            if [ -z "$session" ]; then
              touch "$home/no-session-folder"
            else
              printf '%s\n' '{"type":"WindowChange","title":"Report - Editor","url":null,"ts":1000}' \
                '{"type":"Key","key":"a","ts":1100}' '{"type":"Click","x":1.0,"y":2.0,"button":"left","ts":2000,"label":null}' \
                >>"$session/events.jsonl"
            fi
            echo '{"cmd":"stop_session","args":{}}'; } | run)"
  [ ! -e "$home/no-session-folder" ] || fail "round $round: no session folder 10 s after start_session"
  case "$out" in *'{"ok":{"id":"'*) ;; *) fail "round $round: stop_session: $out" ;; esac
  brain="$home/Parvolin/brain.json"
  [ -f "$brain" ] || fail "round $round: the brain was not written before the exit"
  # The rule learned from this session's own typing in the editor, not just an empty brain.
  tr -d ' \n' <"$brain" | grep -q '"trigger_app":"Editor","trigger_labels":\[\],"action_type":"type","action_target":null,"typed_text":"a"' ||
    fail "round $round: no rule of the session in brain.json: $(cat "$brain")"
done

# Left by a process that is gone (no pid is that large) and by this running shell.
session="$(ls -d "$home"/Parvolin/sessions/* | head -1)"
mkdir -p "$home/.config/parvolin"
gone=(".config.json.tmp-999999999-0" "patterns/.x.json.tmp-999999999-3" ".brain.json.tmp-999999999-12")
for f in "${gone[@]}"; do echo sealed > "$home/Parvolin/$f"; done
echo k > "$home/.config/parvolin/.secret.key.tmp-999999999-0"
echo a > "$session/.annotations.json.tmp-999999999-1"
echo mine > "$home/Parvolin/.config.json.tmp-$$-0"
echo user > "$home/Parvolin/.notes.tmp-x-1"
run </dev/null
for f in "${gone[@]}"; do [ ! -e "$home/Parvolin/$f" ] || fail "left: $f"; done
[ ! -e "$home/.config/parvolin/.secret.key.tmp-999999999-0" ] || fail "left: the key's temporary file"
[ ! -e "$session/.annotations.json.tmp-999999999-1" ] || fail "left: the session's temporary file"
[ -e "$home/Parvolin/.config.json.tmp-$$-0" ] || fail "removed a running process's file"
[ -e "$home/Parvolin/.notes.tmp-x-1" ] || fail "removed a file of another form"
echo "pv-invoke exit: brain written in every round; stale temporary files removed"
