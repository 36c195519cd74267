#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --tests, the tests) needs.
# Quick when everything is already there: apt runs only for missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  juce-modules-source nlohmann-json3-dev libexpat1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev fonts-dejavu-core
  ghostscript
)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    qemu-user clang libclang-rt-14-dev binutils openssl
    xvfb xauth python3
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # On a fresh machine the automatic updates may hold the package lock for a while
  # after boot: wait up to five minutes for it instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=300)
  apt-get "${lock_wait[@]}" update -qq
  apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
