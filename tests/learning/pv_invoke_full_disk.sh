#!/usr/bin/env bash
# Stops on a full disk through the headless driver, its HOME a small tmpfs of its own (mounted
# in a private mount namespace, so this needs root, as CI has): a stop whose crells.json cannot
# be written answers why, its session folder stays, and once there is room again the next
# write of the list (a stop, a delete) lists that recording.
set -euo pipefail
invoke="$1"
if [ -z "${PV_FULL_DISK_NAMESPACE:-}" ]; then
  # Without its rig the test fails: unshare and mount refuse loudly.
  exec unshare --mount --propagation private env PV_FULL_DISK_NAMESPACE=1 "$0" "$@"
fi
base="$(mktemp -d)"
home="$base/home"
mkdir "$home"
mount -t tmpfs -o size=1m,mode=0700 tmpfs "$home"
. "$(dirname "$0")/pv_invoke_rig.sh"
trap '[ -n "$pv_pid" ] && kill "$pv_pid" 2>/dev/null; umount -l "$home"; rm -rf "$base"' EXIT

fill_disk() {
  head -c 8M /dev/zero >"$home/filler" 2>/dev/null || true
  if printf x >"$home/probe" 2>/dev/null; then fail "the tmpfs has room left after filling it"; fi
}
free_disk() { rm -f "$home/filler" "$home/probe"; }
# Starts a session with one window step in its log; prints the session folder.
start_recording() {
  local before after
  before="$(ls -d "$home"/Parvolin/sessions/* 2>/dev/null || true)"
  expect '{"cmd":"start_session","args":{"taskHint":null}}' '{"ok":null}'
  after="$(ls -d "$home"/Parvolin/sessions/*)"
  session="$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | tail -1)"
  [ -d "$session" ] || fail "no new session folder"
  printf '{"type":"WindowChange","title":"Editor - Notepad","url":null,"ts":1000}\n{"type":"Key","key":"a","ts":2000}\n' \
    >>"$session/events.jsonl"
}
wait_processing() {
  for _ in $(seq 1 200); do
    [ "$(ask '{"cmd":"get_processing_status","args":{}}')" = '{"ok":false}' ] && return
    sleep 0.05
  done
  fail "post-processing did not end"
}
# The session folders load_crells lists, in order, one per line.
# (The driver's pipes are not open in a pipeline's parts: ask first, then filter.)
listed() {
  local reply
  reply="$(ask '{"cmd":"load_crells","args":{}}')"
  case "$reply" in '{"ok":['*) ;; *) fail "load_crells: $reply" ;; esac
  printf '%s' "$reply" | grep -o '"session_dir":"[^"]*"' | sed 's/^"session_dir":"//; s/"$//' || true
}
not_saved='{"err":"The recording could not be saved: crells.json: No space left on device"}'
# Session folders are named by the second; each recording gets its own.
next_second() { local s; s="$(date +%s)"; while [ "$(date +%s)" = "$s" ]; do sleep 0.05; done; }

# A stop that cannot write the list says so and keeps the recording's folder.
start_recording
first="$session"
fill_disk
expect '{"cmd":"stop_session","args":{"title":"first"}}' "$not_saved"
wait_processing
[ -d "$first" ] && [ -s "$first/events.jsonl" ] || fail "the first recording's folder is gone"
[ -z "$(listed)" ] || fail "listed while the disk is full: $(listed)"
expect '{"cmd":"stop_session","args":{}}' '{"err":"No active session"}'

# Room again: a start and a successful stop list the new recording and the unsaved one after it.
free_disk
next_second
start_recording
second="$session"
crell="$(ask '{"cmd":"stop_session","args":{"title":"second"}}')"
case "$crell" in '{"ok":{"id":"'*'"title":"second"'*) ;; *) fail "stop_session with room: $crell" ;; esac
wait_processing
[ "$(listed)" = "$second
$first" ] || fail "after the stop with room: $(listed)"
grep -q '"title": "first"' "$home/Parvolin/crells.json" || fail "the first crell lost its title"

# A full disk again, then a delete with room lists the one stopped meanwhile, and deletes.
next_second
start_recording
third="$session"
fill_disk
expect '{"cmd":"stop_session","args":{"title":"third"}}' "$not_saved"
wait_processing
expect '{"cmd":"delete_crell","args":{"id":"none"}}' '{"ok":null}'
[ "$(listed)" = "$second
$first" ] || fail "a delete on a full disk changed the list: $(listed)"
free_disk
crells="$(ask '{"cmd":"load_crells","args":{}}')"
second_id="$(printf '%s' "$crells" | sed 's/^{"ok":\[{"id":"\([0-9]*\)".*/\1/')"
expect "{\"cmd\":\"delete_crell\",\"args\":{\"id\":\"$second_id\"}}" '{"ok":null}'
[ "$(listed)" = "$third
$first" ] || fail "after the delete with room: $(listed)"
[ ! -e "$second" ] || fail "the deleted recording's folder is still there"

end_driver
# A new driver reads what the last one stored.
coproc PV { exec env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" TZ=UTC "$invoke"; }
pv_pid="$PV_PID"
[ "$(listed)" = "$third
$first" ] || fail "after a restart: $(listed)"
end_driver
echo "ok"
