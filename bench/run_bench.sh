#!/usr/bin/env bash
# make bench: builds the laboratory and its benchmarks in Release, runs them
# and prints the figures, ending with one summary line. Every figure is a
# ratio of two things measured in this same run, so a busy or small machine
# shifts both sides alike.
#
#   1. Runs of the real window on the offscreen platform and, under an Xvfb of
#      our own, on xcb, and beside them the same steps of the floor program
#      (the scene drawn as plainly as Qt allows), all four at once: wall time
#      against the nominal time, each step's time on screen, CPU load.
#   2. The same four again, confined to two of the cores we may use, with a
#      busy loop of our own on one of the two.
#   3. The same steps drawn with a busy-polling wait, for the CPU load
#      it costs (one oscillation per setting is enough for a load).
#   4. Start-up time and peak memory of pendulum-lab against a bare window
#      with one line of text, the window's content in stock Qt widgets
#      (window-floor) and an empty window, launched in turn on the Xvfb, on
#      all those cores and then on the two.
#
# Environment: BENCH_BUILD_DIR (default build-release), BENCH_LAUNCHES
# (start-ups per program and core count, default 15).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-release}
launches=${BENCH_LAUNCHES:-15}
here=$root/bench

note() { echo "bench: $*" >&2; }

note "building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPENDULUM_BENCHMARKS=ON >/dev/null || exit 1
targets=(pendulum-lab bench_swing bench_floor bench_window_floor bench_bare_window bench_text_window bench_startup)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null || {
  cmake --build "$build" --target "${targets[@]}"
  exit 1
}

# The cores this run may use (taskset may have narrowed them), and the first
# two of them for the two-core runs.
cores=()
IFS=, read -ra ranges < <(taskset -pc $$ | sed 's/.*: *//')
for r in "${ranges[@]}"; do
  if [[ $r == *-* ]]; then
    for ((c = ${r%-*}; c <= ${r#*-}; ++c)); do cores+=("$c"); done
  else
    cores+=("$r")
  fi
done
if ((${#cores[@]} < 2)); then
  note "needs at least two cores, has ${cores[*]}"
  exit 1
fi
two=${cores[0]},${cores[1]}

work=$(mktemp -d)
xvfb_pid=
busy_pid=
cleanup() {
  [[ -n $busy_pid ]] && kill "$busy_pid" 2>/dev/null && wait "$busy_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The same quiet session for every program: a runtime directory, and a session
# bus address nobody listens on, so that no launch forks a bus of its own.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI

# Black root (-br): a window counts as drawn once its pixels are not black.
# No reset when the last client leaves, between the phases.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q . "$work/display"; then
  note "Xvfb did not start:"
  cat "$work/xvfb.log" >&2
  exit 1
fi
display=:$(head -n1 "$work/display")
note "Xvfb on $display"

failed=0
swing=$build/bench/bench_swing

floor=$build/bench/bench_floor

# The laboratory and its floor on both platforms at once; PREFIX names the
# output files, PIN (a core list) confines them.
runs() {
  local prefix=$1 pin=$2 pids=() names=() i
  local -a launcher=()
  [[ -n $pin ]] && launcher=(taskset -c "$pin")
  for program in swing floor; do
    local path=$swing
    [[ $program == floor ]] && path=$floor
    QT_QPA_PLATFORM=offscreen "${launcher[@]}" "$path" >"$work/$prefix-$program-offscreen.tsv" \
      2>"$work/$prefix-$program-offscreen.err" &
    pids+=($!) names+=("$prefix-$program-offscreen")
    DISPLAY=$display QT_QPA_PLATFORM=xcb "${launcher[@]}" "$path" >"$work/$prefix-$program-xcb.tsv" \
      2>"$work/$prefix-$program-xcb.err" &
    pids+=($!) names+=("$prefix-$program-xcb")
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { failed=1; note "${names[$i]} failed:"; cat "$work/${names[$i]}.err" >&2; }
  done
}

note "runs of the window and of its floor, offscreen and xcb at once (about 90 s)"
runs all ""

note "the same on cores $two, with a busy loop on core ${cores[0]} (about 90 s)"
taskset -c "${cores[0]}" bash -c 'while :; do :; done' &
busy_pid=$!
runs two "$two"
kill "$busy_pid" 2>/dev/null
wait "$busy_pid" 2>/dev/null
busy_pid=

# One after the other: each keeps a core busy by design.
note "the same steps with the busy-polling wait (about 30 s)"
QT_QPA_PLATFORM=offscreen "$swing" --busy-poll >"$work/poll-offscreen.tsv" 2>"$work/poll-offscreen.err" ||
  { failed=1; note "offscreen busy-poll failed:"; cat "$work/poll-offscreen.err" >&2; }
DISPLAY=$display QT_QPA_PLATFORM=xcb "$swing" --busy-poll >"$work/poll-xcb.tsv" 2>"$work/poll-xcb.err" ||
  { failed=1; note "xcb busy-poll failed:"; cat "$work/poll-xcb.err" >&2; }

startup() {
  local prefix=$1
  shift
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$@" "$build/bench/bench_startup" "$launches" \
    "pendulum-lab=$build/window/pendulum-lab" "window-floor=$build/bench/bench_window_floor" \
    "bare+text=$build/bench/bench_text_window" "bare=$build/bench/bench_bare_window" >"$work/$prefix-startup.tsv" 2>"$work/$prefix-startup.err" ||
    { failed=1; note "start-up ($prefix) failed:"; cat "$work/$prefix-startup.err" >&2; }
}
note "start-up, $launches launches of each program on ${#cores[@]} cores, then on cores $two"
startup all
startup two taskset -c "$two"

model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
awk -F'\t' -v cores="${#cores[@]}" -v model="$model" -f "$here/report.awk" \
  "$work"/all-*.tsv "$work"/two-*.tsv "$work"/poll-*.tsv
status=$?
((failed)) && exit 1
exit "$status"
