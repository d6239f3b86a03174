#!/usr/bin/env bash
# Each package of the build and tests lists is needed: in a pristine Debian
# (pristine_root.sh) that the README's set-up has given every list and in
# which the suite is built, each package in turn is purged, with what only it
# brought (on a copy-on-write layer of its own, so the next starts from the
# whole set again), and the tests named beside it below fail or skip, or the
# configure step fails. That they pass with it, make test shows
# (check_test_list.sh). A package whose purge would take another listed
# package with it cannot be shown so, and the check says so.
# Not part of make test (about ten minutes); docs/packages.md has the result.
# Usage: check_lists_needed.sh SOURCE_DIR CACHE [PACKAGE...]   (none: all below)
set -euo pipefail
src=$(realpath "$1") CACHE=$2
wanted=("${@:3}")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=packaging/pristine_root.sh
source "$here/pristine_root.sh"
mount_system

# package: what fails without it, a ctest -R expression or "configure".
needs=(
  "cmake configure"
  "g++ configure"
  "make configure"
  "pkgconf configure"
  "qt6-base-dev configure"
  "libxrandr-dev configure"
  "librsvg2-bin configure"
  "dbus-daemon configure"
  "fonts-liberation2 ^Layout\.TextsUseAMetricCompatibleSerifThatFitsTheirRectangles$"
  "qt6-wayland ^program\.WaylandTest\.NativeSessionRunsTheLaboratory$"
  "qt6-translations-l10n ^program\.PastedAnswerTest\."
  "libgtest-dev configure"
  "xvfb ^program\.WindowTest\."
  "xserver-xorg-video-dummy ^shell\.TwoOutputsDisplayModeTest\."
  "weston ^program\.WaylandTest\.NativeSessionRunsTheLaboratory$"
  "xwayland ^program\.WaylandTest\.XwaylandSessionRunsAtTheScreensSize$"
  "openbox ^program\.WindowManagerTest\."
  "x11-xserver-utils ^program\.WindowTest\."
  "x11-utils ^program\.WindowManagerTest\."
  "xdotool ^program\.AttemptTest\."
  "xclip ^program\.PastedAnswerTest\."
  "dbus-x11 ^program\.MakeRun/SessionBusTest\."
  "dbus ^program\.(AccessibleAttemptTest|ScreenReaderTest)\."
  "locales ^Locales/NumberTextTest\."
  "g++-i686-linux-gnu ^cross\.i386$"
  "g++-aarch64-linux-gnu ^cross\.arm64$"
  "g++-arm-linux-gnueabihf ^cross\.armhf$"
  "g++-powerpc64le-linux-gnu ^cross\.ppc64el$"
  "qemu-user-static ^cross\.arm64$"
  "qt6-gtk-platformtheme ^program\.Themes/DarkThemeTest\."
  "qt6ct ^program\.Themes/DarkThemeTest\."
  "orca ^program\.ScreenReaderTest\."
)

checkout=/root/pendulum-lab
"$here/copy_sources.sh" "$src" "$root$checkout"
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
run_in() { chroot "$1" env -i PATH="$root_path" HOME=/root LANG=C.UTF-8 sh -c "cd $checkout && $2"; }
run_in "$root" "tools/install-deps.sh tests package && make build JOBS=6" >"$work/build.log" 2>&1 9>&- ||
  { tail -n 40 "$work/build.log"; fail "the set-up and the build in the pristine root"; }
listed() { grep -hv '^[[:space:]]*#' "$@" | awk 'NF {print $1}' | sort -u; }
mapfile -t lists < <(listed "$root$checkout"/tools/debian-packages-{build,tests,package}.txt)

