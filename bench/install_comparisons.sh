#!/usr/bin/env bash
# Installs the programs bench/thread_ratios.py times Ossiform against, for the
# benchmark alone (the program itself needs neither): Assimp's command line
# (Debian's assimp-utils) and three.js (npm, into DIR/node_modules/three).
#
#   bench/install_comparisons.sh DIR
#
# Then: thread_ratios.py ... --assimp /usr/bin/assimp --threejs DIR/node_modules/three
set -euo pipefail
dir="${1:?usage: install_comparisons.sh DIR}"
# The same release of three.js every time, so that runs on different days
# time the same code.
threeVersion="0.160.0"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
command -v assimp >/dev/null || missing+=(assimp-utils)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund "three@$threeVersion"
echo "assimp: $(command -v assimp); three.js: $dir/node_modules/three"
