#!/usr/bin/env bash
# The source package as a distribution's build daemon takes it: unpacked and
# built with dpkg-buildpackage, as an unprivileged user, in a pristine
# Debian (pristine_root.sh) that holds only build-essential and the
# Build-Depends, the tests that can run there included. lintian has no
# remark on what it makes. (That a second build gives the same bytes,
# check_deb_reproducible.sh shows, varying all that a build here could.)
# Usage: check_source_build.sh OUT_DIR CACHE   (OUT_DIR as build_deb.sh left it)
set -euo pipefail
out=$(realpath "$1") CACHE=$2
# shellcheck source=packaging/pristine_root.sh
source "$(dirname "$0")/pristine_root.sh"

dsc=$(echo "$out"/pendulum-lab_*.dsc)
deb=$(echo "$out"/pendulum-lab_*.deb)
[[ -f $dsc && -f $deb ]] || fail "no source package or .deb in $out"
builder=$root/tmp/pupil/build
install -d -o 65534 -g 65534 "$builder"
install -o 65534 -g 65534 -m 644 "$dsc" "${dsc%.dsc}.tar.xz" "$builder/"

before=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
in_root apt-get build-dep "${apt_opts[@]}" --no-install-recommends "/tmp/pupil/build/${dsc##*/}" >"$work/build-dep.log" 2>&1 ||
  { cat "$work/build-dep.log"; fail "apt-get build-dep in the pristine root"; }
after=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
echo "build-essential and the Build-Depends: $((after - before)) packages on top of the $before of the root"

# The time the build here had (SOURCE_DATE_EPOCH in its .buildinfo), as a
# distribution passes the time of its sources.
epoch=$(sed -n 's/^ SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p' "${deb%.deb}.buildinfo")
[[ -n $epoch ]] || fail "no SOURCE_DATE_EPOCH in ${deb%.deb}.buildinfo"
# build DIRECTORY UMASK [VARIABLE=VALUE...]: unpacks the source package in
# DIRECTORY (inside the pupil's home) and builds it there; what it says goes
# to DIRECTORY.log in $work.
build() {
  local dir=$1 mask=$2 log=$work/${1//\//_}.log
  shift 2
  install -d -o 65534 -g 65534 "$root$dir"
  install -o 65534 -g 65534 -m 644 "$dsc" "${dsc%.dsc}.tar.xz" "$root$dir/"
  chroot --userspec="$pupil" "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/pupil \
    SOURCE_DATE_EPOCH="$epoch" "$@" sh -c \
    "umask $mask && cd '$dir' && dpkg-source -x '${dsc##*/}' && cd pendulum-lab-* && dpkg-buildpackage --build=binary --no-sign" \
    >"$log" 2>&1 9>&- || { tail -n 60 "$log"; fail "dpkg-buildpackage in $dir in the pristine root"; }
  grep -E '^[0-9]+% tests passed' "$log" || fail "the build in $dir ran no tests"
}
build /tmp/pupil/build 022 DEB_BUILD_OPTIONS=parallel=6 LANG=C.UTF-8 TZ=UTC0

# (lintian leaves files in TMPDIR; this one goes with the check. Debian 12's
# lintian is older than the policy of the Standards-Version, and says so.)
remarks=$(TMPDIR=$work lintian --pedantic --display-info --fail-on none --suppress-tags newer-standards-version \
  "$builder"/pendulum-lab_*.changes "$dsc" 2>"$work/lintian.log") ||
  { cat "$work/lintian.log"; fail "lintian could not check the packages"; }
[[ -z $remarks ]] || fail "lintian has remarks:"$'\n'"$remarks"

echo "source build: ${dsc##*/} built in a pristine Debian $suite into $(cd "$builder" && echo *.deb), and lintian has no remarks"
