#!/usr/bin/env bash
# Installs what building, testing and running serialdesk need on Debian 12; skips what is there.
#   scripts/setup.sh [GROUP...]    extra groups: fuzz (clang, libFuzzer), tidy (clang-tidy),
#                                  package (what scripts/package.sh and check-package.sh use)
set -euo pipefail
packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
  fonts-wqy-microhei fonts-symbola
  libmodbus-dev socat
  libxml2-utils
  xvfb xauth
)
for group in "$@"; do
  case "$group" in
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    tidy) packages+=(clang clang-tidy) ;;
    package) packages+=(dpkg-dev fakeroot file lintian desktop-file-utils appstream debootstrap) ;;
    *) echo "setup: unknown group '$group' (known: fuzz tidy package)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
