#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# One list for the README, CI and developers. Run as root; does nothing when all are present.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the Linux program
  libx11-dev libxxf86vm-dev libgl-dev libglx-dev libgl1-mesa-dri
  # content tools: PNG conversion, SVG art rendered to PNG, a free font for the charsets
  libpng-dev librsvg2-bin fonts-dejavu-core
  # benchmark peers
  libsdl2-dev libopenmpt-dev
  # real X servers, input and screenshots for the end-to-end tests
  xvfb xfonts-base xserver-xorg-core xserver-xorg-video-dummy xdotool x11-apps imagemagick
  # system-call trace of the program (no frame timer in benchmark mode)
  strace
  # sound capture through the OSS emulation, analysis and a reference player
  alsa-oss libasound2-plugins sox openmpt123
  # tracker modules that no one here wrote
  bomberclone-data freedroid-data
  # the Windows programs: cross compiler and resource compiler, and Wine to run them and their tests
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
