#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the game on the demo packs in build/dist.
# Until the Linux program is part of the build, it lists the demo packs instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [ -x build/dist/quvane-linux ]; then
  cd build/dist
  exec ./quvane-linux "$@"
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
