#!/usr/bin/env bash
# The soak run under valgrind's memcheck: 10,000 ticks (or TICKS) of scripted play on the demo
# pack by build/bin/play_soak, failing on any memory error or definite leak. It takes minutes
# (about 100 s of processor time for 10,000 ticks), so CI runs the same program under the
# sanitizers instead (CTest PlaySoak.* in build-asan); run this one by hand or before a release.
#   bash scripts/soak-valgrind.sh            (builds build/ first when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${TICKS:-10000}
if [ ! -x build/bin/play_soak ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j4 --target play_soak
log=build/soak-valgrind.log
status=0
valgrind --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --log-file="$log" build/bin/play_soak "$ticks" || status=$?
grep -E "ERROR SUMMARY|definitely lost" "$log" || true
# 3: memcheck found an error or a definite leak (the log names it); 1: the script failed.
[ "$status" -eq 3 ] && echo "memcheck: see $log" >&2
exit "$status"
