# Shared by the Windows checks under Wine (sourced, not run): a work folder, a virtual display
# and a Wine prefix of the check's own, and everything ended and removed on exit.
#
#   source "$here/wine_lib.sh"   # sets $work, the EXIT trap; `pids+=($!)` for background jobs
#   wine_display 1400x900        # exports DISPLAY
#   wine_prefix                  # exports WINEPREFIX and friends, initialised

work=$(mktemp -d /tmp/wn7330-wine.XXXXXX)
pids=()
wine_cleanup() {
  WINEDEBUG=-all wineserver -k 2>/dev/null || true
  local p
  for p in "${pids[@]}"; do
    { kill "$p" && wait "$p"; } 2>/dev/null || true
  done
  rm -rf "$work"
}
trap wine_cleanup EXIT

# A display of the check's own (the first free number), of the given size.
wine_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
}

# A 64-bit Wine prefix of the check's own; no Mono or Gecko questions; Wine's messages off.
wine_prefix() {
  export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
}
