#!/usr/bin/env bash
# Endurance: the tools left running for a shift, sampled for memory and descriptors.
# Builds nothing: give it the folder that holds the programs.
#
#   tools/bench/run-endurance.sh BIN_DIR [--minutes M] [--sample-seconds S]
#       [--buses N] [--warm-up-minutes W] [--only "watch window assistant"] [--check]
#
#   watch      velt4410-cli watch temperature --interval 0 over N buses (8 modules
#              each, every bus a device server of its own, one simulator: --tcp-count)
#   window     the window under Xvfb with its port open on a simulated module: its
#              50 ms poll, and a temperature read every 2 s clicked as a technician would
#   assistant  the assistant under Xvfb on its trend page, watching a simulated module
#              through a device server once a second and drawing its live chart
#              (velt4410-assistant --port tcp://... --trend 1)
#
# They run side by side. Each process is sampled every S seconds (default 60): its
# resident memory (VmRSS), threads and open descriptors. Printed: the table, then the memory growth after the
# warm-up (default 5 minutes) as MB per hour, the descriptors' spread after it, and
# for watch its reads and failures (its summary, on Ctrl-C). Goals: memory growth
# under 1 MB per hour after the first 5 minutes, descriptors flat, no read lost that
# the line did not lose (the simulator's line loses none).
#
# --check turns the goals into the exit status, for a short run (a few minutes) in
# the checked build: no more descriptors than at the warm-up's end, no failed read, and memory
# grown by at most 2 MB after it (a short run cannot tell 1 MB an hour from noise; it
# finds a leak of a few hundred bytes a read).
set -u

usage() {
  echo "usage: $0 BIN_DIR [--minutes M] [--sample-seconds S] [--buses N] [--warm-up-minutes W] [--only \"watch window assistant\"] [--check]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
MINUTES=60
SAMPLE=60
BUSES=32
WARM_UP=5
ONLY="watch window assistant"
CHECK=0
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) MINUTES=$2; shift 2 ;;
    --sample-seconds) SAMPLE=$2; shift 2 ;;
    --buses) BUSES=$2; shift 2 ;;
    --warm-up-minutes) WARM_UP=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --check) CHECK=1; shift ;;
    *) usage ;;
  esac
done
PYTHON=/usr/bin/python3

WORK=$(mktemp -d /tmp/velt4410-endurance-XXXXXX)
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Each program's soak runs beside the others, in a subshell of its own that stops what
# it started (PIDS); at the end, or an interruption, whatever is left is stopped.
PIDS=()
stop_started() { # the last started first: a window before its X server
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${PIDS[i]}" 2>/dev/null
    wait "${PIDS[i]}" 2>/dev/null
  done
}
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do kill_tree "$child"; done
  kill -TERM "$1" 2>/dev/null
}
cleanup() {
  local child
  for child in $(ps -o pid= --ppid $$); do kill_tree "$child"; done
  stop_started
  rm -rf "$WORK"
}
trap cleanup EXIT

# Samples PID for SECONDS every SAMPLE seconds; prints the table and the verdict
# against the goals, and exits 1 under --check when a goal is missed.
SAMPLER='
import os, sys, time
pid, seconds, every, warm_up, check, label = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), sys.argv[5] == "1", sys.argv[6]
def sample():
    status = {}
    for line in open(f"/proc/{pid}/status"):
        key, _, value = line.partition(":")
        status[key] = value.split()
    return int(status["VmRSS"][0]) / 1024.0, int(status["Threads"][0]), len(os.listdir(f"/proc/{pid}/fd"))
rows = []
start = time.monotonic()
while True:
    elapsed = time.monotonic() - start
    try:
        rss, threads, fds = sample()
    except OSError:
        print(f"{label}: the process ended after {elapsed:.0f} s"); sys.exit(1)
    rows.append((elapsed, rss, threads, fds))
    print(f"{label}  {elapsed / 60:6.1f} min  {rss:8.2f} MB  {threads:4d} threads  {fds:5d} descriptors", flush=True)
    if elapsed >= seconds:
        break
    time.sleep(min(every, max(0.0, seconds - elapsed)))
after = [r for r in rows if r[0] >= warm_up] or rows[-1:]
first, last = after[0], after[-1]
hours = max((last[0] - first[0]) / 3600.0, 1e-9)
growth = last[1] - first[1]
# A descriptor closed after the warm-up (a thread that Qt ends when idle) is no
# leak; one more than at the end of the warm-up is.
fd_growth = max(r[3] for r in after) - first[3]
print(f"{label}: after the warm-up, memory {first[1]:.2f} -> {last[1]:.2f} MB ({growth:+.2f} MB, {growth / hours:+.2f} MB per hour), "
      f"descriptors {min(r[3] for r in after)} to {max(r[3] for r in after)}, threads {min(r[2] for r in after)} to {max(r[2] for r in after)}")
if check and (fd_growth > 0 or growth > 2.0):
    print(f"{label}: LEAK: descriptors must not grow and memory must grow by at most 2 MB after the warm-up"); sys.exit(1)
'

