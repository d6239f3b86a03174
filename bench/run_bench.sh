#!/usr/bin/env bash
# make bench: builds the laboratory and its benchmarks in Release, runs them
# and prints the figures, ending with one summary line. Every figure is a
# ratio of two things measured in this same run, so a busy or small machine
# shifts both sides alike.
#
#   1. Runs of the real window on the offscreen platform and, under an Xvfb of
#      our own, on xcb, and beside them the same steps of its two floors: the
#      scene floor (one widget paints the whole scene) and the floor (the
#      same pictures as widgets of their own), all six at once, in rounds:
#      wall time against the nominal time, each step's time on screen, CPU
#      load. Every figure is the median of its rounds.
#   2. The same rounds again, confined to two of the cores we may use, with a
#      busy loop of our own on one of the two.
#   3. The same rounds on a slow machine: each program held to a tenth of one
#      core by a cgroup of its own.
#   4. The same steps drawn with a busy-polling wait, for the CPU load
#      it costs (one oscillation per setting is enough for a load).
#   5. Start-up time and peak memory of pendulum-lab against the window's
#      content in stock Qt widgets (window-floor), a bare window with one line
#      of text and an empty window, launched in turn on the Xvfb, which is
#      larger than 1024 × 768 and offers that mode, so that pendulum-lab's
#      switch to it is timed; on all those cores and then on the two.
#
# Environment: BENCH_BUILD_DIR (default build-release), BENCH_LAUNCHES
# (start-ups per program and core count, default 31), BENCH_ROUNDS (rounds
# of runs per phase, default 5), BENCH_SETTING (A,L,N: only amplitude A cm,
# length L cm, N oscillations, for a quick look).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-release}
# One round's start-up ratio spreads widely (a standard deviation of 0.13
# around 1.07 in 45 rounds): the median of 15 still moved by 0.02 from run
# to run, that of 31 by about 0.014.
launches=${BENCH_LAUNCHES:-31}
rounds=${BENCH_ROUNDS:-5}
only=()
[[ -n ${BENCH_SETTING:-} ]] && only=("--setting=$BENCH_SETTING")
here=$root/bench

note() { echo "bench: $*" >&2; }

note "building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPENDULUM_BENCHMARKS=ON >/dev/null || exit 1
targets=(pendulum-lab bench_swing bench_floor bench_scene_floor bench_window_floor bench_bare_window bench_text_window
  bench_startup)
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
slices=()
pids=()  # the programs of the round under way
cleanup() {
  ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null && wait "${pids[@]}" 2>/dev/null
  [[ -n $busy_pid ]] && kill "$busy_pid" 2>/dev/null && wait "$busy_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  local slice
  for slice in "${slices[@]}"; do rmdir "$slice" 2>/dev/null; done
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
declare -A paths=([swing]=$swing [floor]=$build/bench/bench_floor [scene]=$build/bench/bench_scene_floor)

# A cgroup of our own that holds what runs in it to a tenth of one core:
# cgroup v2's cpu.max where the cpu controller is there, else v1's CFS quota.
# Sets `slice` to its directory (not in a subshell, so that the clean-up
# knows it); fails where neither can be made (not root, no cpu controller).
# systemd-run --scope -p CPUQuota=10% would need systemd as PID 1.
slow_slice() {
  local name=pendulum-bench-$$-$1 dir
  if grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
    dir=/sys/fs/cgroup/$name
    echo +cpu >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null
    mkdir "$dir" 2>/dev/null && echo "10000 100000" >"$dir/cpu.max" 2>/dev/null || { rmdir "$dir" 2>/dev/null; return 1; }
  elif [[ -w /sys/fs/cgroup/cpu ]]; then
    dir=/sys/fs/cgroup/cpu/$name
    mkdir "$dir" 2>/dev/null && echo 100000 >"$dir/cpu.cfs_period_us" && echo 10000 >"$dir/cpu.cfs_quota_us" ||
      { rmdir "$dir" 2>/dev/null; return 1; }
  else
    return 1
  fi
  slices+=("$dir")
  slice=$dir
}

# The window and both its floors on both platforms at once, ROUNDS times;
# PHASE names the output files; "two" confines them to two cores, "slow"
# holds each to a tenth of a core.
runs() {
  local phase=$1 round program platform name names=() i
  for ((round = 1; round <= rounds; ++round)); do
    pids=() names=()
    for program in swing scene floor; do
      for platform in offscreen xcb; do
        name=$phase-r$round-$program-$platform
        local -a launcher=()
        case $phase in
          two) launcher=(taskset -c "$two") ;;
          slow)
            slow_slice "$round-$program-$platform" || { note "no cgroup for a slow machine here (needs root)"; return 1; }
            launcher=(bash -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$slice")
            ;;
        esac
        DISPLAY=$display QT_QPA_PLATFORM=$platform "${launcher[@]}" "${paths[$program]}" "${only[@]}" >"$work/$name.tsv" \
          2>"$work/$name.err" &
        pids+=($!) names+=("$name")
      done
    done
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}" || { failed=1; note "${names[$i]} failed:"; cat "$work/${names[$i]}.err" >&2; }
    done
    pids=()
  done
}

