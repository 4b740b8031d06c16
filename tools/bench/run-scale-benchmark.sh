#!/usr/bin/env bash
# velt4410-cli at plant scale: N buses of eight modules each, every bus a device
# server of its own, all served by one simulator process (--tcp-count N). Builds
# nothing: give it the folder that holds velt4410-cli and velt4410-sim:
#
#   cmake --build build --target velt4410-cli velt4410-sim
#   nice tools/bench/run-scale-benchmark.sh build/bin [--buses "1 8 64 256 1024"]
#       [--gateway-buses "256"] [--watch-seconds 60] [--dead-share 10]
#
# For each N, over tcp:// (and modbus-tcp:// for the --gateway-buses):
#   apply --fleet  one profile applied to every module (a generated fleet file);
#   scan           stations 1 to 8 on every port;
#   watch          temperature --interval 0 for --watch-seconds, ended by Ctrl-C
#                  (SIGINT), each bus's reads per second against one bus's alone;
# each with its wall time, CPU time (user + system), peak memory (GNU time -v), the
# most threads and descriptors seen (/proc/PID/status and /proc/PID/fd, sampled every
# 50 ms), and the wall time against one bus's. apply --fleet also gives each bus's
# finish (when its last module's result reached the record file): the slowest bus
# against the median. Then the same N with --dead-share percent of the buses dead
# (--dead-share 0: none): half of them a device server that accepts and never answers
# (a simulator with --drop 100%), half a port that refuses (nothing listens).
#
# Goals: apply --fleet on 1,024 buses within 2x of one bus's wall time; CPU time per
# module within 1.5x from 8 to 1,024 buses; at most 300 MB at 1,024 buses; each bus's
# finish within 2x of the median; watch over 256 buses: every bus within 5 % of one
# bus's rate. The simulator shares the machine's cores with the CLI, so on a small
# machine its CPU time is part of what the CLI waits for: it is printed too.

set -u

usage() {
  echo "usage: $0 BIN_DIR [--buses \"1 8 64 256 1024\"] [--gateway-buses \"256\"] [--watch-seconds S] [--dead-share P]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
BUSES="1 8 64 256 1024"
GATEWAY_BUSES="256"
WATCH_SECONDS=60
DEAD_SHARE=10
while [ $# -gt 0 ]; do
  case "$1" in
    --buses) BUSES=$2; shift 2 ;;
    --gateway-buses) GATEWAY_BUSES=$2; shift 2 ;;
    --watch-seconds) WATCH_SECONDS=$2; shift 2 ;;
    --dead-share) DEAD_SHARE=$2; shift 2 ;;
    *) usage ;;
  esac
done
for program in velt4410-cli velt4410-sim; do
  [ -x "$BIN/$program" ] || { echo "missing $BIN/$program (build it first)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }
PYTHON=/usr/bin/python3
MODULES_PER_BUS=8
ADDRESSES=1,2,3,4,5,6,7,8

WORK=$(mktemp -d /tmp/velt4410-scale-bench-XXXXXX)
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
SIM_PIDS=()
cleanup() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
# The CLI raises its own soft limit; the benchmark's simulator and this shell may
# need the hard one too.
ulimit -n "$(ulimit -Hn)" 2>/dev/null

load() { echo "[load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores]"; }

# Starts one simulator serving COUNT buses and waits for its COUNT READY lines;
# appends their URLs to URLS. SIM_CPU_PID is the simulator's process.
start_sim() {
  local count=$1 fd line n
  shift
  exec {fd}< <(exec "$BIN/velt4410-sim" "$@" </dev/null)
  SIM_PIDS+=($!)
  SIM_CPU_PID=$!
  for ((n = 0; n < count; n++)); do
    if ! read -r -t 60 -u "$fd" line || [ "${line%% *}" != READY ]; then
      echo "the simulator did not start ($*): $line" >&2
      exit 1
    fi
    URLS+=("${line#READY }")
  done
}

stop_sims() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  SIM_PIDS=()
}

# CPU seconds a process has used so far (user + system, from /proc).
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Follows the CLI under GNU time until it ends: the most threads and descriptors it
# held at once, and, given a record file, when each port's last result came in.
# Prints "THREADS FDS" and, with a record, "SLOWEST_BUS_S MEDIAN_BUS_S BUSES_OVER_2X".
SAMPLER='
import json, os, statistics, sys, time
time_pid, record = int(sys.argv[1]), sys.argv[2]
start = time.monotonic()
pid = None
threads = fds = 0
finish = {}
offset = 0
def follow():
    global offset
    try:
        with open(record, "rb") as f:
            f.seek(offset)
            data = f.read()
    except OSError:
        return
    end = data.rfind(b"\n") + 1
    offset += end
    now = time.monotonic() - start
    for line in data[:end].splitlines():
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        if entry.get("entry") == "result":
            finish[entry["port"]] = now
