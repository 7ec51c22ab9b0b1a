#!/usr/bin/env bash
# Formats the tracked sources (write), or fails naming the files a format would change (check).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-check}
mapfile -t cxx < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
mapfile -t web < <(git ls-files 'ui/*.ts' 'ui/*.tsx' 'ui/*.css' 'ui/*.html' 'tests/*.mjs' 'bench/*.mjs' 'vite.config.ts')

case $mode in
  write)
    clang-format -i "${cxx[@]}"
    npx prettier --log-level warn --write "${web[@]}"
    ;;
  check)
    status=0
    clang-format --dry-run --Werror "${cxx[@]}" || status=1
    npx prettier --log-level warn --check "${web[@]}" || status=1
    if ((status)); then echo "formato: rode 'make format' e confira a mudança" >&2; fi
    exit $status
    ;;
  *) echo "uso: scripts/format.sh [write|check]" >&2; exit 2 ;;
esac
