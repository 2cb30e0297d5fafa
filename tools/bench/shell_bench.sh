#!/bin/bash
# Shell benchmark: the program against a bare WebKitGTK window serving one page from a custom
# scheme. For each, in one run: milliseconds from start to the first answered command, and the
# summed proportional set size (PSS) of the process and all its children once idle.
#
# usage: xvfb-run -a tools/bench/shell_bench.sh <build-dir> [runs]
# (build first: cmake --build <build-dir> --target shell-bench)
set -euo pipefail
build=${1:?build folder}
runs=${2:-5}
bare="$build/tools/bench/pv-bare-webview"
shell="$build/tools/bench/pv-shell-timing"
idle_s=${PV_BENCH_IDLE_S:-4}
export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1
[ -n "${DISPLAY:-}" ] || { echo "shell_bench: needs a DISPLAY (run under xvfb-run -a)" >&2; exit 2; }

descendants() {
  local p=$1
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do descendants "$c"; done
}

pss_kib() {
  local total=0 kib
  for p in $(descendants "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo $total
}

# One run: prints "<ms to first answer> <PSS KiB>".
measure() {
  local bin=$1 home out start pid answered_at deadline
  home=$(mktemp -d)
  out=$(mktemp)
  start=$(date +%s%3N)
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" "$bin" >"$out" 2>/dev/null &
  pid=$!
  deadline=$(( $(date +%s) + 60 ))
  while ! grep -q '^answered ' "$out"; do
    if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "shell_bench: $bin gave no answer" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.01
  done
  answered_at=$(awk '/^answered / {print $2; exit}' "$out")
  sleep "$idle_s"
  echo "$((answered_at - start)) $(pss_kib "$pid")"
  for p in $(descendants "$pid" | tac); do kill "$p" 2>/dev/null || true; done
  wait "$pid" 2>/dev/null || true
  rm -rf "$home" "$out"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The two alternate run by run, so a change in the machine's load falls on both alike.
declare -A ms pss
: >"/tmp/pv-bench-bare-$$"
: >"/tmp/pv-bench-shell-$$"
for _ in $(seq "$runs"); do
  measure "$bare" >>"/tmp/pv-bench-bare-$$"
  measure "$shell" >>"/tmp/pv-bench-shell-$$"
done
for name in bare shell; do
  ms[$name]=$(awk '{print $1}' "/tmp/pv-bench-$name-$$" | median)
  pss[$name]=$(awk '{print $2}' "/tmp/pv-bench-$name-$$" | median)
  rm -f "/tmp/pv-bench-$name-$$"
done

printf '%-26s %10s %12s\n' "" "first answer" "PSS idle"
printf '%-26s %9s ms %9s KiB\n' "bare WebKitGTK window" "${ms[bare]}" "${pss[bare]}"
printf '%-26s %9s ms %9s KiB\n' "Parvolin" "${ms[shell]}" "${pss[shell]}"
awk -v a="${ms[shell]}" -v b="${ms[bare]}" -v c="${pss[shell]}" -v d="${pss[bare]}" \
  'BEGIN { printf "%-26s %11.2fx %11.2fx   (goal: both <= 1.20x, median of '"$runs"' runs)\n", "ratio", a / b, c / d }'
