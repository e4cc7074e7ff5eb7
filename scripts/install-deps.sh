#!/usr/bin/env bash
# Installs the Debian 12 packages VESKA needs to build and test. Safe to run again.
#   scripts/install-deps.sh          build and test dependencies
#   scripts/install-deps.sh --tools  also what the resource generators and the manual pictures in tools/ need
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  juce-modules-source libeigen3-dev nlohmann-json3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  clang-14 libclang-rt-14-dev
  jackd2 xvfb xauth imagemagick xdotool lilv-utils jalv
)
if [[ "${1:-}" == "--tools" ]]; then
  packages+=(python3 python3-numpy python3-scipy python3-torch python3-matplotlib python3-fonttools xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} == 0 )); then
  echo "All packages present."
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
