#!/usr/bin/env bash
# Starts the built game, build/dist/quvane-linux, with its sound reaching the machine's sound the
# way run-demo.sh's does: through scripts/sound-wrapper.sh, which runs it through an OSS emulation
# where there is no /dev/dsp (padsp where a PulseAudio or PipeWire server answers, else aoss where
# there is ALSA). Any arguments are the game's switches (-fps, -benchmark). Works from any folder;
# the game keeps its settings and scores in build/dist as always.
#
#   bash scripts/play.sh [SWITCHES...]
#
# Refuses, with status 1, when the game is not built (bash scripts/run-demo.sh builds it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$root/build/dist
for file in quvane-linux base.pak; do
  if [ ! -f "$dist/$file" ]; then
    echo "play.sh: the game is not built: there is no $dist/$file." >&2
    echo "play.sh: build it first: bash $root/scripts/run-demo.sh" >&2
    exit 1
  fi
done

QUVANE_SOUND_WRAPPER=$(bash "$root/scripts/sound-wrapper.sh")
export QUVANE_SOUND_WRAPPER
case "$QUVANE_SOUND_WRAPPER" in
padsp) echo "play.sh: no /dev/dsp: the game's sound goes to the PulseAudio server through padsp" ;;
aoss) echo "play.sh: no /dev/dsp and no sound server: the game's sound goes to ALSA through aoss" ;;
esac
exec bash "$root/scripts/sound-wrapper.sh" "$dist/quvane-linux" "$@"
