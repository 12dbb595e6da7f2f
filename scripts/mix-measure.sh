#!/usr/bin/env bash
# Measures the real program's sound mix under a fight: build/dist/quvane-linux on its frame clock
# under an Xvfb of its own, its OSS output taken by padsp (scripts/sound-wrapper.sh) to a private
# PulseAudio server (scripts/pulse-test-server.sh) whose null sink's monitor is recorded as raw
# 16-bit stereo at 44100 Hz, the game at easy (DIFFICULTY chooses another), the ship flown one of
# three ways (FLIGHT chooses; the crowds of enemies that go up together differ with it):
#   FLIGHT=weave    fire held, the ship weaving left and right on the arrow keys, 1.5 s each way
#                   (the default);
#   FLIGHT=bonuses  the same, but while a bonus that is not a mine shows (bin/stage_watch's
#                   bonus=X,Y) fire is let go (a shot would turn it into points) and the pointer,
#                   moved onto it every 25 ms, steers the ship there, as a player takes it; between
#                   bonuses Down is held too, so that the ship weaves its way back to the bottom;
#   FLIGHT=low      fire held, the ship kept low in the middle of the screen (where each level
#                   starts it) by the pointer, moved to the bottom edge's middle every 25 ms.
# The pointer steers the ship only a step each time it is moved (the game puts it back on the
# ship), so it is moved again and again while it steers; while the ship weaves it stays still.
#
#   scripts/mix-measure.sh [SECONDS] [OUT]
#       xdotool starts a new game from the menu and the fight is recorded for SECONDS (60 by
#       default) of level 1.
#   scripts/mix-measure.sh --whole-game [OUT]
#       the no-life-lost and no-body-damage codes are typed into the main menu's code entry box
#       (`c`), and the whole game is flown from level 1 to the victory screen (about eight minutes).
#       bin/stage_watch looks at the window four times a second (ten for FLIGHT=bonuses, which
#       steers by its looks; it looks during the SECONDS of level 1 too): each level is where its terrain
#       shows (coast, land, base); the fortress fight runs from a second before the progress bar
#       stands where it stands while the boss is seen (the boss stops the scroll as it comes in,
#       still out of sight, and opens fire) to 4 s after the boss's last sight; the whole game from
#       level 1 to the victory screen. The looks stay in OUT with
#       .stages for .raw, the recording's wall-clock start in OUT with .start.
#   scripts/mix-measure.sh --analyse OUT
#       the whole game's figures again from the files a --whole-game run left.
#
# Prints the samples at full scale (+32767, -32767 or -32768) per 100,000, the worst 10 s and the
# RMS in dBFS (for the whole game: of each level, the fortress fight and the whole game, with the
# longest run of full-scale samples in a channel and the worst 0.1 s, the most full-scale samples in
# one tenth of a second and when it began: a crowd's burst), counted by the small Python analysis at the end;
# the recording stays in OUT (default build/mix-measure.raw), the screen at the end of the fight
# beside it (OUT with .png for .raw).
#
# DEMO_PAK=FILE plays another demo.pak in place of build/dist's (one whose sound blocks all have
# volume 0 gives the music alone under the same script). DIFFICULTY=beginner|easy|normal|medium|hard
# plays at that difficulty (easy when unset): the word goes into the config.txt of the game's own
# folder, which the game reads at its start. FLIGHT=weave|bonuses|low flies the ship as above.
set -euo pipefail
cd "$(dirname "$0")/.."
# The analysis of a whole-game recording OUT with its looks (OUT with .stages for .raw) and its
# wall-clock start (OUT with .start).
analyse_whole_game() {
  python3 - "$1" "${1%.raw}.stages" "$(cat "${1%.raw}.start")" <<'EOF'
import array, math, re, sys

raw, stages_file, start = sys.argv[1], sys.argv[2], float(sys.argv[3])
rate, block = 44100, 4410  # frames a second, frames in a block of 0.1 s
data = open(raw, 'rb').read()
data = data[:len(data) // 4 * 4]
samples = array.array('h')
samples.frombytes(data)
if sys.byteorder != 'little':
    samples.byteswap()
frames = len(samples) // 2
blocks = (frames + block - 1) // block

# Full-scale samples by their index: +32767, -32767 and -32768 as little-endian byte pairs at even
# offsets (a match across two samples never hides one that starts a full-scale sample).
full = [m.start() // 2 for m in re.finditer(rb'\xff\x7f|\x01\x80|\x00\x80', data) if m.start() % 2 == 0]
clipped = [0] * blocks
for i in full:
    clipped[(i // 2) // block] += 1
squares = [0.0] * blocks
for b in range(blocks):
    part = samples[2 * b * block:2 * (b + 1) * block]
    squares[b] = float(sum(s * s for s in part))

# The looks: seconds from the recording's start, and the stages seen.
looks = []
for line in open(stages_file):
    words = line.split()
    if words:
        looks.append((float(words[0]) - start, set(words[1:])))

def first(stage, after=-1e9):
    return next((t for t, s in looks if stage in s and t > after), None)

level1 = first('coast')
level2 = first('land', level1 or 0)
level3 = first('base', level2 or 0)
victory = first('victory', level3 or 0)
def progress(s):
    return next((int(w[9:]) for w in s if w.startswith('progress=')), -1)

# The fortress fight: the boss stops the scroll as it comes in, still out of sight, and opens
# fire; the bar then shows what it shows while the boss is seen. From a second before the bar
# first reads that to 4 s after the boss's last sight (its wreck's explosion).
in_level3 = [(t, s) for t, s in looks if level3 is not None and t >= level3 and (victory is None or t < victory)]
boss = [(t, progress(s)) for t, s in in_level3 if 'boss' in s]
spans = [('level 1', level1, level2), ('level 2', level2, level3), ('level 3', level3, victory)]
if boss:
    stop = sorted(p for t, p in boss)[len(boss) // 2]
    came = next(t for t, s in in_level3 if progress(s) >= stop or 'boss' in s)
    spans.append(('the fortress fight', came - 1, boss[-1][0] + 4))
spans.append(('the whole game', level1, victory))

def longest_run(lo, hi):
    best, run, last = 0, 0, {}
    for i in full:
        f = i // 2
        if f < lo or f >= hi:
            continue
        c = i % 2
        run_c = last.get(c, (None, 0))
        n = run_c[1] + 1 if run_c[0] == f - 1 else 1
        last[c] = (f, n)
        best = max(best, n)
    return best

print(f"recorded {frames / rate:.1f} s; stages looked at {len(looks)} times")
print(f"{'':20} {'seconds':>8} {'full scale':>10} {'per 100000':>10} {'worst 10 s':>10} {'from s':>7} "
      f"{'longest run':>11} {'RMS dBFS':>8} {'worst 0.1 s':>11} {'at s':>7}")
for name, t0, t1 in spans:
    if t0 is None or t1 is None:
        print(f"{name:20} not seen")
        continue
    b0, b1 = max(0, int(t0 * 10)), min(blocks, int(t1 * 10))
    n = sum(min(block, frames - b * block) * 2 for b in range(b0, b1))
    c = sum(clipped[b0:b1])
    width = min(100, b1 - b0)
    worst, at = 0.0, b0
    for b in range(b0, b1 - width + 1):
        w = sum(clipped[b:b + width]) * 1e5 / (width * block * 2)
        if w > worst:
            worst, at = w, b
    rms = math.sqrt(sum(squares[b0:b1]) / max(n, 1))
    # The burst: the most full-scale samples in one block of 0.1 s, and where it begins.
    burst = max(range(b0, b1), key=lambda b: clipped[b], default=b0)
    print(f"{name:20} {(b1 - b0) / 10:8.1f} {c:10d} {c * 1e5 / max(n, 1):10.2f} {worst:10.2f} {at / 10:7.1f} "
          f"{longest_run(b0 * block, b1 * block):11d} {20 * math.log10(rms / 32768 + 1e-12):8.1f} "
          f"{clipped[burst] if b1 > b0 else 0:11d} {burst / 10:7.1f}")
EOF
}

whole_game=0
if [ "${1:-}" = --analyse ]; then
  [ $# -eq 2 ] || { echo "usage: mix-measure.sh --analyse OUT" >&2; exit 2; }
  for f in "$2" "${2%.raw}.stages" "${2%.raw}.start"; do
    [ -s "$f" ] || { echo "mix-measure: no $f" >&2; exit 1; }
  done
  analyse_whole_game "$2"
  exit 0
elif [ "${1:-}" = --whole-game ]; then
  whole_game=1
  shift
  seconds=0
else
  seconds=${1:-60}
  [[ "$seconds" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "mix-measure: SECONDS is 1..9999, not $seconds" >&2; exit 2; }
  shift || true
fi
out=${1:-$PWD/build/mix-measure.raw}
difficulty=${DIFFICULTY:-easy}
case "$difficulty" in
  beginner | easy | normal | medium | hard) ;;
  *) echo "mix-measure: DIFFICULTY is beginner, easy, normal, medium or hard, not $difficulty" >&2; exit 2 ;;
esac
flight=${FLIGHT:-weave}
case "$flight" in
  weave | bonuses | low) ;;
  *) echo "mix-measure: FLIGHT is weave, bonuses or low, not $flight" >&2; exit 2 ;;
esac
dist=$PWD/build/dist
bin=${QUVANE_BIN_DIR:-$PWD/build/bin}
[ -x "$dist/quvane-linux" ] || { echo "mix-measure: no $dist/quvane-linux: build it first" >&2; exit 1; }
watching=$whole_game
[ "$flight" = bonuses ] && watching=1
if ((watching)); then
  [ -x "$bin/stage_watch" ] || { echo "mix-measure: no $bin/stage_watch: build it first" >&2; exit 1; }
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash scripts/pulse-test-server.sh stop "$tmp/pulse" || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The private sound server (scripts/pulse-test-server.sh), stopped with this script however it ends.
export $(bash scripts/pulse-test-server.sh start "$tmp/pulse" --watch $$)

source scripts/virtual-display.sh
start_virtual_display "$tmp"
pids+=("$virtual_display_pid")

# The program in a folder of its own: both packs and a config at the difficulty, windowed, software
# drawn.
game_dir=$tmp/game
mkdir -p "$game_dir"
cp "$dist/quvane-linux" "$dist/base.pak" "$game_dir/"
cp "${DEMO_PAK:-$dist/demo.pak}" "$game_dir/demo.pak"
printf 'difficulty %s\nfull_screen no\nhardware_render no\nresolution 800x600\n' "$difficulty" >"$game_dir/config.txt"

# The game's OSS sound to the server through the same choice as run-demo.sh (padsp here).
wrapper=$PWD/scripts/sound-wrapper.sh
[ "$(bash "$wrapper")" = padsp ] || { echo "mix-measure: the sound server does not answer" >&2; exit 1; }
(cd "$game_dir" && exec bash "$wrapper" ./quvane-linux) >"$tmp/game.log" 2>&1 &
game=$!
pids+=($game)

game_running() {
  kill -0 "$game" 2>/dev/null && return 0
  echo "mix-measure: the game ended:" >&2
  cat "$tmp/game.log" >&2
  exit 1
}

# The screen now, saved beside the recording with the given ending, and the reason given up.
give_up() {
  xwd -root -silent | convert xwd:- -crop 800x600+0+0 "${out%.raw}-$1.png" || true
  echo "mix-measure: $2 (the screen: ${out%.raw}-$1.png)" >&2
  exit 1
}

# The recording in OUT runs, and rec_start holds its wall-clock start in seconds.
start_recording() {
  bash scripts/pulse-test-server.sh record "$tmp/pulse" "$out"
  rec_start=$(date +%s.%N)
}

stop_recording() {
  bash scripts/pulse-test-server.sh stop-record "$tmp/pulse"
  # What the window showed at the end of the fight, beside the recording.
  xwd -root -silent | convert xwd:- -crop 800x600+0+0 "${out%.raw}.png" || true
  xdotool key q || true
}

# bin/stage_watch looks at the window from here on, into $stages; the last look tells where the
# game is and where a bonus shows.
stages=${out%.raw}.stages
watcher=
if ((watching)); then
  every=0.25
  [ "$flight" = bonuses ] && every=0.1
  QUVANE_DIST_DIR="$game_dir" "$bin/stage_watch" --every "$every" >"$stages" 2>"$tmp/stage_watch.log" &
  watcher=$!
  pids+=($watcher)
fi
# The stages of the last look, padded with blanks for has().
look() { echo " $(tail -n1 "$stages" 2>/dev/null | cut -s -d' ' -f2-) "; }
has() { [[ "$1" == *" $2 "* ]]; }

# The flight, a step of about 0.1 s at a time (fly_step), from fly_start on; fly_stop lets go of
# every key. The weave turns every 1.5 s by the clock; fire is held but while a bonus is chased.
weave_ms=1500
key_held= fire_held=0 turned_at=0 weave_key=Left
bonus_seen_at=0 bonus_x=0
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
hold_fire() {
  if (($1 && !fire_held)); then xdotool keydown space; fi
  if ((!$1 && fire_held)); then xdotool keyup space; fi
  fire_held=$1
}
hold_key() {
  [ "$1" = "$key_held" ] && return 0
  if [ -n "$key_held" ]; then xdotool keyup "$key_held"; fi
  if [ -n "$1" ]; then xdotool keydown "$1"; fi
  key_held=$1
}
# The pointer moved to X Y four times, 25 ms apart: the ship steers a step towards it each tick.
steer_to() {
  xdotool mousemove "$1" "$2" sleep 0.025 mousemove "$1" "$2" sleep 0.025 \
    mousemove "$1" "$2" sleep 0.025 mousemove "$1" "$2" sleep 0.025
}
# Down held beside the weave's key while the ship goes for the bonuses: after each one taken it
# weaves its way back to the bottom, where the weave without them flies.
down_held=0
hold_down() {
  if (($1 && !down_held)); then xdotool keydown Down; fi
  if ((!$1 && down_held)); then xdotool keyup Down; fi
  down_held=$1
}
weave_step() {
  local now
  now=$(now_ms)
  if ((now - turned_at >= weave_ms)); then
    [ "$weave_key" = Left ] && weave_key=Right || weave_key=Left
    turned_at=$now
  fi
  hold_fire 1
  hold_key "$weave_key"
  [ "$flight" = bonuses ] && hold_down 1
  sleep 0.1
}
# A bonus in the last look: chased where it will be a fifth of a second on (it drifts sideways at
# 160 pixels a second and falls at 80 on the screen; the look is up to 0.1 s old).
chase_step() {
  local at=$1 x=${2%,*} y=${2#*,} vx=0 tx ty
  at=${at/./}
  at=$((at / 1000))
  if ((bonus_seen_at && at > bonus_seen_at && at - bonus_seen_at < 500)); then
    vx=$(((x - bonus_x) * 1000 / (at - bonus_seen_at)))
  fi
  ((at != bonus_seen_at)) && bonus_seen_at=$at bonus_x=$x
  tx=$((x + vx / 5)) ty=$((y + 16))
  ((tx < 0)) && tx=0
  ((tx > 799)) && tx=799
  ((ty > 599)) && ty=599
  hold_fire 0
  hold_key ""
  hold_down 0
  steer_to "$tx" "$ty"
}
fly_start() { turned_at=$(now_ms); }
fly_step() {
  case "$flight" in
    weave) weave_step ;;
    low)
      hold_fire 1
      steer_to 400 599
      ;;
    bonuses)
      local last words w bonus=
      last=$(tail -n1 "$stages" 2>/dev/null || true)
      read -r -a words <<<"$last"
      for w in "${words[@]:1}"; do [[ $w == bonus=* ]] && bonus=${w#bonus=}; done
      if [ -n "$bonus" ]; then chase_step "${words[0]}" "$bonus"; else weave_step; fi
      ;;
  esac
}
fly_stop() {
  hold_key ""
  hold_down 0
  hold_fire 0
}

if ((!whole_game)); then
  # Whether level play is on the screen: the gold digits of the score at the top.
  play_shown() {
    xwd -root -silent | convert xwd:- -crop 170x22+315+2 +repage -depth 8 rgb:- | python3 -c '
import sys
px = sys.stdin.buffer.read()
gold = sum(1 for i in range(0, len(px) - 2, 3) if px[i] > 190 and 110 < px[i + 1] < 200 and px[i + 2] < 90)
sys.exit(0 if gold > 150 else 1)'
  }

  # Return, pressed every half second with the pointer on no menu item, skips the intro to the
  # main menu and there takes its first item, NEW GAME; the fades take no input, so it is pressed
  # until the score of level 1 shows. Each press is held a fifth of a second: the game reads the
  # key on its ticks, and a press let go at once is often missed.
  for _ in $(seq 240); do
    game_running
    play_shown && break
    xdotool mousemove 30 440 keydown Return sleep 0.2 keyup Return
    sleep 0.5
  done
  play_shown || give_up no-game "no new game from the menu"
  sleep 2 # the end of the fade into level 1

  start_recording
  fly_start
  end_at=$(($(now_ms) + seconds * 1000))
  while (($(now_ms) < end_at)); do
    game_running
    fly_step
  done
  fly_stop
  stop_recording

  python3 - "$out" <<'EOF'
import array, math, sys
samples = array.array('h')
with open(sys.argv[1], 'rb') as f:
    samples.frombytes(f.read())
if sys.byteorder != 'little':
    samples.byteswap()
n = len(samples)
full = sum(1 for s in samples if s >= 32767 or s <= -32767)
rms = math.sqrt(sum(s * s for s in samples) / n) if n else 0
print(f"recorded {n / 2 / 44100:.1f} s: {full} of {n} samples at full scale "
      f"({full * 1e5 / max(n, 1):.2f} per 100000), RMS {20 * math.log10(rms / 32768 + 1e-12):.1f} dBFS")
EOF
  exit 0
fi

# ---- the whole game
# Waits up to $1 seconds for the window to show every stage named after it (!NAME: not NAME).
wait_for() {
  local limit=$1 now ok want i
  shift
  for ((i = 0; i < limit * 5; i++)); do
    game_running
    kill -0 "$watcher" 2>/dev/null || { cat "$tmp/stage_watch.log" >&2; exit 1; }
    now=$(look)
    ok=1
    for want in "$@"; do
      if [[ $want == !* ]]; then has "$now" "${want#!}" && ok=0; else has "$now" "$want" || ok=0; fi
    done
    ((ok)) && return 0
    sleep 0.2
  done
  return 1
}

# The intro's logos pass by themselves; Return on the menu would start a game before the codes.
wait_for 120 menu || give_up no-menu "no main menu"
xdotool mousemove 30 440
for code in quibblemark snowdrift; do
  # `c` held until the box opens (the game reads keys on its ticks), the c it may have taken
  # rubbed out, the code typed and entered.
  xdotool keydown c
  wait_for 30 code_entry || { xdotool keyup c; give_up no-code-box "the code entry box did not open"; }
  xdotool keyup c
  xdotool key --delay 40 BackSpace BackSpace BackSpace
  xdotool type --delay 40 "$code"
  xdotool key Return
  sleep 0.5
  wait_for 30 menu '!code_entry' || give_up code-box "the code entry box did not close after $code"
done

start_recording
echo "$rec_start" >"${out%.raw}.start"
# NEW GAME, the first item, with Return held until level 1 shows with the codes' sprite.
xdotool keydown Return
wait_for 60 cheat coast || { xdotool keyup Return; give_up no-game "no level 1 with the codes in force"; }
xdotool keyup Return

# The flight until the victory screen (the end screen stays while fire is held), twenty minutes
# at most.
won=0
fly_start
end_at=$(($(now_ms) + 1200 * 1000))
while (($(now_ms) < end_at)); do
  game_running
  fly_step
  if has "$(look)" victory; then
    won=1
    break
  fi
done
hold_key ""
hold_fire 1
sleep 1 # the end screen's first second
fly_stop
stop_recording
((won)) || give_up no-victory "no victory screen within 20 minutes"
analyse_whole_game "$out"
