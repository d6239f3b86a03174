#!/usr/bin/env bash
# The source package as a distribution's build daemon takes it: unpacked and
# built with dpkg-buildpackage, as an unprivileged user, in a pristine
# Debian 12 (pristine_root.sh) that holds only build-essential and the
# Build-Depends, the tests that can run there included. lintian has no
# remark on what it makes, and its .deb is byte for byte the one built on
# this machine from the same sources at the same time, unless the two build
# environments differ.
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

# The time the build here had (SOURCE_DATE_EPOCH in its .buildinfo).
epoch=$(sed -n 's/^ SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p' "${deb%.deb}.buildinfo")
[[ -n $epoch ]] || fail "no SOURCE_DATE_EPOCH in ${deb%.deb}.buildinfo"
as_pupil env SOURCE_DATE_EPOCH="$epoch" sh -c \
  "cd /tmp/pupil/build && dpkg-source -x '${dsc##*/}' && cd pendulum-lab-* && dpkg-buildpackage --build=binary --no-sign" \
  >"$work/build.log" 2>&1 9>&- || { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage in the pristine root"; }
grep -E '^[0-9]+% tests passed' "$work/build.log" || fail "the build ran no tests"

# (lintian leaves files in TMPDIR; this one goes with the check.)
remarks=$(TMPDIR=$work lintian --pedantic --display-info --fail-on none "$builder"/pendulum-lab_*.changes "$dsc" 2>"$work/lintian.log") ||
  { cat "$work/lintian.log"; fail "lintian could not check the packages"; }
[[ -z $remarks ]] || fail "lintian has remarks:"$'\n'"$remarks"
# Reproducible means: the same bytes from the same sources in the same build
# environment. Where the packages the two builds had differ (the .buildinfo
# lists them), different bytes are no fault of ours.
environment() { sed -n '/^Installed-Build-Depends:/,/^[^ ]/p' "$1" | sed '1d;$d'; }
same=same
if ! cmp -s "$deb" "$builder/${deb##*/}"; then
  if ! diff <(environment "${deb%.deb}.buildinfo") <(environment "$builder/$(basename "${deb%.deb}").buildinfo") \
    >"$work/environment.diff"; then
    echo "note: the build environments differ, and so do the .debs (< here, > in the pristine root):"
    cat "$work/environment.diff"
    same="not compared: the environments differ"
  else
    # Where they differ, for the one who has to find out why.
    mkdir "$work/here" "$work/there"
    dpkg-deb -R "$deb" "$work/here"
    dpkg-deb -R "$builder/${deb##*/}" "$work/there"
    diff -r "$work/here" "$work/there" || true
    fail "the .deb built in the pristine root, in the same environment, differs from ${deb##*/}"
  fi
fi
echo "source build: ${dsc##*/} built in a pristine Debian $suite, lintian has no remarks, the .deb: $same"
