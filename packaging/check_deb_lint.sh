#!/usr/bin/env bash
# The packages as a distribution would judge them: lintian, pedantic tags
# and infos included, has not a single remark on the source package, the .deb
# and the rest of the upload; the packed program carries the hardening of the
# distribution's flags, and every compile of the package build had them.
# Usage: check_deb_lint.sh OUT_DIR   (as build_deb.sh left it)
set -euo pipefail
out=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
changes=$(echo "$out"/pendulum-lab_*.changes)
deb=$(echo "$out"/pendulum-lab_*.deb)
commands=$(echo "$out"/pendulum-lab-*/obj-*/compile_commands.json)
for f in "$changes" "$deb" "$commands"; do [[ -f $f ]] || fail "$f is missing"; done

# Overridden tags are not shown; anything lintian shows is a remark. Its exit
# status is left to say whether it could check at all. It leaves files in
# TMPDIR; this one goes with the check. The Standards-Version is Debian 13's:
# Debian 12's lintian only says that it is older than that policy.
remarks=$(TMPDIR=$work lintian --pedantic --display-info --fail-on none --suppress-tags newer-standards-version \
  "$changes" 2>"$work/lintian.log") ||
  { cat "$work/lintian.log"; fail "lintian could not check $changes"; }
[[ -z $remarks ]] || fail "lintian has remarks:"$'\n'"$remarks"

dpkg-deb -x "$deb" "$work/tree"
program=$work/tree/usr/bin/pendulum-lab
dynamic=$(readelf -d "$program")
headers=$(readelf -lW "$program")
sections=$(readelf -SW "$program" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')
imports=$(nm -D --undefined-only "$program")

grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic" && fail "the program has a library search path: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
grep -Eq '\(FLAGS_1\) .*Flags:.* NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
grep -Eq '\(FLAGS_1\) .*Flags:.* PIE' <<<"$dynamic" || fail "the program is not position independent"
grep -Eq '^ *GNU_RELRO ' <<<"$headers" || fail "the program is not linked with -z relro"
grep -Eq '^ *GNU_STACK .* RW  ' <<<"$headers" || fail "the program's stack is executable: $(grep GNU_STACK <<<"$headers")"
for section in .comment .note .symtab; do
  grep -qxF -- "$section" <<<"$sections" && fail "the program keeps its $section section"
done
grep -q '^\.debug' <<<"$sections" && fail "the program keeps debugging information"
grep -qw __stack_chk_fail <<<"$imports" || fail "the program has no stack protector"

# The flags every compile needs for fortification to take effect.
mapfile -t compiles < <(grep '"command":' "$commands")
((${#compiles[@]} > 0)) || fail "no compile commands in $commands"
for flag in -D_FORTIFY_SOURCE=2 -O2 -fstack-protector-strong -Werror=format-security; do
  for command in "${compiles[@]}"; do
    [[ " ${command//\"/ } " == *" $flag "* ]] || fail "a compile lacks $flag: $command"
  done
done
echo "lint: lintian has no remarks on ${changes##*/} and what it lists, and the program is hardened"
