#!/usr/bin/env bash
# The installer upgrades an earlier install in place, under Wine: an earlier version (made here
# from the same program folder, with version 0.9.0 and one file the current version no longer
# has) is installed, the user's settings are written where the program keeps them (the registry,
# HKCU\Software\wn7330), then the current installer runs over it. Checks: one install, of the
# current version, without the file only the earlier version had; the settings kept; after the
# uninstaller nothing of the program is left, and the settings still are (they are the user's).
#
#   tools/windows/upgrade_test.sh PROGRAM.zip SETUP.exe
#
# Runs in a Wine prefix of its own; needs no display (the installers run silently).
set -euo pipefail

zip=$(realpath "$1")
setup=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$setup" | sed -n 's/^wn7330-console-\(.*\)-win64-setup\.exe$/\1/p')
[ -n "$version" ] || { echo "cannot read the version from $setup" >&2; exit 2; }

# shellcheck source=tools/windows/wine_lib.sh
source "$here/wine_lib.sh"
fail() {
  echo "UPGRADE TEST FAILED: $*" >&2
  exit 1
}
wine_prefix

# The earlier version: the same folder, an older number, and a file that has since gone.
mkdir -p "$work/old"
(cd "$work/old" && unzip -q "$zip")
old_stage=$(dirname "$(find "$work/old" -name wn7330-console.exe | head -n 1)")
echo "an earlier version's part" >"$old_stage/obsolete-part.txt"
"$here/make_installer.sh" "$old_stage" 0.9.0 "$work/earlier-setup.exe" >/dev/null

installed="$WINEPREFIX/drive_c/Program Files/WN7330 Console"
uninst='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\WN7330Console'
settings='HKCU\Software\wn7330\wn7330-console\port'
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { print $NF }'; }

wine "$work/earlier-setup.exe" /S >/dev/null 2>&1
wineserver -w
[ -f "$installed/obsolete-part.txt" ] || fail "the earlier version did not install"
[ "$(reg_value "$uninst" DisplayVersion)" = 0.9.0 ] || fail "the earlier version is not registered"
wine reg add "$settings" /v baud /t REG_SZ /d 57600 /f >/dev/null 2>&1

wine "$setup" /S >/dev/null 2>&1
wineserver -w
[ "$(reg_value "$uninst" DisplayVersion)" = "$version" ] \
  || fail "after the upgrade the registered version is \"$(reg_value "$uninst" DisplayVersion)\", not $version"
[ ! -e "$installed/obsolete-part.txt" ] || fail "the upgrade left the earlier version's obsolete-part.txt"
for f in wn7330-console.exe uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the upgrade left out $f"
done
[ "$(reg_value "$settings" baud)" = 57600 ] || fail "the upgrade lost the user's settings"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/WN7330 调试控制台"
[ -f "$menu/WN7330 调试控制台.lnk" ] || fail "after the upgrade there is no Start-menu shortcut"
[ -n "$(reg_value 'HKLM\Software\WN7330Console' InstallDir)" ] || fail "after the upgrade the install folder is not registered"
echo "upgrade: 0.9.0 -> $version in place, the earlier version's own file removed, the user's settings kept"

wine "$installed/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
[ ! -e "$installed" ] || fail "after the upgrade the uninstaller left $(cd "$installed" && find . | head -5 | tr '\n' ' ')"
[ "$(reg_value "$settings" baud)" = 57600 ] || fail "the uninstaller removed the user's settings"
echo "upgrade: the uninstaller then removes everything it installed; the user's settings stay"
