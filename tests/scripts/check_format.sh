#!/usr/bin/env bash
# check-format.sh judges only the lines a change touched: on a scratch repository, a badly
# formatted line left alone passes, a badly formatted line added fails, a well formatted one passes.
#   check_format.sh <source tree>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/scripts"
cp "$src/scripts/check-format.sh" "$work/scripts/"
cp "$src/.clang-format" "$work/"
cd "$work"
git init -q
git config user.email t@example.test
git config user.name test
printf 'int  kept_as_it_was (  ) { return 1; }\n\nint f() { return 2; }\n' > a.cpp
git add -A && git commit -qm first
printf 'int  kept_as_it_was (  ) { return 1; }\n\nint f() { return 3; }\n' > a.cpp
git commit -qam "a well formatted change"
scripts/check-format.sh >/dev/null || fail "a well formatted change beside old lines was refused"
printf 'int  kept_as_it_was (  ) { return 1; }\n\nint f() { return 3; }\nint   g( ){return 4;}\n' > a.cpp
git commit -qam "a badly formatted line"
scripts/check-format.sh >/dev/null 2>&1 && fail "a badly formatted new line passed"
echo "check-format: only changed lines are judged"
