#!/usr/bin/env bash
# The whole laboratory for arm64 without an arm64 machine (not part of make
# test: about five minutes and some 200 MB from the Debian mirror):
#   tests/cross/try_arm64.sh DIR        as root; DIR is kept for the next try
# debootstrap --foreign resolves and fetches Debian 12's arm64 Qt and X
# libraries, which are unpacked into DIR/root as the cross compiler's
# sysroot; the program and every test are built with g++-aarch64-linux-gnu
# and the host's Qt tools, and the core's and the window's tests run under
# qemu-user-static with the offscreen platform. Left out or failing for
# the emulation, not the program: the end-to-end tests and the window test
# that draws the pictures again start processes, whose clone flags qemu-user
# refuses; the text-width test measures with the fonts fontconfig finds
# through the host's cache. The .deb is not made: dpkg-shlibdeps needs the
# arm64 libraries registered with dpkg, which takes a configured arm64 root
# (binfmt_misc) or an arm64 foreign architecture on the host.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=${1:?usage: try_arm64.sh DIR}
mirror=${MIRROR:-http://deb.debian.org/debian}
PATH=$PATH:/usr/sbin:/sbin

[[ $(id -u) -eq 0 ]] || { echo "try_arm64: debootstrap needs root" >&2; exit 1; }
for tool in debootstrap qemu-aarch64-static aarch64-linux-gnu-g++ dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "try_arm64: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

mkdir -p "$dir"
root=$(cd "$dir" && pwd)/root
if [[ ! -f $root/usr/lib/aarch64-linux-gnu/cmake/Qt6/Qt6Config.cmake ]]; then
  echo "try_arm64: fetching the arm64 libraries into $root"
  debootstrap --arch=arm64 --foreign --variant=minbase \
    --include=qt6-base-dev,libxrandr-dev,libx11-dev,libxcb1-dev,libgl-dev,libgtest-dev,libstdc++-12-dev \
    --include=libqt6test6,fonts-liberation2 \
    bookworm "$root" "$mirror" >"$dir/debootstrap.log"
  for deb in "$root"/var/cache/apt/archives/*.deb; do dpkg-deb -x "$deb" "$root"; done
  # Links to /lib/... would leave the sysroot; the host's Qt tools (moc,
  # rcc, uic) run, not the arm64 ones.
  find "$root" -xtype l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    if [[ -e $root$target ]]; then ln -sfnr "$root$target" "$link"; fi
  done
  rm -rf "$root"/usr/lib/aarch64-linux-gnu/cmake/Qt6*Tools
fi

export PKG_CONFIG_SYSROOT_DIR=$root
export PKG_CONFIG_LIBDIR=$root/usr/lib/aarch64-linux-gnu/pkgconfig:$root/usr/share/pkgconfig
export QT_PLUGIN_PATH=$root/usr/lib/aarch64-linux-gnu/qt6/plugins QT_QPA_PLATFORM=offscreen
cmake -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ \
  -DCMAKE_SYSROOT="$root" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-aarch64-static;-L;$root" >"$dir/configure.log"
cmake --build "$dir/build" -j "${JOBS:-4}"
file -b "$dir/build/window/pendulum-lab" | sed 's/^/try_arm64: pendulum-lab: /'
ctest --test-dir "$dir/build" -L 'lab|window' -j "${JOBS:-4}" --output-on-failure --timeout 600
