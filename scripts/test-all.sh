#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite: in the normal build,
# in the Windows build (cross-compiled with MinGW-w64, its tests run under Wine), and under
# AddressSanitizer and UndefinedBehaviorSanitizer; and every fuzz target over its saved corpus
# and for a short fixed-seed search (scripts/fuzz.sh), while the sanitizer build compiles.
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

stage "sanitizer build, with the fuzz targets built and run beside it"
# The fuzz targets (scripts/fuzz.sh: every saved input once, then a short search from a fixed seed)
# are built and run while the sanitizer build compiles: neither keeps time, and the fuzz runs end
# on one or two long targets that leave most processors free. Their output is shown when they end,
# before the sanitizer suite, whose end-to-end tests keep time, starts.
mkdir -p build-fuzz
JOBS="$jobs" bash scripts/fuzz.sh >build-fuzz/run.log 2>&1 &
fuzz=$!
# Optimised at -O1, as the sanitizers' authors advise for a usable speed: the end-to-end tests run
# the instrumented program for minutes (the suite took 903 s at -O0 and 479 s at -O1 here, for
# 163 s more of compiling).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQUVANE_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
stage "fuzzing: every target's saved corpus, then a short search from a fixed seed"
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
cat build-fuzz/run.log
if [ "$fuzz_status" -ne 0 ]; then
  echo "fuzzing failed (status $fuzz_status)" >&2
  exit "$fuzz_status"
fi

stage "sanitizer suite"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 | tee build-asan/ctest.log

# One line for the four builds' runs: passed, failed, and skipped apart (scripts/ctest-counts.sh).
stage "done"
bash scripts/ctest-counts.sh build/ctest.log build-windows/ctest.log build-asan/ctest.log build-fuzz/ctest.log
