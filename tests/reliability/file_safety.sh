#!/usr/bin/env bash
# Files of the data folder that are not what they seem, through the headless driver on a scratch
# home: links out of the folder, FIFOs, links to /dev/zero, frame headers that claim 20000 x
# 20000 and 65500 x 65500 in 15 kB, and a 10 MB pattern file that is no pattern. Every command
# must answer at once, show no byte of a link's target, and the driver must stay under 300 MB.
#   file_safety.sh <pv-invoke> <frame corpus folder>
set -euo pipefail
invoke="$1"
frames="$2"
home="$(mktemp -d)"
pv_pid=""
trap '[ -n "$pv_pid" ] && kill "$pv_pid" 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

data="$home/Parvolin"
mkdir -p -m 700 "$data" "$data/patterns" "$data/sessions"
printf 'Secret outside the data folder' >"$home/outside.json"
printf '{"x":0,"y":0,"width":800,"height":600}' >"$home/capture.json"
cp "$frames/small.jpg" "$home/outside.jpg"
ln -s "$home/outside.json" "$data/patterns/link.json"
ln -s /dev/zero "$data/patterns/zero.json"
mkfifo "$data/patterns/fifo.json"
python3 -c 'import sys; sys.stdout.write("[" + ",".join(["1"] * 5000000) + "]")' >"$data/patterns/garbage.json"

coproc PV { exec env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" \
  TZ=UTC "$invoke"; }
pv_pid="$PV_PID"
# Every answer is due at once; 20 s leaves room for a loaded machine, not for a blocked read.
ask() {
  echo "$1" >&"${PV[1]}"
  IFS= read -r -t 20 reply <&"${PV[0]}" || fail "no answer to $1"
  printf '%s' "$reply"
}
expect() {
  local got
  got="$(ask "$1")"
  [ "$got" = "$2" ] || fail "$1
  expected: $2
  got:      $got"
}
no_secret() { case "$1" in *Secret*|*outside*) fail "the link's target shows: $1" ;; esac; }

expect '{"cmd":"get_patterns","args":{}}' '{"ok":[]}'
brain="$(ask '{"cmd":"build_brain","args":{}}')"
case "$brain" in '{"ok":{'*'"rules_count":0}}') ;; *) fail "build_brain: $brain" ;; esac
for id in link zero fifo; do
  got="$(ask "{\"cmd\":\"start_replay\",\"args\":{\"patternId\":\"$id\",\"variables\":{}}}")"
  no_secret "$got"
  [ "$got" = '{"err":"Pattern not found: No such file or directory"}' ] || fail "start_replay $id: $got"
done
expect '{"cmd":"start_replay","args":{"patternId":"garbage","variables":{}}}' \
  '{"err":"Invalid pattern: invalid value for field `id` at line 1 column 2"}'

# capture.json of a session folder: a link out, a link to /dev/zero, a FIFO.
mkdir -m 700 "$data/sessions/20250314_093005"
cap="$data/sessions/20250314_093005/capture.json"
for kind in link zero fifo; do
  rm -f "$cap"
  case "$kind" in
    link) ln -s "$home/capture.json" "$cap" ;;
    zero) ln -s /dev/zero "$cap" ;;
    fifo) mkfifo "$cap" ;;
  esac
  expect "{\"cmd\":\"get_capture_size\",\"args\":{\"sessionDir\":\"$data/sessions/20250314_093005\"}}" '{"ok":null}'
done

# A recording whose frames are all bad, each with a click to label: post-processing must end
# and make the brain.
expect '{"cmd":"start_session","args":{"taskHint":null}}' '{"ok":null}'
session="$(ls -d "$data"/sessions/2* | grep -v 20250314_093005)"
[ -d "$session" ] || fail "no session folder"
ln -s "$home/outside.jpg" "$session/frame_0001.jpg"
mkfifo "$session/frame_0002.jpg"
ln -s /dev/zero "$session/frame_0003.jpg"
cp "$frames/forged_20000.jpg" "$session/frame_0004.jpg"
cp "$frames/forged_65500.jpg" "$session/frame_0005.jpg"
ln -s "$home/capture.json" "$session/capture.json"
{
  echo '{"type":"WindowChange","title":"Editor - Notepad","url":null,"ts":1000}'
  for ts in 1000 2000 3000 4000 5000 6000; do
    echo "{\"type\":\"Click\",\"x\":10.0,\"y\":20.0,\"button\":\"left\",\"ts\":$ts,\"label\":null}"
  done
} >>"$session/events.jsonl"
crell="$(ask '{"cmd":"stop_session","args":{}}')"
case "$crell" in '{"ok":{"id":"'*) ;; *) fail "stop_session: $crell" ;; esac
for _ in $(seq 1 400); do
  [ "$(ask '{"cmd":"get_processing_status","args":{}}')" = '{"ok":false}' ] && break
  sleep 0.05
done
expect '{"cmd":"get_processing_status","args":{}}' '{"ok":false}'
grep -q '"rules"' "$data/brain.json" || fail "no brain after post-processing"
if grep -q 'Secret' "$session/events.jsonl"; then fail "a label came from outside"; fi

peak_kb="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pv_pid/status")"
[ -n "$peak_kb" ] || fail "no memory figure"
(( peak_kb < 300 * 1024 )) || fail "peak memory ${peak_kb} kB"
exec {PV[1]}>&-
wait "$pv_pid" || true
pv_pid=""
echo "file safety: ok (peak ${peak_kb} kB)"
