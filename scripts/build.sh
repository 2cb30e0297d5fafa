#!/usr/bin/env bash
# Installs what is missing and builds what is out of date into build/: the page packages when
# the lockfile is newer than the last install, the pages when a page source is newer than the
# last page build, the build folder's configuration once, then the native build (incremental).
# A fresh checkout gets every step; an up-to-date one needs no network at all.
#   build.sh [target…]   (no target: everything)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
cd "$root"
# The package check asks dpkg about every package (about a second); it runs again only when the
# list changed since its last run that passed.
deps_stamp=build/deps.stamp
if [ ! -e "$deps_stamp" ] || [ scripts/install-deps.sh -nt "$deps_stamp" ]; then
  scripts/install-deps.sh
  mkdir -p build
  touch "$deps_stamp"
fi

# A build folder configured for another checkout (this one copied or moved) names the old
# place in every rule: it is configured afresh.
if [ -e build/CMakeCache.txt ]; then
  configured_for="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' build/CMakeCache.txt)"
  if [ "$configured_for" != "$root" ]; then
    echo "build: the build folder was configured for ${configured_for:-another checkout}; configuring it for $root"
    rm -rf build/CMakeCache.txt build/CMakeFiles
  fi
fi

need_node() {
  local major
  major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
  if [ "$major" -lt 20 ]; then
    echo "build: the pages need Node.js 20 or newer (found $(node --version 2>/dev/null || echo none))" >&2
    exit 1
  fi
}

# npm rewrites this file at every install.
installed=frontend/node_modules/.package-lock.json
if [ ! -e "$installed" ] || [ frontend/package-lock.json -nt "$installed" ]; then
  need_node
  (cd frontend && npm ci --no-audit --no-fund)
fi

# Written only after a page build that passed its checks, so a failed one is tried again.
pages_stamp=build/pages.stamp
page_sources=(frontend/src frontend/public frontend/scripts frontend/index.html frontend/recorder.html
  frontend/package.json frontend/tsconfig.json frontend/vite.config.ts "$installed")
if [ ! -e "$pages_stamp" ] || [ ! -e frontend/dist/index.html ] ||
  [ -n "$(find "${page_sources[@]}" -newer "$pages_stamp" -print -quit 2>/dev/null)" ]; then
  need_node
  (cd frontend && npm run build)
  mkdir -p build
  touch "$pages_stamp"
fi

# Once configured, the build regenerates itself when a CMake file changes.
[ -e build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
