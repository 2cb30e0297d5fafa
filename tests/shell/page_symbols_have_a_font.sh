#!/bin/bash
# Every symbol the pages draw as text has a font on this machine, so none shows as an empty box
# (a fresh machine has no colour emoji font unless the run-time packages bring one).
set -u
missing=()
# 🧠 ⚠ ☀ ☽ ✓ ✕ ℹ
for cp in 1f9e0 26a0 2600 263d 2713 2715 2139; do
  if [ -z "$(fc-list ":charset=$cp" family | head -n 1)" ]; then missing+=("U+${cp^^}"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "no font draws ${missing[*]}: install the run-time packages (scripts/install-deps.sh)"
  exit 1
fi
echo "every page symbol has a font"
