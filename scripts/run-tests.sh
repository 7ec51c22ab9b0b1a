#!/usr/bin/env bash
# Runs the test suites: all of them, or the ones named (format, cpp, ui, e2e).
set -euo pipefail
cd "$(dirname "$0")/.."

suites=("$@")
((${#suites[@]})) || suites=(format cpp ui e2e)

failed=()
for s in "${suites[@]}"; do
  echo "=== $s"
  case $s in
    format) scripts/format.sh check || failed+=(format) ;;
    cpp) ctest --test-dir build --output-on-failure -j2 || failed+=(cpp) ;;
    ui) npx vitest run || failed+=(ui) ;;
    e2e) node --test --test-concurrency=1 tests/e2e/ || failed+=(e2e) ;;
    *) echo "suíte desconhecida: $s (use format, cpp, ui ou e2e)" >&2; exit 2 ;;
  esac
done

if ((${#failed[@]})); then
  echo "falharam: ${failed[*]}"
  exit 1
fi
