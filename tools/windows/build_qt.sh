#!/usr/bin/env bash
# Builds the Windows Qt the console needs (x86_64, MinGW-w64, shared, Release) once, into a cache
# folder outside the repository, and prints that Qt's prefix as its last line.
#
# The cache folder is keyed by a hash of this recipe (this script, its Qt patches, the toolchain
# file and the Qt Serial Port tarball): a run with the same recipe reuses the finished Qt at once;
# a changed recipe builds a new one and removes the old. About 30 minutes on 2 cores.
#
#   WN_WINDOWS_QT_CACHE   the cache folder (default ~/.cache/wn7330-windows-qt)
#   WN_QT_SERIALPORT_TARBALL   Qt Serial Port's source (default ../shared/vendor/ beside the repo)
#   WN_JOBS               parallel compile jobs (default: the number of cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

qt_version=6.4.2
serialport_tarball=${WN_QT_SERIALPORT_TARBALL:-$root/../shared/vendor/qtserialport-$qt_version.tar.xz}
serialport_sha256=55057973ea7a3de4eefcde242d7c293d534246ab2659904645bba2d92a639cea
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
jobs=${WN_JOBS:-$(nproc)}
cache=${WN_WINDOWS_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wn7330-windows-qt}

# Only Core, Gui, Widgets, Network and Test (the test suite runs under Wine; Test is not shipped),
# the Windows platform plugin, the Windows styles and the gif/ico/jpeg image plugins; everything
# else off. Tablet events need the wintab headers, which
# Debian's source tarball leaves out.
qtbase_features=(
  -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_network=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON
  -DFEATURE_imageformat_png=ON -DFEATURE_jpeg=ON -DFEATURE_gif=ON -DFEATURE_ico=ON
)

if [ ! -f "$serialport_tarball" ]; then
  echo "Qt Serial Port's source is missing: $serialport_tarball" >&2
  exit 1
fi
# Outside code is compiled into the product: take only the tarball we know.
if ! echo "$serialport_sha256  $serialport_tarball" | sha256sum --check --status; then
  echo "Qt Serial Port's source does not have the expected SHA-256: $serialport_tarball" >&2
  exit 1
fi

key=$( { cat "$0" "$toolchain" "$here"/qt-patches/*.patch; echo "$serialport_sha256"; } \
       | sha256sum | cut -c1-16)
prefix=$cache/qt-$qt_version-$key
mkdir -p "$cache"

# One builder at a time; a second run waits and then finds the Qt finished.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Windows Qt (cached): $prefix" >&2
  echo "$prefix"
  exit 0
fi

echo "Building the Windows Qt $qt_version into $prefix (once; about 30 minutes on 2 cores)" >&2
started=$(date +%s)
# Older recipes' Qt and trees are of no more use; a half-built tree of this recipe (a run that was
# stopped) is taken up where it stopped.
for d in "$cache"/qt-* "$cache"/work-*; do
  if [[ -e "$d" && "$d" != *-"$key" ]]; then rm -rf "$d"; fi
done
work=$cache/work-$key
src=$work/qtbase-everywhere-src-$qt_version
mkdir -p "$work"

# Qt Base: Debian's own source package, with its security fixes and our patches.
if [ ! -f "$src/.patched" ]; then
  rm -rf "$src"
  (
    cd "$work"
    apt-get source --download-only "qt6-base" >&2
    ls qt6-base_"$qt_version"+*.dsc >/dev/null || { echo "apt-get source gave no Qt Base $qt_version" >&2; exit 1; }
    tar xf qt6-base_"$qt_version"+*.orig.tar.xz
    tar xf qt6-base_"$qt_version"+*.debian.tar.xz
    cd "$src"
    for p in ../debian/patches/cve-*; do
      patch -p1 -s <"$p"
    done
    for p in "$here"/qt-patches/*.patch; do
      patch -p1 -s <"$p"
    done
    touch .patched
  )
fi

# Qt's own toolchain file will chain-load ours by its absolute path: keep a copy beside the Qt.
mkdir -p "$prefix"
cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"

cmake -S "$src" -B "$work/qtbase-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  "${qtbase_features[@]}" >&2
cmake --build "$work/qtbase-build" -j"$jobs" >&2
cmake --install "$work/qtbase-build" >&2

tar xf "$serialport_tarball" -C "$work"
cmake -S "$work/qtserialport-$qt_version" -B "$work/qtserialport-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >&2
cmake --build "$work/qtserialport-build" -j"$jobs" >&2
cmake --install "$work/qtserialport-build" >&2

rm -rf "$work"
echo "$(( $(date +%s) - started ))" >"$prefix/.complete"
echo "Windows Qt built in $(( ($(date +%s) - started) / 60 )) minutes: $prefix" >&2
echo "$prefix"
