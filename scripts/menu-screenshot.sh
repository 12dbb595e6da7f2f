#!/usr/bin/env bash
# Runs the built game (build/dist) on a virtual X server until its main menu stands still on the
# screen, and saves that frame as a PNG (default docs/main-menu.png): the picture in the README.
#   bash scripts/menu-screenshot.sh [OUT.png]
# Needs a build (cmake --build build) and the packages of scripts/setup-debian.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/main-menu.png}"
mkdir -p "$(dirname "$out")"
dist="$PWD/build/dist"
[ -x "$dist/quvane-linux" ] || { echo "menu-screenshot: build the program first (cmake --build build)" >&2; exit 1; }

work=$(mktemp -d)
cp "$dist/base.pak" "$dist/demo.pak" "$work/"
ln -s "$dist/quvane-linux" "$work/quvane-linux"
printf 'full_screen no\nhardware_render no\n' > "$work/config.txt"

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4> "$work/display" 2>/dev/null &
xvfb=$!
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work" && exec ./quvane-linux >/dev/null 2>&1) &
game=$!

# The intro logos are shown on black; the menu's wallpaper is not. The menu stands when two
# frames a moment apart are the same and bright.
window=
shot() { xwd -id "$window" -silent | convert xwd:- -strip "$1"; }
for _ in $(seq 600); do
  kill -0 "$game" 2>/dev/null || { echo "menu-screenshot: the game ended" >&2; exit 1; }
  [ -n "$window" ] || window=$(xdotool search --name "Quvane" 2>/dev/null | head -n1 || true)
  if [ -n "$window" ]; then
    xdotool mousemove --window "$window" 30 440 2>/dev/null || true
    shot "$work/a.png"
    sleep 0.3
    shot "$work/b.png"
    bright=$(convert "$work/b.png" -format '%[fx:mean>0.15]' info:)
    if [ "$bright" = 1 ] && cmp -s "$work/a.png" "$work/b.png"; then
      cp "$work/b.png" "$out"
      echo "menu-screenshot: the main menu is in $out"
      exit 0
    fi
  fi
  sleep 0.2
done
echo "menu-screenshot: the menu did not appear" >&2
exit 1
