#!/usr/bin/env bash
# Two package builds of the same sources give the same bytes. DEB was built
# by build_deb.sh; this builds the packages once more from another copy of
# the sources, at another path, at another time, under a umask, a time zone,
# a locale, a number of parallel jobs and (as root) a host name of its own,
# and compares the source package and every .deb, debug symbols included.
# Every file the package holds carries the time of the last commit (outside
# git, of the newest changelog entry).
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
# Other parallel jobs than the first build had (dpkg-buildpackage's choice,
# kept in its .buildinfo).
jobs=$(sed -n 's/^ DEB_BUILD_OPTIONS=".*parallel=\([0-9]*\).*"$/\1/p' "${deb%.deb}.buildinfo")
jobs=${jobs:-1}
if ((jobs > 3)); then jobs=$((jobs / 2)); else jobs=$((jobs * 2)); fi
options=()
for option in ${DEB_BUILD_OPTIONS:-}; do [[ $option == parallel=* ]] || options+=("$option"); done
options+=("parallel=$jobs")
uts=()
if [[ $(id -u) -eq 0 ]] && unshare --uts true 2>/dev/null; then
  # shellcheck disable=SC2016  # for the inner shell
  uts=(unshare --uts sh -c 'hostname another-builder && exec "$@"' sh)
else
  echo "note: the second build keeps the host name (another needs root)"
fi
# The copy is no git checkout, so the time comes from here, as a
# distribution's build passes it.
again=$(umask 077 && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Kamchatka LC_ALL=$locale \
  DEB_BUILD_OPTIONS="${options[*]}" \
  "${uts[@]}" "$here/build_deb.sh" "$work/copy" "$work/out" 2>"$work/build.log") ||
  { cat "$work/build.log"; fail "the second build"; }
out=${again%/*}
for source in "${deb%_*}.dsc" "${deb%_*}.tar.xz"; do
  cmp "$source" "$out/${source##*/}" || fail "the source package's ${source##*/} differs"
done

debs=()
for first in "${deb%/*}"/*.deb; do
  second=$out/${first##*/}
  [[ -f $second ]] || fail "the second build made no ${first##*/}"
  debs+=("${first##*/}")
  cmp -s "$first" "$second" && continue
  # Where they differ, for the one who has to find out why.
  ar tv "$first"
  ar tv "$second"
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") || true
  mkdir "$work/first" "$work/second"
  dpkg-deb -R "$first" "$work/first"
  dpkg-deb -R "$second" "$work/second"
  diff -r "$work/first" "$work/second" || true
  fail "two builds of the same sources differ in ${first##*/}"
done
echo "reproducible: a second build, at another path and time, with $jobs parallel jobs${uts:+ and another host name}, gives byte for byte ${debs[*]}"
