#!/usr/bin/env bash
# The CPU share of the real program in a real window: Xvfb with a window
# manager, Mesa's software OpenGL, the main menu after it has faded in.
#   scripts/window-cpu.sh [windowed|fullscreen] [seconds]
# Needs (by hand, not for the build): xvfb openbox. Run from the work tree
# after `make build`; prints the process's CPU share of one core.
set -euo pipefail

mode=${1:-windowed}
seconds=${2:-10}
game_dir=$(cd "${BUILD:-build}/game" && pwd)
scratch=$(mktemp -d)
display=:$((90 + RANDOM % 100))
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/data"
for f in "$game_dir"/data/*; do
  case $(basename "$f") in settings.dat|records.dat|boss.dat) ;; *) ln -s "$f" "$scratch/data/" ;; esac
done
ln -s "$game_dir/sound" "$scratch/sound"
# Settings: windowed flag, sound and music on, no country, F12 boss key.
windowed=1; [ "$mode" = fullscreen ] && windowed=0
printf "\\x$(printf %02x $windowed)\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x58\\x00\\x00\\x00" \
  > "$scratch/data/settings.dat"

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
(cd "$scratch" && DISPLAY=$display exec "$game_dir/brimhollow") >/dev/null 2>&1 & game=$!
pids+=($game)
sleep 8  # loading and the fade from black

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$game"); s0=$(date +%s.%N)
# FRAMES=1: also count the frames presented (perf with a uprobe on SDL_RenderPresent,
# set up beforehand by `perf probe -x <libSDL2> SDL_RenderPresent`).
if [ -n "${FRAMES:-}" ]; then
  frames=$(perf stat -x, -e probe_libSDL2:SDL_RenderPresent -p "$game" -- sleep "$seconds" 2>&1 |
           awk -F, '/SDL_RenderPresent/ {print $1}')
else
  sleep "$seconds"
fi
t1=$(ticks "$game"); s1=$(date +%s.%N)
# SHOT=file.png: the screen at the end, to see what was measured (imagemagick).
[ -n "${SHOT:-}" ] && import -display "$display" -window root "$SHOT"
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v m="$mode" -v f="${frames:-0}" \
  'BEGIN { printf "%s: %.0f %% of a core over %.1f s", m, 100 * t / hz / (s1 - s0), s1 - s0
           if (f > 0) printf ", %d frames, %.1f ms of CPU a frame", f, 1000 * t / hz / f
           printf "\n" }'
