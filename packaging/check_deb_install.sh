#!/usr/bin/env bash
# Installs the .deb with apt-get into a pristine Debian (pristine_root.sh),
# checks what landed where and what it depends on, starts the installed
# program as an unprivileged user the way its desktop entry says, under an X
# server of its own that offers a 1024x768 mode, sees the display switched
# and given back when Esc closes the program, runs the source package's
# autopkgtest against the installed package, and purges it.
# Usage: check_deb_install.sh DEB SOURCE_DIR APP_ID VERSION CACHE
set -euo pipefail
deb=$(realpath "$1") src=$(realpath "$2") app_id=$3 version=$4 CACHE=$5
pkg=pendulum-lab
# shellcheck source=packaging/pristine_root.sh
source "$(dirname "$0")/pristine_root.sh"
bus_pid='' session=''
stops+=('[[ -n $session ]] && kill -- "-$session" 2>/dev/null' '[[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null')

# The session a process belongs to (field 6 of its stat, after the name).
session_of() {
  local fields
  fields=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -r _ _ _ sid _ <<<"${fields##*) }"
  echo "$sid"
}
session_lives() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(session_of "${proc#/proc/}") == "$1" ]] && return 0
  done
  return 1
}

# --- Install -------------------------------------------------------------------

files=(
  usr/bin/pendulum-lab
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
files+=(
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/doc/pendulum-lab/copyright
  usr/share/doc/pendulum-lab/changelog.gz
  usr/share/man/man1/pendulum-lab.1.gz
  usr/share/man/ru/man1/pendulum-lab.1.gz
)
# Exactly these files: nothing else of the build tree slips into the package.
diff <(printf './%s\n' "${files[@]}" | sort) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) ||
  fail "the package holds other files than expected (< expected, > packed)"

# apt-get reads a local .deb as its unprivileged download user.
install -m 644 "$deb" "$root/tmp/"
in_root apt-get install "${apt_opts[@]}" --no-install-recommends "/tmp/${deb##*/}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install ${deb##*/} in the pristine root"; }
grep -i 'unsandboxed' "$work/install.log" && fail "apt-get could not read the .deb as its download user"
# The kept downloads lose what the mirror no longer has.
in_root apt-get autoclean -qq
[[ $(in_root dpkg-query -W -f='${Status} ${Version}' "$pkg") == "install ok installed $version" ]] ||
  fail "dpkg does not have $pkg $version installed"

for f in "${files[@]}"; do
  [[ -f $root/$f ]] || fail "/$f is not installed"
  [[ $(in_root dpkg -S "/$f" 2>/dev/null) == "$pkg: /$f" ]] || fail "/$f does not belong to $pkg"
done
verify=$(in_root dpkg --verify "$pkg") || true
[[ -z $verify ]] || fail "dpkg --verify $pkg: $verify"
program=$root/usr/bin/pendulum-lab
[[ -x $program ]] || fail "/usr/bin/pendulum-lab is not executable"
[[ $(file -b "$program") != *"not stripped"* ]] || fail "the installed program is not stripped"

field() { in_root dpkg-query -W -f="\${$1}" "$pkg"; }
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
serif=$(as_pupil fc-match -f '%{family}' 'Times New Roman')
[[ $serif == "Liberation Serif"* ]] || fail "\"Times New Roman\" resolves to $serif"

# --- Start -------------------------------------------------------------------

desktop=$root/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")

start_xvfb
screen_is 1280x1024 || fail "Xvfb's screen is not 1280x1024"

# The pupil's session bus, its socket inside the root.
setpriv --reuid=65534 --regid=65534 --clear-groups \
  dbus-daemon --session --nofork --address="unix:path=$root/tmp/pupil-run/bus" 9>&- &
bus_pid=$!
bus_ready() { [[ -S $root/tmp/pupil-run/bus ]] || ! alive "$bus_pid"; }
await bus_ready && alive "$bus_pid" || fail "the session bus did not start"

