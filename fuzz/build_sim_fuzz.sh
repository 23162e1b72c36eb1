#!/bin/sh
# Builds the libFuzzer target for the simulated module.
#   fuzz/build_sim_fuzz.sh [output-dir]      (default: build-fuzz next to fuzz/)
# Run, e.g.:
#   build-fuzz/sim_fuzz -dict=fuzz/sim.dict -max_total_time=600 build-fuzz/corpus
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-"$root/build-fuzz"}
mkdir -p "$out/corpus"
cxx=${CXX:-clang++}
# Qt is built position independent, so its users must be too (-fPIC).
# shellcheck disable=SC2046
"$cxx" -std=c++20 -g -O1 -fPIC \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" $(pkg-config --cflags Qt6Core) \
    "$here/sim_fuzz.cpp" "$root/sim/module.cpp" "$root"/sim/module_*.cpp \
    $(pkg-config --libs Qt6Core) \
    -o "$out/sim_fuzz"
echo "$out/sim_fuzz"
