#!/usr/bin/env bash
# Makes the NSIS installer of a Windows program folder.
#
#   tools/windows/make_installer.sh STAGE_DIR VERSION OUT.exe
set -euo pipefail

stage=$(cd "$1" && pwd)
version=$2
outfile=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the uninstaller removes: the files the folder holds, then its folders, deepest first.
filelist=$work/files.nsh
(
  cd "$stage"
  find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|'
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|'
) >"$filelist"

cp "$root/packaging/windows/installer.nsi" "$root/packaging/windows/wn7330-console.ico" "$work/"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DFILELIST="$filelist" -DOUTFILE="$outfile" \
  "$work/installer.nsi"