# A desktop session's environment and nothing of the build; a session of its
# own, so the cleanup reaches whatever the program starts.
# shellcheck disable=SC2086  # Exec= is a command line
setsid chroot --userspec="$pupil" "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/pupil \
    XDG_RUNTIME_DIR=/tmp/pupil-run DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/pupil-run/bus \
    LANG=C.UTF-8 DISPLAY="$DISPLAY" $exec_line >"$work/program.log" 2>&1 9>&- &
session=$!

find_window() { window=$(xdotool search --name 'Виртуальная лаборатория' 2>/dev/null | head -n1); [[ -n $window ]]; }
await find_window || { cat "$work/program.log"; fail "no laboratory window appeared on $DISPLAY"; }
props=$(xprop -id "$window" _NET_WM_PID WM_CLASS)
echo "$props"
prog_pid=$(sed -n 's/^_NET_WM_PID(CARDINAL) = //p' <<<"$props")
[[ -n $prog_pid && $(session_of "$prog_pid") == "$session" ]] ||
  fail "the window does not belong to the program started from the desktop entry"
exe=$(readlink "/proc/$prog_pid/exe")
[[ $exe == "$root/usr/bin/${exec_line%% *}" ]] || fail "the window's program is $exe"
[[ $(stat -c %u "/proc/$prog_pid") == "${pupil%%:*}" ]] || fail "the program does not run as the pupil"
grep -q "^WM_CLASS(STRING) = \".*\", \"$wm_class\"$" <<<"$props" ||
  fail "the window's class is not the desktop entry's StartupWMClass=$wm_class"
await screen_is 1024x768 || fail "the display was not switched to 1024x768"

xdotool windowfocus --sync "$window" key Escape
gone() { ! alive "$prog_pid"; }
await gone || fail "Esc did not close the installed program"
# Its display watchdog goes with it.
session_ended() { ! session_lives "$session"; }
await session_ended || fail "processes of the program outlive it: $(pgrep -a -s "$session")"
status=0
wait "$session" || status=$?
session=''
[[ $status -eq 0 ]] || { cat "$work/program.log"; fail "the program exited with $status"; }
screen_is 1280x1024 || fail "the display was not given back: $(xrandr --query | head -n1)"

# --- The source package's autopkgtest ------------------------------------------

# Run by autopkgtest itself on the root as its testbed (the null runner),
# from the sources, with the installed package: it installs what
# debian/tests/control names and runs each test there.
in_root apt-get install "${apt_opts[@]}" --no-install-recommends autopkgtest >"$work/autopkgtest-install.log" 2>&1 ||
  { cat "$work/autopkgtest-install.log"; fail "apt-get install autopkgtest in the pristine root"; }
"$(dirname "$0")/copy_sources.sh" "$src" "$root/tmp/source"
in_root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  autopkgtest --no-built-binaries --output-dir=/tmp/autopkgtest /tmp/source -- null >"$work/autopkgtest.log" 2>&1 9>&- ||
  { cat "$work/autopkgtest.log"; fail "the autopkgtest of the source package"; }
grep -E '^attempt +PASS' "$work/autopkgtest.log" || { cat "$work/autopkgtest.log"; fail "the test attempt did not pass"; }
in_root apt-get autoremove --purge "${apt_opts[@]}" autopkgtest >/dev/null 2>&1 || true

# --- Purge -------------------------------------------------------------------

in_root apt-get purge "${apt_opts[@]}" "$pkg" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; fail "apt-get purge $pkg"; }
[[ -z $(in_root dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep '^[^u]') ]] ||
  fail "$pkg is still known to dpkg after the purge"
for f in "${files[@]}"; do
  [[ ! -e $root/$f ]] || fail "/$f is left behind"
done
echo "deb: ${deb##*/} installed into a pristine Debian $suite, started as a pupil, closed, its autopkgtest passed, purged"
