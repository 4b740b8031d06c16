#!/usr/bin/env bash
# Starts the simulated module on a pseudo-terminal under a free COM number, then the
# tool. With a display, the tool is yours: the module stops when the tool exits.
# Without one, both run under Xvfb and a short scripted demo plays in the real
# window: choose the module's port, open it, type station address 1, read the
# temperature. A screenshot is saved after each step.
#
# usage: scripts/demo.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
  # A settings store of its own, so the demo leaves nothing behind.
  export XDG_CONFIG_HOME
  XDG_CONFIG_HOME=$(mktemp -d)
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$headless" = 1 ]; then rm -rf "$XDG_CONFIG_HOME"; fi
}
trap cleanup EXIT

if [ "$headless" = 1 ]; then
  display_fd=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_fd" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$display_fd" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$display_fd")"
  rm -f "$display_fd"
fi

# The module, under the first COM number in 1..16 that no device of this machine uses.
com=$("$bin/velt4410-sim" --print-free-com)
sim_out=$(mktemp -u)
mkfifo "$sim_out"
"$bin/velt4410-sim" --com "$com" --input 12mA >"$sim_out" &
sim_pid=$!
pids+=("$sim_pid")
read -r ready device <"$sim_out"
rm -f "$sim_out"
[ "$ready" = READY ] || { echo "demo: the simulated module did not start" >&2; exit 1; }
echo "Simulated VELT4410 on $device, listed as COM$com (station address 1, 9600 8N1)."

if [ "$headless" = 0 ]; then
  "$bin/velt4410"
  exit 0
fi

shots="$root/screenshots"
mkdir -p "$shots"
shot() {
  import -window root "$shots/$1.png"
  echo "screenshot: $shots/$1.png"
}

"$bin/velt4410" &
pids+=($!)

sleep 1
shot 01-splash
win=$(timeout 10 xdotool search --sync --onlyvisible --name "VELT4410 调试软件" | head -n1)
sleep 1.5
shot 02-main-window

# Places in the window, in pixels from its client area (15 twips a pixel): a group's
# place plus the control's place within it, plus half the control.
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
click 56 82                       # ComboPort: Frame1 (16,56) + (8,16) + half of 65x20
xdotool type --delay 50 "COM$com"
xdotool key Return
click 136 83                      # Combt: Frame1 (16,56) + (80,16) + half of 81x22
xdotool type --delay 50 "9600"
xdotool key Return
sleep 0.3
shot 03-port-chosen
click 131 106                     # cmdOpenPort: Frame1 (16,56) + (96,39) + half of 39x23
sleep 0.3
shot 04-port-open
click 415 97                      # Slaveaddr: Frame15 (384,64) + (7,21) + half of 49x25
xdotool key ctrl+a
xdotool type "1"
shot 05-station-address
click 188 172                     # Command8: Frame3 (16,136) + (144,24) + half of 57x25
sleep 1.5                         # line time, silence detection and the 300 ms reply delay
shot 06-temperature-read
