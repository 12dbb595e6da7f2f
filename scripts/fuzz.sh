#!/usr/bin/env bash
# Builds every libFuzzer target with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/, writes their seed corpora and runs each for a bounded time (FUZZ_SECONDS, 60 by
# default):
#   xm_fuzz         the XM loader and player
#   mod_fuzz        the MOD loader and player
#   raw_sound_fuzz  raw sound members
#   image_fuzz      packed image members through the decoder, resampling, collision and every
#                   sprite operation
#   block_fuzz      sprite, animation and charset blocks
#   pack_fuzz       the pack archive and its text stream
#   combat_fuzz     particle, debris, weapon, boss part, boss and bonus type blocks through the
#                   master loader, then fired, fought, exploded, picked up and cleared
#   gamefile_fuzz   a whole gamefile.txt through the master loader, then a new game played from it
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build-fuzz
mkdir -p "$out/corpus/xm" "$out/corpus/mod" "$out/corpus/raw" "$out/corpus/image" "$out/corpus/block" "$out/corpus/pack" \
  "$out/corpus/combat" "$out/corpus/gamefile"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -I. -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
core=(core/packfile.cpp core/scramble.cpp core/pack_istream.cpp core/error_text.cpp core/numeric.cpp)
sound=(sound/sound_sample.cpp sound/sound_channel.cpp sound/sound_mixer.cpp sound/music_player.cpp
       sound/sound_engine.cpp sound/xm_module.cpp sound/xm_player.cpp sound/mod_player.cpp)
# The whole engine without a platform: the game and everything under it, the platform call-backs
# recorded by the unit tests' stand-ins.
# The OpenGL screen is among them, so these targets link libGL.
engine=(core/*.cpp render/*.cpp sound/*.cpp game/*.cpp tests/support/platform_stub.cpp)
images=(core/bitmap.cpp render/screen.cpp render/software_screen.cpp render/software_blitters.cpp
        game/sprite.cpp game/animation.cpp game/collision.cpp game/charset.cpp)

# fuzz_target NAME SOURCES...: one libFuzzer program under the sanitizers.
fuzz_target() {
  local name=$1
  shift
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$@" -o "$out/$name"
}
# seed_tool NAME SOURCES...: a plain program that writes seed inputs.
seed_tool() {
  local name=$1
  shift
  "$cxx" -std=c++17 -O1 -I. "$@" -o "$out/$name"
}

echo "== building fuzz targets =="
fuzz_target xm_fuzz tests/fuzz/xm_fuzz.cpp "${core[@]}" "${sound[@]}"
fuzz_target mod_fuzz tests/fuzz/mod_fuzz.cpp "${core[@]}" "${sound[@]}"
fuzz_target raw_sound_fuzz tests/fuzz/raw_sound_fuzz.cpp game/game_sound.cpp tools/pak/pack_writer.cpp \
  "${core[@]}" "${sound[@]}"
fuzz_target image_fuzz tests/fuzz/image_fuzz.cpp "${core[@]}" "${images[@]}"
fuzz_target block_fuzz tests/fuzz/block_fuzz.cpp tools/pak/pack_writer.cpp "${core[@]}" "${images[@]}"
fuzz_target pack_fuzz tests/fuzz/pack_fuzz.cpp "${core[@]}"
fuzz_target combat_fuzz tests/fuzz/combat_fuzz.cpp tools/pak/pack_writer.cpp "${engine[@]}" -lGL
fuzz_target gamefile_fuzz tests/fuzz/gamefile_fuzz.cpp tools/pak/pack_writer.cpp "${engine[@]}" -lGL
seed_tool make_seeds tests/fuzz/make_seeds.cpp
seed_tool mod_seeds tests/fuzz/mod_seeds.cpp
seed_tool image_seeds tests/fuzz/image_seeds.cpp
seed_tool pack_seeds tests/fuzz/pack_seeds.cpp tools/pak/pack_writer.cpp "${core[@]}"

echo "== writing seeds =="
"$out/make_seeds" "$out/corpus/xm" "$out/corpus/raw"
# Real modules that no one here wrote, when the package is there.
for f in /usr/share/games/bomberclone/music/*.xm; do
  [ -f "$f" ] && cp "$f" "$out/corpus/xm/"
done
"$out/mod_seeds" "$out/corpus/mod"
for f in /usr/share/games/freedroid/sound/*.mod /usr/share/games/bomberclone/music/*.mod; do
  [ -f "$f" ] && cp "$f" "$out/corpus/mod/"
done
"$out/image_seeds" "$out/corpus/image" "$out/corpus/block"
"$out/pack_seeds" "$out/corpus/pack"
cp tests/fuzz/combat_seeds/*.txt "$out/corpus/combat/"
cp tests/fuzz/gamefile_seeds/*.txt "$out/corpus/gamefile/"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# run_target NAME CORPUS MAX_LEN: the target for the set time; a fault stops the script.
run_target() {
  local target=$1 corpus=$2 max_len=$3
  echo "== $target for ${seconds}s =="
  if ! "$out/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/" "$corpus" >"$out/$target.log" 2>&1; then
    tail -n 60 "$out/$target.log"
    echo "fuzzing found a fault in $target: the input is in $out/ (crash-*, leak-*, timeout-* or oom-*)" >&2
    exit 1
  fi
  tail -n 8 "$out/$target.log"
}
run_target xm_fuzz "$out/corpus/xm" 262144
run_target mod_fuzz "$out/corpus/mod" 262144
run_target raw_sound_fuzz "$out/corpus/raw" 262144
run_target image_fuzz "$out/corpus/image" 65536
run_target block_fuzz "$out/corpus/block" 65536
run_target pack_fuzz "$out/corpus/pack" 65536
run_target combat_fuzz "$out/corpus/combat" 16384
run_target gamefile_fuzz "$out/corpus/gamefile" 16384
