#!/usr/bin/env bash
# What the built program costs while nothing happens, measured from outside, side by side in one
# run with CuteCom (a general serial terminal): both run under a virtual display (Xvfb with
# openbox), each on a pseudo-terminal of its own that stays silent; first with the port closed,
# then open. Per phase and program, with the programs it started (the console's picture turns):
# context switches per second (voluntary and involuntary, all threads, from
# /proc/<pid>/task/*/status: every wake-up is one) and CPU as % of one core, from the scheduler's
# run time of each thread (/proc/<pid>/task/*/schedstat, nanoseconds) and, coarser, from utime
# and stime (/proc/<pid>/stat, ticks of 10 ms: a few in a minute).
#
#   bench/idle_bench.sh [SECONDS per phase (60)] [BUILD dir (build)]
#
# The console opens its port by a click on 打开串口 (the port path remembered as typed in a
# temporary settings folder), CuteCom by its Open key (Alt+O, the path in its session). Each open
# is checked in /proc/<pid>/fd. Without CuteCom only the console is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
build=${2:-build}
console=$build/wn7330-console
[[ -x $console ]] || { echo "build the program first ($console)" >&2; exit 1; }
for tool in Xvfb openbox xdotool socat; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
have_cutecom=1
command -v cutecom >/dev/null || have_cutecom=0

tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

display=:${WN_IDLE_DISPLAY:-97}
Xvfb "$display" -screen 0 2200x1000x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Two silent pty pairs: one end for each program, the other held open by socat.
pty_pair() {
    socat "pty,raw,echo=0,link=$tmp/a$1" "pty,raw,echo=0,link=$tmp/b$1" </dev/null >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [[ -e $tmp/a$1 ]] && break; sleep 0.1; done
    pty=$(readlink -f "$tmp/a$1")
}
pty_pair 1
console_pty=$pty
pty_pair 2
cutecom_pty=$pty

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME/wn7330" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/wn7330/wn7330-console.conf" <<CONF
[port]
name=$console_pty
typed=true
CONF
# CuteCom's session names its device.
mkdir -p "$XDG_CONFIG_HOME/CuteCom"
cat >"$XDG_CONFIG_HOME/CuteCom/CuteCom5.conf" <<CONF
[sessions]
1\BaudRate=115200
1\DataBits=8
1\Device=$cutecom_pty
1\FlowControl=0
1\OpenMode=3
1\Parity=0
1\StopBits=1
1\autoReconnect=false
1\name=Default
size=1
CONF

"$console" >"$tmp/console.out" 2>&1 &
cpid=$!
pids+=($cpid)
kpid=""
if ((have_cutecom)); then
    cutecom >"$tmp/cutecom.out" 2>&1 &
    kpid=$!
    pids+=($kpid)
fi
sleep 7  # the console settles its start position for a few seconds after it shows
cwin=$(xdotool search --onlyvisible --pid "$cpid" --name 'WN7330' | head -1)
# Away from the screen's edges (where docking would watch the pointer) and beside CuteCom.
xdotool windowmove "$cwin" 60 120
if [[ -n $kpid ]]; then
    kwin=$(xdotool search --onlyvisible --pid "$kpid" --name 'CuteCom' | head -1)
    xdotool windowmove "$kwin" 1400 100
fi
# The first round of pictures is read and sent to the server by the console itself (a few
# seconds), and the toolkit finishes start-up's work (its caches) within half a minute: what is
# measured is what follows, all day.
sleep "${WN_IDLE_SETTLE:-30}"
xdotool mousemove 2190 990

