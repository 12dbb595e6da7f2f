# Sourced (not run) by the scripts that run the built game without a display: run-demo.sh,
# menu-screenshot.sh, mix-measure.sh and the test of settled-menu.sh.
#
#   start_virtual_display FOLDER
#     starts Xvfb (1024 x 768, 24 bits) on a free display number, waits until it answers and
#     exports DISPLAY; its process id is in virtual_display_pid. FOLDER takes the file through
#     which Xvfb names its display. Returns 1, with a line on standard error, when it did not start.
#   demo_game_folder DIST FOLDER
#     makes FOLDER a program folder of its own: DIST's base.pak and demo.pak, a link to its
#     quvane-linux and a config.txt for a window drawn by the software renderer, so that the
#     game neither changes DIST's files nor finds another pack there.

start_virtual_display() {
  local file="$1/xvfb-display"
  rm -f "$file"
  Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$file" 2>/dev/null &
  virtual_display_pid=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  if [ ! -s "$file" ]; then
    echo "the virtual X server (Xvfb) did not start within 10 s" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$file")"
  rm -f "$file"
}

demo_game_folder() {
  mkdir -p "$2"
  cp "$1/base.pak" "$1/demo.pak" "$2/"
  ln -sf "$1/quvane-linux" "$2/quvane-linux"
  printf 'full_screen no\nhardware_render no\n' >"$2/config.txt"
}
