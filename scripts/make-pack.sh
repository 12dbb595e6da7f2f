#!/usr/bin/env bash
# Builds a game pack from a folder laid out as data/demo is (art/, sound/, music/, maps/,
# gamefile.d/), by the rules the demo pack is built with (data/game_pack.cmake), using the content
# tools of a built tree. Put the pack beside demo.pak in build/dist and the game lists both:
#
#   bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE [--seed N] [--tree BUILD_DIR]
#
#   --title  the title shown on the pack choice screen (at most 63 bytes)
#   --seed   the pack's scrambling seed, a decimal number (default 1): the same sources and seed
#            always give the same bytes
#   --tree   the built tree whose bin/ holds the tools (default: build beside this script's folder)
#
# The intermediate files go to BUILD_DIR/packs/NAME (NAME: OUT's file name without .pak); a second
# run makes again only what changed. Exit status 0 when the pack was written, 1 when the build
# failed, 2 for a usage error.
set -euo pipefail

usage() {
  echo "usage: bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE [--seed N] [--tree BUILD_DIR]" >&2
  exit 2
}
fail_usage() {
  echo "make-pack: $1" >&2
  exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
source_dir="" out="" title="" title_given=0 seed=1 tree="$repo/build"
while [ $# -gt 0 ]; do
  case "$1" in
  --title) [ $# -ge 2 ] || usage; title=$2; title_given=1; shift 2 ;;
  --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
  --tree) [ $# -ge 2 ] || usage; tree=$2; shift 2 ;;
  -*) usage ;;
  *)
    if [ -z "$source_dir" ]; then source_dir=$1
    elif [ -z "$out" ]; then out=$1
    else usage
    fi
    shift ;;
  esac
done
[ -n "$source_dir" ] && [ -n "$out" ] && [ "$title_given" = 1 ] || usage

[ -d "$source_dir" ] || fail_usage "$source_dir is not a folder"
source_dir=$(cd "$source_dir" && pwd)
for needed in art/sprites.txt gamefile.d; do
  [ -e "$source_dir/$needed" ] ||
    fail_usage "$source_dir has no $needed: a pack's folder is laid out as data/demo is (art/sprites.txt, gamefile.d/, and sound/, music/, maps/ when it has them)"
done
case "$out" in
*.pak) ;;
*) fail_usage "$out: the game lists only files whose names end in .pak" ;;
esac
name=$(basename "$out" .pak)
[ "$name.pak" != base.pak ] || fail_usage "$out: base.pak is the loader's own pack; give the game pack another name"
[[ "$name" =~ ^[A-Za-z0-9_.-]+$ ]] || fail_usage "$out: name the pack with letters, digits, '_', '.' and '-' only"
[[ "$seed" =~ ^[0-9]{1,10}$ ]] && [ "$seed" -le 4294967295 ] ||
  fail_usage "--seed $seed: the seed is a whole number from 0 to 4294967295"
case "$title" in
*\;*) fail_usage "--title: a title can not hold ';'" ;;
esac
out_dir=$(dirname "$out")
[ -d "$out_dir" ] || fail_usage "$out_dir: no such folder for the pack"
out="$(cd "$out_dir" && pwd)/$name.pak"
[ -x "$tree/bin/pak" ] || fail_usage "$tree/bin has no content tools: build the tree first (cmake -S . -B build && cmake --build build)"
tree=$(cd "$tree" && pwd)

work="$tree/packs/$name"
mkdir -p "$work"
if ! cmake -S "$repo/data/pack" -B "$work" -DPACK_SOURCE="$source_dir" -DPACK_OUTPUT="$out" \
  -DPACK_TITLE="$title" -DPACK_SEED="$seed" -DQUVANE_TOOLS_DIR="$tree/bin" >"$work/configure.log"; then
  echo "make-pack: the pack's folder $source_dir could not be read (the lines above say why)" >&2
  exit 1
fi
if ! cmake --build "$work" -j"$(nproc)"; then
  echo "make-pack: building $out failed (the lines above say why)" >&2
  exit 1
fi
echo "make-pack: wrote $out, titled \"$title\""
