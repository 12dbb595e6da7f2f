#!/usr/bin/env bash
# scripts/settled-menu.sh, the wait of run-demo.sh and menu-screenshot.sh, on the real program
# under Xvfb: with a limit too short for the loading screen and the intro it gives up (status 2)
# and saves nothing; then it saves the game's window, 800 x 600, once the main menu stands still,
# and the window still shows that very frame a second later; once the game has ended it says so
# (status 1).
#
#   settled_menu_test.sh SOURCE_DIR DIST_DIR WORK_DIR
set -euo pipefail
source_dir=$1
dist=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
source "$source_dir/scripts/virtual-display.sh"
game=
virtual_display_pid=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null || true
}
trap cleanup EXIT
demo_game_folder "$dist" "$work/game"
start_virtual_display "$work"

(cd "$work/game" && exec ./quvane-linux >"$work/game.log" 2>&1) &
game=$!

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}
wait_status() { # SECONDS OUT: runs the wait, prints its exit status
  local status=0
  bash "$source_dir/scripts/settled-menu.sh" "$game" "$2" "$1" || status=$?
  echo "$status"
}

# The loading screen, two intro logos and five fades take longer than a second.
status=$(wait_status 1 "$work/early.png")
[ "$status" = 2 ] || fail "with a limit of 1 s the wait ended with status $status, not 2 (gave up)"
[ ! -e "$work/early.png" ] || fail "the wait that gave up saved $work/early.png"

status=$(wait_status 240 "$work/menu.png")
[ "$status" = 0 ] || fail "the wait for the menu ended with status $status, not 0"
if [ -s "$work/menu.png" ]; then
  size=$(identify -format '%wx%h' "$work/menu.png")
  [ "$size" = 800x600 ] || fail "the picture is $size, not the game's 800x600 window"
  mean=$(convert "$work/menu.png" -colorspace gray -format '%[fx:int(mean*255)]' info:)
  echo "the picture: $size, mean brightness $mean of 255"
  # The settled menu's wallpaper: about 65. A fade shows less, the intro's black far less.
  [ "$mean" -ge 50 ] || fail "the picture's mean brightness is $mean, the menu's is about 65"
  # Settled: a second later the window shows the same frame.
  sleep 1
  window=$(xdotool search --name "Quvane" | head -n1)
  xwd -id "$window" -silent | convert xwd:- -strip "$work/later.png"
  differing=$(compare -metric AE "$work/menu.png" "$work/later.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || fail "a second later $differing pixels of the window differ from the picture"
else
  fail "no picture saved"
fi

kill "$game"
wait "$game" 2>/dev/null || true
status=$(wait_status 10 "$work/ended.png")
[ "$status" = 1 ] || fail "after the game ended the wait ended with status $status, not 1"

[ "$failures" -eq 0 ] || { echo "$failures failures (pictures in $work)" >&2; exit 1; }
echo "settled-menu.sh: gave up in time, saved the settled menu, saw the game end"
