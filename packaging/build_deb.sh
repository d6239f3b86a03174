#!/usr/bin/env bash
# Builds the Debian source package and the .deb from it the way a
# distribution does: dpkg-buildpackage on a copy of the sources as they
# stand, with debian/rules (debhelper's CMake build, the distribution's
# flags with all hardening on, the tests that can run in a build root), and
# the time of the last commit as the one timestamp, so that two builds of
# the same sources give the same bytes. Everything it makes lies in OUT_DIR
# (default SOURCE_DIR/build-package), made anew: the source package, the
# .deb, its debug symbols, the .buildinfo and .changes, and the build tree.
# What the build says goes to stderr; stdout is only the .deb's path.
# Usage: build_deb.sh SOURCE_DIR [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$1" && pwd)
out=${2:-$src/build-package}
# The modes of the packed directories and of the archive members follow the
# umask; dpkg-buildpackage sets this one too.
umask 022

# Respected when given (a distribution's build sets it).
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$("$here/source_date_epoch.sh" "$src")
fi
export SOURCE_DATE_EPOCH

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/pendulum-lab-$version
"$here/copy_sources.sh" "$src" "$tree"
# dpkg clamps only what is newer: the sources' own times, which differ from
# checkout to checkout, become that one too.
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$tree" && dpkg-buildpackage --build=full --no-sign) >&2
echo "$out/pendulum-lab_${version}_$(dpkg --print-architecture).deb"
