#!/usr/bin/env bash
# The README's set-up is enough for `make test`, and `make test` leaves
# nothing: in a pristine Debian (pristine_root.sh), as root, the README's
# `tools/install-deps.sh tests package` installs the build, tests and package
# lists and nothing else, and the README's `make test` then installs nothing
# more and passes, the tests that need root included. Afterwards /tmp and
# /dev/shm hold exactly what they held before, the X servers' sockets and
# lock files among them, and no process of the run is left. The suite runs in
# a network namespace of its own, as on a machine of its own: no X server or
# bus of this machine's is in its way, nor is one of its in theirs.
# The checks of the suite that need a pristine root skip there.
# Usage: check_test_list.sh SOURCE_DIR CACHE [JOBS]
set -euo pipefail
src=$(realpath "$1") CACHE=$2 jobs=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=packaging/pristine_root.sh
source "$here/pristine_root.sh"
mount_system

# The processes whose / is the root, but for those it had before the run.
in_the_root() {
  local proc
  for proc in /proc/[0-9]*; do
    if [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]]; then echo "${proc#/proc/}"; fi
  done
}
# shellcheck disable=SC2016  # run by cleanup
stops+=('pids=$(in_the_root); [[ -z $pids ]] || kill -KILL $pids')
run_left() { comm -13 "$work/processes-before" <(in_the_root | sort); }

checkout=/root/pendulum-lab
"$here/copy_sources.sh" "$src" "$root$checkout"
# A root shell's environment; `su -c` keeps the user's PATH.
user_path=/usr/local/bin:/usr/bin:/bin
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
as_root() { in_root env -i PATH="$1" HOME=/root LANG=C.UTF-8 sh -c "cd $checkout && ${*:2}"; }

# --- The set-up -----------------------------------------------------------------

manual() { in_root apt-mark showmanual | sort; }
listed() { grep -hv '^[[:space:]]*#' "$@" | awk 'NF {print $1}' | sort -u; }
before=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
manual >"$work/manual-before"
as_root "$user_path" tools/install-deps.sh tests package >"$work/deps.log" 2>&1 9>&- ||
  { cat "$work/deps.log"; fail "install-deps.sh tests package in the pristine root"; }
after=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
size=$(in_root dpkg-query -W -f='${Installed-Size}\n' | awk '{kb += $1} END {printf "%.0f", kb / 1024}')
echo "the build, tests and package lists: $((after - before)) packages on top of the $before of the root, $size MB installed in all"
lists=("$root$checkout"/tools/debian-packages-{build,tests,package}.txt)
asked=$(comm -13 "$work/manual-before" <(manual))
[[ $asked == "$(listed "${lists[@]}" | comm -23 - "$work/manual-before")" ]] ||
  fail "install-deps.sh installed other than the lists:"$'\n'"$asked"

# --- make test --------------------------------------------------------------------

# As at boot: x11-common's script makes /tmp/.X11-unix, which the chroot
# did not run when the package came.
in_root /etc/init.d/x11-common start >/dev/null
contents() { (cd "$root" && find tmp dev/shm -mindepth 1 -printf '/%p %y %m %u\n' | sort); }
contents >"$work/files-before"
in_the_root | sort >"$work/processes-before"
start=$SECONDS started=$(date +%s)
unshare --net sh -c 'ip link set lo up && exec "$@"' sh \
  chroot "$root" env -i PATH="$root_path" HOME=/root LANG=C.UTF-8 \
  PENDULUM_NO_PRISTINE_ROOT="a pristine root cannot be made inside the root the suite runs in" \
  sh -c "cd $checkout && make test JOBS=$jobs" >"$work/test.log" 2>&1 9>&- &
tests_pid=$!
status=0
wait "$tests_pid" || status=$?
minutes=$(((SECONDS - start + 30) / 60))
if ((status != 0)); then
  # What each failed test printed (ctest --output-on-failure), and the end.
  awk '/\*\*\*(Failed|Timeout|Exception)/ {show = 1} /^ *Start +[0-9]+:/ {show = 0} show' "$work/test.log"
  tail -n 30 "$work/test.log"
  fail "make test failed in the pristine root ($status)"
fi
if grep -q '^install-deps: installing' "$work/test.log"; then
  fail "make test installed more than the README's set-up: $(grep '^install-deps: installing' "$work/test.log")"
fi
summary=$(grep -E '^[0-9]+% tests passed' "$work/test.log") || fail "make test ran no tests"
echo "make test in $minutes min: $summary"
sed -n '/^The following tests did not run:/,/^$/p' "$work/test.log"

# --- Nothing left -----------------------------------------------------------------

# What ends with the run may take a moment (a test's janitor tidying up).
run_ended() { [[ -z $(run_left) ]]; }
AWAIT_TRIES=100 await run_ended ||
  fail "left running after make test:"$'\n'"$(run_left | xargs ps -o pid,ppid,cmd -p)"
contents >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after" >"$work/files.diff"; then
  # When each came, against the run's start, and the run's output kept, to
  # find the tests that ran then.
  cp "$work/test.log" "$CACHE/test_list.log"
  fail "make test changed /tmp or /dev/shm (< before, > after):"$'\n'"$(cat "$work/files.diff")"$'\n'"$(
    cd "$root" && comm -13 "$work/files-before" "$work/files-after" | awk '{print $1}' | sed 's|^/||' |
      while read -r f; do echo "$f: made $(($(stat -c %W "$f") - started)) s into the run"; done
  )"$'\n'"(the run's output: $CACHE/test_list.log)"
fi
echo "test list: make test passed as root in a pristine Debian $suite with the README's set-up, and left nothing in /tmp or /dev/shm and no process"
