#!/bin/bash
# Shell benchmark: the program against a bare WebKitGTK window serving one page from a custom
# scheme. For each, in one run: milliseconds from start to the first answered command, and the
# summed proportional set size (PSS) of the process and all its children once idle.
#
# Runs come in pairs, bare window then program, so a change in the machine's load falls on both
# alike; prints the median of each and the median of the pairs' ratios.
#
# usage: xvfb-run -a bench/shell/shell_bench.sh <build-dir> [pairs, at least 8]
# (build first: cmake --build <build-dir> --target shell-bench)
set -euo pipefail
build=${1:?build folder}
runs=${2:-8}
[ "$runs" -ge 8 ] || { echo "shell_bench: at least 8 pairs" >&2; exit 2; }
bare="$build/bench/shell/pv-bare-webview"
shell="$build/bench/shell/pv-shell-timing"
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

median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2] + a[NR/2+1]) / 2}'; }

log="/tmp/pv-bench-$$"
: >"$log"
for i in $(seq "$runs"); do
  b=$(measure "$bare")
  p=$(measure "$shell")
  echo "$b $p" >>"$log"
  echo "pair $i: bare $b  program $p" >&2
done
col() { awk -v c="$1" '{print $c}' "$log" | median; }
ratio() { awk -v n="$1" -v d="$2" '{printf "%.4f\n", $n / $d}' "$log" | median; }
ms_bare=$(col 1); pss_bare=$(col 2); ms_shell=$(col 3); pss_shell=$(col 4)
ms_ratio=$(ratio 3 1); pss_ratio=$(ratio 4 2)
rm -f "$log"

printf '%-26s %10s %12s\n' "" "first answer" "PSS idle"
printf '%-26s %9s ms %9s KiB\n' "bare WebKitGTK window" "$ms_bare" "$pss_bare"
printf '%-26s %9s ms %9s KiB\n' "Parvolin" "$ms_shell" "$pss_shell"
awk -v a="$ms_shell" -v b="$ms_bare" -v c="$pss_shell" -v d="$pss_bare" \
  'BEGIN { printf "%-26s %11.2fx %11.2fx\n", "ratio of medians", a / b, c / d }'
awk -v a="$ms_ratio" -v c="$pss_ratio" \
  'BEGIN { printf "%-26s %11.2fx %11.2fx   (goal: both <= 1.20x, '"$runs"' pairs)\n", "median of pair ratios", a, c }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
