#!/usr/bin/env bash
# A longer fuzzing campaign: every target of build-fuzz (built as scripts/fuzz.sh does) for
# FUZZ_SECONDS each (600 by default), from its saved corpus, without a fixed seed. Prints each
# target's final figures (runs, executions per second, new inputs, peak memory); a fault stops
# the campaign and its input is left in build-fuzz/campaign/. Not part of CI.
#   FUZZ_SECONDS=3600 bash scripts/fuzz-campaign.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-600}

bash scripts/fuzz-build.sh
mkdir -p build-fuzz/campaign
cd build-fuzz/campaign

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The targets in the order CTest lists them, from their replay tests.
  mapfile -t targets < <(ctest --test-dir .. -N | sed -n 's/.*fuzz_replay\.\([a-z_0-9]*\)$/\1/p')
fi
for target in "${targets[@]}"; do
  # The replay test's command line names the target's binary, length bound and corpora.
  line=$(ctest --test-dir .. -R "^fuzz_replay\.$target\$" --show-only=json-v1 |
    python3 -c 'import json,sys; t=json.load(sys.stdin)["tests"][0]["command"]; print(" ".join(t[2:]))')
  set -- $line
  binary=$2 max_len=$3
  shift 4
  echo "== $target for ${seconds}s =="
  if ! bash ../../tests/fuzz/run_fuzz.sh campaign "$binary" "$max_len" "$seconds" "$@" >"$target.log" 2>&1; then
    tail -n 40 "$target.log"
    echo "fuzz-campaign: a fault in $target: its input is in build-fuzz/campaign/" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$target.log"
done
