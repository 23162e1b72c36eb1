#!/usr/bin/env bash
# Makes the user guide's pictures (docs/guide/pictures/*.png) from the running program: the
# console under a virtual display (no window manager, so the window sits where it is put),
# working the simulated module through the pointer and keyboard as a user would. The pictures
# are committed: the build only embeds them, so it needs neither a display nor this script.
#
# Positions are the form's own (twips / 15, summed along the parents, from the tables in
# src/app/main_window.cpp, src/app/serial_data_page.cpp and src/panels/*_page.cpp), relative to
# the window's top left corner; when the form changes, change them here and run this again.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v import >/dev/null || need+=(imagemagick)
command -v xdotool >/dev/null || need+=(xdotool)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}"
fi
build=${WN_BUILD_DIR:-build}
if [ -z "${WN_BUILD_DIR:-}" ]; then
  tools/setup.sh
  cmake -S . -B build >/dev/null
  cmake --build build -j"$(nproc)" --target wn7330-console >/dev/null
fi
out=docs/guide/pictures
mkdir -p "$out"

display=:77
for n in $(seq 77 99); do [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
app=; peer=
work=$(mktemp -d)
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$peer" ] && kill "$peer" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# The program's own settings stay untouched: a configuration folder of its own.
export XDG_CONFIG_HOME=$work/config
# Keep the pointer over the window so it stays in view (it tucks away at screen edges).
xdotool mousemove 600 400
"$build/wn7330-console" --simulate >"$work/console.log" 2>&1 &
app=$!
win=$(xdotool search --sync --name 'WN7330调试工具' | head -1)
x0=40 y0=30
xdotool windowmove "$win" $x0 $y0
sleep 0.8

at() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click "${4:-1}"; sleep "${3:-0.4}"; }
typeinto() { at "$1" "$2"; xdotool key ctrl+a; xdotool type --delay 20 "$3"; sleep 0.3; }
rest() { xdotool mousemove 600 400; sleep "${1:-0.5}"; }
shot() { rest; import -window "$win" "$out/$1.png"; echo "wrote $out/$1.png"; }
# The window with whatever opened over it (a menu, a box), as the screen shows it.
screen_shot() {
  local g; g=$(xdotool getwindowgeometry --shell "$win")
  local W H; W=$(sed -n 's/^WIDTH=//p' <<<"$g"); H=$(sed -n 's/^HEIGHT=//p' <<<"$g")
  import -window root -crop "${W}x${H}+${x0}+${y0}" +repage "$out/$1.png"
  echo "wrote $out/$1.png"
}

# SSTab1's tabs (the tab bar at the top of the command pages).
tab_comm=(37 19) tab_wifi=(152 19) tab_net=(288 19) tab_common=(350 19)

# The open-error box for a device that is not there (a typed path).
typeinto 200 64 /dev/ttyUSB9                 # Combo1
at 328 92 1.2                                # Command1 打开串口
rest 0.5
screen_shot open-error
xdotool key Return
sleep 0.5

# First start: the simulated module is the last entry of the port list; open it.
at 200 64                                    # Combo1
for _ in $(seq 1 40); do xdotool key Down; done
xdotool key Return
at 328 92 0.8                                # Command1 打开串口
shot first-start

# The common commands and their answers.
at "${tab_common[@]}"
at 64 52 0.8                                 # Command44 测试AT
at 224 52 0.8                                # Command46 版本信息
at 312 52 1.5                                # Command47 扫描WIFI
at 64 84 0.8                                 # Command49 设置单链接
shot commands

# Joining the network: station mode, scan, join with the design values ("WN7330").
at 940 545 0.3                              # Command84 清空接收数据
at 844 545 0.3                              # Command83 清空发送数据
at "${tab_wifi[@]}"
at 316 68 0.8                                # Command4 设置 (Station模式)
at "${tab_common[@]}"
at 312 52 1.5                                # Command47 扫描WIFI
at "${tab_wifi[@]}"
at 312 136 4                                 # Command21 连接WIFI
shot wifi

# AT发送 over a TCP link to a listener on this computer.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
c, _ = s.accept()
while c.recv(4096): pass
' "$port" &
peer=$!
sleep 0.3
at 940 545 0.3                              # Command84 清空接收数据
at 844 545 0.3                              # Command83 清空发送数据
at "${tab_net[@]}"
typeinto 224 185 127.0.0.1                   # Text8
typeinto 224 209 "$port"                     # Text9
at 324 196 1.5                               # Command16 连接
typeinto 592 512 "Hello WN7330"              # Text23, the send box
at 664 596 2                                 # Command86 AT发送
shot sending

# The receive log's context menu.
at 830 150 0.8 3                             # Text25, right button
screen_shot tools
xdotool key Escape

# The scan window (the command pages' menu, 网络扫描…) over three scans, following the joined
# network, and the link table (连接状态…) with the TCP link of the step before. Positions inside
# them are the windows' own.
open_view() {  # $1: how many entries down the command pages' menu
  at "${tab_common[@]}"
  at 300 300 0.6 3                           # an empty spot of the page, right button
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 1
}
open_view 3                                  # 网络扫描…
vwin=$(xdotool search --sync --name '^网络扫描$' | head -1)
xdotool windowmove "$vwin" 20 20
sleep 0.5
vwin_at() { xdotool mousemove --window "$vwin" "$1" "$2" click 1; sleep "${3:-0.4}"; }
vwin_at 86 20 1                    # joinedQuery 查询已加入
for _ in 1 2 3; do vwin_at 28 20 2.5; done   # scanButton 扫描
xdotool mousemove 1270 710
sleep 0.5
import -window "$vwin" "$out/scan.png"
echo "wrote $out/scan.png"
xdotool windowunmap "$vwin"
open_view 4                                  # 连接状态…
lwin=$(xdotool search --sync --name '^连接状态$' | head -1)
xdotool windowmove "$lwin" 20 20
sleep 0.5
xdotool mousemove --window "$lwin" 28 20 click 1   # linksQuery 刷新
sleep 1
xdotool mousemove 1270 710
sleep 0.3
import -window "$lwin" "$out/links.png"
echo "wrote $out/links.png"
xdotool windowunmap "$lwin"

# The script window (F5) running the example station_join.at, typed in (the password given in
# the values field, so it shows masked). Positions are the script window's own.
at 600 52 0.3                                # an empty spot of the command page: focus
xdotool key F5
sleep 1
swin=$(xdotool search --sync --name 'AT 脚本' | head -1)
xdotool windowmove "$swin" 60 40
sleep 0.5
swin_at() { xdotool mousemove --window "$swin" "$1" "$2" click 1; sleep "${3:-0.4}"; }
swin_at 280 130                              # scriptEditor
xdotool key ctrl+a Delete
while IFS= read -r line; do xdotool type --delay 5 "$line"; xdotool key Return; done <<'SCRIPT'
# Station join: become a station, join the network, read the address.
set SSID=WN7330
AT+RST                  expect "ready" timeout 5s
wait 200ms
AT+CWMODE=1
AT+CWJAP="${SSID}","${PASS}"   expect "WIFI GOT IP" timeout 20s
expect "OK"
AT+CIFSR                expect /STAIP,"\d+\.\d+\.\d+\.\d+"/
SCRIPT
swin_at 250 239                              # scriptValues
xdotool type --delay 10 "PASS=5820417396"
swin_at 98 284 7                             # runScript 运行
xdotool mousemove 1200 700
sleep 0.5
import -window "$swin" "$out/scripts.png"
echo "wrote $out/scripts.png"
