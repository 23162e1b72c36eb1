#!/usr/bin/env bash
# Puts beside a Windows program what it needs to run: the Qt plugins it uses (the Windows
# platform, the Windows styles, the picture formats), and every DLL that the program and those
# plugins import, found in the Windows Qt and in the MinGW runtime. Only what is imported goes
# in: Qt Network comes along only if the program links it.
#
#   tools/windows/deploy.sh PROGRAM.exe QT_PREFIX
set -euo pipefail

exe=$1
qt=$2
dir=$(dirname "$exe")
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip

# Where the DLLs come from; Windows' own (KERNEL32, USER32, ...) are found in none of these and
# stay out.
search=("$qt/bin")
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [ -d "$d" ] && search+=("$d")
done

find_dll() {
  local d
  for d in "${search[@]}"; do
    # DLL names are case-insensitive on Windows.
    local hit
    hit=$(find "$d" -maxdepth 1 -iname "$1" -print -quit)
    if [ -n "$hit" ]; then
      echo "$hit"
      return
    fi
  done
}

plugins=(platforms/qwindows.dll)
for p in styles/qwindowsvistastyle.dll imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll; do
  [ -f "$qt/plugins/$p" ] && plugins+=("$p")
done
for p in "${plugins[@]}"; do
  mkdir -p "$dir/$(dirname "$p")"
  cp "$qt/plugins/$p" "$dir/$p"
done

# Follow the imports until nothing new turns up.
queue=("$exe")
for p in "${plugins[@]}"; do queue+=("$dir/$p"); done
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    src=$(find_dll "$dll")
    [ -n "$src" ] || continue
    cp "$src" "$dir/$(basename "$src")"
    queue+=("$dir/$(basename "$src")")
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

# Qt's own Chinese texts (standard buttons, text menus, file dialogs): the Windows Qt's, or the
# build machine's (a .qm file is the same on every platform). The program looks beside itself.
for qm in "$qt/translations/qtbase_zh_CN.qm" /usr/share/qt6/translations/qtbase_zh_CN.qm; do
  if [ -f "$qm" ]; then
    mkdir -p "$dir/translations"
    cp "$qm" "$dir/translations/"
    break
  fi
done

# Release builds keep symbol tables that Windows never reads.
"$strip" --strip-all "$exe"
find "$dir" -iname '*.dll' -exec "$strip" --strip-unneeded {} +
echo "Deployed into $dir:"
(cd "$dir" && find . -iname '*.dll' | sort | sed 's/^\.\//  /')
