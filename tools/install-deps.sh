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

# The installed packages and the names they provide, one a line: a name of
# the lists may be a virtual package on some release (qemu-user-static on
# Debian testing), which dpkg never shows installed by that name.
present() {
  dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /^ii/ {
      print $2
      n = split($3, provided, /, */)
      for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); if (provided[i] != "") print provided[i] }
    }' | sort -u
}
absent() { comm -23 <(printf '%s\n' "${wanted[@]}") <(present); }
mapfile -t missing < <(absent)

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

# A virtual name is installed as one of the packages that provide it, the
# first by name where there are several (apt would not choose itself).
real_name() {
  local candidate provider
  candidate=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null | awk '$1 == "Candidate:" {print $2}')
  if [[ -n $candidate && $candidate != "(none)" ]]; then
    echo "$1"
    return
  fi
  provider=$(LC_ALL=C apt-cache showpkg "$1" 2>/dev/null | sed -n '/^Reverse Provides:/,$p' |
    awk 'NR > 1 {print $1}' | sort -u | head -n1)
  if [[ -z $provider ]]; then
    echo "install-deps: no package is named $1 or provides it here" >&2
    return 1
  fi
  echo "install-deps: $1 is provided by $provider here" >&2
  echo "$provider"
}

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  as_root apt-get update -qq
  names=()
  for pkg in "${missing[@]}"; do names+=("$(real_name "$pkg")") || exit 1; done
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${names[@]}"
  # Asking again next time would only repeat what did not work now.
  mapfile -t missing < <(absent)
  if ((${#missing[@]})); then
    echo "install-deps: apt-get installed, but no installed package is or provides: ${missing[*]}" >&2
    exit 1
  fi
fi

# The number texts are tested under a comma locale as well as under C.
if [[ " ${purposes[*]} " == *" tests "* ]] && ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "install-deps: generating ru_RU.UTF-8"
  if ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi
