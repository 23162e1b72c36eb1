#!/bin/sh
# Builds the fuzzers (fuzz/NAME_fuzz.cpp, each a wn_fuzzer line in CMakeLists.txt) with clang,
# libFuzzer, AddressSanitizer and UBSan in build-fuzz/, through the same layer targets as the
# program (the code they drive is instrumented too). Extra arguments go to CMake.
#   fuzz/build.sh
#   (cd build-fuzz && ctest -L fuzz)          every fuzzer for WN_FUZZ_SECONDS (60 s by default)
#   build-fuzz/wn7330-fuzz-sim -dict=fuzz/sim.dict -max_total_time=600 build-fuzz/fuzz-corpus/sim
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DWN_BUILD_FUZZERS=ON -DWN_BUILD_TESTS=OFF -DWN_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$root/build-fuzz" -j"$(nproc)" --target fuzzers
