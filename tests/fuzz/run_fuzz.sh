#!/usr/bin/env bash
# Runs one libFuzzer target for CTest.
#   run_fuzz.sh replay TARGET MAX_LEN 0 CORPUS [EXTRA...]   every saved input once
#   run_fuzz.sh short TARGET MAX_LEN RUNS CORPUS [EXTRA...]  RUNS inputs from seed 1
#   run_fuzz.sh campaign TARGET MAX_LEN SECONDS CORPUS [EXTRA...]
# New inputs go to a scratch folder, never into the saved corpus. A fault leaves its input
# (crash-*, leak-*, timeout-*, oom-*) in the folder the test runs in and fails the test.
set -euo pipefail
mode=$1 target=$2 max_len=$3 amount=$4
shift 4
corpora=()
for dir in "$@"; do [ -d "$dir" ] && corpora+=("$dir"); done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
name=$(basename "$target")
scratch=$(mktemp -d "/tmp/quvane-$name-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
common=(-max_len="$max_len" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 -artifact_prefix="./$name-")
# The target runs as a child, not in this shell's place, so that the scratch folder is removed
# when it ends.
case "$mode" in
replay) options=(-runs=0) ;;
short) options=(-seed=1 -runs="$amount") ;;
campaign) options=(-max_total_time="$amount") ;;
*) echo "run_fuzz.sh: unknown mode $mode" >&2; exit 2 ;;
esac
status=0
"$target" "${common[@]}" "${options[@]}" "$scratch" "${corpora[@]}" || status=$?
exit "$status"
