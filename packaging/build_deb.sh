#!/usr/bin/env bash
# Builds the .deb the way a distribution builds its packages: a build
# directory of its own, the compiler and linker flags dpkg-buildflags gives
# with all hardening on, no tests, and the time of the last commit as the one
# timestamp, so that two builds of the same sources give the same bytes.
# The build directory sits inside the source tree, as a distribution's does:
# dpkg-buildflags maps the source tree's path out of the binaries, and with it
# every path of the build.
# Usage: build_deb.sh SOURCE_DIR   (prints the path of the .deb it made)
set -euo pipefail
src=$(cd "$1" && pwd)
build=$src/build-package
# The modes of the packed directories and of the archive members follow the
# umask; dpkg-buildpackage sets this one too.
umask 022

# Respected when given (a distribution's build sets it).
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$("$(dirname "$0")/source_date_epoch.sh" "$src")
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags derives the path map from the directory it runs in.
flag() { (cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cxxflags="$(flag CPPFLAGS) $(flag CXXFLAGS)"
ldflags=$(flag LDFLAGS)

# Build type None: the distribution's flags alone decide, as in a Debian build.
# The compile commands are kept so that a test can see the flags in effect.
# What the build says goes to stderr; stdout is only the package's path.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j "$(nproc)" >&2
packed=$(cd "$build" && cpack -G DEB)
echo "$packed" >&2
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$packed"
