# Shared set-up of scripts/run and scripts/test: install what is missing,
# then configure and build with Ninja (and ccache when present).
# shellcheck shell=bash

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KORVANE_BUILD_DIR=${KORVANE_BUILD_DIR:-"$KORVANE_ROOT/build"}
# Paths below the checkout count relative to it, so a clone in another folder
# finds the compiler cache of an earlier one.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-"$KORVANE_ROOT"}

KORVANE_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools
  libfftw3-dev libsoxr-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  g++-multilib qemu-user
)

korvane_install_packages() {
  local missing=()
  local package
  for package in "${KORVANE_PACKAGES[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

korvane_build() {
  cmake -S "$KORVANE_ROOT" -B "$KORVANE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$KORVANE_BUILD_DIR" "$@"
}
