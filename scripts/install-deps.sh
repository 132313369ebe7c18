#!/usr/bin/env bash
# Installs the Debian packages a purpose needs; idempotent: only what is
# missing. Uses sudo when not root.
#
#   install-deps.sh        building and playing (make run, make install)
#   install-deps.sh test   that, and what the tests, benchmarks, fuzz targets
#                          and the package check add (make test)
#
# One package a line in the list of its purpose, so additions merge cleanly.
set -euo pipefail

# Building the game, its assets and the score service, and playing it.
run_packages=(
  g++
  make
  cmake
  pkg-config
  libsdl2-dev
  libsdl2-image-dev
  libsdl2-mixer-dev
  libcairo2-dev
  libjpeg-dev
  libspng-dev
  zlib1g-dev
  libpixman-1-dev
  libwayland-dev
  fonts-dejavu-core
  libcurl4-openssl-dev
  xdg-utils
  libcpp-httplib-dev
  libsqlite3-dev
  nlohmann-json3-dev
  # The score service: PostgreSQL's client library, libcrypto (token
  # signatures), brotli (compressed pages).
  libpq-dev
  libssl-dev
  libbrotli-dev
  # The replay checker's system call filter.
  libseccomp-dev
)

# The tests and benchmarks; Xvfb and Mesa's EGL and software OpenGL for the
# window benchmark and the package check; clang for the fuzz targets.
test_packages=(
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  dpkg-dev
  fakeroot
  file
  xvfb
  xauth
  libegl-mesa0
  libgl1-mesa-dri
  # A Weston nested in Xvfb for the compositor's Wayland buffers, and the
  # libdecor plugin GNOME's desktops have (the window's cycles are tested
  # with it installed).
  weston
  libdecor-0-plugin-1-cairo
  clang
  libclang-rt-14-dev
  # A throwaway PostgreSQL and nginx in front of the service's instances
  # (scripts/scores-cluster.sh).
  postgresql
  postgresql-common
  nginx
  # Playing the real game from a script and metering its sound
  # (scripts/mix-clipping.sh).
  xdotool
  ffmpeg
  # The package check: Debian's package, menu-entry, metainfo and unit
  # checkers, xmllint for the replay MIME type, and the service's system
  # calls recorded under an unprivileged user (scripts/check-package.sh).
  lintian
  desktop-file-utils
  libxml2-utils
  appstream
  systemd
  man-db
  strace
  util-linux
  procps
  curl
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|test]" >&2; exit 2 ;;
esac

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
