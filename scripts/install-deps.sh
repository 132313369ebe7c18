#!/usr/bin/env bash
# Installs every Debian package the build, the asset generator and the tests
# need (Mesa's EGL and software OpenGL: the window renderer benchmark).
# Idempotent: installs only what is missing. Uses sudo when not root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libcairo2-dev libjpeg-dev libspng-dev zlib1g-dev fonts-dejavu-core
  libpixman-1-dev
  libcurl4-openssl-dev xdg-utils
  libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  dpkg-dev fakeroot file xvfb xauth
  libegl-mesa0 libgl1-mesa-dri
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
