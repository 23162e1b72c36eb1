#!/bin/sh
# Builds the receive-path fuzzer with libFuzzer, AddressSanitizer and UBSan.
#   fuzz/build_receive_fuzz.sh [output]         (default: build/receive_fuzz)
#   build/receive_fuzz -max_total_time=600 -max_len=4096 corpus_dir
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/receive_fuzz}
mkdir -p "$(dirname "$out")"
CXX=${CXX:-clang++}
$CXX -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$here/src" -I"$here" \
    "$here/fuzz/receive_fuzz.cpp" "$here/src/core/receive_filter.cpp" "$here/src/core/line_ends.cpp" "$here/src/platform/code_page.cpp" \
    $(pkg-config --cflags --libs Qt6Core) -o "$out"
echo "$out"
