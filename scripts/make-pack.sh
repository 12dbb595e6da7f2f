#!/usr/bin/env bash
# Builds a game pack from a folder laid out as data/demo is (art/, sound/, music/, maps/,
# gamefile.d/), by the rules the demo pack is built with (data/game_pack.cmake), using the content
# tools of a built tree. Put the pack beside demo.pak in build/dist and the game lists both:
#
#   bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE [--seed N] [--tree BUILD_DIR]
#
#   --title  the title shown on the pack choice screen (at most 63 bytes)
#   --seed   the pack's scrambling seed, a decimal number (default 1): the same sources and seed
#            always give the same bytes
#   --tree   the built tree whose bin/ holds the tools (default: build beside this script's folder)
#
# The intermediate files go to BUILD_DIR/packs/NAME-X/Y (NAME: OUT's file name without .pak; X
# from OUT's full path, Y from the source folder's, so no two outputs or folders share one); a
# second run makes again only what changed. Exit status 0 when the pack was written, 1 when the
# build failed or the pack holds no game (no charset, player or level), 2 for a usage error or
# an OUT folder or build tree that can not be written.
#
# Paths and the title are data. CMake sees only paths this script made: the source folder through
# its mirror WORK/source, the pack built as WORK/NAME.pak, the description record (the title)
# written here by contentgen. Only the build tree's and this checkout's own paths reach it as they
# are, and they must be plain. The pack reaches OUT by a temporary file of a unique name made in
# OUT's folder and renamed over OUT, so OUT is the last good pack until a complete new one takes
# its place; a temporary file that a killed run left there goes with the next run to OUT. One
# build of an OUT runs at a time: a second waits. A signal ends the build with the script, which
# leaves OUT as it was.
#
# The build reads the mirror alone (tools/packfolder/folder_mirror.h): the folder's art/, sound/,
# music/, maps/ and gamefile.d/ copied by packfolder, each file written again only when its bytes
# changed, so what changed is made again whatever its time stamp. The mirror takes only what the
# build can read whole: regular files and folders that can be read, texts without a NUL byte or a
# byte-order mark, links that lead inside the folder; names beginning with '.' are no sources.
# Anything else stops the command before the build, naming the author's file.
set -euo pipefail
set -m # every command run below gets a process group of its own, which a signal ends whole
unset CDPATH

usage() {
  echo "usage: bash scripts/make-pack.sh SOURCE_DIR OUT.pak --title TITLE [--seed N] [--tree BUILD_DIR]" >&2
  exit 2
}
# Text as a message shows it: every control byte escaped (\t, \n, \r, \xNN), as the tools do.
shown() {
  local LC_ALL=C text=$1 out="" c i
  if [[ "$text" != *[[:cntrl:]]* ]]; then
    printf '%s' "$text"
    return
  fi
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
    $'\t') out+='\t' ;;
    $'\n') out+='\n' ;;
    $'\r') out+='\r' ;;
    [[:cntrl:]]) printf -v c '\\x%02x' "'$c"; out+=$c ;;
    *) out+=$c ;;
    esac
  done
  printf '%s' "$out"
}
# Whether TEXT matches the extended regular expression, byte by byte whatever the locale.
matches() {
  local LC_ALL=C
  [[ "$1" =~ $2 ]]
}
byte_length() {
  local LC_ALL=C
  echo "${#1}"
}
fail_usage() {
  echo "make-pack: $1" >&2
  exit 2
}
fail_build() {
  echo "make-pack: $1" >&2
  exit 1
}
# The folder's full path with every link resolved, exactly (a name may end in a line feed).
real_folder() {
  local path
  path=$(cd -P -- "$1" && pwd -P && echo .) || return 1
  path=${path%.}
  printf '%s' "${path%$'\n'}"
}

# The command run last in the background, ended with its whole process group by a signal.
child=""
temporary=""
written=0
on_signal() {
  trap '' TERM INT HUP
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  [ -z "$temporary" ] || rm -f -- "$temporary"
  if [ "$written" = 1 ]; then
    echo "make-pack: stopped by SIG$1 after writing $(shown "$out")" >&2
  else
    echo "make-pack: stopped by SIG$1; $(shown "$out") is as it was" >&2
  fi
  exit $((128 + $2))
}
trap 'on_signal TERM 15' TERM
trap 'on_signal INT 2' INT
trap 'on_signal HUP 1' HUP
trap '[ -z "$temporary" ] || rm -f -- "$temporary"' EXIT
run() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return $status
}

