#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators without
# a single complaint, agree with each other, the metainfo and the changelog
# with the project version, and an install tree made from the build holds
# everything they point at.
# Usage: check_metadata.sh SOURCE_DIR BUILD_DIR APP_ID VERSION
set -euo pipefail
src=$1 build=$2 id=$3 version=$4
desktop=$src/$id.desktop
metainfo=$src/$id.metainfo.xml

fail() { echo "FAIL: $*" >&2; exit 1; }

# desktop-file-validate exits 0 on warnings and hints, so any output fails.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate has remarks:"$'\n'"$out"
# One main category: a menu shows the entry once.
grep -qx 'Categories=Education;Physics;' "$desktop" || fail "the entry is not under Education and Physics"

# appstreamcli fails on errors and warnings only; its infos and pedantic
# hints count here too (a missing content rating is one), but for the one
# the application id draws: its TLD .invalid is unknown to the validator.
# AppStream before 1.0 (Debian 12) does not know <developer> yet, which 1.0
# wants instead of <developer_name>: there that tag is let pass too.
allowed="cid-maybe-not-rdns"
[[ $(appstreamcli --version) == *"version: 0."* ]] && allowed+="|unknown-tag developer"
appstream_check() {
  local out remarks
  out=$(appstreamcli "$@" 2>&1) || fail "appstreamcli $*:"$'\n'"$out"
  remarks=$(grep -E '^[[:space:]]*[EWIP]:' <<<"$out" |
    grep -Ev "^[[:space:]]*I: $id:[0-9]+: ($allowed)( |\$)" || true)
  [[ -z $remarks ]] || fail "appstreamcli $* has remarks:"$'\n'"$remarks"
}
appstream_check validate --pedantic --no-net "$metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Icon) == "$id" ]] || fail "Icon= is '$(key Icon)', not the id $id"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"
categories=$(sed -n 's|^ *<category>\(.*\)</category>$|\1;|p' "$metainfo" | tr -d '\n')
[[ $categories == "$(key Categories)" ]] ||
  fail "metainfo categories $categories are not the entry's $(key Categories)"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[[ $newest == "$version" ]] || fail "newest release in the metainfo is $newest, the project is $version"
top=$(head -n1 "$src/../debian/changelog")
[[ $top == "pendulum-lab ($version) "* ]] || fail "the changelog starts with '$top', the project is $version"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
exec_name=$(key Exec | awk '{print $1}')
[[ -x $stage/usr/bin/$exec_name ]] || fail "Exec=$exec_name is not installed in bin"
for size in 16 22 24 32 48 64 128 256; do
  png=$stage/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [[ $(file -b "$png") == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "$png: $(file -b "$png")"
done
svg=$stage/usr/share/icons/hicolor/scalable/apps/$id.svg
[[ $(file -b "$svg") == "SVG Scalable Vector Graphics image"* ]] || fail "$svg: $(file -b "$svg")"

# Checks the metainfo together with the desktop entry it names, as installed.
appstream_check validate-tree --pedantic --no-net "$stage"
echo "metadata: desktop entry, metainfo and install tree of $id $version are sound"
