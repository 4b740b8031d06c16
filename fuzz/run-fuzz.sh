#!/usr/bin/env bash
# Fuzzes each target for a set time, one after the other, and prints what each did.
#
#   fuzz/run-fuzz.sh SECONDS [TARGET...]     every target (fuzz/*.cpp) when none is named
#
# The targets are built optimised, with the checkers, in build-fuzz/ (or
# $VELT_FUZZ_BUILD). Each run starts from the seeds in fuzz/corpus/<target> and from
# what earlier runs found, kept in build-fuzz/corpus/<target>. An input that breaks a
# property, or crashes, or runs 10 s, is saved in build-fuzz/findings/<target>/, and
# the script then ends with status 1. The full libFuzzer output is in
# build-fuzz/logs/<target>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

build=${VELT_FUZZ_BUILD:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELT_SANITIZE=ON -DVELT_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# libFuzzer's closing figures, from its log.
stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

found=0
printf '%-18s %8s %14s %10s %8s %s\n' target seconds executions exec/s corpus findings
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  log="$build/logs/$target.log"
  started="$build/logs/$target.started"
  touch "$started"
  status=0
  # Inputs up to 1 KB: a frame is at most 256 bytes and its hex text 767 characters;
  # longer inputs only repeat the loops of shorter ones, more slowly.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  findings=$(find "$build/findings/$target" -type f -newer "$started" | wc -l)
  note=""
  if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
    found=1
    note=" (exit $status, see $log)"
  fi
  printf '%-18s %8s %14s %10s %8s %s\n' "$target" "$seconds" "$(stat number_of_executed_units "$log")" \
    "$(stat average_exec_per_sec "$log")" "$(find "$build/corpus/$target" -type f | wc -l)" "$findings$note"
done
exit $found
