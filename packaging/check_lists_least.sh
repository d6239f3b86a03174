#!/usr/bin/env bash
# No package list names a package that apt installs anyway: in a pristine
# Debian (pristine_root.sh), for each package of a list, apt-get is asked
# (--simulate, as install-deps.sh installs: no recommends) to install what
# that purpose installs without it, the build list and the purpose's list;
# where the package comes all the same, as a dependency of another, naming
# it is redundant. (A package that only decides between alternatives, as
# dbus-x11 does, does not come so: it is not redundant.) That each package
# that is left is needed, tests that fail without it show (docs/packages.md).
# A package the others bring on this release, but not on others, says on its
# line which releases need it ("pkg  # for bookworm: why"); it passes on
# the other releases.
# Usage: check_lists_least.sh SOURCE_DIR CACHE
set -euo pipefail
src=$(realpath "$1") CACHE=$2
# shellcheck source=packaging/pristine_root.sh
source "$(dirname "$0")/pristine_root.sh"

listed() { grep -hv '^[[:space:]]*#' "$@" | awk 'NF {print $1}' | sort -u; }
# What apt-get would install for "$@", one package a line.
installs() {
  in_root apt-get install --simulate --no-install-recommends "$@" 2>&1 | awk '$1 == "Inst" {print $2}'
}
lists=$src/tools
redundant=()
for purpose in build tests fuzz package; do
  mine=$lists/debian-packages-$purpose.txt
  mapfile -t all < <(listed "$lists/debian-packages-build.txt" "$mine")
  # The root has none of them yet: all would be installed.
  missing=$(comm -23 <(printf '%s\n' "${all[@]}") <(installs "${all[@]}" | sort))
  [[ -z $missing ]] || fail "apt-get would not install these of the $purpose list here: $missing"
  mapfile -t own < <(listed "$mine")
  # A simulation changes nothing, and each costs apt a second of solving: as
  # many run side by side as there are processors.
  asking=()
  for pkg in "${own[@]}"; do
    others=()
    for other in "${all[@]}"; do [[ $other == "$pkg" ]] || others+=("$other"); done
    installs "${others[@]}" >"$work/without-$pkg" &
    asking+=($!)
    ((${#asking[@]} < $(nproc))) || { wait "${asking[@]}"; asking=(); }
  done
  ((${#asking[@]} == 0)) || wait "${asking[@]}"
  count=${#own[@]} brought=0
  for pkg in "${own[@]}"; do
    if grep -qxF "$pkg" "$work/without-$pkg"; then
      brought=$((brought + 1))
      needed_on=$(sed -n "s/^$pkg[[:space:]]*# for \([a-z, ]*\):.*/\1/p" "$mine")
      if [[ -n $needed_on && ! ,${needed_on// /}, == *",$suite,"* ]]; then
        echo "$pkg: brought by the others here, listed for $needed_on"
      else
        redundant+=("$pkg ($purpose list)")
      fi
    fi
  done
  echo "the $purpose list: $count packages, $brought of them brought by the others"
done
# What the tests list's comment says of dbus-x11: without it apt would
# satisfy dconf-service's session bus with dbus-user-session, and systemd.
mapfile -t tests < <(listed "$lists/debian-packages-build.txt" "$lists/debian-packages-tests.txt" | grep -vx dbus-x11)
instead=$(installs "${tests[@]}" | grep -xE 'dbus-user-session|systemd' | sort | tr '\n' ' ')
[[ $instead == "dbus-user-session systemd " ]] ||
  fail "without dbus-x11 apt would no longer bring dbus-user-session and systemd (but: $instead); its comment is out of date"
echo "dbus-x11: without it apt would bring ${instead% }"
((${#redundant[@]} == 0)) ||
  fail "apt installs these anyway, as dependencies of others listed for the same purpose:"$'\n'"$(printf '  %s\n' "${redundant[@]}")"
echo "lists least: no list names a package that the others bring"
