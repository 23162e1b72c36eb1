#!/bin/sh
# Builds the script-parser fuzzer with libFuzzer, AddressSanitizer and UBSan.
#   fuzz/build_script_fuzz.sh [output]         (default: build/script_fuzz)
#   build/script_fuzz -dict=fuzz/script.dict -max_total_time=600 -max_len=8192 corpus_dir docs/examples
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/script_fuzz}
mkdir -p "$(dirname "$out")"
CXX=${CXX:-clang++}
$CXX -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$here/src" -I"$here" \
    "$here/fuzz/script_fuzz.cpp" "$here/src/script/script.cpp" "$here/src/script/script_file.cpp" \
    "$here/src/script/runner.cpp" "$here/src/platform/code_page.cpp" \
    $(pkg-config --cflags --libs Qt6Core) -o "$out"
echo "$out"
