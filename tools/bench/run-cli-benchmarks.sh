#!/usr/bin/env bash
# velt4410-cli's benchmarks against the simulated module. Builds nothing: give it the
# folder that holds the built programs (velt4410-cli, velt4410-sim, bench_exchange):
#
#   cmake --build build --target velt4410-cli velt4410-sim bench_exchange
#   tools/bench/run-cli-benchmarks.sh build/bin [--runs N] [--reads N]
#
# 1. Reading every parameter: one `read all` against mbpoll run once per register,
#    as a script does it today; same simulator, at 9600 and 115200. Goal: 3x faster.
# 2. watch --interval 0: reads per second against the limit 1 / (the module's own
#    exchange time, measured by a bare termios master, bench_exchange, + 3.5
#    characters, 1.75 ms above 19200). Goal: 90 % of the limit, at 9600 and 115200.
# 3. detect: sixteen simulated ports (COM1 to COM16 in a private settings store), the
#    module on COM16 at 115200 and silent modules on the others. Goal: 3 s at most.
#    Then one silent port alone: it costs about the response timeouts of its probes.
# 4. A fleet: eight simulated buses with four modules each, one profile applied to all
#    32 with `apply --fleet`, against the same work done one module after another
#    (32 runs of `apply`), each on freshly started simulators. Goal: 6x faster. The
#    fleet run's CPU time and peak memory too (GNU time).
#
# The figures are sensitive to the machine's load (printed with them).

set -u

usage() { echo "usage: $0 BIN_DIR [--runs N] [--reads N]" >&2; exit 2; }
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
RUNS=5
READS=500
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --reads) READS=$2; shift 2 ;;
    *) usage ;;
  esac
done
for program in velt4410-cli velt4410-sim bench_exchange; do
  [ -x "$BIN/$program" ] || { echo "missing $BIN/$program (build it first)" >&2; exit 2; }
done
MBPOLL=$(command -v mbpoll || true)

WORK=$(mktemp -d /tmp/velt4410-cli-bench-XXXXXX)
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

load() { echo "[load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores]"; }

# Starts a simulator and waits for its READY line; sets DEVICE.
start_sim() {
  local fd line
  exec {fd}< <(exec "$BIN/velt4410-sim" "$@")
  SIM_PIDS+=($!)
  if ! read -r -t 10 -u "$fd" line || [ "${line%% *}" != READY ]; then
    echo "the simulator did not start ($*)" >&2
    exit 1
  fi
  DEVICE=${line#READY }
}

stop_sims() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  SIM_PIDS=()
}

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds for one run of a command, the median of $RUNS runs.
time_runs() {
  local i start
  for ((i = 0; i < RUNS; i++)); do
    start=$(now)
    "$@" >/dev/null 2>&1
    echo "$(now) - $start" | bc -l
  done | median
}

# The registers of `read all`, one mbpoll call each: holding registers (4), the input
# register (3), two-register values with -c 2.
mbpoll_every_register() {
  local baud=$1 registers
  for registers in "4 30" "4 31" "4 35" "4 34" "4 220" "4 600" "4 760" "4 60" "4 80" "4 40" "4 680 2" "4 32" \
                   "4 33" "4 820 2" "4 0" "3 0" "4 5" "4 6" "4 7"; do
    set -- $registers
    "$MBPOLL" -m rtu -b "$baud" -P none -a 1 -1 -0 -t "$1" -r "$2" -c "${3:-1}" "$DEVICE" >/dev/null 2>&1
  done
}

