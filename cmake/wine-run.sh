#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#
# - The 64-bit loader, no Wine debug output; carriage returns are dropped from what the program
#   prints (CTest and GoogleTest's test listing read plain lines). Exit status: the program's.
# - PREFIX is the Wine prefix of one build tree, made on first use under a lock (its first start
#   takes some 20 s, so parallel tests wait for one initialisation instead of racing). Its server
#   stays for a minute after its last program, so that a program starts in about a second.
# - A program that needs a window runs in a prefix of its own (a copy of PREFIX made of hard
#   links, removed afterwards) with an X server of its own: every Wine program of one prefix
#   shares one desktop, its monitor size, cursor clip rectangle and display mode, so programs
#   with windows would disturb one another. No window manager runs: a Wine window's X window is
#   its client area.
#     QUVANE_WINE_SCREEN=WIDTHxHEIGHTxDEPTH  a fresh Xvfb of that screen for this program
#     QUVANE_WINE_DISPLAY=:N                 the X server the caller started (Xorg, dummy driver)
# - QUVANE_WINE_SILENT=1: no audio driver is loaded; every wave-out open fails.
# - QUVANE_WINE_SOUND=1: Wine's sound goes through ALSA into a file of raw bytes (an ALSA
#   configuration of this run's own, read through HOME) whose Linux path the program finds in
#   QUVANE_WINE_SOUND_FILE; the file is removed afterwards.
#
# - SIGTERM stops the program and cleans up as above (the private prefix with its server, the Xvfb).
#
# wine-run.sh PREFIX --init makes the prefix; wine-run.sh PREFIX --remove stops its server and
# deletes it (the set-up and clean-up of the tests' CTest fixture).
set -euo pipefail

prefix=${1:?usage: wine-run.sh PREFIX PROGRAM [ARGS...] | --init | --remove}
shift
loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers: nothing here uses .NET or HTML, and nothing may be downloaded.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# QUVANE_WINE_SILENT=1: no audio driver at all, so that no wave-out device can be opened.
if [ -n "${QUVANE_WINE_SILENT:-}" ]; then
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv=d;winepulse.drv=d;wineoss.drv=d;winecoreaudio.drv=d"
fi

# Runs a command with no descriptor of this script but the three standard ones, so that nothing
# it starts that outlives it (the prefix's server, desktop and services) holds a pipe or a log
# of the caller open: CTest would wait for those to close.
detached() {
    (
        for fd in /proc/self/fd/*; do
            fd=${fd##*/}
            [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
        done
        exec "$@"
    )
}

# Starts the server of WINEPREFIX unless one runs (a second start then fails and changes nothing).
start_server() {
    detached "$server" --persistent="$1" </dev/null >/dev/null 2>&1 || true
}

init_prefix() {
    [ -f "$prefix/.quvane-ready" ] && return 0
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.quvane-ready" ]; then
        export WINEPREFIX=$prefix
        rm -rf "$prefix"
        detached "$loader" wineboot --init </dev/null >/dev/null 2>&1 || true
        # Until the first server has ended the prefix is not settled.
        detached "$server" --wait </dev/null >/dev/null 2>&1 || true
        # One program started alone brings the services up, detached from every caller.
        start_server 60
        detached "$loader" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
        [ -d "$prefix/drive_c" ] || { echo "wine-run.sh: could not make the Wine prefix $prefix" >&2; exit 1; }
        touch "$prefix/.quvane-ready"
    fi
    exec 9>&-
}

case "${1:-}" in
--init)
    init_prefix
    exit 0
    ;;
--remove)
    if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix "$server" --kill 2>/dev/null || true
        WINEPREFIX=$prefix "$server" --wait 2>/dev/null || true
        rm -rf "$prefix"
    fi
    rm -f "$prefix.lock"
    exit 0
    ;;
esac

init_prefix

xvfb_pid=
private_prefix=
scratch_files=()
clean_up() {
    if [ -n "$private_prefix" ]; then
        WINEPREFIX=$private_prefix "$server" --kill 2>/dev/null || true
        WINEPREFIX=$private_prefix "$server" --wait 2>/dev/null || true
        rm -rf "$private_prefix"
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    [ ${#scratch_files[@]} -eq 0 ] || rm -f "${scratch_files[@]}"
    [ -z "${sound_home:-}" ] || rm -rf "$sound_home"
}
trap clean_up EXIT

if [ -n "${QUVANE_WINE_SCREEN:-}" ] || [ -n "${QUVANE_WINE_DISPLAY:-}" ]; then
    private_prefix=$(mktemp -d "$prefix.XXXXXX")
    # Hard links for the read-only bulk; the registry files are rewritten, so they are copies.
    cp -al "$prefix/." "$private_prefix/"
    for hive in "$private_prefix"/*.reg; do
        cp --remove-destination "$prefix/${hive##*/}" "$hive"
    done
    export WINEPREFIX=$private_prefix
    start_server 0
else
    export WINEPREFIX=$prefix
    start_server 60
fi

if [ -n "${QUVANE_WINE_SCREEN:-}" ]; then
    display_file=$(mktemp)
    scratch_files+=("$display_file")
    # -displayfd picks a free display number, so parallel tests never race for one. (Xvfb is
    # stopped before this script ends, so it may keep the caller's descriptors meanwhile.)
    Xvfb -displayfd 5 -screen 0 "$QUVANE_WINE_SCREEN" -nolisten tcp -noreset 5>"$display_file" \
        </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    number=$(tr -dc '0-9' <"$display_file")
    if [ -z "$number" ]; then
        echo "wine-run.sh: Xvfb did not start (screen $QUVANE_WINE_SCREEN)" >&2
        exit 1
    fi
    export DISPLAY=":$number"
elif [ -n "${QUVANE_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$QUVANE_WINE_DISPLAY
else
    unset DISPLAY
fi

if [ -n "${QUVANE_WINE_SOUND:-}" ]; then
    sound_home=$(mktemp -d)
    export QUVANE_WINE_SOUND_FILE=$sound_home/played.raw
    printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' \
        "$QUVANE_WINE_SOUND_FILE" >"$sound_home/.asoundrc"
    export HOME=$sound_home
fi

# The program's output goes to files, not pipes (see detached), and is passed on at its end.
output=$(mktemp)
errors=$(mktemp)
scratch_files+=("$output" "$errors")
# The program runs in the background so that a SIGTERM or SIGINT to this script (a test that gives
# up on it) is handled at once: the program is stopped and the clean-up above still runs.
set +e
detached "$loader" "$@" </dev/null >"$output" 2>"$errors" &
program_pid=$!
pass_output() {
    tr -d '\r' <"$output"
    tr -d '\r' <"$errors" >&2
}
trap 'kill "$program_pid" 2>/dev/null; wait "$program_pid"; pass_output; exit 143' TERM INT
# A caller that is killed outright (a test past its time limit) cannot stop the program: once the
# caller has gone, the program is stopped here, so no game is left running on its own.
caller=$PPID
while kill -0 "$program_pid" 2>/dev/null; do
    if ! kill -0 "$caller" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null
        break
    fi
    sleep 0.1
done
wait "$program_pid"
status=$?
trap - TERM INT
set -e
pass_output
exit "$status"
