#!/usr/bin/env bash
# Installs the .deb with apt-get into a pristine Debian 12 (a minimal
# debootstrap root, recommends left out, so that its own dependencies must
# suffice), checks what landed where and what it depends on, starts the
# installed program as an unprivileged user the way its desktop entry says,
# under an X server of its own that offers a 1024x768 mode, sees the display
# switched and given back when Esc closes the program, and purges the package.
#
# The pristine root is made once and kept, refreshed daily, and each run
# works on an overlay of it, so it stays untouched; the packages apt
# downloads are kept too. Everything is mounted in a mount namespace of the
# test's own, so that no mount outlives it whatever happens.
# Usage: check_deb_install.sh DEB APP_ID VERSION
set -euo pipefail
deb=$(realpath "$1") app_id=$2 version=$3
pkg=pendulum-lab
suite=bookworm
mirror=${PENDULUM_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${PENDULUM_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
cache=${PENDULUM_ROOT_CACHE:-/var/cache/pendulum-lab-tests}

# debootstrap and chroot live there, which a root shell from `su -c` leaves out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || skip "a pristine root needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
if [[ -z ${PENDULUM_MOUNT_NS:-} ]]; then
  unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"
  PENDULUM_MOUNT_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
arch=$(dpkg --print-architecture)
base=$cache/$suite-$arch
ready=$base.ready
apt_opts=(-y -qq -o Dpkg::Use-Pty=false -o DPkg::Lock::Timeout=300)
# The pupil: an unprivileged user (nobody), as pupils are on school computers.
pupil=65534:65534

mkdir -p "$cache"
# One run at a time: the cached root is shared by every build tree.
exec 9>"$cache/lock"
flock -w 900 9 || fail "another run holds $cache/lock"

work=$(mktemp -d)
# The pupil's session bus, run from outside, listens inside the root.
chmod 755 "$work"
root=$work/root
xvfb_pid='' bus_pid='' session=''
mounted=()

cleanup() {
  set +e
  [[ -n $session ]] && kill -- "-$session" 2>/dev/null
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}"; done
  # Never into a mount that failed to go.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mount_at() { mount "$@"; mounted+=("${*: -1}"); }
in_root() { chroot "$root" "$@"; }

alive() { [[ -e /proc/$1 ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
# Waits until "$@" succeeds; the limit is only there so a fault ends the test.
await() {
  local tries=300
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}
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

# --- The pristine root -------------------------------------------------------

mirror_reachable() {
  /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$work/InRelease" >/dev/null 2>&1
}
# Updated and upgraded in place, as a freshly installed system would be. A
# refresh cut off halfway may leave a broken system: until one has ended well,
# the root counts as unusable.
refresh_base() {
  touch "$base.refreshing"
  mount -t proc proc "$base/proc"
  local status=0
  { chroot "$base" apt-get update -qq &&
    chroot "$base" apt-get dist-upgrade "${apt_opts[@]}" &&
    chroot "$base" apt-get clean; } >"$work/refresh.log" 2>&1 || status=$?
  umount "$base/proc"
  ((status == 0)) || return "$status"
  rm "$base.refreshing"
  touch "$ready"
}
make_base() {
  echo "making a pristine Debian $suite root in $base"
  rm -rf --one-file-system "$base" "$ready"
  debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap $suite"; }
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
  refresh_base || { cat "$work/refresh.log"; fail "the first update of the pristine root"; }
}
usable() { [[ -e $ready && ! -e $base.refreshing ]]; }
if ! usable || [[ -z $(find "$ready" -mmin -1440) ]]; then
  if ! mirror_reachable; then
    usable || skip "no usable pristine root, and $mirror cannot be reached to make one"
    echo "note: $mirror cannot be reached; going on with the pristine root from $(date -r "$ready")"
  elif ! usable; then
    make_base
  elif ! refresh_base; then
    cat "$work/refresh.log"
    echo "note: the daily refresh of the pristine root failed; making it anew"
    make_base
  fi
fi

# Every run on a copy-on-write layer over it.
mkdir -p "$work/upper" "$work/layer" "$root" "$cache/archives"
mount_at -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/layer" "$root"
mount_at -t proc proc "$root/proc"
mount_at --bind "$cache/archives" "$root/var/cache/apt/archives"
in_root mkdir -p /var/cache/apt/archives/partial
in_root chown _apt:root /var/cache/apt/archives/partial
in_root apt-get update -qq >"$work/update.log" 2>&1 ||
  echo "note: apt-get update failed in the root; going on with its package lists"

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

as_pupil() { chroot --userspec="$pupil" "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/pupil "$@"; }
install -d -o 65534 -g 65534 -m 700 "$root/tmp/pupil" "$root/tmp/pupil-run"
# What the font dependency is for.
serif=$(as_pupil fc-match -f '%{family}' 'Times New Roman')
[[ $serif == "Liberation Serif"* ]] || fail "\"Times New Roman\" resolves to $serif"

# --- Start -------------------------------------------------------------------

desktop=$root/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")

# A screen larger than the laboratory's, which also offers its mode. The
# servers started here do not inherit the lock: one left behind by a killed
# run must not block the next. The program in the root reaches the X server
# through its abstract socket, which a chroot does not hide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
xvfb_pid=$!
xvfb_settled() { [[ $(wc -l <"$work/display") -ge 1 ]] || ! alive "$xvfb_pid"; }
if ! await xvfb_settled || ! alive "$xvfb_pid"; then
  cat "$work/xvfb.log"
  fail "Xvfb did not start"
fi
export DISPLAY=:$(head -n1 "$work/display")
output=$(xrandr --query | awk '$2 == "connected" {print $1; exit}')
xrandr --newmode 1024x768_60.00 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
xrandr --addmode "$output" 1024x768_60.00
screen_is() { [[ $(xrandr --query | sed -n 's/.*, current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p') == "$1" ]]; }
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

# --- Purge -------------------------------------------------------------------

in_root apt-get purge "${apt_opts[@]}" "$pkg" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; fail "apt-get purge $pkg"; }
[[ -z $(in_root dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep '^[^u]') ]] ||
  fail "$pkg is still known to dpkg after the purge"
for f in "${files[@]}"; do
  [[ ! -e $root/$f ]] || fail "/$f is left behind"
done
echo "deb: ${deb##*/} installed into a pristine Debian $suite, started as a pupil, closed and purged"
