#!/usr/bin/env bash
# Makes the user guide's pictures of the window (docs/guide/pictures/*.png) and docs/network.png
# from the current build, each with a list beside it of what it shows (NAME.json), which the
# guide's test checks the pages against. The window runs on the simulated module under a
# virtual display; the pictures are drawn from the widgets themselves. The pictures are
# committed: the build only embeds them, so it needs neither a display nor this script.
# The wiring drawings are made by tools/make_pictures.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v Xvfb >/dev/null || { sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo); "${sudo_cmd[@]}" apt-get install -y -qq xvfb; }
build=${WN_BUILD_DIR:-build}
if [ -z "${WN_BUILD_DIR:-}" ]; then
  tools/setup.sh
  cmake -S . -B build >/dev/null
  cmake --build build -j"$(nproc)" --target wn7330-console wn7330-guide-pictures >/dev/null
fi

display=:77
for n in $(seq 77 99); do [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
# The program's own settings stay untouched: a configuration folder of its own.
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config \
  "$build/wn7330-guide-pictures" "$PWD/docs/guide/pictures" "$PWD/docs"
