#!/usr/bin/env bash
# The build list is enough for `make run`: in a pristine Debian
# (pristine_root.sh), tools/install-deps.sh installs it and nothing of the
# other lists, and `make run`, as an unprivileged user outside a desktop
# session, builds the laboratory and starts it on an X server that offers
# 1024x768; Esc closes it, the display is given back, and nothing it started
# is left.
# Usage: check_build_list.sh SOURCE_DIR CACHE
set -euo pipefail
src=$(realpath "$1") CACHE=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=packaging/pristine_root.sh
source "$here/pristine_root.sh"
session=''
stops+=('[[ -n $session ]] && kill -- "-$session" 2>/dev/null')

"$here/copy_sources.sh" "$src" "$root/tmp/pupil/pendulum-lab"
chown -R 65534:65534 "$root/tmp/pupil/pendulum-lab"
manual() { in_root apt-mark showmanual | sort; }
listed() { grep -hv '^[[:space:]]*#' "$@" | awk 'NF {print $1}' | sort -u; }
before=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
manual >"$work/manual-before"
in_root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /tmp/pupil/pendulum-lab/tools/install-deps.sh >"$work/deps.log" 2>&1 ||
  { cat "$work/deps.log"; fail "install-deps.sh in the pristine root"; }
after=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
size=$(in_root dpkg-query -W -f='${Installed-Size}\n' | awk '{kb += $1} END {printf "%.0f", kb / 1024}')
echo "the build list: $((after - before)) packages on top of the $before of the root, $size MB installed in all"
# What was asked for is the build list, no more (the rest came as its
# dependencies).
asked=$(comm -13 "$work/manual-before" <(manual))
[[ $asked == "$(listed "$src/tools/debian-packages-build.txt" | comm -23 - "$work/manual-before")" ]] ||
  fail "install-deps.sh installed other than the build list:"$'\n'"$asked"

start_xvfb
# A session of its own, so that the cleanup reaches whatever it starts.
setsid chroot --userspec="$pupil" "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/pupil LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp/pupil-run make -C /tmp/pupil/pendulum-lab run JOBS=6 \
  >"$work/run.log" 2>&1 9>&- &
session=$!
find_window() { window=$(xdotool search --name 'Виртуальная лаборатория' 2>/dev/null | head -n1); [[ -n $window ]]; }
# The build comes first.
AWAIT_TRIES=6000 await find_window || { tail -n 40 "$work/run.log"; fail "make run showed no window"; }
await screen_is 1024x768 || fail "the display was not switched to 1024x768"
xdotool windowfocus --sync "$window" key Escape
status=0
wait "$session" || status=$?
[[ $status -eq 0 ]] || { tail -n 40 "$work/run.log"; fail "make run ended with $status"; }
screen_is 1280x1024 || fail "the display was not given back"
# Processes of the session that have not ended (a zombie has).
left() { pgrep -a -s "$session" --runstates D,R,S,T,t || true; }
session_ended() { [[ -z $(left) ]]; }
await session_ended || fail "left running after make run: $(left)"
session=
echo "build list: make run built and ran the laboratory in a pristine Debian $suite with it alone"
