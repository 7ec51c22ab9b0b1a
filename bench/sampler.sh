#!/usr/bin/env bash
# The cost of one activity sample against the raw X11 calls it is made of (the floor), on a
# display of its own: Xvfb, openbox, and an xterm in front. Prints one BENCH line.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --target nuvra_bench_sampler

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
exec 3>&-
unset WAYLAND_DISPLAY

openbox --sm-disable 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

xterm -T "Proposta — cliente" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Proposta' >/dev/null 2>&1 && break; sleep 0.05; done
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Proposta' | head -n1)"

build/nuvra_bench_sampler
