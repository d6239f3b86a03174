#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, no recovery) into build-fuzz/ and runs each for
# FUZZ_SECONDS seconds (default 60), starting from the committed seeds. Any
# finding fails the run; its input is kept in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
cxx=${FUZZ_CXX:-clang++}
targets=(parse_number_fuzz format_number_fuzz)

mkdir -p "$out/findings"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=all -I"$root")
for target in "${targets[@]}"; do
  echo "run_fuzz: building $target"
  "$cxx" "${flags[@]}" "$root/tests/fuzz/$target.cpp" "$root/lab/number_text.cpp" "$root/lab/extended.cpp" -o "$out/$target"
done

status=0
for target in "${targets[@]}"; do
  # New inputs go into the first directory, the committed seeds stay as they are.
  work="$out/corpus/$target"
  mkdir -p "$work"
  echo "run_fuzz: $target for $seconds s"
  if ! "$out/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/findings/$target-" "$work" "$root/tests/fuzz/corpus/$target" \
    >"$out/$target.log" 2>&1; then
    status=1
    tail -n 60 "$out/$target.log"
    echo "run_fuzz: $target FAILED; the input is in $out/findings/" >&2
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$out/$target.log" |
    sed "s/^/run_fuzz: $target /" || true
done
exit $status
