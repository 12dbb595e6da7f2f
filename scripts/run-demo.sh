#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the game on the demo packs in build/dist.
# On the X display in DISPLAY the game runs until the player quits (key q). Without a display it
# runs on a virtual X server (Xvfb) until the main menu (10 s by default), saves what it showed to
# build/run-demo.png, quits it with the q key and reports its exit status. The game plays its
# sound on the OSS device /dev/dsp; where there is none (a current desktop has a PulseAudio or
# PipeWire sound server, or ALSA alone), scripts/sound-wrapper.sh runs it through an OSS
# emulation: PulseAudio's (padsp) when a server answers, else alsa-oss (aoss) when there is ALSA.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

cd build/dist
# The choice is made once and then kept for the run.
QUVANE_SOUND_WRAPPER=$(bash ../../scripts/sound-wrapper.sh)
export QUVANE_SOUND_WRAPPER
case "$QUVANE_SOUND_WRAPPER" in
padsp) echo "run-demo: no /dev/dsp: the game's sound goes to the PulseAudio server through padsp" ;;
aoss) echo "run-demo: no /dev/dsp and no sound server: the game's sound goes to ALSA through aoss" ;;
esac
game_command=(bash ../../scripts/sound-wrapper.sh ./quvane-linux)
if [ -n "${DISPLAY:-}" ]; then
  exec "${game_command[@]}" "$@"
fi

echo "run-demo: no X display (DISPLAY is not set): running the game on a virtual X server"
exec 3>&1
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4> ../run-demo.display 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s ../run-demo.display ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 ../run-demo.display)"
rm -f ../run-demo.display

"${game_command[@]}" "$@" &
game=$!
sleep "${RUN_DEMO_SECONDS:-10}"
xwd -root -silent | convert xwd:- ../run-demo.png
echo "run-demo: the screen after ${RUN_DEMO_SECONDS:-10} seconds is in build/run-demo.png"
# The game takes no keys while a screen fades, so the q key is pressed until it has ended.
for _ in $(seq 40); do
  kill -0 "$game" 2>/dev/null || break
  window=$(xdotool search --name "Quvane" 2>/dev/null | head -n1 || true)
  if [ -n "$window" ]; then
    xdotool windowfocus "$window" keydown q sleep 0.2 keyup q 2>/dev/null || true
  fi
  sleep 0.5
done
kill -0 "$game" 2>/dev/null && kill "$game"
status=0
wait "$game" || status=$?
echo "run-demo: the game ended with status $status"
exit "$status"
