#!/usr/bin/env bash
# Smoke test of the Windows build under Wine, on a virtual display:
#   1. the installer installs silently into Program Files with its Start-menu entries and
#      uninstaller, and the uninstaller removes what it put there;
#   2. the program from the zip starts, its window shows (title and size checked, a screenshot
#      kept beside the zip);
#   3. with COM1 mapped to a pseudo-terminal (Wine's registry Ports key), opening the port and
#      pressing 测试AT in the window puts exactly "AT\r\n" on the far end.
# The clicks go where the form table places the controls (tools/windows/form_place.py): Wine's
# windows are X windows. Receiving is not tested here: Wine 8.0 does not deliver received bytes
# to a program that waits as Qt's serial port does (tools/windows/serial_receive_probe.sh shows
# where it stops); the receive path is the same code as on Linux, tested there.
#
# With WN_GBK_CHECK set to the built wn7330-gbk-check.exe, it also runs that check of the
# Windows GBK conversion beside the program's DLLs.
#
#   tools/windows/smoke_test.sh PROGRAM.zip [SETUP.exe]
set -euo pipefail

zip=$(realpath "$1")
setup=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$zip")
place() { python3 "$here/form_place.py" "$@"; }

# shellcheck source=tools/windows/wine_lib.sh
source "$here/wine_lib.sh"
fail() {
  echo "SMOKE TEST FAILED: $*" >&2
  import -window root "$out/wine-failure.png" 2>/dev/null && echo "screen: $out/wine-failure.png" >&2
  exit 1
}

wine_display 1400x900
wine_prefix
echo "Wine $(wine --version) on display $DISPLAY"

# 1. The installer, silently, then its uninstaller.
if [ -n "$setup" ]; then
  wine "$setup" /S >/dev/null 2>&1
  wineserver -w
  installed="$WINEPREFIX/drive_c/Program Files/WN7330 Console"
  menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/WN7330 调试控制台"
  for f in wn7330-console.exe Qt6Core.dll Qt6SerialPort.dll platforms/qwindows.dll 1.she images uninstall.exe; do
    [ -e "$installed/$f" ] || fail "the installer left out $f"
  done
  [ -f "$menu/WN7330 调试控制台.lnk" ] || fail "no Start-menu shortcut"
  [ -f "$WINEPREFIX/drive_c/users/Public/Desktop/WN7330 调试控制台.lnk" ] || fail "no desktop shortcut"
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\WN7330Console' >/dev/null 2>&1 \
    || fail "no uninstall entry"
  # The uninstaller copies itself away and runs from there; wait for it.
  wine "$installed/uninstall.exe" /S >/dev/null 2>&1
  wineserver -w
  [ ! -e "$installed" ] || fail "the uninstaller left $(cd "$installed" && find . | head -5 | tr '\n' ' ')"
  [ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
  echo "installer: installs to Program Files with Start-menu and desktop shortcuts; uninstaller removes it all"
fi

# 3 (set-up). COM1 is one end of a pseudo-terminal pair; the test reads the other end.
socat pty,raw,echo=0,link="$work/com1" pty,raw,echo=0,link="$work/far" 2>"$work/socat.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/com1" ] && [ -e "$work/far" ] && break; sleep 0.1; done
[ -e "$work/com1" ] || fail "socat made no pseudo-terminal pair"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink -f "$work/com1")" /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true  # the port mapping is read when Wine starts
wineserver -w
cat "$work/far" >"$work/received" 2>/dev/null &
pids+=($!)

# 2. The program from the zip.
mkdir -p "$work/app"
(cd "$work/app" && unzip -q "$zip")
exe=$(find "$work/app" -name wn7330-console.exe | head -n 1)
if [ -n "${WN_GBK_CHECK:-}" ]; then
  cp "$WN_GBK_CHECK" "$(dirname "$exe")/"
  (cd "$(dirname "$exe")" && wine wn7330-gbk-check.exe) | tr -d '\r' | sed 's/^/GBK check: /' || fail "the GBK check failed"
  rm "$(dirname "$exe")/wn7330-gbk-check.exe"
fi
(cd "$(dirname "$exe")" && exec wine wn7330-console.exe >"$work/program.log" 2>&1) &
pids+=($!)
title=$(place --title)
read -r cw ch < <(place --size)
wid=$(timeout 90 xdotool search --sync --onlyvisible --name "WN7330" 2>/dev/null | head -n 1) || true
[ -n "$wid" ] || fail "no window within 90 s ($(cat "$work/program.log"))"
sleep 3  # let it paint
got_title=$(xdotool getwindowname "$wid")
[ "$got_title" = "$title" ] || fail "window title \"$got_title\", expected \"$title\""
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
# Without a window manager Wine's X window is the client area, or the whole frame if Wine draws
# one: the client area is centred across, and the caption is above it.
[ "$WIDTH" -ge "$cw" ] && [ "$WIDTH" -le $((cw + 16)) ] && [ "$HEIGHT" -ge "$ch" ] && [ "$HEIGHT" -le $((ch + 48)) ] \
  || fail "window ${WIDTH}x${HEIGHT}, expected a client area of ${cw}x${ch}"
ox=$((X + (WIDTH - cw) / 2))
oy=$((Y + HEIGHT - ch - (WIDTH - cw) / 2))
import -window root "$out/wine-window.png"
echo "window: \"$got_title\", ${WIDTH}x${HEIGHT} at $X,$Y (client ${cw}x${ch}); screenshot $out/wine-window.png"

click() {  # click at a point of the client area
  xdotool mousemove $((ox + $1)) $((oy + $2)) sleep 0.3 click 1 sleep 0.7
}
at() { read -r _ x y < <(place "$@"); echo "$x $y"; }
error_box() { xdotool search --onlyvisible --name "错误提示" 2>/dev/null | head -n 1; }

# 3. Open COM1 (the first port of the list), then 常用命令 → 测试AT.
# shellcheck disable=SC2046
click $(at Combo1)
xdotool key --clearmodifiers Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up
sleep 0.5
# shellcheck disable=SC2046
click $(at Command1)
sleep 1
[ -z "$(error_box)" ] || fail "opening COM1 gave an error box"
# shellcheck disable=SC2046
click $(at --tab SSTab1 5)
# shellcheck disable=SC2046
click $(at Command44)
sleep 2
import -window root "$out/wine-sent.png"
[ -z "$(error_box)" ] || fail "an error box after 测试AT"
received=$(od -An -tx1 "$work/received" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$received" = "41 54 0d 0a" ] || fail "the far end of COM1 got [$received], expected [41 54 0d 0a] (AT CR LF)"
echo "COM1: 测试AT put exactly \"AT\\r\\n\" on the far end; screenshot $out/wine-sent.png"
echo "Wine smoke test passed"
