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

# elf: the class, byte order and machine the ELF header of the test program
# gives (readelf -h, whose words stay; file's change between releases), so
# that a wrong compiler shows.
case $arch in
  i386) triple=i686-linux-gnu processor=i686 qemu=qemu-i386-static elf='ELF32 little Intel 80386' ;;
  arm64) triple=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64-static elf='ELF64 little AArch64' ;;
  armhf) triple=arm-linux-gnueabihf processor=armv7l qemu=qemu-arm-static elf='ELF32 little ARM' ;;
  ppc64el) triple=powerpc64le-linux-gnu processor=ppc64le qemu=qemu-ppc64le-static elf='ELF64 little PowerPC64' ;;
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
program=$build/tests-lab/lab_tests
header() { readelf -hW "$program" | sed -n "s/^ *$1: *//p"; }
described="$(header Class) $(header Data | awk '{print $(NF - 1)}') $(header Machine)"
# Static: no program interpreter (the dynamic loader) to load it.
if readelf -lW "$program" | grep -q 'INTERP'; then linked=dynamically; else linked=statically; fi
echo "run_cross: $arch: $described, $linked linked"
if [[ $described != "$elf" || $linked != statically ]]; then
  echo "run_cross: $arch: the tests were not built as a static $elf program" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
