#!/usr/bin/env bash
# Long random use of the laboratory core: the random-use test of the build
# directory given as $1 (default: build), RANDOM_USE_SEQUENCES sequences in
# all (default 100000), split over the processors. The first seed changes from
# run to run unless RANDOM_USE_SEED is given; a failure prints the seed that
# replays it on its own.
set -euo pipefail
build=${1:-build}
test_binary="$build/tests/lab/random_use_test"
if [[ ! -x $test_binary ]]; then
  echo "run_stress: $test_binary is missing; build first (make build)" >&2
  exit 2
fi
total=${RANDOM_USE_SEQUENCES:-100000}
first=${RANDOM_USE_SEED:-$(date +%s)}
shards=$(nproc)
((shards > 8)) && shards=8
((shards > total)) && shards=$total
per=$(((total + shards - 1) / shards))
echo "run_stress: $total sequences from seed $first in $shards shards"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((k = 0; k < shards; k++)); do
  count=$((total - k * per < per ? total - k * per : per))
  RANDOM_USE_SEQUENCES=$count RANDOM_USE_SEED=$((first + k * per)) \
    "$test_binary" --gtest_filter='RandomUse.*' >"$logs/$k.log" 2>&1 &
  pids+=($!)
done
status=0
for ((k = 0; k < shards; k++)); do
  if ! wait "${pids[k]}"; then
    status=1
    cat "$logs/$k.log"
  fi
  grep -h '^random use:' "$logs/$k.log" || true
done
if ((status)); then
  echo "run_stress: FAILED" >&2
else
  awk '/^random use:/ {s += $3; e += $8; w += $10} END {printf "run_stress: %d sequences, %d events, %d step wake-ups, all rules held\n", s, e, w}' "$logs"/*.log
fi
exit $status
