#!/usr/bin/env bash
# Store writes survive SIGKILL at random moments. Each round starts the headless driver on a
# scratch home, fires a random run of store writes (configuration, connections, the set-up flag,
# recordings stopped into crells, pattern imports and deletes, crell deletes) and kills the
# driver with SIGKILL at a random moment. After each kill every store must read, and every write
# answered "ok" before the kill must still be there. Prints the seed first and the figures at
# the end; the same seed gives every round the same writes and kill delay again (PV_CRASH_SEED
# or the fourth argument).
#   crash_kill.sh <pv-invoke> [seconds] [max rounds] [seed]
set -uo pipefail
# A write to the killed driver must fail, not end this script.
trap '' PIPE
invoke="$1"
budget="${2:-40}"
max_rounds="${3:-200}"
seed="${4:-${PV_CRASH_SEED:-$(( $(date +%s%N) % 1000000007 ))}}"
case "$seed" in ''|*[!0-9]*) echo "crash_kill.sh: the seed must be a number: $seed" >&2; exit 2 ;; esac
echo "crash test: seed $seed (PV_CRASH_SEED=$seed replays it)"
home="$(mktemp -d)"
pv_pid=""
trap '[ -n "$pv_pid" ] && kill -9 "$pv_pid" 2>/dev/null; rm -rf "$home"' EXIT
data="$home/Parvolin"
exec 3>&2
fail() { echo "FAIL (round $round, seed $seed): $*" >&3; exit 1; }
start() {
  coproc PV { exec env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" \
    TZ=UTC "$invoke" 2>/dev/null; }
  pv_pid="$PV_PID"
}
# One request; the reply in $reply; false when the driver is gone.
ask() {
  local to="${PV[1]:-}" from="${PV[0]:-}"
  [ -n "$to" ] && [ -n "$from" ] || return 1
  echo "$1" >&"$to" 2>/dev/null || return 1
  IFS= read -r -t 30 reply <&"$from" || return 1
}
pattern() {  # a pattern record with that id, as JSON text escaped into a JSON string
  printf '[{\\"id\\":\\"%s\\",\\"task_hint\\":null,\\"auto_name\\":\\"A\\",\\"recorded_at\\":\\"05 Mar 2025, 09:07\\",\\"time_of_day\\":\\"Morning\\",\\"steps\\":[],\\"variables\\":[],\\"total_duration_ms\\":0,\\"confidence\\":0.5,\\"app_sequence\\":[],\\"dominant_app\\":\\"X\\",\\"task_type\\":\\"General Task\\",\\"recording_count\\":1,\\"stability_score\\":1.0}]' "$1"
}

# What was acknowledged; a write in flight at the kill may or may not have landed.
acked_url=""; inflight_url=""
acked_conn=""; inflight_conn=""
acked_setup=0
declare -A crells=() patterns=()   # id -> 1 (acknowledged present) or 2 (delete in flight)
writes=0; kills=0; checks=0; round=0
t0=$SECONDS

verify() {
  start
  ask '{"cmd":"load_config","args":{}}' || fail "the driver did not answer after the kill"
  local config="$reply"
  checks=$((checks + 1))
  if [ -e "$data/config.json" ]; then
    [ "$config" != '{"ok":null}' ] || fail "config.json does not read: $(head -c 200 "$data/config.json")"
    if [ -n "$acked_url" ]; then
      # A write in flight at the kill that landed is what later rounds must keep.
      case "$config" in
        *"\"worker_url\":\"$acked_url\""*) ;;
        *"\"worker_url\":\"$inflight_url\""*) acked_url="$inflight_url" ;;
        *) fail "acknowledged worker_url $acked_url lost: $config" ;;
      esac
      case "$config" in *'"worker_secret":"s3cret"'*) ;; *) fail "worker_secret lost: $config" ;; esac
    fi
    if [ -n "$acked_conn" ]; then
      case "$config" in
        *"\"id\":\"$acked_conn\""*) ;;
        *"\"id\":\"$inflight_conn\""*) acked_conn="$inflight_conn" ;;
        *) fail "acknowledged connection $acked_conn lost: $config" ;;
      esac
    fi
    [ "$acked_setup" = 0 ] || case "$config" in *'"setup_complete":true'*) ;; *) fail "set-up flag lost" ;; esac
  elif [ -n "$acked_url$acked_conn" ] || [ "$acked_setup" = 1 ]; then
    fail "config.json is gone"
  fi
  ask '{"cmd":"load_crells","args":{}}' || fail "no answer to load_crells"
  checks=$((checks + 1))
  [ ! -e "$data/crells.json" ] || [ "$reply" != '{"ok":[]}' ] || grep -q '^\[\]$' "$data/crells.json" ||
    fail "crells.json does not read"
  for id in "${!crells[@]}"; do
    case "$reply" in
      *"\"id\":\"$id\""*) [ "${crells[$id]}" = 2 ] && unset "crells[$id]" ;;
      *) [ "${crells[$id]}" = 2 ] && unset "crells[$id]" || fail "acknowledged crell $id lost" ;;
    esac
  done
  ask '{"cmd":"get_patterns","args":{}}' || fail "no answer to get_patterns"
  checks=$((checks + 1))
  local files; files="$(find "$data/patterns" -maxdepth 1 -name '*.json' 2>/dev/null | wc -l)"
  local read; read="$(grep -o '"id":"' <<<"$reply" | wc -l)"
  [ "$files" = "$read" ] || fail "$files pattern files, $read read"
  for id in "${!patterns[@]}"; do
    case "$reply" in
      *"\"id\":\"$id\""*) [ "${patterns[$id]}" = 2 ] && unset "patterns[$id]" ;;
      *) [ "${patterns[$id]}" = 2 ] && unset "patterns[$id]" || fail "acknowledged pattern $id lost" ;;
    esac
  done
  if [ -e "$data/brain.json" ]; then
    checks=$((checks + 1))
    [ "$(tail -c 1 "$data/brain.json")" = "}" ] || fail "brain.json is cut short"
  fi
  # An unreadable store would have been kept aside by a later write.
  local bad; bad="$(find "$data" -name '*.bad-*' | head -1)"
  [ -z "$bad" ] || fail "a store was unreadable: $bad"
  local to="${PV[1]:-}"
  [ -n "$to" ] && exec {to}>&-
  wait "$pv_pid" 2>/dev/null
  pv_pid=""
  # The start just now removed what the killed writes left.
  local tmp; tmp="$(find "$data" "$home/.config" -name '.*.tmp-*' 2>/dev/null | head -1)"
  [ -z "$tmp" ] || fail "a temporary file was left: $tmp"
}

