#!/usr/bin/env bash
# The one choice of how the game's OSS sound (/dev/dsp) reaches the machine's sound, shared by
# run-demo.sh and the sound server test:
#   none   /dev/dsp exists (a kernel OSS device or an emulation already in place): as it is;
#   padsp  no /dev/dsp and a PulseAudio server answers (`pactl info`; PipeWire's PulseAudio server
#          answers too): PulseAudio's own OSS emulation (libpulsedsp, package pulseaudio-utils);
#   aoss   no /dev/dsp, no sound server, but ALSA (/proc/asound): alsa-oss takes the calls to ALSA;
#   none   otherwise (the game says it cannot start its sound and runs in silence).
# QUVANE_SOUND_WRAPPER=padsp|aoss|none forces the choice (to check what happens without one).
#
#   sound-wrapper.sh                      prints the choice: padsp, aoss or none
#   sound-wrapper.sh COMMAND [ARGS...]    runs COMMAND through it (exec)
set -euo pipefail

choose() {
  if [ -n "${QUVANE_SOUND_WRAPPER:-}" ]; then
    case "$QUVANE_SOUND_WRAPPER" in
    padsp | aoss | none) echo "$QUVANE_SOUND_WRAPPER" ;;
    *)
      echo "sound-wrapper.sh: QUVANE_SOUND_WRAPPER must be padsp, aoss or none, not $QUVANE_SOUND_WRAPPER" >&2
      exit 2
      ;;
    esac
  elif [ -e /dev/dsp ]; then
    echo none
  elif command -v pactl >/dev/null && timeout 10 pactl info >/dev/null 2>&1; then
    echo padsp
  elif command -v aoss >/dev/null && [ -d /proc/asound ]; then
    echo aoss
  else
    echo none
  fi
}

choice=$(choose)
if [ $# -eq 0 ]; then
  echo "$choice"
  exit 0
fi
case "$choice" in
padsp)
  # What padsp does: libpulsedsp preloaded, in the library folder the dynamic loader names $LIB.
  # Debian's padsp script (PulseAudio 16.1) writes that token mangled into LD_PRELOAD, so that
  # the loader ignores it and the program runs without the emulation; the library is preloaded
  # here directly instead.
  library=""
  for candidate in /usr/lib/*/pulseaudio/libpulsedsp.so /usr/lib/pulseaudio/libpulsedsp.so; do
    if [ -e "$candidate" ]; then
      library=$candidate
      break
    fi
  done
  if [ -z "$library" ]; then
    echo "sound-wrapper.sh: libpulsedsp.so (package pulseaudio-utils) is missing" >&2
    exit 1
  fi
  export LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD }$library"
  exec "$@"
  ;;
aoss) exec aoss "$@" ;;
*) exec "$@" ;;
esac
