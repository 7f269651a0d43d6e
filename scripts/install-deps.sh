#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any are missing.
# Works as root or through sudo; otherwise names the packages to install.
set -euo pipefail

packages=(
    build-essential cmake pkg-config dpkg-dev debian-archive-keyring ccache
    libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev
    libfontconfig-dev libfreetype-dev libjpeg-dev libpng-dev zlib1g-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libgl-dev
    libhwy-dev libsndfile1-dev
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    lilv-utils
    clang libclang-rt-14-dev
    xvfb xauth x11-utils xdotool imagemagick util-linux desktop-file-utils
    jackd2 python3
    fonts-jetbrains-mono
    lintian help2man man-db appstream file
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo=(sudo)
else
    echo "error: these Debian packages are missing; install them as root:" >&2
    echo "    apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "Installing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
