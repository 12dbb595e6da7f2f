#!/usr/bin/env bash
# Runs the built game (build/dist) on a virtual X server until its main menu stands still on the
# screen (scripts/settled-menu.sh), and saves that frame of its window as a PNG (default
# docs/main-menu.png): the picture in the README. It gives up after MENU_SCREENSHOT_SECONDS
# (300 by default).
#   bash scripts/menu-screenshot.sh [OUT.png]
# Needs a build (cmake --build build) and the packages of scripts/setup-debian.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/main-menu.png}"
mkdir -p "$(dirname "$out")"
dist="$PWD/build/dist"
[ -x "$dist/quvane-linux" ] || { echo "menu-screenshot: build the program first (cmake --build build)" >&2; exit 1; }

source scripts/virtual-display.sh
work=$(mktemp -d)
game=
virtual_display_pid=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
demo_game_folder "$dist" "$work"
start_virtual_display "$work"

(cd "$work" && exec ./quvane-linux >/dev/null 2>&1) &
game=$!

limit=${MENU_SCREENSHOT_SECONDS:-300}
status=0
bash scripts/settled-menu.sh "$game" "$out" "$limit" || status=$?
case $status in
0) echo "menu-screenshot: the main menu is in $out" ;;
1) echo "menu-screenshot: the game ended before its main menu stood still" >&2 ;;
2) echo "menu-screenshot: the main menu did not stand still within $limit s (MENU_SCREENSHOT_SECONDS)" >&2 ;;
esac
exit "$status"
