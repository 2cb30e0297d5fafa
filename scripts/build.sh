#!/usr/bin/env bash
# Installs what is missing, builds the pages and the native program into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
node_major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
if [ "$node_major" -lt 20 ]; then
  echo "build: the pages need Node.js 20 or newer (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi
(cd frontend && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
