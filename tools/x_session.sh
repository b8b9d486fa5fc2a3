# Sourced by bash scripts that show windows: start_x_session SIZE SCRATCH starts Xvfb on a free
# display with a screen of SIZE (e.g. 1366x768), then the openbox window manager with settings
# of its own in SCRATCH, appends both to the caller's `pids` array and exports DISPLAY.
start_x_session() {
  local size=$1 scratch=$2
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$scratch/display")"
  HOME="$scratch" XDG_CONFIG_HOME="$scratch" XDG_CACHE_HOME="$scratch" openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}
