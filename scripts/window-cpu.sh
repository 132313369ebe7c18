#!/usr/bin/env bash
# The CPU share of the real program in a real window: Xvfb with a window
# manager, Mesa's software OpenGL, the main menu after it has faded in, or
# with `level` a first level (default difficulty) with the hero walking right.
#   scripts/window-cpu.sh [windowed|fullscreen] [seconds] [menu|level]
# Needs (by hand, not for the build): xvfb openbox (and xdotool for level). Run from the work tree
# after `make build`; prints the process's CPU share of one core, then its
# resident memory and whether Mesa's LLVM is mapped into it.
# SCREEN=WxH sets the virtual screen (default 1280x800), DISPLAY_NUMBER the X
# display (default a random one), BRIMHOLLOW_RENDERER=gl|cpu the game's renderer.
# SERVER=weston runs the game on Wayland instead: a Weston (pixman, no GPU)
# nested in the Xvfb screen, the game its client (needs weston as well).
set -euo pipefail

mode=${1:-windowed}
seconds=${2:-10}
scene=${3:-menu}
game_dir=$(cd "${BUILD:-build}/game" && pwd)
scratch=$(mktemp -d)
display=:${DISPLAY_NUMBER:-$((90 + RANDOM % 100))}
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The assets are found beside the executable; the player's files go to a
# data folder of the run's own.
mkdir "$scratch/data"
# Settings: windowed flag, sound and music on, no country, F12 boss key.
windowed=1; [ "$mode" = fullscreen ] && windowed=0
printf "\\x$(printf %02x $windowed)\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x58\\x00\\x00\\x00" \
  > "$scratch/data/settings.dat"

Xvfb "$display" -screen 0 "${SCREEN:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
# The player's files in the scratch folder, never in the user's own data folder.
if [ "${SERVER:-x11}" = weston ]; then
  # Weston's window fills the X screen; keys sent to it go on to the game.
  runtime="$scratch/runtime"
  mkdir -m 700 "$runtime"
  size=${SCREEN:-1280x800}
  XDG_RUNTIME_DIR=$runtime DISPLAY=$display weston --backend=x11-backend.so --use-pixman \
    --width="${size%x*}" --height="${size#*x}" --socket=brim-wayland --idle-time=0 \
    >"$scratch/weston.log" 2>&1 & pids+=($!)
  # Its socket, then a moment for its shell.
  for _ in $(seq 100); do [ -S "$runtime/brim-wayland" ] && break; sleep 0.2; done
  sleep 2
  (cd "$scratch" && exec env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=brim-wayland \
     SDL_VIDEODRIVER=wayland "$game_dir/brimhollow" --data-dir "$scratch/data") \
    >"$scratch/game.log" 2>&1 & game=$!
else
  (cd "$scratch" && DISPLAY=$display exec "$game_dir/brimhollow" --data-dir "$scratch/data") \
    >"$scratch/game.log" 2>&1 & game=$!
fi
pids+=($game)
sleep 8  # loading and the fade from black
if [ "$scene" = level ]; then
  # Start in the main menu, then start on the panel; the level loads behind
  # its loading screen. The hero walks right for the measurement.
  DISPLAY=$display xdotool key Return
  sleep 2
  DISPLAY=$display xdotool key Return
  sleep 4
  DISPLAY=$display xdotool keydown Right
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$game"); s0=$(date +%s.%N)
# FRAMES=1: also count the frames presented (perf with uprobes on SDL_RenderPresent,
# the OpenGL renderer's, and SDL_UpdateWindowSurface, the compositor's, set up
# beforehand by `perf probe -x <libSDL2> SDL_RenderPresent` and the same for the
# other; on Wayland the compositor presents its own buffers: `perf probe -x
# build/game/brimhollow --add=wayland_present=_ZN6impact10compositor13WaylandWindow7PresentEv`).
if [ -n "${FRAMES:-}" ]; then
  events=(-e probe_libSDL2:SDL_RenderPresent -e probe_libSDL2:SDL_UpdateWindowSurface)
  [ "${SERVER:-x11}" = weston ] && events+=(-e probe_brimhollow:wayland_present)
  frames=$(perf stat -x, "${events[@]}" -p "$game" -- sleep "$seconds" 2>&1 |
           awk -F, '/SDL_RenderPresent|SDL_UpdateWindowSurface|wayland_present/ {n += $1} END {print n + 0}')
else
  sleep "$seconds"
fi
t1=$(ticks "$game"); s1=$(date +%s.%N)
# SHOT=file.png: the screen at the end, to see what was measured (x11-apps' xwd,
# converted by scripts/xwd-to-png.py).
if [ -n "${SHOT:-}" ]; then
  xwd -root -display "$display" -out "$scratch/screen.xwd"
  python3 "$(dirname "$0")/xwd-to-png.py" "$SHOT" < "$scratch/screen.xwd" || echo "no screenshot" >&2
fi
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v m="$mode $scene ${SERVER:-x11}" \
  -v f="${frames:-0}" \
  'BEGIN { printf "%s: %.0f %% of a core over %.1f s", m, 100 * t / hz / (s1 - s0), s1 - s0
           if (f > 0) printf ", %d frames, %.2f ms of CPU a frame", f, 1000 * t / hz / f
           printf "\n" }'
# What the process holds: resident memory, and Mesa's LLVM (software OpenGL)
# mapped or not. The game's own words (a renderer it fell back to) follow.
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$game/status")
llvm=$(grep -c 'libLLVM' "/proc/$game/maps" || true)
echo "resident $((rss / 1024)) MB, LLVM mapped: $([ "$llvm" -gt 0 ] && echo yes || echo no)"
sed 's/^/  game: /' "$scratch/game.log" >&2
