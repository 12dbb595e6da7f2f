#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite: in the normal build,
# in the Windows build (cross-compiled with MinGW-w64, its tests run under Wine), and under
# AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzz target over its saved corpus
# and for a short fixed-seed search (scripts/fuzz.sh).
# Ends with one line counting the tests of the four builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Each stage's heading says how long the run has taken so far.
stage() { echo "== $1 == ($((SECONDS / 60)) min $((SECONDS % 60)) s in)"; }

bash scripts/setup-debian.sh

stage "normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 | tee build/ctest.log

stage "Windows build (MinGW-w64; tests under Wine)"
# The Windows build packs its data with the content tools of the normal build.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUVANE_HOST_BIN_DIR="$PWD/build/bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j"$jobs"
ctest --test-dir build-windows --output-on-failure -j"$jobs" --timeout 600 | tee build-windows/ctest.log

stage "sanitizer build"
# Optimised at -O1, as the sanitizers' authors advise for a usable speed: the end-to-end tests run
# the instrumented program for minutes, and at -O0 it is two to three times slower.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQUVANE_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 | tee build-asan/ctest.log

stage "fuzzing: every target's saved corpus, then a short search from a fixed seed"
JOBS="$jobs" bash scripts/fuzz.sh

# One line for the four builds' runs: passed, failed, and skipped apart (scripts/ctest-counts.sh).
stage "done"
bash scripts/ctest-counts.sh build/ctest.log build-windows/ctest.log build-asan/ctest.log build-fuzz/ctest.log
