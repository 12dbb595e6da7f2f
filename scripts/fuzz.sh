#!/usr/bin/env bash
# Builds every libFuzzer target with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ (cmake -DQUVANE_FUZZ=ON; the targets and their saved corpora are listed in
# tests/fuzz/CMakeLists.txt) and runs each twice through CTest: every saved input once, then a
# short search of a fixed number of runs from a fixed seed. The same inputs give the same run.
# A fault fails its test and leaves its input in build-fuzz/tests/fuzz/. For a longer search
# use scripts/fuzz-campaign.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-4}

JOBS=$jobs bash scripts/fuzz-build.sh
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" | tee build-fuzz/ctest.log
