#!/usr/bin/env bash
# Installs the Debian packages the monitor and its tests need, when missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-qpa-plugins libcurl4-openssl-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
    icecast2 curl python3
    xvfb xauth x11-utils procps time imagemagick fonts-noto-color-emoji fonts-dejavu-core
    dpkg-dev file desktop-file-utils appstream
    dbus at-spi2-core python3-pyatspi
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
