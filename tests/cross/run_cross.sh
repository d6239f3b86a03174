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

case $arch in
  i386) triple=i686-linux-gnu processor=i686 qemu=qemu-i386-static ;;
  arm64) triple=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64-static ;;
  armhf) triple=arm-linux-gnueabihf processor=armv7l qemu=qemu-arm-static ;;
  ppc64el) triple=powerpc64le-linux-gnu processor=ppc64le qemu=qemu-ppc64le-static ;;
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
cmake -S "$here/core" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
  -DCMAKE_CXX_COMPILER="$triple-g++" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
  -DCMAKE_EXE_LINKER_FLAGS=-static -DGOOGLETEST_SOURCE="$googletest" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
# The test's own check that it runs where it should: the emulated machine.
"$emulator" "$build/tests-lab/lab_tests" --gtest_list_tests >/dev/null
file "$build/tests-lab/lab_tests" | sed 's/^/run_cross: /'
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
