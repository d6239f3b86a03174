#!/usr/bin/env bash
# Two package builds of the same sources give the same bytes. DEB was built
# by build_deb.sh; this builds the packages once more from another copy of
# the sources, at another path, at another time, under a umask, a time zone
# and a locale of its own, and compares the .deb and the source package. Every file the package holds carries
# the time of the last commit (outside git, of the newest changelog entry).
# Usage: check_deb_reproducible.sh SOURCE_DIR DEB
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$1 deb=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

epoch=$("$here/source_date_epoch.sh" "$src")
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
stamps=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $4, $5}' | sort -u)
[[ $stamps == "$stamp" ]] || fail "the packed files are not all dated $stamp (SOURCE_DATE_EPOCH $epoch):"$'\n'"$stamps"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/copy_sources.sh" "$src" "$work/copy"
locale=C.UTF-8
locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8' && locale=ru_RU.UTF-8
# The copy is no git checkout, so the time comes from here, as a
# distribution's build passes it.
again=$(umask 077 && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Kamchatka LC_ALL=$locale \
  "$here/build_deb.sh" "$work/copy" "$work/out" 2>"$work/build.log") ||
  { cat "$work/build.log"; fail "the second build"; }
for source in "${deb%_*}.dsc" "${deb%_*}.tar.xz"; do
  cmp "$source" "$work/out/${source##*/}" || fail "the source package's ${source##*/} differs"
done

if ! cmp -s "$deb" "$again"; then
  # Where they differ, for the one who has to find out why.
  ar tv "$deb"
  ar tv "$again"
  diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") || true
  mkdir "$work/first" "$work/second"
  dpkg-deb -R "$deb" "$work/first"
  dpkg-deb -R "$again" "$work/second"
  diff -r "$work/first" "$work/second" || true
  fail "two builds of the same sources differ"
fi
echo "reproducible: a second build, at another path and time, is byte for byte ${deb##*/}"
