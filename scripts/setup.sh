#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the art renderer use.
# Idempotent: returns at once when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source juce-tools dpf-source
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libcurl4-openssl-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    lv2-dev liblilv-dev lilv-utils sordi
    zam-plugins jalv
    xvfb xauth x11-utils xdotool imagemagick librsvg2-bin
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
