#!/usr/bin/env bash
# Plays the demo through with the end-to-end test (the software renderer's case) and copies three
# of its screenshots into docs/:
# a fight in level 1, the fortress at the end of level 3 and the victory screen, the pictures the
# README and docs/testing.md show.
#   bash scripts/readme-screenshots.sh [BUILD_DIR]
# Needs a build with the tests (cmake --build build) and the packages of scripts/setup-debian.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
test_program="$build/tests/e2e/linux_playthrough_test"
[ -x "$test_program" ] || { echo "readme-screenshots: build the tests first (cmake --build $build)" >&2; exit 1; }
shots="$build/test-artifacts/playthrough/software"
rm -f "$shots"/*.png
log="$build/readme-screenshots.log"
"$test_program" --gtest_filter='*/Playthrough.WithTheNoLifeLostCode*/Software' >"$log" 2>&1 ||
  { grep -A4 Failure "$log" >&2; echo "readme-screenshots: the play-through failed (see $log)" >&2; exit 1; }
grep -q '^\[       OK \]' "$log" || { echo "readme-screenshots: no play-through ran (see $log)" >&2; exit 1; }
mkdir -p docs
for stage in level1 boss victory; do
  convert "$shots/$stage.png" -strip "docs/$stage.png"
done
echo "readme-screenshots: docs/level1.png, docs/boss.png and docs/victory.png"