stack=$work/without
# shellcheck disable=SC2016  # run by cleanup
stops+=('pids=$(for p in /proc/[0-9]*; do [[ $(readlink "$p/root" 2>/dev/null) != "$stack" ]] || echo "${p#/proc/}"; done); [[ -z $pids ]] || kill -KILL $pids')
# without PACKAGE WHAT: purges PACKAGE on a layer over the root, then WHAT.
without() {
  local pkg=$1 what=$2 layer=$work/layer-$1 mounts=() status=0 gone out
  mkdir -p "$layer/upper" "$layer/work" "$stack"
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$layer/upper,workdir=$layer/work" "$stack"
  mounts=("$stack")
  mount -t proc proc "$stack/proc" && mounts+=("$stack/proc")
  mount --bind /dev "$stack/dev" && mounts+=("$stack/dev")
  mount -t tmpfs -o mode=1777 tmpfs "$stack/dev/shm" && mounts+=("$stack/dev/shm")
  mount -t sysfs sysfs "$stack/sys" && mounts+=("$stack/sys")
  gone=$(chroot "$stack" apt-get purge --simulate "$pkg" 2>&1 | awk '$1 == "Purg" {print $2}')
  out=$(comm -12 <(sort <<<"$gone") <(printf '%s\n' "${lists[@]}") | grep -vx "$pkg" | tr '\n' ' ')
  local how=''
  if [[ -n $out && $what != configure ]]; then
    echo "$pkg: not shown; its purge takes listed packages with it: $out"
    status=2
  else
    if [[ -n $out ]]; then
      # Its files alone: the configure step does not ask for the others.
      how=" (dpkg --force-depends: apt would take ${out% } with it)"
      chroot "$stack" dpkg --purge --force-depends "$pkg" >"$layer/purge.log" 2>&1 || status=3
    else
      chroot "$stack" apt-get purge --autoremove "${apt_opts[@]}" "$pkg" >"$layer/purge.log" 2>&1 || status=3
    fi
    if ((status == 0)); then
      if [[ $what == configure ]]; then
        if out=$(run_in "$stack" "cmake -S . -B /tmp/configure -DBUILD_TESTING=ON" 2>&1); then
          echo "$pkg: NOT NEEDED? the configure step passes without it"
          status=1
        else
          echo "$pkg: needed$how; without it the configure step fails: $(awk '/^CMake Error/ {e = 1; next} e && NF {print; exit} END {if (!e) print last} {last = $0}' <<<"$out" | sed 's/^ *//')"
        fi
      else
        out=$(unshare --net sh -c 'ip link set lo up && exec "$@"' sh chroot "$stack" env -i PATH="$root_path" \
          HOME=/root LANG=C.UTF-8 sh -c "cd $checkout && tools/in-private-tmp.sh ctest --test-dir build -R '$what' --timeout 300" \
          2>&1 9>&-) || true
        if grep -qE '\*\*\*(Failed|Skipped|Not Run|Timeout|Exception)' <<<"$out"; then
          echo "$pkg: needed; without it $(grep -cE '\*\*\*(Failed|Skipped|Not Run|Timeout|Exception)' <<<"$out") of $(grep -cE 'Test +#' <<<"$out") tests '$what' fail or skip"
        elif grep -q 'No tests were found' <<<"$out"; then
          echo "$pkg: no test matches '$what'"
          status=1
        else
          echo "$pkg: NOT NEEDED? the tests '$what' pass without it"
          status=1
        fi
      fi
    else
      echo "$pkg: its purge failed: $(tail -n 3 "$layer/purge.log")"
    fi
  fi
  pids=$(for p in /proc/[0-9]*; do [[ $(readlink "$p/root" 2>/dev/null) != "$stack" ]] || echo "${p#/proc/}"; done)
  [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
  sleep 0.5
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" || umount -l "${mounts[i]}"; done
  rm -rf --one-file-system "$layer"
  return "$status"
}

faults=0
for row in "${needs[@]}"; do
  pkg=${row%% *}
  if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $pkg "* ]]; then continue; fi
  status=0
  without "$pkg" "${row#* }" || status=$?
  # (2: not to be shown so, which it says.)
  ((status == 0 || status == 2)) || faults=$((faults + 1))
done
# Every package of the two lists has its row.
((${#wanted[@]})) || for pkg in $(listed "$root$checkout"/tools/debian-packages-{build,tests}.txt); do
  printf '%s\n' "${needs[@]}" | grep -q "^$pkg " || { echo "$pkg: no row"; faults=$((faults + 1)); }
done
((faults == 0)) || fail "$faults packages not shown needed"
echo "lists needed: each package of the build and tests lists is needed"
