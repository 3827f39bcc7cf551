#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "run" (the default) what
# building and running the monitor needs, with "suite" that and what building
# and running the GoogleTest suite with ctest needs, with "test" that and every
# tool the checks and benchmarks use (the desktops' window managers among
# them), with "windows" what cross-building the Windows program, its
# dependencies and its installer, and running it under Wine, needs, and with
# "release" what scripts/release.sh needs.
set -euo pipefail

run_packages=(
    cmake g++ make
    qt6-base-dev qt6-base-private-dev qt6-qpa-plugins qt6-translations-l10n libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev libxcb1-dev pkgconf
    libwayland-dev plasma-wayland-protocols
    fonts-noto-color-emoji fonts-dejavu-core
)
suite_packages=(
    libgtest-dev icecast2 curl sqlite3 dbus desktop-file-utils appstream
)
test_packages=(
    libbenchmark-dev clang clang-format python3
    xvfb xauth x11-utils x11-xserver-utils xserver-xephyr openbox wmctrl xdotool procps time imagemagick
    mutter xwayland kwin-x11 kwin-style-breeze xfwm4 weston qt6-wayland xfce4-notifyd xfconf
    dpkg-dev file lintian git
    at-spi2-core python3-pyatspi libreoffice-calc-nogui
    debootstrap debian-archive-keyring iproute2 openssl
)
windows_packages=(
    cmake ninja-build make perl python3 dpkg-dev zip unzip gcc tcl
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    qt6-base-dev qt6-base-dev-tools nlohmann-json3-dev googletest
    wine wine64 nsis imagemagick
    xvfb xauth x11-utils openbox wmctrl xdotool procps
    fonts-noto-color-emoji fonts-dejavu-core python3-pefile osslsigncode
)

case "${1:-run}" in
    run) packages=("${run_packages[@]}") ;;
    suite) packages=("${run_packages[@]}" "${suite_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${suite_packages[@]}" "${test_packages[@]}") ;;
    windows) packages=("${windows_packages[@]}") ;;
    release) packages=("${run_packages[@]}" "${windows_packages[@]}" file git) ;;
    *)
        echo "usage: $0 [run|suite|test|windows|release]" >&2
        exit 2
        ;;
esac

# Installs those of the packages $@ that are not installed yet.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

install_missing "${packages[@]}"
# The sanitizer and libFuzzer runtime of the clang just installed, whose major
# version is the release's own (14 on Debian 12, 19 on Debian 13).
if [[ ${1:-run} == test ]]; then
    clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')
    install_missing "libclang-rt-$clang_major-dev"
fi
