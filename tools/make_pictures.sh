#!/usr/bin/env bash
# Redraws the shipped pictures: assets/images/*.png (the picture panel), assets/shop.png
# (the shop link) and the guide's circuit pictures of the board wirings
# (docs/guide/pictures/wiring-*.png). Needs the "WenQuanYi Micro Hei" font (fonts-wqy-microhei).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -fPIC tools/make_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o "$out/make_pictures"
"$out/make_pictures" assets docs/guide/pictures
ls -l assets/images assets/shop.png docs/guide/pictures/wiring-*.png
