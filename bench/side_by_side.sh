#!/usr/bin/env bash
# The network page and a general network test tool (Packet Sender) fed the same loopback TCP flood
# in one run. The tool runs in its own window under Xvfb on display :98, with a temporary home (its
# settings: a TCP server on one port keeping its connections, traffic logged), and is measured from
# outside: its CPU from /proc/<pid>/stat, the writer's longest stall, and whether its traffic log
# holds every byte (the log is saved through its own "Save Log" button and compared with what was
# sent).
#
# Without the tool (or xdotool, xset, Xvfb) only the console's figures are printed.
#
#   bench/side_by_side.sh [MB [bench options]]   (build/ must hold wn7330-network-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-16}
bench=build/bench/wn7330-network-bench
[[ -x $bench ]] || bench=build/wn7330-network-bench
[[ -x $bench ]] || { echo "build the benchmarks first (cmake --build build)" >&2; exit 1; }

have() { command -v "$1" >/dev/null 2>&1; }
if ! have packetsender || ! have xdotool || ! have xset || ! have Xvfb; then
    echo "Packet Sender side by side skipped (needs packetsender, xdotool, x11-xserver-utils, xvfb)"
    exec "$bench" --mb "$mb" "${@:2}"
fi

home=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$home/.local/share/PacketSender"
cat >"$home/.local/share/PacketSender/ps_settings.ini" <<INI
[General]
tcpPort=$port
tcpServerEnable=true
udpServerEnable=false
sslServerEnable=false
logTrafficCheck=true
rolling500entryCheck=false
persistentTCPCheck=true
INI

export DISPLAY=:98
xvfb=""
if ! xdpyinfo >/dev/null 2>&1; then
    Xvfb :98 -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
fi
HOME=$home packetsender >"$home/ps.out" 2>&1 &
ps=$!
cleanup() {
    kill "$ps" 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 50); do
    ss -ltn | grep -q ":$port " && break
    sleep 0.2
done
ss -ltn | grep -q ":$port " || { echo "Packet Sender did not listen on $port" >&2; exit 1; }

"$bench" --mb "$mb" --external "$ps" "$port" --paced-seconds 0 --idle-seconds 0 ||
    echo "(the benchmark reported a failure: exit $?)"

# Its log as it shows it: with persistent connections the tool shows what a connection received
# in a window of its own ("TCP://You:<port>"); its "To Clipboard" button copies that text, which
# is then compared line by line with the flood (the tool shows the text as UTF-8, so the Chinese
# of GBK text shows as replacement characters: lines are counted by their ASCII parts).
win=$(xdotool search --name "^TCP://You:$port" 2>/dev/null | head -1 || true)
if [[ -z $win ]] || ! have xclip; then
    echo "packet sender log: its connection window not found (or no xclip)"
    "$bench" --no-flood --external "$ps" "$port" "${@:2}"
    exit
fi
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 312)) $((Y + 451)) click 1
sleep 3
xclip -o -selection clipboard >"$home/shown.txt" 2>/dev/null || true
python3 - "$home/shown.txt" "$mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
line = "0123456789 网络数据 abcdefghijklmnopqrstuvwxyz\r\n".encode("gbk")
total = mb * 1024 * 1024
lines = total // len(line)
shown = open(path, encoding="utf-8", errors="replace").read().splitlines()
whole = sum(1 for l in shown if l.startswith("0123456789 ") and l.endswith(" abcdefghijklmnopqrstuvwxyz"))
chinese = sum(1 for l in shown if "网络数据" in l)
state = "complete" if whole == lines else "INCOMPLETE"
print(f"packet sender log: {whole} of {lines} lines {state}; Chinese shown as sent in {chinese} of them")
PY

# The paced feed and the idle clients, both sides.
"$bench" --no-flood --external "$ps" "$port" "${@:2}" || echo "(the benchmark reported a failure: exit $?)"