STATUS=0
SECONDS_TOTAL=$(awk -v m="$MINUTES" 'BEGIN { print m * 60 }')
WARM_UP_SECONDS=$(awk -v m="$WARM_UP" 'BEGIN { print m * 60 }')
echo "[$(date -u +%FT%TZ), load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $MINUTES min, a sample every $SAMPLE s]"

soak_watch() {
  trap - EXIT
  local STATUS=0
  ulimit -n "$(ulimit -Hn)" 2>/dev/null
  exec {simfd}< <(exec "$BIN/velt4410-sim" --tcp-count "$BUSES" --address 1,2,3,4,5,6,7,8 </dev/null)
  PIDS+=($!)
  URLS=()
  for ((n = 0; n < BUSES; n++)); do
    if ! read -r -t 60 -u "$simfd" line || [ "${line%% *}" != READY ]; then
      echo "the simulator did not start: ${line:-nothing}" >&2
      exit 1
    fi
    URLS+=(--port "${line#READY }")
  done
  # The CSV lines go nowhere: an hour of them is some 200 MB. The summary comes on
  # standard error at Ctrl-C.
  "$BIN/velt4410-cli" watch temperature --interval 0 "${URLS[@]}" >/dev/null 2>"$WORK/watch.err" &
  WATCH_PID=$!
  PIDS+=("$WATCH_PID")
  $PYTHON -c "$SAMPLER" "$WATCH_PID" "$SECONDS_TOTAL" "$SAMPLE" "$WARM_UP_SECONDS" "$CHECK" "watch, $BUSES buses" || STATUS=1
  kill -INT "$WATCH_PID" 2>/dev/null
  wait "$WATCH_PID" 2>/dev/null
  # "N rounds, R reads, F failed in S s (X reads/s); ...": every read of the run, and
  # those that failed.
  summary=$(grep -E '^[0-9]+ rounds, [0-9]+ reads, [0-9]+ failed' "$WORK/watch.err" | tail -n1)
  echo "watch: ${summary:-no summary}"
  failed=$(sed -E 's/^[0-9]+ rounds, [0-9]+ reads, ([0-9]+) failed.*/\1/' <<<"$summary")
  if [ -z "$summary" ] || { [ "$CHECK" = 1 ] && [ "$failed" != 0 ]; }; then
    STATUS=1
    tail -5 "$WORK/watch.err" >&2
  fi
  stop_started
  return $STATUS
}

# An X server for a window: each its own, so that neither covers the other's clicks.
start_display() {
  for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "$tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
  done
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display.$1" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display.$1" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$WORK/display.$1")"
}

soak_window() {
  trap - EXIT
  local STATUS=0
  start_display window
  com=$("$BIN/velt4410-sim" --print-free-com)
  exec {comfd}< <(exec "$BIN/velt4410-sim" --com "$com" </dev/null)
  PIDS+=($!)
  read -r -t 30 -u "$comfd" ready device
  [ "${ready:-}" = READY ] || { echo "window: the simulated module did not start" >&2; exit 1; }
  "$BIN/velt4410" &
  WINDOW_PID=$!
  PIDS+=("$WINDOW_PID")
  win=$(timeout 20 xdotool search --sync --onlyvisible --name "VELT4410 调试软件" | head -n1)
  sleep 1.5
  # The places of scripts/demo.sh: the port, its rate, Open, the station address.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
  click 56 82; xdotool type --delay 50 "COM$com"; xdotool key Return
  click 136 83; xdotool type --delay 50 "9600"; xdotool key Return
  sleep 0.3
  click 131 106
  sleep 0.3
  click 415 97; xdotool key ctrl+a; xdotool type "1"
  # A temperature read every 2 s (Command8), as long as the sampling runs.
  (while kill -0 "$WINDOW_PID" 2>/dev/null; do click 188 172; sleep 2; done) 2>/dev/null &
  PIDS+=($!)
  $PYTHON -c "$SAMPLER" "$WINDOW_PID" "$SECONDS_TOTAL" "$SAMPLE" "$WARM_UP_SECONDS" "$CHECK" "window, 50 ms poll" || STATUS=1
  stop_started
  return $STATUS
}

soak_assistant() {
  trap - EXIT
  local STATUS=0
  start_display assistant
  exec {assistantsimfd}< <(exec "$BIN/velt4410-sim" --tcp 0 --address 1 </dev/null)
  PIDS+=($!)
  read -r -t 30 -u "$assistantsimfd" ready url
  [ "${ready:-}" = READY ] || { echo "assistant: the simulated module did not start" >&2; exit 1; }
  "$BIN/velt4410-assistant" --port "$url" --trend 1 2>"$WORK/assistant.err" &
  ASSISTANT_PID=$!
  PIDS+=("$ASSISTANT_PID")
  $PYTHON -c "$SAMPLER" "$ASSISTANT_PID" "$SECONDS_TOTAL" "$SAMPLE" "$WARM_UP_SECONDS" "$CHECK" "assistant, live chart" || STATUS=1
  stop_started
  return $STATUS
}

SOAKS=()
for program in $ONLY; do
  case "$program" in
    watch | window | assistant) ;;
    *) usage ;;
  esac
  soak_"$program" &
  SOAKS+=($!)
done
for soak in "${SOAKS[@]}"; do
  wait "$soak" || STATUS=1
done
exit $STATUS