while os.path.exists(f"/proc/{time_pid}"):
    if pid is None:
        try:
            children = open(f"/proc/{time_pid}/task/{time_pid}/children").read().split()
            pid = int(children[0]) if children else None
        except OSError:
            pass
    if pid is not None:
        try:
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("Threads:"):
                    threads = max(threads, int(line.split()[1]))
            fds = max(fds, len(os.listdir(f"/proc/{pid}/fd")))
        except OSError:
            pass
    if record != "-":
        follow()
    time.sleep(0.05)
if record != "-":
    follow()
print(threads, fds)
if record != "-" and finish:
    times = sorted(finish.values())
    median = statistics.median(times)
    print("%.2f %.2f %d" % (times[-1], median, sum(1 for t in times if t > 2 * median)))
'

# Each bus's reads per second in a watch's CSV output: the median and the slowest of
# the LIVE buses (the dead read nothing, or fail), against one bus alone, and the CPU
# time per read.
WATCH_RATES='
import collections, statistics, sys
path, seconds, live, cpu, one = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
reads = collections.Counter()
for line in list(open(path))[1:]:
    fields = line.rstrip("\n").split(",")
    if len(fields) > 2 and fields[2]:
        reads[fields[1]] += 1
    elif len(fields) == 2 and fields[1]:
        reads["one"] += 1
rates = sorted((n / seconds for n in reads.values()), reverse=True)[:live]
if not rates:
    print("no reads")
    sys.exit()
median, slowest = statistics.median(rates), rates[-1]
text = "per bus %.1f reads/s median, %.1f the slowest live" % (median, slowest)
if one > 0:
    text += " (%.1f %% and %.1f %% of one bus alone)" % (100 * median / one, 100 * slowest / one)
print(text + "; CPU %.0f us per read" % (1e6 * cpu / sum(reads.values())))
'

# Runs the CLI under GNU time with the sampler; sets WALL USER SYSTEM RSS_MB THREADS
# FDS STATUS (and SLOWEST MEDIAN STARVED with a record). The command's output goes to
# $WORK/out, its errors to $WORK/err. STOP_AFTER seconds: ended by SIGINT then.
measure() {
  local record=$1 time_pid cli_pid sampler_pid
  shift
  /usr/bin/time -v -o "$WORK/time" "$BIN/velt4410-cli" "$@" >"$WORK/out" 2>"$WORK/err" &
  time_pid=$!
  "$PYTHON" -c "$SAMPLER" "$time_pid" "$record" >"$WORK/sampled" &
  sampler_pid=$!
  if [ -n "${STOP_AFTER:-}" ]; then
    sleep "$STOP_AFTER"
    cli_pid=$(cat "/proc/$time_pid/task/$time_pid/children" 2>/dev/null)
    [ -n "$cli_pid" ] && kill -INT $cli_pid
  fi
  wait "$time_pid"
  wait "$sampler_pid"
  STATUS=$(sed -n 's/.*Exit status: //p' "$WORK/time")
  WALL=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  USER=$(sed -n 's/.*User time (seconds): //p' "$WORK/time")
  SYSTEM=$(sed -n 's/.*System time (seconds): //p' "$WORK/time")
  RSS_MB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time" | awk '{ printf "%.1f", $1 / 1024 }')
  read -r THREADS FDS < <(sed -n 1p "$WORK/sampled")
  SLOWEST=- MEDIAN=- STARVED=-
  [ "$record" != - ] && read -r SLOWEST MEDIAN STARVED < <(sed -n 2p "$WORK/sampled")
  : "${SLOWEST:=-}" "${MEDIAN:=-}" "${STARVED:=-}"
}

ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2fx", $1 / $2; else print "-" }'; }
cpu() { echo "$USER $SYSTEM" | awk '{ printf "%.2f", $1 + $2 }'; }

PROFILE="$WORK/transmitter.ini"
printf 'sensor = 4~20mA\nupper = 250.0\nlower = -50\noffset = -0.4\nsampling-rate = 90HZ\n' > "$PROFILE"

# The fleet file for URLS: eight modules on each bus, the one profile for all.
write_fleet() {
  local n a
  : > "$WORK/fleet.ini"
  for n in "${!URLS[@]}"; do
    for ((a = 1; a <= MODULES_PER_BUS; a++)); do
      printf '[bus%d/module%d]\nport = %s\naddress = %d\nprofile = transmitter.ini\n' \
        "$((n + 1))" "$a" "${URLS[$n]}" "$a"
    done
  done >> "$WORK/fleet.ini"
}

declare -A ONE_BUS # the wall time of one bus, by "scheme command"

