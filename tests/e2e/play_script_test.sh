#!/usr/bin/env bash
# scripts/play.sh, the player's command that starts the built game with its sound, on the real
# program under Xvfb with a private PulseAudio server (scripts/pulse-test-server.sh) and no
# /dev/dsp, as on a current desktop. It runs from a tree of its own (the two scripts and a program
# folder at build/dist, made by demo_game_folder), started from another folder:
#   - before the game is built it refuses with status 1 and says so;
#   - the program started by hand, as it stands, reaches no sound: it says "Sound engine could not
#     be initialized..." and "Running in silence...";
#   - started through play.sh with the switch -fps, the game's sound is recorded from the server's
#     monitor, the game never says it runs in silence, the switch reaches the program, and SIGTERM
#     ends it with status 0.
#
#   play_script_test.sh SOURCE_DIR DIST_DIR BIN_DIR WORK_DIR
# Exit status 77 (skipped) where /dev/dsp exists: there the game plays without an emulation.
set -euo pipefail
source_dir=$1
dist=$2
bin=$3
work=$4
if [ -e /dev/dsp ]; then
  echo "skipped: /dev/dsp exists, so the game needs no sound server to play"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
pulse="$source_dir/scripts/pulse-test-server.sh"
source "$source_dir/scripts/virtual-display.sh"
game=
virtual_display_pid=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2>/dev/null || true
  bash "$pulse" stop "$work/pulse" || true
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build" "$work/elsewhere"
cp "$source_dir/scripts/play.sh" "$source_dir/scripts/sound-wrapper.sh" "$tree/scripts/"

# Not built yet: refused, with the reason.
status=0
(cd "$work/elsewhere" && bash ../tree/scripts/play.sh) >"$work/unbuilt.out" 2>"$work/unbuilt.err" || status=$?
[ "$status" = 1 ] || fail "before the build play.sh ended with status $status, not 1: $(cat "$work/unbuilt.err")"
grep -q "the game is not built" "$work/unbuilt.err" ||
  fail "before the build play.sh did not say the game is not built: $(cat "$work/unbuilt.err")"

demo_game_folder "$dist" "$tree/build/dist"
start_virtual_display "$work"
while IFS= read -r setting; do
  export "${setting?}"
done < <(bash "$pulse" start "$work/pulse" --watch $$)
[ -n "${PULSE_SERVER:-}" ] || { echo "the sound server gave no address" >&2; exit 1; }

# Waits for the game's window.
wait_window() {
  for _ in $(seq 600); do
    kill -0 "$game" 2>/dev/null || return 1
    xdotool search --name "Quvane" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
# Ends the game with SIGTERM (the normal shutdown, which writes its output); its exit status is
# then in ended.
end_game() {
  ended=0
  kill "$game" 2>/dev/null || true
  wait "$game" || ended=$?
  game=
}

# The program by hand: the sound server is there, but the game cannot reach it.
(cd "$work/elsewhere" && exec "$tree/build/dist/quvane-linux") >"$work/plain.log" 2>&1 &
game=$!
wait_window || fail "the program started by hand showed no window: $(cat "$work/plain.log")"
# Sound is set up once the packs are loaded, which the loading screen shows.
sleep 3
end_game
grep -q "Running in silence" "$work/plain.log" ||
  fail "the program started by hand did not say it runs in silence: $(cat "$work/plain.log")"

# Through play.sh. The title music starts after the loading screen: the server's monitor is
# recorded two seconds at a time until one stretch holds sound.
(cd "$work/elsewhere" && exec bash ../tree/scripts/play.sh -fps) >"$work/play.log" 2>&1 &
game=$!
wait_window || fail "the game started by play.sh showed no window: $(cat "$work/play.log")"
figures=""
loud=""
# The last recording held a second of sound or more.
sounded() { [ -n "$loud" ] && awk "BEGIN { exit !($loud >= 1) }"; }
for take in $(seq 15); do
  kill -0 "$game" 2>/dev/null || break
  bash "$pulse" record "$work/pulse" "$work/take$take.raw"
  sleep 2
  bash "$pulse" stop-record "$work/pulse"
  figures=$(QUVANE_BIN_DIR="$bin" bash "$pulse" analyse "$work/take$take.raw" | head -n1)
  # "... loud L s of T s; ...": L, the time at 1 % of full scale or more.
  loud=$(sed -n 's/.*; loud \([0-9.]*\) s of .*/\1/p' <<<"$figures")
  sounded && break
done
echo "the last recording: $figures"
sounded || fail "no sound of the game reached the server through play.sh (the last recording: $figures)"
if [ -n "$game" ] && [ -r "/proc/$game/cmdline" ]; then
  tr '\0' ' ' <"/proc/$game/cmdline" | grep -q -- "quvane-linux -fps" ||
    fail "the switch -fps did not reach the game: $(tr '\0' ' ' <"/proc/$game/cmdline")"
fi
end_game
[ "$ended" = 0 ] || fail "the game started by play.sh ended with status $ended, not 0: $(cat "$work/play.log")"
grep -q "the PulseAudio server through padsp" "$work/play.log" ||
  fail "play.sh did not say where the sound goes: $(cat "$work/play.log")"
! grep -q "Running in silence" "$work/play.log" ||
  fail "the game started by play.sh runs in silence: $(cat "$work/play.log")"

[ "$failures" -eq 0 ] || { echo "$failures failures (logs in $work)" >&2; exit 1; }
echo "play.sh: refused before the build; the game's sound reached the server, where the program by hand ran in silence"
