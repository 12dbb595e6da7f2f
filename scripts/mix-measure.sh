#!/usr/bin/env bash
# Measures the real program's sound mix under a fight: build/dist/quvane-linux on its frame clock
# under an Xvfb of its own, its OSS output taken by padsp (scripts/sound-wrapper.sh) to a private
# PulseAudio server (scripts/pulse-test-server.sh) whose null sink's monitor is recorded as raw
# 16-bit stereo at 44100 Hz. xdotool starts a new game at easy from the menu, holds fire and weaves
# the ship left and right (a second each way, on the arrow keys) for SECONDS (60 by default) of
# level 1. Prints the samples at full scale (+32767, -32767 or -32768) per 100,000 and the RMS in
# dBFS of the recorded fight, counted by the small Python analysis at the end; the recording stays
# in OUT (default build/mix-measure.raw), the screen at the end of the fight beside it (OUT with
# .png for .raw).
#
#   scripts/mix-measure.sh [SECONDS] [OUT]
#
# DEMO_PAK=FILE plays another demo.pak in place of build/dist's (one whose sound blocks all have
# volume 0 gives the music alone under the same script).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=${2:-$PWD/build/mix-measure.raw}
dist=$PWD/build/dist
[ -x "$dist/quvane-linux" ] || { echo "mix-measure: no $dist/quvane-linux: build it first" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash scripts/pulse-test-server.sh stop "$tmp/pulse" || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The private sound server (scripts/pulse-test-server.sh), stopped with this script however it ends.
export $(bash scripts/pulse-test-server.sh start "$tmp/pulse" --watch $$)

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"

# The program in a folder of its own: both packs and a config at easy, windowed, software drawn.
game_dir=$tmp/game
mkdir -p "$game_dir"
cp "$dist/quvane-linux" "$dist/base.pak" "$game_dir/"
cp "${DEMO_PAK:-$dist/demo.pak}" "$game_dir/demo.pak"
printf 'difficulty easy\nfull_screen no\nhardware_render no\nresolution 800x600\n' >"$game_dir/config.txt"

# The game's OSS sound to the server through the same choice as run-demo.sh (padsp here).
wrapper=$PWD/scripts/sound-wrapper.sh
[ "$(bash "$wrapper")" = padsp ] || { echo "mix-measure: the sound server does not answer" >&2; exit 1; }
(cd "$game_dir" && exec bash "$wrapper" ./quvane-linux) >"$tmp/game.log" 2>&1 &
game=$!
pids+=($game)

# Whether level play is on the screen: the gold digits of the score at the top.
play_shown() {
  xwd -root -silent | convert xwd:- -crop 170x22+315+2 +repage -depth 8 rgb:- | python3 -c '
import sys
px = sys.stdin.buffer.read()
gold = sum(1 for i in range(0, len(px) - 2, 3) if px[i] > 190 and 110 < px[i + 1] < 200 and px[i + 2] < 90)
sys.exit(0 if gold > 150 else 1)'
}

# Return, pressed every half second with the pointer on no menu item, skips the intro to the main
# menu and there takes its first item, NEW GAME; the fades take no input, so it is pressed until
# the score of level 1 shows. Each press is held a fifth of a second: the game reads the key on its
# ticks, and a press let go at once is often missed.
for _ in $(seq 240); do
  kill -0 "$game" 2>/dev/null || { cat "$tmp/game.log" >&2; exit 1; }
  play_shown && break
  xdotool mousemove 30 440 keydown Return sleep 0.2 keyup Return
  sleep 0.5
done
if ! play_shown; then
  xwd -root -silent | convert xwd:- -crop 800x600+0+0 "${out%.raw}-no-game.png" || true
  echo "mix-measure: no new game from the menu (the screen: ${out%.raw}-no-game.png)" >&2
  exit 1
fi
sleep 2 # the end of the fade into the level

bash scripts/pulse-test-server.sh record "$tmp/pulse" "$out"
# The ship weaves on the arrow keys, a second left and a second right in turn; the pointer stays
# still, so that it does not steer the ship.
xdotool keydown space
for ((s = 0; s < seconds; s++)); do
  if ((s % 2)); then key=Right; else key=Left; fi
  xdotool keydown "$key" sleep 1 keyup "$key"
done
xdotool keyup space
bash scripts/pulse-test-server.sh stop-record "$tmp/pulse"
# What the window showed at the end of the fight, beside the recording.
xwd -root -silent | convert xwd:- -crop 800x600+0+0 "${out%.raw}.png" || true
xdotool key q || true

python3 - "$out" <<'EOF'
import array, math, sys
samples = array.array('h')
with open(sys.argv[1], 'rb') as f:
    samples.frombytes(f.read())
if sys.byteorder != 'little':
    samples.byteswap()
n = len(samples)
full = sum(1 for s in samples if s >= 32767 or s <= -32767)
rms = math.sqrt(sum(s * s for s in samples) / n) if n else 0
print(f"recorded {n / 2 / 44100:.1f} s: {full} of {n} samples at full scale "
      f"({full * 1e5 / max(n, 1):.2f} per 100000), RMS {20 * math.log10(rms / 32768 + 1e-12):.1f} dBFS")
EOF
