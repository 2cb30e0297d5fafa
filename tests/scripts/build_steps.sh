#!/usr/bin/env bash
# scripts/run.sh builds only what is out of date and starts the program when nothing needs
# doing, with no network step: run on a scratch tree whose tools (dpkg-query, node, npm, cmake)
# are stand-ins that log each call and make what the real ones would.
#   build_steps.sh <source tree>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree="$work/tree"
bin="$work/bin"
log="$work/calls"
mkdir -p "$tree/scripts" "$tree/frontend/src" "$tree/frontend/public" "$tree/frontend/scripts" "$bin"
cp "$src/scripts/run.sh" "$src/scripts/build.sh" "$src/scripts/install-deps.sh" "$tree/scripts/"
for f in package.json package-lock.json index.html recorder.html tsconfig.json vite.config.ts src/main.ts; do
  echo "$f" > "$tree/frontend/$f"
done

# dpkg-query: every package is there; each call is logged, and a run of them counts as one check.
cat > "$bin/dpkg-query" <<'SH'
#!/bin/sh
echo "package check" >> "$PV_CALLS"
printf 'install ok installed'
SH
cat > "$bin/node" <<'SH'
#!/bin/sh
echo 20
SH
# npm: "ci" fails when offline, as without a network; otherwise makes what the real one makes.
cat > "$bin/npm" <<'SH'
#!/bin/sh
echo "npm $*" >> "$PV_CALLS"
[ -n "${PV_OFFLINE:-}" ] && { echo "npm: network unreachable" >&2; exit 1; }
case "$1" in
  ci) rm -rf node_modules; mkdir -p node_modules; echo lock > node_modules/.package-lock.json ;;
  run) mkdir -p dist; echo page > dist/index.html ;;
esac
SH
cat > "$bin/cmake" <<'SH'
#!/bin/sh
echo "cmake $1" >> "$PV_CALLS"
case "$1" in
  -S) mkdir -p build; echo "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" > build/CMakeCache.txt ;;
  --build) mkdir -p build/src/shell
           printf '#!/bin/sh\necho "program $*" >> "$PV_CALLS"\n' > build/src/shell/parvolin
           chmod +x build/src/shell/parvolin ;;
esac
SH
chmod +x "$bin"/*
export PATH="$bin:$PATH" PV_CALLS="$log"

# Makes the file newer than everything else: the whole tree is dated back, then the file touched.
changed() {
  find "$tree" -exec touch -h -d "@$(( $(date +%s) - 1000 ))" {} +
  touch "$tree/$1"
}
# One start; its calls, one per line, compared with the expected ones.
start() {
  local name="$1" expected="$2"
  : > "$log"
  (cd "$work" && "$tree/scripts/run.sh" --seen) >/dev/null 2>&1 || fail "$name: run.sh failed: $(cat "$log")"
  local calls
  calls="$(uniq "$log")"
  [ "$calls" = "$expected" ] || fail "$name: the calls were
$calls
expected
$expected"
}

start "a fresh tree" "package check
npm ci --no-audit --no-fund
npm run build
cmake -S
cmake --build
program --seen"
start "nothing changed" "cmake --build
program --seen"
PV_OFFLINE=1 start "nothing changed, offline" "cmake --build
program --seen"
changed frontend/src/main.ts
start "a page source changed" "npm run build
cmake --build
program --seen"
changed frontend/package-lock.json
start "the lockfile changed" "npm ci --no-audit --no-fund
npm run build
cmake --build
program --seen"
# A page build that failed is tried again at the next start.
changed frontend/index.html
: > "$log"
PV_OFFLINE=1 "$tree/scripts/run.sh" >/dev/null 2>&1 && fail "a failing page build still started the program"
grep -q '^program' "$log" && fail "the program started after a failed build"
start "after a failed page build" "npm run build
cmake --build
program --seen"
changed scripts/install-deps.sh
start "the package list changed" "package check
cmake --build
program --seen"
# A copied or moved checkout: its build folder names the old place and is configured afresh.
mv "$tree" "$work/moved"
tree="$work/moved"
start "a moved checkout" "cmake -S
cmake --build
program --seen"
start "a moved checkout, second start" "cmake --build
program --seen"
rm -rf "$tree/build"
start "no build folder" "package check
npm run build
cmake -S
cmake --build
program --seen"
echo "build steps: each start ran only what was out of date"
