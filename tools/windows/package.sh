#!/usr/bin/env bash
# The Windows build in one command, on Debian 12:
#
#   tools/windows/package.sh [--no-smoke-test]
#
# installs what it needs (apt), builds the Windows Qt once into a cache outside the repository
# (tools/windows/build_qt.sh), cross-builds the console for x86_64 Windows, and makes
#   build-windows/wn7330-console-<version>-win64.zip        the program folder, ready to run
#   build-windows/wn7330-console-<version>-win64-setup.exe  the installer (NSIS)
# then runs the smoke test under Wine (tools/windows/smoke_test.sh), the upgrade over an earlier
# version (upgrade_test.sh) and the window at 150 and 200 % (dpi_test.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
smoke=1
for arg in "$@"; do
  case "$arg" in
    --no-smoke-test) smoke=0 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

started=$(date +%s)
step() { echo; echo "== $* ($(( $(date +%s) - started )) s)"; }

step "Debian packages"
tools/windows/setup.sh

step "Windows Qt"
qt=$(tools/windows/build_qt.sh | tail -n 1)
[ -f "$qt/.complete" ] || { echo "no Windows Qt" >&2; exit 1; }

version=$(sed -n 's/^project(wn7330_console VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$root/build-windows
name=wn7330-console-$version-win64
build=$out/build
stage=$out/$name
mkdir -p "$out"

step "The console for Windows"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DWN_BUILD_TESTS=OFF -DWN_BUILD_BENCH=OFF
cmake --build "$build" -j"${WN_JOBS:-$(nproc)}"

step "The program folder"
# The same sources give the same bytes, so that a second build can be compared with the first:
# the strip of the DLLs writes this time (not the time of the strip) into their headers.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH=$epoch
rm -rf "$stage"
cmake --install "$build" --prefix "$stage"
tools/windows/deploy.sh "$stage/wn7330-console.exe" "$qt"

step "Zip and installer"
# Every file dated at the last commit (see the program folder), the zip's entries in one order
# and without extra attributes (owner ids, access times).
find "$stage" -exec touch -h -d "@$epoch" {} +
rm -f "$out/$name.zip" "$out/$name-setup.exe"
(cd "$out" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -9 "$name.zip" -@)
tools/windows/make_installer.sh "$stage" "$version" "$out/$name-setup.exe"
ls -l "$out/$name.zip" "$out/$name-setup.exe"

if [ $smoke -eq 1 ]; then
  step "Smoke test under Wine"
  WN_GBK_CHECK="$build/wn7330-gbk-check.exe" tools/windows/smoke_test.sh "$out/$name.zip" "$out/$name-setup.exe"
  step "Upgrade over an earlier version"
  tools/windows/upgrade_test.sh "$out/$name.zip" "$out/$name-setup.exe"
  step "The window at 100, 150 and 200 %"
  tools/windows/dpi_test.sh "$out/$name.zip"
fi
step "Done: $out/$name.zip, $out/$name-setup.exe"
