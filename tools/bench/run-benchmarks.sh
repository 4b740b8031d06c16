#!/usr/bin/env bash
# Runs the tool's benchmarks and prints their figures. Builds nothing: give it the
# folder that holds the built programs (velt4410, velt4410-sim, bench_idle,
# bench_latency), e.g.
#
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build-bench --target velt4410 velt4410-sim bench_idle bench_latency
#   tools/bench/run-benchmarks.sh build-bench/bin [--idle-seconds N] [--reads N]
#
# Goals: idle with the port open at most 0.5 % of one core; resident memory after
# start at most 60 MB; from a read button to the decoded value the tool adds at most
# 10 ms (p99 over 100 reads at 9600 baud against the simulator).
#
# The figures are sensitive to the machine's load (printed before each run): on a
# busy machine, run again.

set -u

usage() { echo "usage: $0 BIN_DIR [--idle-seconds N] [--reads N]" >&2; exit 2; }
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
IDLE_SECONDS=20
READS=100
while [ $# -gt 0 ]; do
  case "$1" in
    --idle-seconds) IDLE_SECONDS=$2; shift 2 ;;
    --reads) READS=$2; shift 2 ;;
    *) usage ;;
  esac
done
for program in velt4410-sim bench_idle bench_latency; do
  [ -x "$BIN/$program" ] || { echo "missing $BIN/$program (build it first)" >&2; exit 2; }
done

load() { echo "[load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores]"; }
# The runtime folder only silences a Qt warning about XDG_RUNTIME_DIR.
RUNTIME_DIR=$(mktemp -d /tmp/velt4410-bench-run-XXXXXX)
chmod 700 "$RUNTIME_DIR"
export XDG_RUNTIME_DIR="$RUNTIME_DIR"

