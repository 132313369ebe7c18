#!/usr/bin/env bash
# Loudness and clipping of the mixed sound output of the real game: SDL's disk
# audio driver writes what would reach the sound card (16-bit stereo, 44100
# Hz) to a file. First the main menu is measured as it stands after loading
# (its music), then xdotool plays a scripted stretch of a game: the hero
# walks right, strikes with the cord, throws and jumps. For each stretch it
# prints the EBU R128 integrated loudness and true peak (ffmpeg's ebur128),
# the sample peak, the RMS level and the clipped samples (at full scale), then
# checks the goals: play at -18 +- 2 LUFS, the menu within 2 LU of play, true
# peaks at or under -1 dBTP, no clipped sample (exit status 1 when one is
# missed).
#   scripts/mix-clipping.sh [seconds] [difficulty 1..3] [display]
# MENU_SECONDS (default 20) is the menu's stretch. Needs (by hand, not for the
# build): xvfb xdotool ffmpeg (install-deps.sh test). Run from the work tree
# after `make build`; GAME_DIR=folder measures another build's game folder.
set -euo pipefail

seconds=${1:-60}
difficulty=${2:-3}
display=${3:-:31}
game_dir=$(cd "${GAME_DIR:-${BUILD:-build}/game}" && pwd)
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/data"
# Settings: windowed, sound and music on, no country, F12 boss key.
printf '\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x58\x00\x00\x00' \
  > "$scratch/data/settings.dat"

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
out="$scratch/mix.raw"
(cd "$scratch" && DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" \
   exec "$game_dir/brimhollow" --data-dir "$scratch/data") >/dev/null 2>&1 & game=$!
pids+=($game)
sleep ${LOAD_WAIT:-15}  # loading and the fade from black (longer on a busy machine)
menu_start=$(stat -c %s "$out")
sleep "${MENU_SECONDS:-20}"
menu_stop=$(stat -c %s "$out")
export DISPLAY=$display
# No window manager: the keyboard follows the pointer, so it rests on the window.
window=$(xdotool search --name '^Brimhollow$' | head -1)
xdotool mousemove --window "$window" 400 300
xdotool windowfocus "$window" 2>/dev/null || true
key() { xdotool key --delay 80 "$@"; sleep 0.3; }
key Return  # the start panel
sleep 1
for ((i = 0; i < 4 - difficulty; ++i)); do key Up; done
key Return
key Return
sleep 4  # the level is built behind its loading screen

# SHOT=name: the screen as play starts and as it ends, name-start.png and
# name-end.png, to see what was measured (x11-apps' xwd).
shot() {
  [ -n "${SHOT:-}" ] || return 0
  xwd -root -display "$display" -out "$scratch/screen.xwd"
  python3 - "$scratch/screen.xwd" "$SHOT-$1.png" <<'PY'
import struct, sys, zlib
raw = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', raw[:100])
width, height, lsb, bpp, stride, ncolors = h[4], h[5], h[7] == 0, h[11], h[12], h[19]
pixels = raw[h[0] + 12 * ncolors:]
rows = bytearray()
for y in range(height):
    line = pixels[y * stride: y * stride + width * bpp // 8]
    rows.append(0)
    step = bpp // 8
    for x in range(0, len(line), step):
        px = line[x:x + step] if lsb else line[x:x + step][::-1]
        b, g, r = px[0], px[1], px[2]
        rows += bytes((r, g, b))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
with open(sys.argv[2], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b''))
PY
}

shot start
start=$(stat -c %s "$out")
xdotool keydown Right
end_at=$(( $(date +%s) + seconds ))
n=0
while [ "$(date +%s)" -lt "$end_at" ]; do
  sleep 0.4
  n=$((n + 1))
  case $((n % 5)) in
    0) xdotool key Up ;;
    2) xdotool key space ;;
    *) xdotool key Control_L ;;
  esac
done
xdotool keyup Right
stop=$(stat -c %s "$out")
shot end

python3 - "$out" "$menu_start" "$menu_stop" "$start" "$stop" <<'PY'
import array, math, re, subprocess, sys
path = sys.argv[1]
stretches = [("menu", int(sys.argv[2]), int(sys.argv[3])), ("play", int(sys.argv[4]), int(sys.argv[5]))]
db = lambda x: 20 * math.log10(max(x, 1) / 32768)
results = {}
print(f"{'':6}{'seconds':>9}{'LUFS':>8}{'dBTP':>8}{'peak dBFS':>11}{'RMS dBFS':>10}{'clipped':>9}")
for name, start, stop in stretches:
    start -= start % 4
    with open(path, 'rb') as f:
        f.seek(start)
        data = f.read(stop - start)
    data = data[: len(data) // 4 * 4]
    s = array.array('h')
    s.frombytes(data)
    seconds = len(s) / 2 / 44100
    clipped = sum(1 for v in s if v >= 32767 or v <= -32768)
    peak = max((abs(v) for v in s), default=0)
    rms = math.sqrt(sum(v * v for v in s) / max(1, len(s)))
    meter = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-f", "s16le", "-ar", "44100", "-ac", "2",
                            "-i", "-", "-af", "ebur128=peak=true", "-f", "null", "-"],
                           input=data, capture_output=True).stderr.decode()
    summary = meter[meter.rfind("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary).group(1))
    true_peak = float(re.search(r"True peak:\s+Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    results[name] = (lufs, true_peak, clipped)
    print(f"{name:6}{seconds:9.1f}{lufs:8.1f}{true_peak:8.1f}{db(peak):11.1f}{db(rms):10.1f}{clipped:9d}")
missed = []
play, menu = results["play"], results["menu"]
if abs(play[0] + 18) > 2: missed.append(f"play at {play[0]:.1f} LUFS, not -18 +- 2")
if abs(menu[0] - play[0]) > 2: missed.append(f"the menu {menu[0] - play[0]:+.1f} LU from play")
for name, (lufs, tp, clipped) in results.items():
    if tp > -1: missed.append(f"{name}: true peak {tp:.1f} dBTP")
    if clipped: missed.append(f"{name}: {clipped} clipped samples")
print("goals met" if not missed else "goals missed: " + "; ".join(missed))
sys.exit(1 if missed else 0)
PY
