#!/usr/bin/env bash
# Builds the laboratory core and its tests for one other processor with
# Debian's cross compiler and runs them under qemu-user:
#   run_cross.sh ARCH BUILD_DIR     ARCH: i386, arm64, armhf or ppc64el
# A missing compiler, emulator or GoogleTest source fails the run and names
# the package; nothing is skipped. CROSS_JOBS sets the parallelism (default 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:?usage: run_cross.sh ARCH BUILD_DIR}
build=${2:?usage: run_cross.sh ARCH BUILD_DIR}
jobs=${CROSS_JOBS:-2}
googletest=/usr/src/googletest

# machine: what `file` says of the test program, so that a wrong compiler shows.
case $arch in
  i386) triple=i686-linux-gnu processor=i686 qemu=qemu-i386-static machine='Intel 80386' ;;
  arm64) triple=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64-static machine='ARM aarch64' ;;
  armhf) triple=arm-linux-gnueabihf processor=armv7l qemu=qemu-arm-static machine='ARM, EABI5' ;;
  ppc64el) triple=powerpc64le-linux-gnu processor=ppc64le qemu=qemu-ppc64le-static machine='64-bit PowerPC' ;;
  *) echo "run_cross: unknown architecture '$arch'" >&2; exit 2 ;;
esac

missing=()
command -v "$triple-g++" >/dev/null || missing+=("$triple-g++ (package g++-$triple)")
command -v "$qemu" >/dev/null || missing+=("$qemu (package qemu-user-static)")
[[ -f $googletest/CMakeLists.txt ]] || missing+=("$googletest (package googletest)")
if ((${#missing[@]})); then
  printf 'run_cross: %s: missing %s\n' "$arch" "${missing[@]}" >&2
  echo "run_cross: install them with tools/install-deps.sh" >&2
  exit 1
fi

emulator=$(command -v "$qemu")
# Optimised as make test builds the core, which GCC 12 also warns of falsely at -O3.
cmake -S "$here/core" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
  -DCMAKE_CXX_COMPILER="$triple-g++" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
  -DCMAKE_EXE_LINKER_FLAGS=-static -DGOOGLETEST_SOURCE="$googletest" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
described=$(file -b "$build/tests-lab/lab_tests")
echo "run_cross: $arch: $described"
if [[ $described != *"$machine"* || $described != *"statically linked"* ]]; then
  echo "run_cross: $arch: the tests were not built as a static $machine program" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
