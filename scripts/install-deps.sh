#!/usr/bin/env bash
# Installs the Debian packages a purpose needs; idempotent: only what is
# missing. Uses sudo when not root.
#
#   install-deps.sh        building and playing (make run, make install)
#   install-deps.sh test   that, and what the tests, benchmarks, fuzz targets
#                          and the package check add, and the cross check's
#                          packages (make test)
#   install-deps.sh cross  the replay checker built for other processors and
#                          run under qemu-user (make cross-check)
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
  # xwd: screenshots of the real window (scripts/mix-clipping.sh SHOT=...).
  x11-apps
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
  # The score pages in a real browser (tests/browser): Debian's Chromium,
  # driven by puppeteer-core from the npm registry.
  chromium
  nodejs
  # vnu, the HTML checker the browser tests run from npm, is a Java program.
  default-jre-headless
  # The score service's metrics: promtool checks the exposition, and a real
  # Prometheus scrapes an instance in the tests.
  prometheus
  # The watch page's WebAssembly module (emscripten runs offline).
  emscripten
)

# The cross check (make cross-check): Debian's cross compilers and qemu-user
# to run what they make. The checker's own libraries for each foreign
# architecture (zlib, libseccomp) are Debian's too, but unpacked beside the
# cross builds rather than installed: the security archive carries no s390x,
# so a foreign libc6 cannot always match the machine's own version.
cross_architectures=(arm64 armhf i386 s390x)
cross_packages=(
  g++-aarch64-linux-gnu
  g++-arm-linux-gnueabihf
  g++-i686-linux-gnu
  g++-s390x-linux-gnu
  qemu-user
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=("${run_packages[@]}")
cross=0
case "${1:-run}" in
  run) ;;
  test)
    packages+=("${test_packages[@]}" "${cross_packages[@]}"); cross=1
    # Debian's npm, unless the nodejs installed brings its own (a nodejs
    # from another source refuses Debian's npm beside it).
    command -v npm >/dev/null || packages+=(npm)
    ;;
  cross) packages+=("${cross_packages[@]}"); cross=1 ;;
  *) echo "usage: install-deps.sh [run|test|cross]" >&2; exit 2 ;;
esac

# apt finds the foreign packages (scripts/cross-check.sh downloads them) only
# once dpkg knows their architecture.
missing_lists=0
if [ "$cross" -eq 1 ]; then
  known=" $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  for a in "${cross_architectures[@]}"; do
    case "$known" in
      *" $a "*) ;;
      *) $sudo dpkg --add-architecture "$a"; missing_lists=1 ;;
    esac
  done
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [ "$missing_lists" -eq 1 ]; then
  $sudo apt-get update -qq
fi

# The browser tests' npm packages, as the lock file pins them, in their own
# folder; the browser is Debian's, never one puppeteer downloads, and no
# package runs an install script (vnu-jar's would fetch a Java runtime).
if [ "${1:-run}" = test ]; then
  browser_tests="$(dirname "$0")/../tests/browser"
  if [ ! -d "$browser_tests/node_modules/puppeteer-core" ] ||
     [ "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]; then
    (cd "$browser_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
  fi
fi
