#!/usr/bin/env bash
# The package the other package tests look at: built by build_deb.sh, as
# `make package` builds it, from a copy of the sources, so that the tests
# leave the source tree alone. The .deb ends up in OUT_DIR.
# Usage: make_test_deb.sh SOURCE_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$1 out=$2
rm -rf "$out"
"$here/copy_sources.sh" "$src" "$out/source"
# The copy carries the time of its sources, wherever it lies.
deb=$(SOURCE_DATE_EPOCH=$("$here/source_date_epoch.sh" "$src") "$here/build_deb.sh" "$out/source")
[[ -f $deb ]] || { echo "FAIL: build_deb.sh made no package" >&2; exit 1; }
cp "$deb" "$out/"
echo "deb: $out/${deb##*/}"