# A program with the programs it started (the console's picture turns are made by one).
family() {
    echo "$1"
    cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | grep . || true
}
# Context switches and run time (ns, the scheduler's own count) of each thread of a program and
# its children ("tid switches ns" lines). A thread that ends takes its counts with it (a helper
# thread of the toolkit that finishes its work), so a phase samples every second and adds up,
# per thread, what it last showed beyond what it first showed (0 for a new thread).
thread_counts() {
    local s tid p
    for p in $(family "$1"); do
        for s in /proc/"$p"/task/*/status; do
            tid=${s%/status}
            tid=${tid##*/}
            awk -v tid="$tid" -v ns="$(cut -d' ' -f1 "${s%/status}/schedstat" 2>/dev/null)" \
                '/ctxt_switches/ {t += $2} END {if (NR) print tid, t, ns + 0}' "$s" 2>/dev/null || true
        done
    done
}
# Samples the program's threads every second for `secs`; prints the switches and the run time
# (ns) of all its threads.
switches_over() {
    local pid=$1 first last
    first=$(thread_counts "$pid")
    last=$first
    for _ in $(seq "$secs"); do
        sleep 1
        last+=$'\n'$(thread_counts "$pid")
    done
    awk 'NR == FNR {if (!($1 in a)) {a[$1] = $2; r[$1] = $3}; next} {b[$1] = $2; q[$1] = $3}
         END {for (t in b) {s += b[t] - (t in a ? a[t] : 0); n += q[t] - (t in r ? r[t] : 0)}; print s + 0, n + 0}' \
        <(echo "$first") <(echo "$last")
}
# CPU ticks of a program and its children.
ticks() {
    local p t=0
    for p in $(family "$1"); do
        t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
    done
    echo "$t"
}
hz=$(getconf CLK_TCK)

measure() {  # phase name, then pids
    local phase=$1
    shift
    local -A t0 ds
    for p in "$@"; do t0[$p]=$(ticks "$p"); done
    local start
    start=$(date +%s.%N)
    local samplers=()
    for p in "$@"; do
        switches_over "$p" >"$tmp/switches.$p" &
        samplers+=($!)
    done
    wait "${samplers[@]}"
    local end
    end=$(date +%s.%N)
    for p in "$@"; do
        local t1 name
        t1=$(ticks "$p")
        local sw ns
        read -r sw ns <"$tmp/switches.$p"
        ds[$p]=$sw
        name=$([[ $p == "$cpid" ]] && echo "wn7330-console" || echo "cutecom")
        awk -v ph="$phase" -v n="$name" -v ds="${ds[$p]}" -v ns="$ns" -v dt=$((t1 - ${t0[$p]})) -v a="$start" -v b="$end" \
            -v hz="$hz" 'BEGIN {d = b - a; printf "%-12s %-15s %6.2f wake-ups/s  CPU %6.4f %% of a core, %6.3f %% by ticks  (%d switches, %.1f ms run, %d ticks in %.1f s)\n", ph, n, ds / d, 100 * ns / 1e9 / d, 100 * dt / hz / d, ds, ns / 1e6, dt, d}'
    done
}

holds() { ls -l /proc/"$1"/fd 2>/dev/null | grep -q -- "$2"; }

echo "idle benchmark: ${secs} s per phase, $(nproc) cores, display $display"
all=("$cpid")
[[ -n $kpid ]] && all+=("$kpid")
measure "port closed" "${all[@]}"

# Open both ports.
eval "$(xdotool getwindowgeometry --shell "$cwin")"  # X, Y: the client area's top-left
echo "console window at $X,$Y (client area)"
xdotool mousemove $((X + 327)) $((Y + 70)) click 1
sleep 1
if [[ -n $kpid ]]; then
    xdotool windowactivate --sync "$kwin"
    sleep 0.5
    xdotool key alt+o
    sleep 1
fi
xdotool mousemove 2190 990
sleep 2
# WN_IDLE_SHOT=file.png: how the screen looked with both ports opened.
[[ -n ${WN_IDLE_SHOT:-} ]] && command -v import >/dev/null && import -window root "$WN_IDLE_SHOT"
holds "$cpid" "$console_pty" || { echo "the console did not open $console_pty" >&2; exit 1; }
if [[ -n $kpid ]] && ! holds "$kpid" "$cutecom_pty"; then
    echo "CuteCom did not open $cutecom_pty; measured closed only" >&2
    all=("$cpid")
fi
measure "port open" "${all[@]}"
