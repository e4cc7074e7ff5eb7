#!/usr/bin/env bash
# Installs what the build needs and builds the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"
echo
echo "Built the VESKA engine library (build/release/VESKA_artefacts)."
echo "The application cannot be started yet: it has no standalone host and no editor."