# Deletes one acknowledged entry of the ledger (crells or patterns) with that command; false when
# the driver is gone. Until the delete is answered the entry may or may not be there.
delete_one() {
  local -n ledger="$1"
  local id
  for id in "${!ledger[@]}"; do
    ledger[$id]=2
    ask "{\"cmd\":\"$2\",\"args\":{\"id\":\"$id\"}}" || return 1
    [ "$reply" = '{"ok":null}' ] && { unset "ledger[$id]"; writes=$((writes + 1)); }
    return 0
  done
}

exec 3>&2 2>/dev/null  # bash reports each killed driver on standard error; fail() uses fd 3
while [ $round -lt "$max_rounds" ] && [ $((SECONDS - t0)) -lt "$budget" ]; do
  round=$((round + 1))
  # Each round draws from its own seed, so its writes and its kill delay do not depend on how far
  # the rounds before it got. Only this shell draws: a subshell starts a sequence of its own.
  RANDOM=$((seed + round))
  start
  # The kill: 0-400 ms into the round.
  printf -v delay '%03d' $((RANDOM % 400))
  ( sleep "0.$delay"; kill -9 "$pv_pid" 2>/dev/null ) &
  killer=$!
  for i in $(seq 1 200); do
    tag="r${round}i$i"
    case $((RANDOM % 7)) in
      0) inflight_url="$tag"
         ask "{\"cmd\":\"save_config\",\"args\":{\"workerUrl\":\"$tag\",\"workerSecret\":\"s3cret\"}}" || break
         [ "$reply" = '{"ok":null}' ] && { acked_url="$tag"; writes=$((writes + 1)); } ;;
      1) inflight_conn="$tag"
         ask "{\"cmd\":\"save_ai_connections\",\"args\":{\"connections\":[{\"id\":\"$tag\",\"name\":\"N\",\"provider\":\"p\",\"model\":\"m\",\"api_key\":\"k-$tag\",\"enabled\":true}]}}" || break
         [ "$reply" = '{"ok":null}' ] && { acked_conn="$tag"; writes=$((writes + 1)); } ;;
      2) ask '{"cmd":"mark_setup_complete","args":{}}' || break
         [ "$reply" = '{"ok":null}' ] && { acked_setup=1; writes=$((writes + 1)); } ;;
      3) ask '{"cmd":"start_session","args":{}}' || break
         ask '{"cmd":"stop_session","args":{}}' || break
         id="$(sed -n 's/^{"ok":{"id":"\([^"]*\)".*/\1/p' <<<"$reply")"
         [ -n "$id" ] && { crells[$id]=1; writes=$((writes + 1)); } ;;
      4) ask "{\"cmd\":\"import_patterns\",\"args\":{\"data\":\"$(pattern "p$tag")\"}}" || break
         [ "$reply" = '{"ok":1}' ] && { patterns["p$tag"]=1; writes=$((writes + 1)); } ;;
      5) delete_one crells delete_crell || break ;;
      6) delete_one patterns delete_pattern || break ;;
    esac
  done
  wait "$killer" 2>/dev/null
  kill -9 "$pv_pid" 2>/dev/null
  { wait "$pv_pid"; } 2>/dev/null
  pv_pid=""
  kills=$((kills + 1))
  verify
done
echo "crash test: $kills SIGKILLs during store writes in $round rounds ($((SECONDS - t0)) s); $writes writes acknowledged, 0 lost; $checks store reads after kills, 0 unreadable"
