#!/usr/bin/env bash
# Installs the .deb with apt-get as a user would, checks what landed where and
# what it depends on, starts the installed program the way its desktop entry
# says under an X server of its own, closes it with Esc, and removes the
# package again. Whatever happens, the package, the program and the X server
# are gone at the end.
# Usage: check_deb_install.sh DEB APP_ID VERSION
set -euo pipefail
app_id=$2 version=$3
pkg=pendulum-lab

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi

# One at a time on the machine, also across build trees and ctest runs.
lock_dir=/run/lock
[[ -d $lock_dir && -w $lock_dir ]] || lock_dir=/tmp
exec 9>"$lock_dir/pendulum-lab-deb-test.lock"
flock -w 600 9 || { echo "FAIL: another run holds the lock" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt_opts=(-y -qq -o DPkg::Lock::Timeout=300)
work=$(mktemp -d)
# apt-get reads the local .deb as its unprivileged download user.
chmod 755 "$work"
xvfb_pid='' session=''

fail() { echo "FAIL: $*" >&2; exit 1; }
known() { dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^[^u]'; }
cleanup() {
  set +e
  [[ -n $session ]] && kill -- "-$session" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  if known; then
    echo "cleanup: removing $pkg"
    apt-get purge "${apt_opts[@]}" "$pkg" >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The session a process belongs to (field 6 of its stat, after the name).
session_of() {
  local fields
  fields=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -r _ _ _ sid _ <<<"${fields##*) }"
  echo "$sid"
}
# Whether any process still belongs to session $1.
session_lives() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(session_of "${proc#/proc/}") == "$1" ]] && return 0
  done
  return 1
}
alive() { [[ -e /proc/$1 ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
# Waits until "$@" succeeds; the limit is only there so a fault ends the test.
await() {
  local tries=300
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

if known; then
  echo "note: $pkg is already on this machine (an earlier run broken off?); removing it"
  apt-get purge "${apt_opts[@]}" "$pkg" >/dev/null
fi

deb=$work/${1##*/}
install -m 644 "$1" "$deb"

files=(
  usr/bin/pendulum-lab
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/32x32/apps/$app_id.png"
  "usr/share/icons/hicolor/48x48/apps/$app_id.png"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/doc/pendulum-lab/copyright
  usr/share/doc/pendulum-lab/changelog.gz
  usr/share/lintian/overrides/pendulum-lab
  usr/share/man/man1/pendulum-lab.1.gz
)
# Exactly these files: nothing else of the build tree slips into the package.
diff <(printf './%s\n' "${files[@]}" | sort) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) ||
  fail "the package holds other files than expected (< expected, > packed)"

apt-get install "${apt_opts[@]}" "$deb" || fail "apt-get install $deb"
[[ $(dpkg-query -W -f='${Status} ${Version}' "$pkg") == "install ok installed $version" ]] ||
  fail "dpkg does not have $pkg $version installed"

for f in "${files[@]}"; do
  [[ -f /$f ]] || fail "/$f is not installed"
  [[ $(dpkg -S "/$f" 2>/dev/null) == "$pkg: /$f" ]] || fail "/$f does not belong to $pkg"
done
[[ -x /usr/bin/pendulum-lab ]] || fail "/usr/bin/pendulum-lab is not executable"
[[ $(file -b /usr/bin/pendulum-lab) != *"not stripped"* ]] || fail "the installed program is not stripped"

field() { dpkg-query -W -f="\${$1}" "$pkg"; }
[[ $(field Section) == education ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *"<"*@*.invalid">" ]] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
echo "Depends: $depends"
# Names only: versions and alternatives dropped.
names=$(sed 's/(.*)//; s/[[:space:]]//g' <<<"${depends//[,|]/$'\n'}" | grep -v '^$')
for want in fonts-liberation2 'libqt6core6(t64)?' 'libqt6gui6(t64)?' 'libqt6widgets6(t64)?'; do
  grep -Eqx "$want" <<<"$names" || fail "Depends lacks $want"
done
# What the font dependency is for.
[[ $(fc-match -f '%{family}' 'Times New Roman') == "Liberation Serif"* ]] ||
  fail "\"Times New Roman\" resolves to $(fc-match 'Times New Roman')"

desktop=/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")

# The servers started here do not inherit the lock: one left behind by a
# killed run must not block the next.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
xvfb_pid=$!
xvfb_settled() { [[ $(wc -l <"$work/display") -ge 1 ]] || ! alive "$xvfb_pid"; }
if ! await xvfb_settled || ! alive "$xvfb_pid"; then
  cat "$work/xvfb.log"
  fail "Xvfb did not start"
fi
display=:$(head -n1 "$work/display")

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
# A desktop session's environment and nothing of the build: the program comes
# from PATH, and it has a session bus (without one the D-Bus library
# autolaunches a bus that outlives the program). A session of its own, so the
# cleanup reaches whatever it starts.
# shellcheck disable=SC2086  # Exec= is a command line
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    LANG=C.UTF-8 DISPLAY="$display" \
    setsid dbus-run-session -- $exec_line >"$work/program.log" 2>&1 9>&- &
session=$!

find_window() { window=$(DISPLAY=$display xdotool search --name 'Виртуальная лаборатория' 2>/dev/null | head -n1); [[ -n $window ]]; }
await find_window || { cat "$work/program.log"; fail "no laboratory window appeared on $display"; }
props=$(DISPLAY=$display xprop -id "$window" _NET_WM_PID WM_CLASS)
echo "$props"
prog_pid=$(sed -n 's/^_NET_WM_PID(CARDINAL) = //p' <<<"$props")
[[ -n $prog_pid && $(session_of "$prog_pid") == "$session" ]] ||
  fail "the window does not belong to the program started from the desktop entry"
exe=$(readlink "/proc/$prog_pid/exe")
[[ $exe == /usr/bin/${exec_line%% *} ]] || fail "the window's program is $exe"
grep -q "^WM_CLASS(STRING) = \".*\", \"$wm_class\"$" <<<"$props" ||
  fail "the window's class is not the desktop entry's StartupWMClass=$wm_class"

DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
gone() { ! alive "$prog_pid"; }
await gone || fail "Esc did not close the installed program"
# Its display watchdog and its session bus go with it.
session_ended() { ! session_lives "$session"; }
await session_ended || fail "processes of the program outlive it: $(pgrep -a -s "$session")"
status=0
wait "$session" || status=$?
session=''
[[ $status -eq 0 ]] || { cat "$work/program.log"; fail "the program exited with $status"; }

apt-get purge "${apt_opts[@]}" "$pkg" || fail "apt-get purge $pkg"
! known || fail "$pkg is still known to dpkg after the purge"
for f in "${files[@]}"; do
  [[ ! -e /$f ]] || fail "/$f is left behind"
done
echo "deb: $(basename "$deb") installed, started, closed and removed"
