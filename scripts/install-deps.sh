#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it runs
# apt-get for whatever is missing; otherwise it only lists what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libssl-dev libexpat1-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-dev
  mdbtools
  qt6-base-dev libgl-dev qt6-qpa-plugins
  fonts-liberation
  xvfb xauth
  xdotool python3
  pybind11-dev python3-dev python3-pytest
  dpkg-dev file
  libcsv-dev
  lintian appstream
  libsecret-1-dev gnome-keyring dbus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (run this script as root to install them): ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
