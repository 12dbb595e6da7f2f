#!/usr/bin/env bash
# scripts/ctest-counts.sh on the logs of real CTest runs: a tiny project with a passing, a failing,
# two skipped (by return code and by GoogleTest's "[  SKIPPED ]" line, as gtest_discover_tests
# registers it) and a disabled test, and a second project whose one test passes. CTest puts the
# skipped tests in its "out of M" and the counts must not take them for passes.
#
#   ctest_counts_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/mixed" "$work/clean"

cat >"$work/mixed/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(mixed LANGUAGES NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
add_test(NAME fails COMMAND sh -c "exit 1")
add_test(NAME skipped_by_code COMMAND sh -c "exit 77")
set_tests_properties(skipped_by_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME skipped_like_gtest COMMAND sh -c "echo '[  SKIPPED ] Case.Name'")
set_tests_properties(skipped_like_gtest PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME disabled COMMAND sh -c "exit 1")
set_tests_properties(disabled PROPERTIES DISABLED TRUE)
CMAKE
cat >"$work/clean/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(clean LANGUAGES NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
CMAKE

for p in mixed clean; do
  cmake -S "$work/$p" -B "$work/$p/build" >/dev/null
  # As scripts/test-all.sh runs it, output on failure and in parallel.
  ctest --test-dir "$work/$p/build" --output-on-failure -j2 >"$work/$p.log" 2>&1 || true
done

status=0
expect() {
  local want=$1
  shift
  local got
  got=$(bash "$source_dir/scripts/ctest-counts.sh" "$@")
  if [ "$got" != "$want" ]; then
    echo "ctest-counts.sh $*: \"$got\", expected \"$want\"" >&2
    status=1
  fi
  # The form the CI reads: "N passed, N failed" after one word and a colon, ", N skipped" after.
  if ! [[ $got =~ ^[a-z]+:\ [0-9]+\ passed,\ [0-9]+\ failed(,\ [0-9]+\ skipped)?$ ]]; then
    echo "not the summary form: \"$got\"" >&2
    status=1
  fi
}
expect "tests: 1 passed, 1 failed, 3 skipped" "$work/mixed.log"
expect "tests: 1 passed, 0 failed, 0 skipped" "$work/clean.log"
expect "tests: 2 passed, 1 failed, 3 skipped" "$work/mixed.log" "$work/clean.log"

# A log that never reached the summary (a run cut short) is refused, not counted as nothing.
head -n 3 "$work/mixed.log" >"$work/cut.log"
if bash "$source_dir/scripts/ctest-counts.sh" "$work/cut.log" >/dev/null 2>&1; then
  echo "ctest-counts.sh counted a log without the summary line" >&2
  status=1
fi

[ $status -eq 0 ] && rm -rf "$work"
exit $status
