#!/usr/bin/env bash
# Waits until the game's main menu stands still on the X display in DISPLAY, then saves the
# game's window (only the window, not the whole screen) as a PNG. run-demo.sh and
# menu-screenshot.sh both wait this way.
#   bash scripts/settled-menu.sh GAME_PID OUT.png SECONDS
# GAME_PID is the running quvane-linux; SECONDS, a whole number above 0, is how long to wait.
#
# The loading screen's bar grows, the fades change every frame and the intro logos stand on
# black; the menu's wallpaper is bright and, with the pointer held in one place, nothing on it
# moves. So the menu stands when three frames of the window taken 0.3 s apart are the same and
# bright (their mean above 15 % of white). Three, not two: a fade the game, short of processor
# time, leaves unchanged for one moment is not taken for the menu.
#
# Exit status: 0 saved; 1 the game ended first; 2 the menu did not stand still within SECONDS;
# 3 a wrong argument. The caller says what happened; this script prints only its usage.
set -euo pipefail
usage() {
  echo "usage: settled-menu.sh GAME_PID OUT.png SECONDS (SECONDS a whole number above 0): $1" >&2
  exit 3
}
[ $# -eq 3 ] || usage "three arguments, not $#"
game=$1 out=$2 limit=$3
[[ $game =~ ^[0-9]+$ ]] || usage "GAME_PID is \"$game\""
[[ $limit =~ ^[0-9]{1,6}$ ]] && [ "$((10#$limit))" -gt 0 ] || usage "SECONDS is \"$limit\""
[ -n "${DISPLAY:-}" ] || usage "DISPLAY is not set"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
deadline=$((SECONDS + 10#$limit))
window=
shot() { xwd -id "$window" -silent 2>/dev/null | convert xwd:- -strip "$1" 2>/dev/null; }
bright() { [ "$(convert "$1" -format '%[fx:mean>0.15]' info: 2>/dev/null)" = 1 ]; }
while [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$game" 2>/dev/null || exit 1
  [ -n "$window" ] || window=$(xdotool search --name "Quvane" 2>/dev/null | head -n1 || true)
  if [ -n "$window" ]; then
    # The menu draws its own pointer where the pointer is: it rests in a corner clear of the
    # menu, so that it neither moves nor selects an item.
    xdotool mousemove --window "$window" 30 440 2>/dev/null || true
    if shot "$work/a.png" && sleep 0.3 && shot "$work/b.png" && cmp -s "$work/a.png" "$work/b.png" &&
      sleep 0.3 && shot "$work/c.png" && cmp -s "$work/b.png" "$work/c.png" && bright "$work/c.png"; then
      mkdir -p "$(dirname "$out")"
      cp "$work/c.png" "$out"
      exit 0
    fi
  fi
  sleep 0.2
done
exit 2