cat <<EOF
== VELT4410 benchmarks ($BIN)
Method, in brief (each program's header comment has it in full):
 - bench_idle: the simulated module on a pseudo-terminal as COM1; the real main window
   in-process (QPA offscreen) on the real Qt services, shown, COM1 opened at 9600 with its
   open button; CPU time of the process (getrusage, user + system) over $IDLE_SECONDS s of
   idle, as a share of one core; VmRSS after load, after open and after idle.
 - velt4410 under Xvfb (when Xvfb and xdotool are there): the real executable, its VmRSS
   3 s after start (the splash gone), then its open button clicked with xdotool (COM1 at
   9600 preselected in its settings) and its CPU time (/proc/PID/stat) over the idle time.
 - bench_latency: the same in-process window, $READS reads of the temperature (Command8)
   at random moments; per read the press, the end of the write (OnSend), the poll ticks,
   OnComm, Timer1's tick and the value in TC, on a monotonic clock. Dictated: request
   8.33 ms + turnaround 3.65 ms (+ the module's own, measured directly) + reply 7.29 ms,
   the wait for the next 50 ms poll, OnComm 2 or 3 polls after the reading poll, 300 ms.
   Added = total - dictated = (a) press->write + (c) OnComm tick lateness
   + (b) OnComm tick->value - 300 ms (+ 50 ms per missed poll slot).
EOF

echo
echo "== bench_idle"
load
"$BIN/bench_idle" --seconds "$IDLE_SECONDS"

# --- The real executable under a virtual X server ---
xvfb_variant() {
  if [ ! -x "$BIN/velt4410" ] || ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "  skipped: needs $BIN/velt4410, Xvfb and xdotool"
    return 0
  fi
  local config sim_pid="" x_pid="" tool_pid="" sim_fd x_fd line device display window
  config=$(mktemp -d /tmp/velt4410-bench-XXXXXX)
  stop_all() {
    local pid
    for pid in "$tool_pid" "$sim_pid" "$x_pid"; do
      [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    tool_pid="" sim_pid="" x_pid=""
    [ -n "${sim_fd:-}" ] && exec {sim_fd}<&-
    [ -n "${x_fd:-}" ] && exec {x_fd}<&-
    sim_fd="" x_fd=""
    rm -rf "$config"
  }
  trap 'stop_all; exit 130' INT TERM
  # The simulator's port as COM1 (position 0 of the port list), 9600 (position 5 of
  # the rate list), as the tool stores them.
  mkdir -p "$config/velt4410"
  printf '[Config]\nComPort=0\nBaudrate=5\n' > "$config/velt4410/velt4410.ini"

  exec {sim_fd}< <(XDG_CONFIG_HOME=$config exec "$BIN/velt4410-sim" --com 1)
  sim_pid=$!
  if ! read -r -t 10 -u "$sim_fd" line || [ "${line%% *}" != READY ]; then
    echo "  the simulator did not start"; stop_all; return 1
  fi
  device=${line#READY }
  exec {x_fd}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  x_pid=$!
  if ! read -r -t 10 -u "$x_fd" display; then
    echo "  Xvfb did not start"; stop_all; return 1
  fi

  DISPLAY=:$display XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb "$BIN/velt4410" >/dev/null 2>&1 &
  tool_pid=$!
  sleep 3 # the moment measured: 3 s after start, the splash gone (it closes at 2 s)
  local rss_start
  rss_start=$(awk '/^VmRSS:/ {printf "%.1f", $2/1024}' "/proc/$tool_pid/status")
  echo "  VmRSS 3 s after start: $rss_start MB  (goal <= 60 MB)"

  # The main window is the one 703 pixels wide; its open button sits at (131, 106)
  # of the client area (group Frame1 at 16,56, button at 96,39, 39 x 23).
  window=""
  for candidate in $(DISPLAY=:$display xdotool search --all --pid "$tool_pid" --onlyvisible --name . 2>/dev/null); do
    if DISPLAY=:$display xdotool getwindowgeometry "$candidate" | grep -q 'Geometry: 703x'; then
      window=$candidate
    fi
  done
  if [ -z "$window" ]; then
    echo "  the main window was not found"; stop_all; return 1
  fi
  DISPLAY=:$display xdotool mousemove --window "$window" 131 106 click 1
  local opened=no
  for _ in $(seq 50); do
    if ls -l "/proc/$tool_pid/fd" 2>/dev/null | grep -q -- "-> $device\$"; then opened=yes; break; fi
    sleep 0.1
  done
  if [ "$opened" != yes ]; then
    echo "  the tool did not open $device"; stop_all; return 1
  fi
  sleep 1 # the click's repaint settles

  local ticks_per_second cpu_before cpu_after
  ticks_per_second=$(getconf CLK_TCK)
  # utime and stime: fields 14 and 15 of /proc/PID/stat, after the name in brackets.
  cpu_ticks() { sed 's/.*) //' "/proc/$tool_pid/stat" | awk '{print $12 + $13}'; }
  cpu_before=$(cpu_ticks)
  sleep "$IDLE_SECONDS"
  cpu_after=$(cpu_ticks)
  awk -v t=$((cpu_after - cpu_before)) -v hz="$ticks_per_second" -v s="$IDLE_SECONDS" \
    'BEGIN { p = 100 * t / hz / s; printf "  idle CPU with %s open: %.3f %% of one core (%.2f s CPU over %d s; goal <= 0.5 %%)  %s\n", "COM1", p, t / hz, s, (p <= 0.5 ? "OK" : "MISSED") }'
  awk '/^VmRSS:/ {printf "  VmRSS after idle: %.1f MB\n", $2/1024} /^VmHWM:/ {printf "  VmHWM (peak): %.1f MB\n", $2/1024}' \
    "/proc/$tool_pid/status"
  stop_all
  trap - INT TERM
}

echo
echo "== velt4410 executable under Xvfb"
load
xvfb_variant

echo
echo "== bench_latency"
load
"$BIN/bench_latency" --reads "$READS"

rm -rf "$RUNTIME_DIR"
