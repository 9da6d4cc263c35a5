#!/usr/bin/env bash
# Installs the Debian packages Ossiform needs that this machine lacks.
#   scripts/install_dependencies.sh        what the program needs (make run)
#   scripts/install_dependencies.sh test   also what the tests need (make test)
#   scripts/install_dependencies.sh python also what the Python module needs (make python)
# It runs apt-get as root, or through sudo; without either it names the
# packages to install and fails.
set -euo pipefail
what=${1:-build}

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake make g++ pkg-config nlohmann-json3-dev libzip-dev)
if [ "$what" = test ] || [ "$what" = python ]; then
  packages+=(python3 python3-dev python3-numpy pybind11-dev)
fi
if [ "$what" = test ]; then
  # OpenCV: the test of the dataset's camera file projects with it.
  packages+=(libgtest-dev libgmock-dev python3-opencv)
fi

missing=()
for package in "${packages[@]}"; do
  have_package "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "== installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  runner=()
elif command -v sudo >/dev/null; then
  runner=(sudo)
else
  echo "install these Debian packages as root, then run again: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${runner[@]}" apt-get update -qq
"${runner[@]}" apt-get install -y -qq "${missing[@]}"
