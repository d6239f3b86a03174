#!/usr/bin/env bash
# make bench: builds the laboratory and its benchmarks in Release, runs them
# and prints the figures, ending with one summary line. Every figure is a
# ratio of two things measured in this same run, so a busy or small machine
# shifts both sides alike.
#
#   1. Runs of the real window on the offscreen platform and, under an Xvfb of
#      our own, on xcb (both at once): wall time against the nominal time,
#      each step's time on screen, CPU load.
#   2. The same steps drawn with a busy-polling wait, for the CPU load
#      it costs (one oscillation per setting is enough for a load).
#   3. Start-up time and peak memory of pendulum-lab against a bare window,
#      launched in turn on the Xvfb.
#
# Environment: BENCH_BUILD_DIR (default build-release), BENCH_LAUNCHES
# (start-ups per program, default 15).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-release}
launches=${BENCH_LAUNCHES:-15}
here=$root/bench

note() { echo "bench: $*" >&2; }

note "building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPENDULUM_BENCHMARKS=ON >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" --target pendulum-lab bench_swing bench_bare_window bench_text_window \
  bench_startup >/dev/null || {
  cmake --build "$build" --target pendulum-lab bench_swing bench_bare_window bench_text_window bench_startup
  exit 1
}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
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

note "runs of the window, offscreen and xcb at once (about 90 s)"
QT_QPA_PLATFORM=offscreen "$swing" >"$work/run-offscreen.tsv" 2>"$work/run-offscreen.err" &
offscreen_pid=$!
DISPLAY=$display QT_QPA_PLATFORM=xcb "$swing" >"$work/run-xcb.tsv" 2>"$work/run-xcb.err" &
xcb_pid=$!
wait "$offscreen_pid" || { failed=1; note "offscreen runs failed:"; cat "$work/run-offscreen.err" >&2; }
wait "$xcb_pid" || { failed=1; note "xcb runs failed:"; cat "$work/run-xcb.err" >&2; }

# One after the other: each keeps a core busy by design.
note "the same steps with the busy-polling wait (about 30 s)"
QT_QPA_PLATFORM=offscreen "$swing" --busy-poll >"$work/poll-offscreen.tsv" 2>"$work/poll-offscreen.err" ||
  { failed=1; note "offscreen busy-poll failed:"; cat "$work/poll-offscreen.err" >&2; }
DISPLAY=$display QT_QPA_PLATFORM=xcb "$swing" --busy-poll >"$work/poll-xcb.tsv" 2>"$work/poll-xcb.err" ||
  { failed=1; note "xcb busy-poll failed:"; cat "$work/poll-xcb.err" >&2; }

note "start-up, $launches launches of each program"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/bench_startup" "$launches" \
  "pendulum-lab=$build/window/pendulum-lab" "bare=$build/bench/bench_bare_window" \
  "bare+text=$build/bench/bench_text_window" >"$work/startup.tsv" 2>"$work/startup.err" ||
  { failed=1; note "start-up failed:"; cat "$work/startup.err" >&2; }

cores=$(nproc)
model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
awk -F'\t' -v cores="$cores" -v model="$model" -v failed="$failed" -f "$here/report.awk" \
  "$work"/run-*.tsv "$work"/poll-*.tsv "$work/startup.tsv"
status=$?
((failed)) && exit 1
exit "$status"
