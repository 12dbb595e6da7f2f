#!/usr/bin/env bash
# Builds the libFuzzer targets (XM loader + player, raw sound members) with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, generates their seed
# corpus, and runs each for a bounded time (FUZZ_SECONDS, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz
mkdir -p "$out/obj" "$out/corpus/xm" "$out/corpus/raw"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -I. -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
core=(core/packfile.cpp core/scramble.cpp core/pack_istream.cpp core/error_text.cpp core/numeric.cpp)
sound=(sound/sound_sample.cpp sound/sound_channel.cpp sound/sound_mixer.cpp sound/music_player.cpp
       sound/sound_engine.cpp sound/xm_module.cpp sound/xm_player.cpp)

echo "== building fuzz targets =="
"$cxx" "${flags[@]}" -fsanitize=fuzzer tests/fuzz/xm_fuzz.cpp "${core[@]}" "${sound[@]}" -o "$out/xm_fuzz"
"$cxx" "${flags[@]}" -fsanitize=fuzzer tests/fuzz/raw_sound_fuzz.cpp game/game_sound.cpp \
  tools/pak/pack_writer.cpp "${core[@]}" "${sound[@]}" -o "$out/raw_sound_fuzz"
"$cxx" -std=c++17 -O1 -I. tests/fuzz/make_seeds.cpp -o "$out/make_seeds"

"$out/make_seeds" "$out/corpus/xm" "$out/corpus/raw"
# Real modules that no one here wrote, when the package is there.
for f in /usr/share/games/bomberclone/music/*.xm; do
  [ -f "$f" ] && cp "$f" "$out/corpus/xm/"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in xm_fuzz raw_sound_fuzz; do
  case "$target" in
    xm_fuzz) corpus="$out/corpus/xm" ;;
    raw_sound_fuzz) corpus="$out/corpus/raw" ;;
  esac
  echo "== $target for ${seconds}s =="
  if ! "$out/$target" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/" "$corpus" >"$out/$target.log" 2>&1; then
    tail -n 60 "$out/$target.log"
    echo "fuzzing found a fault in $target: the input is in $out/ (crash-*, leak-*, timeout-* or oom-*)" >&2
    exit 1
  fi
  tail -n 8 "$out/$target.log"
done
