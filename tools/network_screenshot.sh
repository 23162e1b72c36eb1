#!/usr/bin/env bash
# Makes docs/network.png: the network loop in the real window under a virtual display (the
# serial page working the simulated module above, the network page as the other end below).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v Xvfb >/dev/null || { sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo); "${sudo_cmd[@]}" apt-get install -y -qq xvfb; }
tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target wn7330-network-screenshot >/dev/null

display=:78
Xvfb $display -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb build/wn7330-network-screenshot "$PWD/docs/network.png"
echo "wrote docs/network.png"