note "runs of the window and of its two floors, offscreen and xcb at once, $rounds rounds (about $((rounds * 90)) s)"
runs all

note "the same on cores $two, with a busy loop on core ${cores[0]}"
taskset -c "${cores[0]}" bash -c 'while :; do :; done' &
busy_pid=$!
runs two
kill "$busy_pid" 2>/dev/null
wait "$busy_pid" 2>/dev/null
busy_pid=

note "the same on a slow machine: each program held to a tenth of a core"
runs slow || failed=1

# One after the other: each keeps a core busy by design.
note "the same steps with the busy-polling wait (about 30 s)"
QT_QPA_PLATFORM=offscreen "$swing" --busy-poll "${only[@]}" >"$work/poll-offscreen.tsv" 2>"$work/poll-offscreen.err" ||
  { failed=1; note "offscreen busy-poll failed:"; cat "$work/poll-offscreen.err" >&2; }
DISPLAY=$display QT_QPA_PLATFORM=xcb "$swing" --busy-poll "${only[@]}" >"$work/poll-xcb.tsv" 2>"$work/poll-xcb.err" ||
  { failed=1; note "xcb busy-poll failed:"; cat "$work/poll-xcb.err" >&2; }

# Larger than 1024 × 768, and offering that mode: pendulum-lab switches to it
# at start-up, as on a school's screen, and back when it ends.
DISPLAY=$display xrandr --newmode 1024x768_60.00 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync &&
  DISPLAY=$display xrandr --addmode screen 1024x768_60.00 ||
  { failed=1; note "could not offer 1024 x 768 on the Xvfb"; }

startup() {
  local prefix=$1
  shift
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$@" "$build/bench/bench_startup" "$launches" \
    "pendulum-lab=$build/window/pendulum-lab" "window-floor=$build/bench/bench_window_floor" \
    "bare+text=$build/bench/bench_text_window" "bare=$build/bench/bench_bare_window" >"$work/$prefix-startup.tsv" 2>"$work/$prefix-startup.err" ||
    { failed=1; note "start-up ($prefix) failed:"; cat "$work/$prefix-startup.err" >&2; }
}
note "start-up with the display switch, $launches launches of each program on ${#cores[@]} cores, then on cores $two"
startup all
startup two taskset -c "$two"

model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
awk -F'\t' -v cores="${#cores[@]}" -v rounds="$rounds" -v model="$model" -f "$here/report.awk" \
  "$work"/all-*.tsv "$work"/two-*.tsv "$work"/slow-*.tsv "$work"/poll-*.tsv
status=$?
((failed)) && exit 1
exit "$status"
