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
  rm -rf "$home/Parvolin"
  # The session folder is named by the second it starts in; the log is written before the stop.
  out="$( { echo '{"cmd":"start_session","args":{}}'
            sleep 0.3
            for s in "$home"/Parvolin/sessions/*; do
              printf '%s\n' '{"type":"WindowChange","title":"Report - Editor","url":null,"ts":1000}' \
                '{"type":"Key","key":"a","ts":1100}' '{"type":"Click","x":1.0,"y":2.0,"button":"left","ts":2000,"label":null}' \
                >>"$s/events.jsonl"
            done
            echo '{"cmd":"stop_session","args":{}}'; } | run)"
  case "$out" in *'{"ok":{"id":"'*) ;; *) fail "round $round: stop_session: $out" ;; esac
  [ -f "$home/Parvolin/brain.json" ] || fail "round $round: the brain was not written before the exit"
  grep -q '"rules"' "$home/Parvolin/brain.json" || fail "round $round: brain.json: $(cat "$home/Parvolin/brain.json")"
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