repo=$(real_folder "$(dirname -- "$0")/..")
source_dir="" out="" title="" title_given=0 seed=1 tree="$repo/build"
while [ $# -gt 0 ]; do
  case "$1" in
  --title) [ $# -ge 2 ] || usage; title=$2; title_given=1; shift 2 ;;
  --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
  --tree) [ $# -ge 2 ] || usage; tree=$2; shift 2 ;;
  -*) usage ;;
  *)
    if [ -z "$source_dir" ]; then source_dir=$1
    elif [ -z "$out" ]; then out=$1
    else usage
    fi
    shift ;;
  esac
done
[ -n "$source_dir" ] && [ -n "$out" ] && [ "$title_given" = 1 ] || usage

# The names the build makes files and members of, as tools/source_number/member_name.h has them.
plain_name='^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,62}$'
plain_rule="1 to 63 letters, digits, '_', '-' and '.', not beginning with '.'"
# The paths CMake sees as they are: its lists, generator expressions, variables and make's rules
# take none of these characters as code.
plain_path='^[A-Za-z0-9_./+,~ -]+$'

[ -d "$source_dir" ] || fail_usage "$(shown "$source_dir") is not a folder"
source_dir=$(real_folder "$source_dir")
for needed in art/sprites.txt gamefile.d; do
  [ -e "$source_dir/$needed" ] ||
    fail_usage "$(shown "$source_dir") has no $needed: a pack's folder is laid out as data/demo is (art/sprites.txt, gamefile.d/, and sound/, music/, maps/ when it has them)"
done
case "$out" in
*.pak) ;;
*) fail_usage "$(shown "$out"): the game lists only files whose names end in .pak" ;;
esac
file_name=${out##*/}
name=${file_name%.pak}
[ "$file_name" != base.pak ] || fail_usage "$(shown "$out"): base.pak is the loader's own pack; give the game pack another name"
matches "$name" '^[A-Za-z0-9_.-]+$' || fail_usage "$(shown "$out"): name the pack with letters, digits, '_', '.' and '-' only"
[[ "$name" != .* ]] || fail_usage "$(shown "$out"): the game lists no file whose name begins with '.'"
matches "$seed" '^[0-9]{1,10}$' && [ "$seed" -le 4294967295 ] ||
  fail_usage "--seed $(shown "$seed"): the seed is a whole number from 0 to 4294967295"
# The build runs as many jobs at once as CMake's own CMAKE_BUILD_PARALLEL_LEVEL asks, else one a
# processor.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
matches "$jobs" '^[1-9][0-9]{0,3}$' ||
  fail_usage "CMAKE_BUILD_PARALLEL_LEVEL=$(shown "$jobs"): the number of jobs is a whole number from 1 to 9999"
title_bytes=$(byte_length "$title")
[ "$title_bytes" -le 63 ] || fail_usage "--title: the title is $title_bytes bytes long; it holds at most 63"
case "$out" in
*/*) out_dir=${out%/*}; out_dir=${out_dir:-/} ;;
*) out_dir=. ;;
esac
[ -d "$out_dir" ] || fail_usage "$(shown "$out_dir"): no such folder for the pack"
out_dir=$(real_folder "$out_dir")
out="${out_dir%/}/$name.pak"
[ ! -d "$out" ] || fail_usage "$(shown "$out") is a folder"
# The pack is put beside OUT, then renamed over it: its folder must take a new file.
[ -r "$out_dir" ] && [ -w "$out_dir" ] && [ -x "$out_dir" ] ||
  fail_usage "$(shown "$out_dir"): the folder of the pack can not be written: give OUT in a folder of yours"
for tool in contentgen sfxgen xmwriter pak packfolder; do
  [ -x "$tree/bin/$tool" ] ||
    fail_usage "$(shown "$tree")/bin has no content tools: build the tree first (cmake -S . -B build && cmake --build build)"
done
tree=$(real_folder "$tree")
matches "$tree" "$plain_path" ||
  fail_usage "--tree $(shown "$tree"): the build tree's path holds a character the build could take as code; give one of letters, digits, blanks and / . _ + , ~ -"
matches "$repo" "$plain_path" ||
  fail_usage "$(shown "$repo"): this checkout's path holds a character the build could take as code; move it to one of letters, digits, blanks and / . _ + , ~ -"

# The file names the build takes as names (the songs', the maps', the fragments'), read as the
# game reads them: one plain word each. Names beginning with '.' are no sources.
check_names() {
  local folder=$1 suffix=$2 what=$3 file stem
  [ -d "$source_dir/$folder" ] || return 0
  for file in "$source_dir/$folder"/*"$suffix"; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    stem=${file##*/}
    stem=${stem%"$suffix"}
    matches "$stem" "$plain_name" ||
      fail_build "$(shown "$file"): $what '$(shown "$stem")' is not a plain name ($plain_rule): the game reads a name up to its first blank"
  done
}
check_names music .txt "the song name"
check_names maps .map "the map name"
check_names gamefile.d .txt "the fragment name"

