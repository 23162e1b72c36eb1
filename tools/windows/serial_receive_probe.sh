#!/usr/bin/env bash
# Why a Windows program under Wine receives nothing on a COM port mapped to a pseudo-terminal:
# a small Windows program (comm_probe.c) waits for a received byte on COM1 the two ways Windows
# programs wait, with and without a library that gives the pseudo-terminal the modem-status
# requests serial ports answer (tests/helpers/modem_line_shim.c, loaded into Wine with
# LD_PRELOAD), while this script sends "OK\r\n" from the far end. Prints one line per case and
# keeps Wine's serial trace of the case the console's serial library uses.
#
#   tools/windows/serial_receive_probe.sh [OUT-DIR]
#
# Needs what tools/windows/setup.sh installs (Wine, MinGW-w64, socat).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(realpath "${1:-$root/build-windows}")
mkdir -p "$out"
# shellcheck source=tools/windows/wine_lib.sh
source "$here/wine_lib.sh"

x86_64-w64-mingw32-gcc -O2 -o "$work/comm_probe.exe" "$here/comm_probe.c"
gcc -shared -fPIC -O2 -o "$work/modem_shim.so" "$root/tests/helpers/modem_line_shim.c" -ldl

wine_prefix
# One case: the probe waits (mode iocp or event), the far end sends 2 s after it says it waits
# (or after 5 s, if the wait itself blocks the probe before it can say so).
probe() {
  local mode=$1 shim=$2 trace=${3:--all}
  echo 0 >"$work/lines"
  # A fresh pair each time: nothing left over from the case before.
  rm -f "$work/com1" "$work/far"
  socat pty,raw,echo=0,link="$work/com1" pty,raw,echo=0,link="$work/far" 2>/dev/null &
  local sp=$!
  pids+=($sp)
  for _ in $(seq 50); do [ -e "$work/far" ] && break; sleep 0.1; done
  WINEDEBUG=-all wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink -f "$work/com1")" /f \
    >/dev/null 2>&1
  WINEDEBUG=-all wineserver -k 2>/dev/null || true  # the port mapping is read when Wine starts
  WINEDEBUG=-all wineserver -w
  local env=()
  [ "$shim" = 1 ] && env=(LD_PRELOAD="$work/modem_shim.so" WN_MODEM_SHIM_STATE="$work/lines")
  env "${env[@]}" WINEDEBUG="$trace" wine "$work/comm_probe.exe" '\\.\COM1' "$mode" 6000 \
    >"$work/out" 2>"$work/trace" &
  local p=$!
  for _ in $(seq 50); do grep -q ready "$work/out" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  printf 'OK\r\n' >"$work/far"
  local rc=0
  wait "$p" || rc=$?
  tr -d '\r' <"$work/out" | grep -v '^ready$' | sed "s/^/  /"
  echo "  => $([ $rc -eq 0 ] && echo received || echo 'nothing received')"
  WINEDEBUG=-all wineserver -k 2>/dev/null || true
  WINEDEBUG=-all wineserver -w
  { kill "$sp" && wait "$sp"; } 2>/dev/null || true
}

echo "Wine $(wine --version 2>/dev/null)"
for shim in 0 1; do
  for mode in event iocp; do
    echo "-- wait through $([ "$mode" = iocp ] && echo 'a completion port, no event (as the serial library does)' || echo 'an event in the OVERLAPPED'); modem-status library: $([ "$shim" = 1 ] && echo loaded || echo none)"
    probe "$mode" "$shim"
  done
done
echo "-- Wine's serial trace of the completion-port case with the library loaded"
probe iocp 1 +comm,+serial >/dev/null
cp "$work/trace" "$out/wine-serial-trace.txt"
grep -n 'IOCTL_SERIAL_WAIT_ON_MASK\|wait_for_event' "$out/wine-serial-trace.txt" | head -3 | sed 's/^/  /'
echo "  (whole trace: $out/wine-serial-trace.txt)"
