#!/usr/bin/env bash
# Makes docs/window.png: the console under a virtual display, working the simulated module
# (port opened, a few common commands sent, the answers in the receive log).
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
tools/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target wn7330-console >/dev/null

display=:77
Xvfb $display -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
# Keep the pointer over the window so it stays in view (it tucks away at screen edges).
xdotool mousemove 600 400
build/wn7330-console --simulate >/dev/null 2>&1 &
app=$!
sleep 2
win=$(xdotool search --sync --name 'WN7330调试工具' | head -1)
xdotool windowmove "$win" 40 30
sleep 0.5
at() { xdotool mousemove $((40 + $1)) $((30 + $2)) click 1; sleep "${3:-0.4}"; }
# The simulated module is the last entry of the port list.
at 200 64
for _ in $(seq 1 40); do xdotool key Down; done
at 330 90 0.6                       # 打开串口
at 350 19                           # 常用命令
at 50 56 0.8                        # 测试AT
at 225 56 0.8                       # 版本信息
at 315 56 1.5                       # 扫描WIFI
at 50 86 0.8                        # 设置单链接 (leave the pointer over the window)
xdotool mousemove 600 400
sleep 0.5
import -window "$win" docs/window.png
echo "wrote docs/window.png"
