# Sourced by the replay's desktop scripts: a desktop of their own (a private Xvfb, openbox, a
# D-Bus session with the accessibility bus), the headless driver as a coprocess, and helpers.
# A script calls `rig_enter "$0" "$@"` first: outside the rig it starts Xvfb, runs the script
# again inside a session bus for that display, and exits with its code. A rig that cannot
# start fails the test.

rig_enter() {
  local script="$1"
  shift
  [ -n "${PV_E2E_DESKTOP:-}" ] && return 0
  for tool in Xvfb openbox dbus-run-session xdotool xprop xclip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
  done
  local work
  work="$(mktemp -d)"
  # A display of our own: the injected input must reach no other test's windows.
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then echo "FAIL: Xvfb did not start"; kill $xvfb; rm -rf "$work"; exit 1; fi
  # The accessibility bus hangs off the session bus: a session of our own, for our display.
  # Its socket lives in the runtime folder, and the desktop settings it writes in dconf: both
  # private, so parallel rigs never share a bus and the user's settings stay untouched.
  mkdir -m 700 "$work/runtime"
  DISPLAY=":$(head -n1 "$work/display")" PV_E2E_DESKTOP="$work" XDG_RUNTIME_DIR="$work/runtime" \
    GSETTINGS_BACKEND=memory dbus-run-session -- "$script" "$@"
  local rc=$?
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  rm -rf "$work"
  exit $rc
}

# Everything below runs inside the rig.
rig_setup() {
  work="$PV_E2E_DESKTOP"
  home="$work/home"
  mkdir -p "$home/Parvolin/patterns"
  # GTK talks to the accessibility bus only without this.
  unset NO_AT_BRIDGE
  pids=()
  trap rig_cleanup EXIT
  openbox >"$work/openbox.out" 2>&1 &
  local wm=$!
  pids+=($wm)
  # Generous: on a loaded machine openbox can take seconds to claim the screen.
  wait_for 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "openbox did not start ($(kill -0 $wm 2>/dev/null && echo running || echo ended): $(cat "$work/openbox.out"))"
}

rig_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -e "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }; done
  echo "--- driver replies"; cat "$work/replies" 2>/dev/null
  echo "--- driver stderr"; cat "$work/driver.err" 2>/dev/null
  exit 1
}

wait_for() {  # wait_for <tenths of a second> <command...>
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# start_app <app binary> <log name> [title]: the test application, up and logged "ready".
start_app() {
  local bin="$1" log="$work/$2.log"
  shift 2
  "$bin" "$@" >"$log" 2>/dev/null &
  pids+=($!)
  wait_for 100 grep -q '^ready' "$log" || fail "the test application ($log) did not come up"
}

# step <window title> <action> <typed text as JSON or null> <labels as JSON> [click x] [click y]
step() {
  printf '{"ts":1,"duration_ms":100,"window_title":"%s","url":null,"action_type":"%s","typed_text":%s,"click_count":1,"middle_click_count":0,"right_click_count":0,"scroll_count":0,"click_labels":%s,"click_x":%s,"click_y":%s}' "$1" "$2" "$3" "$4" "${5:-null}" "${6:-null}"
}

# put_pattern <id> <steps as a JSON list's inside> <application name>
put_pattern() {
  cat >"$home/Parvolin/patterns/$1.json" <<PATTERN
{"id":"$1","task_hint":null,"auto_name":"Report","recorded_at":"05 Mar 2025, 09:07","time_of_day":"Morning",
 "steps":[$2],
 "variables":[],"total_duration_ms":300,"confidence":0.8,"app_sequence":["$3"],
 "dominant_app":"$3","task_type":"General Task","recording_count":1,"stability_score":1.0}
PATTERN
}

# start_driver <pv-invoke> [env assignments...]: the headless driver on the rig's home.
start_driver() {
  local invoke="$1"
  shift
  coproc DRIVER { exec env HOME="$home" "$@" "$invoke" 2>"$work/driver.err"; }
  pids+=($DRIVER_PID)
}

ask() {
  echo "$1" >&"${DRIVER[1]}"
  local reply
  IFS= read -r -t 20 reply <&"${DRIVER[0]}" || fail "no reply to $1"
  echo "$reply" >>"$work/replies"
  printf '%s' "$reply"
}

# The action text of a get_replay_status reply.
action_of() { printf '%s' "$1" | sed -n 's/.*"current_action":"\([^"]*\)".*/\1/p'; }

# Polls get_replay_status (every 0.1 s, at most <tenths>) until the replay thread has ended;
# leaves the last reply in $status and every action text seen in $seen ("|a||b|").
wait_replay_end() {
  local n="${1:-600}"
  seen=""
  for _ in $(seq "$n"); do
    status="$(ask '{"cmd":"get_replay_status"}')"
    local action
    action="$(action_of "$status")"
    case "$seen" in *"|$action|"*) ;; *) seen="$seen|$action|" ;; esac
    case "$status" in *'"thread_alive":false'*) return 0 ;; esac
    sleep 0.1
  done
  fail "the replay never ended (last: $status)"
}
