#!/usr/bin/env bash
# Installs what is missing, builds the pages and the native program into build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
(cd frontend && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
