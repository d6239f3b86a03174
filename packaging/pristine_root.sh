# Sourced by the checks that need a pristine Debian: a minimal debootstrap
# root of the release PENDULUM_DEBIAN_SUITE (bookworm or trixie; by default
# this machine's own, so that a .deb built here installs there) with
# recommends left out, so that what is installed into it must bring its own
# dependencies. It is made once per release in CACHE and refreshed daily,
# with the packages apt downloads kept beside it; each check works on a copy-on-write
# overlay of it, so it stays untouched. Everything is mounted in a mount
# namespace of the check's own, so that no mount outlives it whatever
# happens, and the check's work directory goes with it.
#
# Before sourcing: set -euo pipefail, and CACHE (a directory kept across
# checkouts). Afterwards: $root (the overlay, mounted, with /proc and apt's lists
# updated), $work (the check's own directory), in_root, as_pupil (an
# unprivileged user, nobody, with HOME=/tmp/pupil), await, alive, fail,
# skip, and start_xvfb (an X server outside the root, which offers
# 1024x768 and which the root reaches through its abstract socket).
host_suite() {
  local ID='' VERSION_CODENAME=''
  # shellcheck disable=SC1091
  [[ -r /etc/os-release ]] && . /etc/os-release
  if [[ $ID == debian && -n $VERSION_CODENAME ]]; then echo "$VERSION_CODENAME"; else echo bookworm; fi
}
suite=${PENDULUM_DEBIAN_SUITE:-$(host_suite)}
mirror=${PENDULUM_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${PENDULUM_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}

# debootstrap and chroot live there, which a root shell from `su -c` leaves out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || skip "a pristine root needs root (debootstrap, chroot, mounts)"
# Set where the suite itself runs in such a root (check_test_list.sh): a
# check there would make a root inside the root, and that one would run the
# suite again.
[[ -z ${PENDULUM_NO_PRISTINE_ROOT:-} ]] || skip "$PENDULUM_NO_PRISTINE_ROOT"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
if [[ -z ${PENDULUM_MOUNT_NS:-} ]]; then
  unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"
  PENDULUM_MOUNT_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
arch=$(dpkg --print-architecture)
base=$CACHE/$suite-$arch
ready=$base.ready
apt_opts=(-y -qq -o Dpkg::Use-Pty=false -o DPkg::Lock::Timeout=300)
# The pupil: an unprivileged user (nobody), as pupils are on school computers.
pupil=65534:65534

mkdir -p "$CACHE"
work=$(mktemp -d)
# The pupil's session bus, run from outside, listens inside the root.
chmod 755 "$work"
root=$work/root
mounted=()
stops=()  # commands that end what the check started, run last first

cleanup() {
  set +e
  local i
  for ((i = ${#stops[@]} - 1; i >= 0; i--)); do eval "${stops[i]}"; done
  wait 2>/dev/null
  # A mount still busy (a process of the check's that has not yet gone)
  # is detached all the same: the namespace is the check's alone, and its
  # directory must go with it.
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}"
  done
  # Never into a mount that failed to go.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mount_at() { mount "$@"; mounted+=("${*: -1}"); }
in_root() { chroot "$root" "$@"; }
as_pupil() { chroot --userspec="$pupil" "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/pupil LANG=C.UTF-8 "$@"; }

alive() { [[ -e /proc/$1 ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
# Waits until "$@" succeeds; the limit is only there so a fault ends the check.
await() {
  local tries=${AWAIT_TRIES:-300}
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

# One check at a time: they share the root and apt's downloads (ctest runs
# them one after another, RESOURCE_LOCK pristine_root).
exec 9>"$CACHE/lock"
flock -w 1800 9 || fail "another check holds $CACHE/lock"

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
  cat >"$base/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
SOURCES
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

# Every check on a copy-on-write layer over it.
archives=$CACHE/archives-$suite
mkdir -p "$work/upper" "$work/layer" "$root" "$archives"
mount_at -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/layer" "$root"
mount_at -t proc proc "$root/proc"
mount_at --bind "$archives" "$root/var/cache/apt/archives"
in_root mkdir -p /var/cache/apt/archives/partial
in_root chown _apt:root /var/cache/apt/archives/partial
in_root apt-get update -qq >"$work/update.log" 2>&1 ||
  echo "note: apt-get update failed in the root; going on with its package lists"
install -d -o 65534 -g 65534 -m 700 "$root/tmp/pupil" "$root/tmp/pupil-run"

# What a whole system has beyond /proc, for what runs servers, buses and
# emulators in the root: /sys, the machine's device nodes, and pseudo-
# terminals and shared memory of the root's own, so that what is left there
# can be seen and goes with the check.
mount_system() {
  mount_at -t sysfs sysfs "$root/sys"
  mount_at --bind /dev "$root/dev"
  mount_at -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
  mount_at --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mount_at -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
}

# A screen larger than the laboratory's, which also offers its mode; sets
# DISPLAY. The server does not inherit the lock: one left behind by a killed
# check must not block the next.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
  local pid=$!
  stops+=("kill $pid 2>/dev/null")
  xvfb_settled() { [[ $(wc -l <"$work/display") -ge 1 ]] || ! alive "$pid"; }
  if ! await xvfb_settled || ! alive "$pid"; then
    cat "$work/xvfb.log"
    fail "Xvfb did not start"
  fi
  export DISPLAY=:$(head -n1 "$work/display")
  local output
  output=$(xrandr --query | awk '$2 == "connected" {print $1; exit}')
  xrandr --newmode 1024x768_60.00 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
  xrandr --addmode "$output" 1024x768_60.00
}
screen_is() { [[ $(xrandr --query | sed -n 's/.*, current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p') == "$1" ]]; }
