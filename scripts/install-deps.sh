#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests, the scripts and the benchmarks need,
# including every program they start, so that a minimal system (debootstrap minbase) runs them.
# Non-interactive and idempotent; run as root (or through sudo).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the Windows platform layer: mingw-w64 (POSIX threads), its resource compiler (windres) and
  # Wine to run its tests
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine64
  # the Windows libraries (scripts/build-windows-deps.sh): Debian's zlib for mingw-w64, and
  # apt-get source's unpacker
  libz-mingw-w64-dev dpkg-dev
  # test frameworks
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  zlib1g-dev libminizip-dev libssl-dev libtss2-dev
  # launcher views: the source faces of the launcher fonts and the tool that renames them, and a
  # system font for texts that name no family (offscreen view tests)
  fonts-roboto-unhinted python3-fonttools fonts-dejavu-core
  # test doubles and benchmark peers
  libcpp-httplib-dev nginx-light swtpm swtpm-tools aria2 curl gzip tzdata
  # the window tests and the headless demo: a virtual X server, synthesized input, screenshots,
  # and xev and xprop (x11-utils), through which the tests see windows shown and hidden
  xvfb xauth xdotool imagemagick x11-utils
  # other programs the tests and scripts start: chattr (an immutable file or folder), pkill (the
  # demo's interrupted file servers), and the locale sources of localedef (a comma-decimal locale)
  e2fsprogs procps locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
