#!/usr/bin/env bash
# Builds the libFuzzer targets of the image formats and content blocks (packed image members
# through the decoder, resampling, collision and every sprite operation; sprite, animation and
# charset blocks) with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz-images/, writes their seeds and runs each for FUZZ_SECONDS (60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz-images
mkdir -p "$out/corpus/image" "$out/corpus/block"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -I. -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
core=(core/packfile.cpp core/scramble.cpp core/pack_istream.cpp core/error_text.cpp core/numeric.cpp
      core/bitmap.cpp)
render=(render/screen.cpp render/software_screen.cpp render/software_blitters.cpp)
game=(game/sprite.cpp game/animation.cpp game/collision.cpp game/charset.cpp)

echo "== building image fuzz targets =="
"$cxx" "${flags[@]}" -fsanitize=fuzzer tests/fuzz/image_fuzz.cpp "${core[@]}" "${render[@]}" "${game[@]}" \
  -o "$out/image_fuzz"
"$cxx" "${flags[@]}" -fsanitize=fuzzer tests/fuzz/block_fuzz.cpp tools/pak/pack_writer.cpp "${core[@]}" \
  "${render[@]}" "${game[@]}" -o "$out/block_fuzz"
"$cxx" -std=c++17 -O1 -I. tests/fuzz/image_seeds.cpp -o "$out/image_seeds"
"$out/image_seeds" "$out/corpus/image" "$out/corpus/block"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in image_fuzz block_fuzz; do
  corpus="$out/corpus/${target%_fuzz}"
  echo "== $target for ${seconds}s =="
  if ! "$out/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/" "$corpus" >"$out/$target.log" 2>&1; then
    tail -n 60 "$out/$target.log"
    echo "fuzzing found a fault in $target: the input is in $out/ (crash-*, leak-*, timeout-* or oom-*)" >&2
    exit 1
  fi
  tail -n 8 "$out/$target.log"
done
