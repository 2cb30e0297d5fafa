#!/usr/bin/env bash
# Checks that the C++ lines a change touched are formatted as .clang-format says; the rest of
# the tree is left as it is. The change is BASE..HEAD, BASE by default the newest commit's first
# parent (for a merge: everything the merge brings). Prints the lines as they should be.
#   check-format.sh [BASE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
cd "$root"
base="${1:-HEAD^1}"
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "check-format: no commit $base to compare with; nothing to check"
  exit 0
fi
formatter="$(command -v clang-format-diff-14 || command -v clang-format-diff || true)"
[ -n "$formatter" ] || { echo "check-format: clang-format-diff is not installed" >&2; exit 1; }
wanted="$(git diff -U0 --no-color "$base" HEAD -- '*.cpp' '*.hpp' '*.h' '*.c' | "$formatter" -p1)"
if [ -n "$wanted" ]; then
  printf '%s\n' "$wanted"
  echo "check-format: the lines above, changed since $base, are not formatted as .clang-format says (git clang-format $base fixes them)" >&2
  exit 1
fi
echo "check-format: the changed lines are formatted"