echo "== velt4410-cli benchmarks ($BIN), $RUNS runs each"
for baud in 9600 115200; do
  echo
  echo "== at $baud baud"
  load
  start_sim --baud "$baud" --sensor 4~20mA --input 12mA
  cli=$(time_runs "$BIN/velt4410-cli" read all --port "$DEVICE" --baud "$baud")
  if [ -n "$MBPOLL" ]; then
    poll=$(time_runs mbpoll_every_register "$baud")
    printf 'read all:     velt4410-cli %.3f s, mbpoll once per register %.3f s: %.1fx faster (goal 3x)\n' \
      "$cli" "$poll" "$(echo "$poll / $cli" | bc -l)"
  else
    printf 'read all:     velt4410-cli %.3f s (mbpoll is not installed: no comparison)\n' "$cli"
  fi

  read -r exchange_us exchange_p99 < <("$BIN/bench_exchange" "$DEVICE" "$baud" 200)
  # 3.5 characters of 10 bits, or 1750 us above 19200 baud.
  silence_us=$(echo "if ($baud > 19200) 1750 else 35000000 / $baud" | bc -l)
  limit=$(echo "1000000 / ($exchange_us + $silence_us)" | bc -l)
  summary=$("$BIN/velt4410-cli" watch temperature --interval 0 --count "$READS" --port "$DEVICE" --baud "$baud" \
              2>&1 >/dev/null | tail -1)
  rate=$(echo "$summary" | sed -n 's/.*(\([0-9.]*\) reads\/s).*/\1/p')
  printf 'watch:        %.1f reads/s; limit %.1f/s (exchange %s us median, p99 %s; quiet %.0f us): %.1f %% (goal 90 %%)\n' \
    "$rate" "$limit" "$exchange_us" "$exchange_p99" "$silence_us" "$(echo "100 * $rate / $limit" | bc -l)"
  echo "              $summary"
  stop_sims
done

echo
echo "== detect over sixteen ports"
load
for n in $(seq 1 15); do
  start_sim --com "$n" --drop 100%
done
start_sim --com 16 --baud 115200
cli_detect=$(time_runs "$BIN/velt4410-cli" detect)
printf 'detect:       %.2f s to find the module on COM16 at 115200 (goal 3 s)\n' "$cli_detect"
"$BIN/velt4410-cli" detect 2>&1 | sed 's/^/              /'
silent=$(RUNS=1 time_runs "$BIN/velt4410-cli" detect --port COM1)
printf 'one silent port: %.2f s for 10 probes of a 300 ms response timeout (plus each probe'"'"'s line time)\n' "$silent"
stop_sims

echo
echo "== a fleet of eight buses with four modules each"
load
PROFILE="$WORK/transmitter.ini"
printf 'sensor = 4~20mA\nupper = 250.0\nlower = -50\noffset = -0.4\nsampling-rate = 90HZ\n' > "$PROFILE"
start_buses() {
  local n
  BUSES=()
  for n in $(seq 1 8); do
    start_sim --address 1,2,3,4 --seed "$n"
    BUSES+=("$DEVICE")
  done
}
start_buses
FLEET="$WORK/fleet.ini"
: > "$FLEET"
for n in $(seq 0 7); do
  for a in 1 2 3 4; do
    printf '[bus%d/module%d]\nport = %s\naddress = %d\nprofile = transmitter.ini\n' \
      "$((n + 1))" "$a" "${BUSES[$n]}" "$a" >> "$FLEET"
  done
done
start=$(now)
/usr/bin/time -f '%U %S %M' -o "$WORK/fleet.time" "$BIN/velt4410-cli" apply --fleet "$FLEET" >/dev/null 2>"$WORK/fleet.err"
fleet_status=$?
fleet=$(echo "$(now) - $start" | bc -l)
read -r user system rss_kb < "$WORK/fleet.time"
stop_sims

start_buses
start=$(now)
sequential_status=0
for n in $(seq 0 7); do
  for a in 1 2 3 4; do
    "$BIN/velt4410-cli" apply "$PROFILE" --port "${BUSES[$n]}" --address "$a" >/dev/null 2>&1 || sequential_status=$?
  done
done
sequential=$(echo "$(now) - $start" | bc -l)
stop_sims
printf 'fleet:        %.2f s for 32 modules on 8 buses (exit %d); one after another %.2f s (exit %d): %.1fx faster (goal 6x)\n' \
  "$fleet" "$fleet_status" "$sequential" "$sequential_status" "$(echo "$sequential / $fleet" | bc -l)"
printf '              the fleet run used %.2f s of CPU (user %.2f, system %.2f) and at most %.1f MB of memory\n' \
  "$(echo "$user + $system" | bc -l)" "$user" "$system" "$(echo "$rss_kb / 1024" | bc -l)"
tail -1 "$WORK/fleet.err" | sed 's/^/              /'