# One folder per output, and in it one per source folder; the output's folder is its lock.
digest() { printf '%s' "$1" | sha256sum | cut -c1-16; }
packs="$tree/packs/$name-$(digest "$out")"
work="$packs/$(digest "$source_dir")"
if ! made=$(mkdir -p -- "$work" 2>&1) || [ ! -w "$work" ] || [ ! -r "$packs" ]; then
  made=${made##*: }
  fail_usage "--tree $(shown "$tree"): the build tree can not be written (${made:-Permission denied}): the pack's work goes to $(shown "$tree")/packs"
fi
exec 9<"$packs"
if ! flock -n 9; then
  echo "make-pack: another build of $(shown "$out") is running; waiting for it to end" >&2
  run flock 9
fi

# OUT's folder is locked while a pack is put into it, so a temporary file of this OUT's
# (.NAME.pak.XXXXXXXXXX, which mktemp makes) found there under the lock is no other run's at
# work, whatever build tree it runs from, but one that a run killed while copying left behind.
lock_out_folder() {
  exec 8<"$out_dir"
  if ! flock -n 8; then
    echo "make-pack: another run is putting a pack into $(shown "$out_dir"); waiting for it to end" >&2
    run flock 8
  fi
}
remove_leftovers() {
  local leftover
  for leftover in "$out_dir/.$name.pak."??????????; do
    matches "${leftover: -10}" '^[A-Za-z0-9]{10}$' && [ -f "$leftover" ] && [ ! -L "$leftover" ] || continue
    rm -f -- "$leftover"
  done
}
lock_out_folder
remove_leftovers
flock -u 8

# The source folder as the build sees it: the mirror, checked as it is copied.
run "$tree/bin/packfolder" mirror "$source_dir" "$work/source" || exit 1
# The description record with the title.
run "$tree/bin/contentgen" description "$work/description.new" QUVANE "$title" || exit 1
if cmp -s "$work/description.new" "$work/description.txt"; then
  rm -f "$work/description.new"
else
  mv -f "$work/description.new" "$work/description.txt"
fi

# The build's messages name the source folder's files by their own paths, not the mirror's.
export MAKE_PACK_MIRROR="$work/source" MAKE_PACK_SOURCE
MAKE_PACK_SOURCE=$(shown "$source_dir")
named_by_source() {
  LC_ALL=C awk 'BEGIN { from = ENVIRON["MAKE_PACK_MIRROR"]; to = ENVIRON["MAKE_PACK_SOURCE"] }
       { line = $0; text = ""
         while ((at = index(line, from)) > 0) {
           text = text substr(line, 1, at - 1) to
           line = substr(line, at + length(from))
         }
         print text line; fflush() }'
}
# The command, its standard error put through named_by_source; the command's exit status.
run_named() { run bash -c 'set -o pipefail; "$@" 2>&1 1>&3 3>&- | named_by_source >&2' make-pack "$@" 3>&1; }
export -f named_by_source

if ! run_named cmake -S "$repo/data/pack" -B "$work" -DPACK_SOURCE="$work/source" \
  -DPACK_OUTPUT="$work/$name.pak" -DPACK_DESCRIPTION="$work/description.txt" -DPACK_SEED="$seed" \
  -DQUVANE_TOOLS_DIR="$tree/bin" >"$work/configure.log"; then
  fail_build "the pack's folder $(shown "$source_dir") could not be read (the lines above say why)"
fi
if ! run_named cmake --build "$work" -j"$jobs"; then
  fail_build "building $(shown "$out") failed (the lines above say why)"
fi
# A folder whose fragments hold no game would give a pack that loads and shows a black screen.
run "$tree/bin/packfolder" game "$work/$name.pak" "$source_dir/gamefile.d" || exit 1

# The new pack beside OUT under a name of its own, with OUT's mode (a new OUT: the mode a new file
# gets), then renamed over OUT: OUT is never a part of a pack, and a link is never followed.
lock_out_folder
remove_leftovers
temporary=$(mktemp -- "$out_dir/.$name.pak.XXXXXXXXXX") ||
  fail_build "$(shown "$out_dir"): the pack could not be put there"
cp -- "$work/$name.pak" "$temporary" || fail_build "$(shown "$out"): the pack could not be copied there"
if [ -f "$out" ] && [ ! -L "$out" ]; then
  chmod --reference="$out" -- "$temporary"
else
  chmod "$(printf '%o' $((0666 & ~0$(umask))))" -- "$temporary"
fi
mv -f -T -- "$temporary" "$out"
temporary=""
written=1
echo "make-pack: wrote $(shown "$out"), titled \"$(shown "$title")\""
