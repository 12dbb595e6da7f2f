#!/usr/bin/env bash
# Configures and builds build-fuzz/: every libFuzzer target with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (cmake -DQUVANE_FUZZ=ON). Used by fuzz.sh and fuzz-campaign.sh.
#   JOBS=4 bash scripts/fuzz-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"${JOBS:-4}"
