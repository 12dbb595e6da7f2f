#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# One list for the README, CI and developers. Installing needs root; when everything is present
# already it does nothing and needs no rights.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Linux program
  libx11-dev libxxf86vm-dev libgl-dev libglx-dev libgl1-mesa-dri
  # content tools: PNG conversion, SVG art rendered to PNG, a free font for the charsets
  libpng-dev librsvg2-bin fonts-dejavu-core
  # benchmark peers
  libsdl2-dev libopenmpt-dev
  # real X servers, input and screenshots for the end-to-end tests (XTest: key taps timed by the
  # server)
  xvfb xfonts-base xserver-xorg-core xserver-xorg-video-dummy xdotool libxtst-dev x11-apps imagemagick
  # a window manager and a second client's windows for the tests of the program on a desktop
  openbox xterm
  # system-call trace of the program (no frame timer in benchmark mode)
  strace
  # sound capture through the OSS emulation, analysis and a reference player
  alsa-oss libasound2-plugins sox openmpt123
  # the game's sound on a PulseAudio (or PipeWire) server through padsp's OSS emulation, and a
  # private server with a recorder for the tests and the mix measured from the real program
  pulseaudio-utils pulseaudio
  # tracker modules that no one here wrote
  bomberclone-data freedroid-data
  # the Windows programs: cross compiler and resource compiler, and Wine to run them and their tests
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

install() {
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-debian.sh: these packages are missing and installing them needs root:" >&2
    echo "  ${missing[*]}" >&2
    echo "run it as root (sudo bash scripts/setup-debian.sh), then run this command again" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install "${packages[@]}"

# The sanitizer and fuzzer runtimes of the clang that is installed (libclang-rt-NN-dev).
clang_major=$(clang -dumpversion | cut -d. -f1)
install "libclang-rt-${clang_major}-dev"
