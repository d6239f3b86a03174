#!/usr/bin/env bash
# Copies the sources as they stand in the working tree, uncommitted changes
# and new files included, into a directory of their own: in a git checkout
# the files git tracks or would track, else everything but the build trees.
# Usage: copy_sources.sh SOURCE_DIR DEST_DIR
set -euo pipefail
src=$1 dest=$2
mkdir -p "$dest"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files deleted but not yet committed are listed too; they stay deleted.
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    (cd "$src" && while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done) |
    tar -C "$src" -cf - --null -T - | tar -C "$dest" -xf -
else
  tar -C "$src" -cf - --exclude='./build*' . | tar -C "$dest" -xf -
fi
