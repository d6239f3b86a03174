#!/usr/bin/env bash
# Installs the Debian packages that are missing for the purposes named, each
# listed in debian-packages-PURPOSE.txt beside this script; the build list
# always, since every purpose builds first. For the tests also the locale
# the number tests run under. Safe to run again: it does nothing when
# everything is there.
# Usage: install-deps.sh [tests] [fuzz] [package]   (none: build and run only)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
purposes=("$@")

lists=("$here/debian-packages-build.txt")
for purpose in "${purposes[@]}"; do
  case $purpose in
    build) ;;
    tests | fuzz | package) lists+=("$here/debian-packages-$purpose.txt") ;;
    *)
      echo "install-deps: unknown purpose '$purpose' (build, tests, fuzz, package)" >&2
      exit 2
      ;;
  esac
done
mapfile -t wanted < <(grep -hv '^[[:space:]]*#' "${lists[@]}" | awk 'NF {print $1}' | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done

# Run through `su -c`, root keeps the user's PATH, which lacks the sbin
# directories and so locale-gen.
if [[ $(id -u) -eq 0 ]]; then
  PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
fi

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "install-deps: installing needs root, and there is no sudo here; run this as root:" >&2
    printf '  su -c %q\n' "$0${purposes[*]:+ ${purposes[*]}}" >&2
    exit 1
  fi
}

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number texts are tested under a comma locale as well as under C.
if [[ " ${purposes[*]} " == *" tests "* ]] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "install-deps: generating ru_RU.UTF-8"
  if ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi
