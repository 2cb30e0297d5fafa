#!/usr/bin/env bash
# Runs the libFuzzer targets (clang, AddressSanitizer and UBSan) for a while each, starting from
# the committed corpus; new inputs go to build-fuzz/corpus/<target>, findings to build-fuzz/found.
#   scripts/fuzz.sh [seconds per target, default 120] [targets...]
# Targets: json records fast_pattern events replay_pattern frame_header. The committed corpus
# is replayed by ctest in every build; copy an input worth keeping into tests/reliability/corpus/<target>/ by hand.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-120}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json records fast_pattern events replay_pattern frame_header)
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DPV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j3 --target "${targets[@]/#/fuzz_}"
mkdir -p "$build/found"
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  echo "== $t: ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0 "$build/tests/reliability/fuzz_$t" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=4096 -artifact_prefix="$build/found/$t-" -print_final_stats=1 \
    "$work" "$root/tests/reliability/corpus/$t" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)|ERROR|SUMMARY|check failed' || true
done
