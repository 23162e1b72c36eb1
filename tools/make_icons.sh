#!/usr/bin/env bash
# Regenerates assets/icons/*.png from the icon drawn in src/app/icon.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
g++ -std=c++20 -fPIC tools/make_icons.cpp src/app/icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o "$out/make_icons"
"$out/make_icons" assets/icons
rm -rf "$out"
