#!/usr/bin/env bash
# Runs a command with a TMPDIR of its own, which goes afterwards, and fails
# if the command leaves anything behind: a file in that TMPDIR, or a process
# still running that it started (every process that has that TMPDIR in its
# environment). It keeps the command's exit status otherwise.
# Usage: in-private-tmp.sh COMMAND [ARGUMENT...]
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# As /tmp is: the package checks' roots inside must be reachable by their
# unprivileged users.
chmod 755 "$dir"
TMPDIR=$dir "$@"
status=$?

ours() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    [[ ${environ#/proc/} == "$$/environ" ]] && continue
    grep -qzxF "TMPDIR=$dir" "$environ" 2>/dev/null && echo "${environ//[^0-9]/}"
  done
}
# What ends with the run may take a moment (a test's janitor tidying up).
end=$((SECONDS + 10))
while [[ -n $(ours) ]] && ((SECONDS < end)); do sleep 0.2; done
left=$(ours)
if [[ -n $left ]]; then
  echo "in-private-tmp: processes of '$*' are still running:" >&2
  # shellcheck disable=SC2086  # one pid a word
  ps -o pid,ppid,cmd -p $left >&2
  status=1
fi
if [[ -n $(ls -A "$dir") ]]; then
  echo "in-private-tmp: '$*' left in its TMPDIR:" >&2
  find "$dir" -mindepth 1 >&2
  status=1
fi
exit "$status"