# One row of the table for COMMAND (apply, scan, watch) over the buses in URLS, LIVE of
# them alive.
run_command() {
  local scheme=$1 command=$2 live=$3 label=$4 ports=() url sim_cpu_before sim_cpu extra=""
  for url in "${URLS[@]}"; do ports+=(--port "$url"); done
  sim_cpu_before=$(cpu_of "$SIM_CPU_PID")
  case "$command" in
    apply)
      rm -f "$WORK/record.jsonl"
      write_fleet
      STOP_AFTER='' measure "$WORK/record.jsonl" apply --fleet "$WORK/fleet.ini" --record "$WORK/record.jsonl"
      extra="$(grep -c '"result":"verified"' "$WORK/record.jsonl") verified, $(grep -c '"result":"failed"' "$WORK/record.jsonl") failed;"
      extra+=" slowest bus ${SLOWEST} s, median ${MEDIAN} s, over 2x the median: ${STARVED}"
      ;;
    scan)
      STOP_AFTER='' measure - scan --from 1 --to "$MODULES_PER_BUS" "${ports[@]}"
      extra="$(grep -c . "$WORK/out") lines of stations"
      ;;
    watch)
      STOP_AFTER=$WATCH_SECONDS measure - watch temperature --interval 0 "${ports[@]}"
      # One CSV line a round; with several ports the second field is the port.
      extra=$("$PYTHON" -c "$WATCH_RATES" "$WORK/out" "$WALL" "$live" "$(cpu)" "${ONE_BUS_RATE:-0}")
      ;;
  esac
  sim_cpu=$(echo "$(cpu_of "$SIM_CPU_PID") $sim_cpu_before" | awk '{ printf "%.2f", $1 - $2 }')
  local key="$scheme $command"
  [ "$label" = "1" ] && ONE_BUS[$key]=$WALL
  printf '%-6s %-11s %-5s %8.2f s %7s s %7.1f MB %6s %6s %8s  exit %-3s sim CPU %6s s  %s\n' \
    "$command" "$scheme" "$label" "$WALL" "$(cpu)" "$RSS_MB" "$THREADS" "$FDS" \
    "$(ratio "$WALL" "${ONE_BUS[$key]:-0}")" "$STATUS" "$sim_cpu" "$extra"
}

header() {
  printf '%-6s %-11s %-5s %10s %9s %10s %6s %6s %8s\n' command scheme buses wall CPU memory thr fds "vs 1 bus"
}

# All three commands over N buses, with DEAD of them dead.
run_buses() {
  local scheme=$1 n=$2 dead=$3 option silent refused label command
  label=$n
  [ "$scheme" = tcp ] && option=--tcp-count || option=--modbus-tcp-count
  silent=$((dead / 2))
  refused=$((dead - silent))
  URLS=()
  start_sim "$((n - dead))" "$option" "$((n - dead))" --address "$ADDRESSES"
  local live_pid=$SIM_CPU_PID
  if [ "$silent" -gt 0 ]; then
    start_sim "$silent" "$option" "$silent" --address "$ADDRESSES" --drop 100%
  fi
  if [ "$refused" -gt 0 ]; then
    # Ports nothing listens on any more: a simulator's, stopped.
    start_sim "$refused" "$option" "$refused"
    kill -TERM "$SIM_CPU_PID"; wait "$SIM_CPU_PID" 2>/dev/null
  fi
  SIM_CPU_PID=$live_pid
  [ "$dead" -gt 0 ] && label="$n-$dead"
  for command in apply scan watch; do
    [ "$command" = watch ] && [ "$n" = 1 ] && [ "$dead" = 0 ] && ONE_BUS_RATE=
    run_command "$scheme" "$command" "$((n - dead))" "$label"
    if [ "$command" = watch ] && [ "$n" = 1 ] && [ "$dead" = 0 ]; then
      ONE_BUS_RATE=$(awk -v s="$WALL" -F, 'NR > 1 && $2 != "" { r++ } END { printf "%.3f", r / s }' "$WORK/out")
    fi
  done
  stop_sims
}

echo "== velt4410-cli at plant scale ($BIN): buses of $MODULES_PER_BUS modules, watch $WATCH_SECONDS s"
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -sr), $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)"
echo "== descriptors: soft limit $(ulimit -Sn), hard $(ulimit -Hn)"
header
for n in $BUSES; do
  load
  run_buses tcp "$n" 0
done
for n in $GATEWAY_BUSES; do
  load
  run_buses modbus-tcp "$n" 0
done
if [ "$DEAD_SHARE" -gt 0 ]; then
  echo
  echo "== with $DEAD_SHARE % of the buses dead (half accept and never answer, half refuse)"
  header
  for n in $BUSES; do
    dead=$((n * DEAD_SHARE / 100))
    [ "$dead" -gt 0 ] || continue
    load
    run_buses tcp "$n" "$dead"
  done
fi
