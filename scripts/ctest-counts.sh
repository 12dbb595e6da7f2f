#!/usr/bin/env bash
# Counts the tests of one or more CTest logs and prints one line:
#   tests: N passed, N failed, N skipped
# CTest ends a run with "N tests failed out of M", and M takes in the tests that were skipped
# (a GoogleTest case that called GTEST_SKIP, a SKIP_RETURN_CODE): those ran to no result, so they
# are counted apart, from the list under "The following tests did not run:", where each is
# "(Skipped)". Disabled tests stand in that list too, as "(Disabled)", but are not in M; they are
# counted as skipped as well. A log without the summary line is an error (the run did not end).
#
#   scripts/ctest-counts.sh LOG...
set -euo pipefail

passed=0
failed=0
skipped=0
for log in "$@"; do
  summary=$(sed -n 's/.* \([0-9]\+\) tests\? failed out of \([0-9]\+\).*/\1 \2/p' "$log" | tail -n1)
  if [ -z "$summary" ]; then
    echo "ctest-counts: $log has no \"N tests failed out of M\" line" >&2
    exit 1
  fi
  read -r f total <<<"$summary"
  # The list of tests that did not run: from its heading to the blank line after it, each entry
  # "<number> - <name> (Skipped)" or "(Disabled)".
  read -r s d < <(awk '
    /^The following tests did not run:/ { in_list = 1; s = 0; d = 0; next }
    in_list && /^[ \t]*$/ { in_list = 0; next }
    in_list && /^[ \t]+[0-9]+ - .* \(Skipped\)[ \t]*$/ { ++s }
    in_list && /^[ \t]+[0-9]+ - .* \(Disabled\)[ \t]*$/ { ++d }
    END { print s + 0, d + 0 }' "$log")
  failed=$((failed + f))
  passed=$((passed + total - f - s))
  skipped=$((skipped + s + d))
done
echo "tests: $passed passed, $failed failed, $skipped skipped"
