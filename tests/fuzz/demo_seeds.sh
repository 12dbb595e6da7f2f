#!/usr/bin/env bash
# Copies the demo's sources into the saved corpora of the content tools' fuzz targets: the sound
# patches, the songs, the terrain styles, the corner maps and a few drawings of data/demo. The hostile inputs
# kept beside them (named hostile_*) stay as they are.
#   bash tests/fuzz/demo_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
demo=data/demo corpus=tests/fuzz/corpus
for target in patch_fuzz song_fuzz tileset_style_fuzz tile_map_fuzz drawing_fuzz; do
  mkdir -p "$corpus/$target"
  find "$corpus/$target" -maxdepth 1 -type f ! -name 'hostile_*' -delete
done
cp "$demo/sound/effects.txt" "$corpus/patch_fuzz/effects.txt"
cp "$demo/music/instruments.txt" "$corpus/patch_fuzz/instruments.txt"
for song in "$demo"/music/*.txt; do
  [ "$(basename "$song")" = instruments.txt ] || cp "$song" "$corpus/song_fuzz/"
done
cp "$demo"/art/*.tiles.svg "$corpus/tileset_style_fuzz/"
cp "$demo"/maps/*.map "$corpus/tile_map_fuzz/"
for drawing in player_ship explosion_small hud_weapons menu_slider bonuses; do
  cp "$demo/art/$drawing.svg" "$corpus/drawing_fuzz/"
done
