#!/usr/bin/env bash
# Takes the user manual's pictures from the running program: starts it under Xvfb with a fresh HOME (so it shows a
# first start), clicks through its pages with xdotool, and writes cropped 8-bit palette PNGs to docs/manual/.
# Needs xvfb, xdotool, ImageMagick and jackd (scripts/install-deps.sh --tools). Usage:
#   tools/manual-screenshots.sh [path/to/VESKA]
set -euo pipefail
cd "$(dirname "$0")/.."
app="${1:-build/release/VESKA_artefacts/Release/Standalone/VESKA}"
out="docs/manual"
[[ -x "$app" ]] || { echo "No program at $app: build it first" >&2; exit 1; }

work="$(mktemp -d)"
display=":$((100 + RANDOM % 400))"
cleanup() {
  [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [[ -n "${jack_pid:-}" ]] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# A JACK dummy server of its own gives the audio settings a device to show on a machine without an interface.
if command -v jackd >/dev/null; then
  export JACK_DEFAULT_SERVER="veska-manual-$$"
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  sleep 2
fi

mkdir -p "$work/home"
# No network namespace: the program must not reach anything, and the OSC port stays its own.
HOME="$work/home" unshare -n "$app" >"$work/app.log" 2>&1 &
app_pid=$!
window="$(xdotool search --sync --name '^VESKA$' | head -1)"
sleep 4

geometry() { xdotool getwindowgeometry --shell "$window"; }
# The editor is the window's lowest 910 x 700 pixels (the notification bar sits above it on a first start).
editor_origin() {
  eval "$(geometry)"
  ex=$X; ey=$((Y + HEIGHT - 700))
}
shoot() { # name, then optionally the whole window instead of the editor
  eval "$(geometry)"
  local crop
  if [[ "${2:-}" == window ]]; then crop="${WIDTH}x${HEIGHT}+${X}+${Y}"; else editor_origin; crop="910x700+${ex}+${ey}"; fi
  import -window root "$work/raw.png"
  convert "$work/raw.png" -crop "$crop" +repage -colors 96 "PNG8:$out/$1.png"
  echo "$out/$1.png"
}
click() { # x y in editor pixels
  editor_origin
  xdotool mousemove $((ex + $1)) $((ey + $2)) click 1
  sleep 1.5
}

shoot shot-first-start window
eval "$(geometry)"
xdotool mousemove $((X + WIDTH - 64)) $((Y + 16)) click 1 # "UNMUTE INPUT"
sleep 1.5
shoot shot-home
click 479 611; shoot shot-mod
click 528 611; shoot shot-echo
click 381 611; shoot shot-tuner
click 430 611
click 830 60; shoot shot-stage          # "STAGE MODE"
click 873 35; shoot shot-commands       # the stage page's settings
click 35 36; click 35 36                # close both
click 774 23; shoot shot-dynamic        # "Dynamic Control"
click 35 36
click 848 23; shoot shot-audio          # audio settings
