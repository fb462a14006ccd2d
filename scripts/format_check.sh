#!/usr/bin/env bash
# Fails when any C++ file in the repository differs from .clang-format. The formatter's
# version is pinned (clang-format-14, installed by scripts/setup.sh): another version may
# lay out the same code differently. `scripts/format_check.sh --fix` rewrites the files.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || { echo "format check: $format is missing (run scripts/setup.sh)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run -Werror "${files[@]}"; then
  echo "format check: the files above differ from .clang-format; scripts/format_check.sh --fix formats them"
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format lays them out"
