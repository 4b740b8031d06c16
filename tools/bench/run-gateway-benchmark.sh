#!/usr/bin/env bash
# velt4410-cli through a Modbus TCP gateway (the simulator's --modbus-tcp), beside two
# independent Modbus TCP masters on the same gateway, in one run: `watch --interval 0`
# over modbus-tcp://, a libmodbus read loop (bench_libmodbus_tcp) and mbpoll's poll
# loop (-m tcp, its shortest poll interval, 10 ms). Each reads the temperature register
# of station 1, back to back, at 9600 and at 115200 baud on the gateway's bus. Goal:
# watch at least 1.0x the libmodbus loop. Builds nothing:
#
#   cmake --build build --target velt4410-cli velt4410-sim bench_libmodbus_tcp
#   tools/bench/run-gateway-benchmark.sh build/bin [--runs N] [--reads N]
#
# The two loops take turns, $RUNS times each, and the medians are compared: the
# figures are sensitive to the machine's load (printed with them).

set -u

usage() { echo "usage: $0 BIN_DIR [--runs N] [--reads N]" >&2; exit 2; }
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
RUNS=3
READS=300
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --reads) READS=$2; shift 2 ;;
    *) usage ;;
  esac
done
for program in velt4410-cli velt4410-sim bench_libmodbus_tcp; do
  [ -x "$BIN/$program" ] || { echo "missing $BIN/$program (build it first)" >&2; exit 2; }
done
MBPOLL=$(command -v mbpoll || true)

WORK=$(mktemp -d /tmp/velt4410-gateway-bench-XXXXXX)
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill -TERM "$SIM_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

load() { echo "[load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores]"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== Modbus TCP gateway: watch against libmodbus and mbpoll ($BIN), $RUNS runs of $READS reads"
for baud in 9600 115200; do
  echo
  echo "== the gateway's bus at $baud baud"
  load
  exec {fd}< <(exec "$BIN/velt4410-sim" --modbus-tcp 0 --baud "$baud")
  SIM_PID=$!
  if ! read -r -t 10 -u "$fd" line || [ "${line%% *}" != READY ]; then
    echo "the simulator did not start" >&2
    exit 1
  fi
  URL=${line#READY }
  PORT=${URL##*:}

  : > "$WORK/watch" && : > "$WORK/libmodbus"
  for ((i = 0; i < RUNS; i++)); do
    read -r rate failed < <("$BIN/bench_libmodbus_tcp" "$PORT" "$READS" 2>/dev/null)
    echo "$rate" >> "$WORK/libmodbus"
    summary=$("$BIN/velt4410-cli" watch temperature --interval 0 --count "$READS" --port "$URL" 2>&1 >/dev/null | grep " rounds, " | tail -1)
    echo "$summary" | sed -n 's/.*(\([0-9.]*\) reads\/s).*/\1/p' >> "$WORK/watch"
  done
  watch=$(median < "$WORK/watch")
  libmodbus=$(median < "$WORK/libmodbus")
  printf 'watch:        %.1f reads/s (median of %d runs)\n' "$watch" "$RUNS"
  echo "              last run: $summary"
  printf 'libmodbus:    %.1f reads/s (median of %d runs; failed reads in the last: %s)\n' "$libmodbus" "$RUNS" "$failed"
  printf 'watch / libmodbus: %.2fx (goal 1.0x)\n' "$(echo "$watch / $libmodbus" | bc -l)"
  if [ -n "$MBPOLL" ]; then
    timeout -s INT 5 "$MBPOLL" -m tcp -p "$PORT" -a 1 -t 4 -r 40 -l 10 -0 127.0.0.1 > "$WORK/mbpoll" 2>&1
    received=$(sed -n 's/.* transmitted, \([0-9]*\) received.*/\1/p' "$WORK/mbpoll")
    printf 'mbpoll:       %.1f reads/s (its poll loop for 5 s, at its shortest interval of 10 ms)\n' \
      "$(echo "${received:-0} / 5" | bc -l)"
  else
    echo "mbpoll:       not installed"
  fi
  kill -TERM "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
  SIM_PID=
done
