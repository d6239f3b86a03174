#!/usr/bin/env bash
# The time a package of SOURCE_DIR carries: its last commit, or, outside a
# git checkout (a copy of the sources), the newest changelog entry.
# Usage: source_date_epoch.sh SOURCE_DIR
set -euo pipefail
src=$1
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$src" log -1 --format=%ct
else
  dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp
fi
