#!/usr/bin/env bash
# velt4410-cli against an adapter that echoes what it sends (the simulator's --echo,
# and --echo-late 16 as behind a USB adapter's latency timer), against a plain one:
# `watch temperature --interval 0` in reads per second, at 9600 and 115200 baud.
# Goal: an echoing adapter reads at least 0.9x as fast as a plain one. Builds
# nothing: give it the folder that holds velt4410-cli and velt4410-sim:
#
#   cmake --build build --target velt4410-cli velt4410-sim
#   tools/bench/run-echo-benchmark.sh build/bin [--reads N]
#
# The figures are sensitive to the machine's load (printed with them).

set -u

usage() { echo "usage: $0 BIN_DIR [--reads N]" >&2; exit 2; }
[ $# -ge 1 ] || usage
BIN=$(cd "$1" && pwd) || usage
shift
READS=300
while [ $# -gt 0 ]; do
  case "$1" in
    --reads) READS=$2; shift 2 ;;
    *) usage ;;
  esac
done
for program in velt4410-cli velt4410-sim; do
  [ -x "$BIN/$program" ] || { echo "missing $BIN/$program (build it first)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/velt4410-echo-bench-XXXXXX)
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
SIM_PID=
stop_sim() {
  if [ -n "$SIM_PID" ]; then
    kill -TERM "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
  fi
  SIM_PID=
}
cleanup() { stop_sim; rm -rf "$WORK"; }
trap cleanup EXIT

load() { echo "[load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores]"; }

# Starts a simulator and waits for its READY line; sets DEVICE.
start_sim() {
  local fd line
  exec {fd}< <(exec "$BIN/velt4410-sim" "$@")
  SIM_PID=$!
  if ! read -r -t 10 -u "$fd" line || [ "${line%% *}" != READY ]; then
    echo "the simulator did not start ($*)" >&2
    exit 1
  fi
  DEVICE=${line#READY }
}

# Reads per second of one watch run against a simulator started with the options.
reads_per_second() {
  local baud=$1 summary
  shift
  start_sim --baud "$baud" "$@"
  summary=$("$BIN/velt4410-cli" watch temperature --interval 0 --count "$READS" --port "$DEVICE" --baud "$baud" \
              2>&1 >/dev/null | tail -1)
  stop_sim
  echo "$summary" | sed -n 's/.*(\([0-9.]*\) reads\/s).*/\1/p'
}

echo "== velt4410-cli through an echoing adapter ($BIN), $READS reads each"
# Each echoing adapter beside a plain one of the same kind: the late echo comes behind
# a USB adapter's latency timer, which holds a plain adapter's reply back as long
# (the simulator's --turnaround-ms on a plain line).
for baud in 9600 115200; do
  echo
  echo "== at $baud baud"
  load
  for pair in "--echo|" "--echo-late 16|--turnaround-ms 16"; do
    echo_options=${pair%%|*}
    plain_options=${pair#*|}
    # shellcheck disable=SC2086 # each option and its value are two words
    plain=$(reads_per_second "$baud" $plain_options)
    # shellcheck disable=SC2086
    echoing=$(reads_per_second "$baud" $echo_options)
    printf '%-14s %.1f reads/s; plain%s %.1f reads/s: %.2fx (goal 0.9x)\n' \
      "$echo_options:" "$echoing" "${plain_options:+ ($plain_options)}" "$plain" "$(echo "$echoing / $plain" | bc -l)"
  done
done
