#!/usr/bin/env bash
# Installs what is needed, builds the game (the target play: the program, its two packs and the
# content tools that make them; no test or benchmark) and runs it on the demo packs in build/dist.
# It configures build/ as test-all.sh does, so that either one's build is the other's too.
# On the X display in DISPLAY the game runs until the player quits (key q). Without a display it
# runs on a virtual X server (Xvfb), from a folder of its own that holds base.pak and demo.pak (so
# that neither a pack of an author's beside them nor the run touches build/dist's files), until its
# main menu stands still (scripts/settled-menu.sh),
# saves the game's window then to build/run-demo.png, quits it with the q key and reports its exit
# status. It gives up after RUN_DEMO_SECONDS (300 by default): then it says so, saves nothing,
# quits the game and exits with status 1 (or the game's status, when that is not 0).
# The game plays its sound on the OSS device /dev/dsp; where there is none (a current desktop has
# a PulseAudio or PipeWire sound server, or ALSA alone), scripts/sound-wrapper.sh runs it through
# an OSS emulation: PulseAudio's (padsp) when a server answers, else alsa-oss (aoss) when there is
# ALSA.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${RUN_DEMO_SECONDS:-300}
if [ -z "${DISPLAY:-}" ] && { [[ ! $limit =~ ^[0-9]{1,6}$ ]] || [ "$((10#$limit))" -eq 0 ]; }; then
  echo "run-demo: RUN_DEMO_SECONDS must be a whole number of seconds from 1 to 999999, not \"$limit\"" >&2
  exit 2
fi

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target play -j"$(nproc)"
echo "run-demo: the game is built; bash scripts/play.sh starts it again later, with its sound"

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
source ../../scripts/virtual-display.sh
virtual_display_pid=
trap '[ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null || true' EXIT
start_virtual_display ..
rm -f ../run-demo.png
rm -rf ../run-demo
demo_game_folder "$PWD" ../run-demo
cd ../run-demo

"${game_command[@]}" "$@" &
game=$!
waited=0
bash ../../scripts/settled-menu.sh "$game" ../run-demo.png "$limit" || waited=$?
case $waited in
0) echo "run-demo: the main menu is in build/run-demo.png" ;;
1) echo "run-demo: the game ended before its main menu stood still: no picture saved" >&2 ;;
2) echo "run-demo: the main menu did not stand still within $limit s (RUN_DEMO_SECONDS): no picture saved" >&2 ;;
*) echo "run-demo: the wait for the main menu failed (status $waited): no picture saved" >&2 ;;
esac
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
if [ "$waited" -ne 0 ] && [ "$status" -eq 0 ]; then status=1; fi
exit "$status"
