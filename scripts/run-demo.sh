#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the game on the demo packs in build/dist.
# Without an X display (or before the Linux program is built) it lists the demo packs instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [ -x build/dist/quvane-linux ]; then
  if [ -n "${DISPLAY:-}" ]; then
    cd build/dist
    exec ./quvane-linux "$@"
  fi
  echo "run-demo: no X display (DISPLAY is not set), so the game cannot open its window;" >&2
  echo "run-demo: listing the demo packs instead (xvfb-run -a build/dist/quvane-linux runs it off screen)" >&2
fi

shopt -s nullglob
packs=(build/dist/*.pak)
if [ ${#packs[@]} -eq 0 ]; then
  echo "run-demo: no packs in build/dist" >&2
  exit 1
fi
for pack in "${packs[@]}"; do
  echo "== $pack"
  build/bin/pak list "$pack"
done
