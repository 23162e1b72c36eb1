#!/usr/bin/env bash
# The Windows program at 100 %, 150 % and 200 % of a 1920x1080 screen, under Wine (whose
# LogPixels setting is Windows' display scale): the whole window must be on the screen at each,
# at the largest scale at which it fits. Prints what the program reports of its window, and keeps
# a screenshot of each run beside the zip (wine-dpi-<dpi>.png).
#
#   tools/windows/dpi_test.sh PROGRAM.zip
set -euo pipefail

zip=$(realpath "$1")
out=$(dirname "$zip")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/windows/wine_lib.sh
source "$here/wine_lib.sh"
fail() {
  echo "DPI TEST FAILED: $*" >&2
  exit 1
}

wine_display 1920x1080
wine_prefix
mkdir -p "$work/app"
(cd "$work/app" && unzip -q "$zip")
exe=$(find "$work/app" -name wn7330-console.exe | head -n 1)

for dpi in 96 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  report=$(cd "$(dirname "$exe")" && timeout 120 wine wn7330-console.exe --report-startup 2>/dev/null | tr -d '\r' \
    | sed -n 's/^window: //p' | tail -n 1)
  [ -n "$report" ] || fail "no report at $dpi dpi"
  # "1195x658 scale 1.50 on 1280x700": the window's size in the program's units, its scale, and
  # the screen's free area in those units.
  read -r w h s aw ah < <(echo "$report" | sed 's/x/ /; s/ scale / /; s/ on / /; s/x/ /')
  echo "$dpi dpi: window ${w}x${h} at scale $s, screen's free area ${aw}x${ah} (units of the program)"
  awk -v w="$w" -v h="$h" -v aw="$aw" -v ah="$ah" 'BEGIN { exit !(w <= aw && h + 30 <= ah) }' \
    || fail "at $dpi dpi the window (${w}x${h} and its title bar) does not fit ${aw}x${ah}"
  # And as the user sees it: the window shown for a few seconds.
  (cd "$(dirname "$exe")" && exec wine wn7330-console.exe >/dev/null 2>&1) &
  pids+=($!)
  timeout 90 xdotool search --sync --onlyvisible --name "WN7330" >/dev/null 2>&1 || fail "no window at $dpi dpi"
  sleep 4
  import -window root "$out/wine-dpi-$dpi.png"
  wineserver -k 2>/dev/null || true
  wineserver -w
done
echo "DPI: the whole window is on a 1920x1080 screen at 100 %, 150 % and 200 %; screenshots $out/wine-dpi-*.png"
