#!/usr/bin/env bash
# A private PulseAudio server for tests: a null sink that runs on a real-time clock, as a
# desktop's sound card does, reached only through a socket in a folder of the caller's, with its
# own home, runtime and configuration folders there, so that it never meets another server.
# Its sink plays raw signed 16-bit little-endian stereo at 44100 Hz, and the recordings are in
# that format.
#
#   pulse-test-server.sh start DIR [--watch PID]
#       starts the server in DIR (made if missing) and prints the settings its clients need, one
#       NAME=VALUE a line: PULSE_SERVER=unix:DIR/native and PULSE_CLIENTCONFIG (no autospawn);
#       export $(pulse-test-server.sh start DIR) sets them (for a DIR without spaces). With --watch
#       the server and its recording are stopped as soon as process PID has ended, however it ended.
#   pulse-test-server.sh record DIR FILE
#       records the sink's monitor into FILE until stop-record or stop; returns once the
#       recording runs.
#   pulse-test-server.sh stop-record DIR
#   pulse-test-server.sh stop DIR
#       stops the recording and the server (both are safe to call when nothing runs).
#   pulse-test-server.sh analyse FILE [pcm_gaps options]
#       the sound and the silent gaps of a recording (pcm_gaps, from QUVANE_BIN_DIR or build/bin).
set -euo pipefail

sink=quvane_test
format=(--format=s16le --rate=44100 --channels=2)

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2
  exit 2
}

# The process in the pid file, when it still runs the program named: a pid the system has given
# to another program since is left alone.
running_pid() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || return 1
  pid=$(cat "$file")
  [ "$(ps -o comm= -p "$pid" 2>/dev/null || true)" = "$program" ] || return 1
  echo "$pid"
}

stop_process() {
  local file=$1 program=$2 pid
  if pid=$(running_pid "$file" "$program"); then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

client_env() {
  export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
}

[ $# -ge 2 ] || usage
command=$1
if [ "$command" = analyse ]; then
  shift
  bin_dir=${QUVANE_BIN_DIR:-$(dirname "$0")/../build/bin}
  exec "$bin_dir/pcm_gaps" "$@"
fi
dir=$(realpath -m "$2")

case "$command" in
start)
  watch=""
  if [ $# -ge 4 ] && [ "$3" = --watch ]; then watch=$4; fi
  mkdir -p "$dir/home" "$dir/runtime" "$dir/config"
  chmod 700 "$dir/runtime"
  # Clients of this server never start one of their own when it does not answer.
  echo "autospawn = no" >"$dir/client.conf"
  # -n: no default configuration, only these two modules. As root the server needs
  # --system=false to run as a user's; it stays up while idle and shares no memory with clients.
  # It raises its own priority where it may (as a desktop's does), not to real-time scheduling.
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    PULSE_RUNTIME_PATH="$dir/runtime" XDG_CONFIG_HOME="$dir/config" PULSE_STATE_PATH="$dir/runtime" \
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disable-shm=yes \
    --use-pid-file=no --realtime=no --high-priority=yes --log-target="file:$dir/pulseaudio.log" \
    -L "module-null-sink sink_name=$sink rate=44100 channels=2 format=s16le" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pulseaudio.pid"
  client_env
  for _ in $(seq 100); do
    timeout 5 pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! timeout 5 pactl info >/dev/null 2>&1; then
    echo "pulse-test-server.sh: the server in $dir did not answer; its log:" >&2
    cat "$dir/pulseaudio.log" >&2 2>/dev/null || true
    stop_process "$dir/pulseaudio.pid" pulseaudio
    exit 1
  fi
  if [ -n "$watch" ]; then
    (
      while kill -0 "$watch" 2>/dev/null; do sleep 0.5; done
      stop_process "$dir/parec.pid" parec
      stop_process "$dir/pulseaudio.pid" pulseaudio
    ) </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/watch.pid"
  fi
  echo "PULSE_SERVER=$PULSE_SERVER"
  echo "PULSE_CLIENTCONFIG=$PULSE_CLIENTCONFIG"
  ;;
record)
  [ $# -eq 3 ] || usage
  client_env
  stop_process "$dir/parec.pid" parec
  parec --raw "${format[@]}" --device="$sink.monitor" --latency-msec=20 >"$3" </dev/null 2>"$dir/parec.log" &
  echo $! >"$dir/parec.pid"
  # Running once the server lists the recording stream.
  for _ in $(seq 100); do
    [ -n "$(pactl list short source-outputs 2>/dev/null)" ] && exit 0
    running_pid "$dir/parec.pid" parec >/dev/null || break
    sleep 0.1
  done
  echo "pulse-test-server.sh: the recording did not start:" >&2
  cat "$dir/parec.log" >&2 2>/dev/null || true
  stop_process "$dir/parec.pid" parec
  exit 1
  ;;
stop-record)
  stop_process "$dir/parec.pid" parec
  ;;
stop)
  stop_process "$dir/parec.pid" parec
  stop_process "$dir/pulseaudio.pid" pulseaudio
  if [ -s "$dir/watch.pid" ]; then
    kill "$(cat "$dir/watch.pid")" 2>/dev/null || true
    rm -f "$dir/watch.pid"
  fi
  ;;
*) usage ;;
esac
