#!/usr/bin/env bash
# Installs what the build needs, builds VESKA and starts it. Arguments are handed to the program.
#
# Audio: the program opens the devices chosen last time (Options > Audio/MIDI Settings..., or the audio settings
# of the editor); on a first start it opens the system's default devices. With no sound card it starts without a
# device. To play through JACK, start a JACK server and pick the "JACK" device type in the audio settings.
# Without a display the program runs its audio without a window; end it with Ctrl+C (the state is saved).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)" --target VESKA_Standalone

app=build/release/VESKA_artefacts/Release/Standalone/VESKA
echo "Settings: ~/.VESKA/VESKA.settings; presets and impulse responses: VESKA in your Documents folder."
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No display: VESKA runs its audio without a window. Ctrl+C ends it and saves the state."
fi
exec "$app" "$@"
