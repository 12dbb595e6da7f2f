#!/usr/bin/env bash
# Builds the libFuzzer target of the pack archive and its text stream with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz-pack/, writes its seed archives
# and runs it for FUZZ_SECONDS (60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz-pack
mkdir -p "$out/corpus"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -I. -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
core=(core/packfile.cpp core/scramble.cpp core/pack_istream.cpp core/error_text.cpp core/numeric.cpp)

echo "== building the pack fuzz target =="
"$cxx" "${flags[@]}" -fsanitize=fuzzer tests/fuzz/pack_fuzz.cpp "${core[@]}" -o "$out/pack_fuzz"
"$cxx" -std=c++17 -O1 -I. tests/fuzz/pack_seeds.cpp tools/pak/pack_writer.cpp "${core[@]}" -o "$out/pack_seeds"
"$out/pack_seeds" "$out/corpus"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== pack_fuzz for ${seconds}s =="
if ! "$out/pack_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" >"$out/pack_fuzz.log" 2>&1; then
  tail -n 60 "$out/pack_fuzz.log"
  echo "fuzzing found a fault in pack_fuzz: the input is in $out/ (crash-*, leak-*, timeout-* or oom-*)" >&2
  exit 1
fi
tail -n 8 "$out/pack_fuzz.log"
