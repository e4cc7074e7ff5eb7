#!/usr/bin/env bash
# Builds the LV2 and VST3 plug-ins and copies their bundles to where Linux hosts (Ardour, Reaper, Bitwig, Carla)
# look for them: ~/.lv2 and ~/.vst3, or /usr/local/lib/lv2 and /usr/local/lib/vst3 when run as root.
#   scripts/install-plugins.sh         install
#   scripts/install-plugins.sh --user  the user's folders even as root
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)" --target VESKA_LV2 VESKA_VST3

if [[ $(id -u) -eq 0 && "${1:-}" != "--user" ]]; then
  lv2_dir=/usr/local/lib/lv2
  vst3_dir=/usr/local/lib/vst3
else
  lv2_dir="$HOME/.lv2"
  vst3_dir="$HOME/.vst3"
fi

artefacts=build/release/VESKA_artefacts/Release
install_bundle () {
  local bundle=$1 destination=$2
  mkdir -p "$destination"
  # A new copy beside the old one, then moved over it: a host scanning meanwhile never sees half a bundle.
  local name staging
  name=$(basename "$bundle")
  staging=$(mktemp -d "$destination/.$name.XXXXXX")
  cp -R "$bundle" "$staging/"
  rm -rf "${destination:?}/$name"
  mv "$staging/$name" "$destination/$name"
  rmdir "$staging"
  echo "Installed $destination/$name"
}
install_bundle "$artefacts/LV2/VESKA.lv2" "$lv2_dir"
install_bundle "$artefacts/VST3/VESKA.vst3" "$vst3_dir"
