# Sourced by the driver scripts: the headless driver as a co-process over a private HOME, and
# the request/reply helpers. Needs $invoke; sets $home (unless the caller made it) and $pv_pid.
home="${home:-$(mktemp -d)}"
pv_pid=""
trap '[ -n "$pv_pid" ] && kill "$pv_pid" 2>/dev/null; rm -rf "$home"' EXIT

coproc PV { exec env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" \
  TZ=UTC "$invoke"; }
pv_pid="$PV_PID"
fail() { echo "FAIL: $*" >&2; exit 1; }
ask() {
  echo "$1" >&"${PV[1]}"
  IFS= read -r -t 60 reply <&"${PV[0]}" || fail "no reply to $1"
  printf '%s' "$reply"
}
# Asks and fails unless the reply is exactly the expected one.
expect() {  # request, expected reply
  local got
  got="$(ask "$1")"
  [ "$got" = "$2" ] || fail "$1
  expected: $2
  got:      $got"
}
# Ends the driver's input and waits for it to exit.
end_driver() {
  exec {PV[1]}>&-
  wait "$pv_pid" || true
  pv_pid=""
}
