#!/usr/bin/env bash
# Runs the benchmarks (make bench builds the app first). They only report: each figure is
# one "BENCH <name> value=… floor=… ratio=… target=…" line; nothing here fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floor programs are not part of the default build.
cmake --build build --target nuvra_bench_floor

node bench/startup.mjs
bench/sampler.sh
node bench/idle_cpu.mjs
node bench/db.mjs
node bench/burst.mjs
node bench/views.mjs
node bench/timer.mjs
node bench/reports.mjs
node bench/island.mjs
node bench/attachments.mjs
node bench/editor.mjs
node bench/notes.mjs
node bench/calendar.mjs
