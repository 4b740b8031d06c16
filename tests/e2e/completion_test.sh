#!/usr/bin/env bash
# velt4410-cli's bash completion as bash uses it: the script the program prints is
# sourced, the words of a command line are set as bash sets them (COMP_WORDS parted
# at "=", COMP_CWORD), the completion function is called, and COMPREPLY must hold
# the candidates. The port map comes from a settings file in a folder of the run.
#
# usage: completion_test.sh PATH_TO_VELT4410_CLI
set -uo pipefail
cli=${1:?usage: completion_test.sh PATH_TO_VELT4410_CLI}

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/velt4410"
printf '[Ports]\nCOM7=/dev/velt-test-seven\nCOM42=/dev/velt-test-forty-two\n' >"$config/velt4410/velt4410.ini"
export XDG_CONFIG_HOME=$config

script=$("$cli" completion bash) || { echo "completion bash failed" >&2; exit 1; }
# shellcheck disable=SC1090
source <(printf '%s\n' "$script")
complete -p velt4410-cli >/dev/null || { echo "the script names no completion for velt4410-cli" >&2; exit 1; }

failures=0
# The candidates, sorted, one line, for the words given (the last is the one being
# completed; the program's own path stands first, as a user may type it).
candidates() {
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _velt4410_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
# expect LABEL WANTED WORDS...: exactly these candidates.
expect() {
  local label=$1 wanted=$2
  shift 2
  local got
  got=$(candidates "$@")
  if [ "$got" != "$wanted" ]; then
    echo "FAIL $label: wanted '$wanted', got '$got'" >&2
    failures=$((failures + 1))
  fi
}
# among LABEL has|lacks WORD... -- WORDS...: these words are (or are not) among the
# candidates.
among() {
  local label=$1 mode=$2
  shift 2
  local words=()
  while [ "$1" != "--" ]; do words+=("$1"); shift; done
  shift
  local got found
  got=" $(candidates "$@") "
  for word in "${words[@]}"; do
    found=no
    [[ $got == *" $word "* ]] && found=yes
    if [[ ($mode == has && $found == no) || ($mode == lacks && $found == yes) ]]; then
      echo "FAIL $label: '$word' should $( [ "$mode" = has ] && echo be || echo not be) among '$got'" >&2
      failures=$((failures + 1))
    fi
  done
}
expect_has() { local label=$1; shift; among "$label" has "$@"; }
expect_lacks() { local label=$1; shift; among "$label" lacks "$@"; }

# Subcommands, and the options of each with the common ones.
expect_has "subcommands" list read set apply detect scan watch raw report correct completion -- ""
expect "subcommands by prefix" "read report" "re"
expect_has "read's options" --ad16 --port --address --baud --parity --json --help -- read --
expect_lacks "read's options are its own" --pdf --record --fleet -- read --
expect_has "report's options" --pdf --csv --id --since -- report --
expect_lacks "a hidden option" --ports -- completion --

# Parameter names, past common options and their values.
expect "read names" "temperature temperature-fine" read te
expect "after common options" "temperature temperature-fine" --port COM5 -a 3 read te
expect_has "read all" all address -- read a
expect_lacks "watch takes no all" all -- watch a
expect "set names" "offset=" set off
expect "set actions" "reset-comm restart" set re
# correct: its records file first, then the fields it may set, past its options.
expect "correct's fields" "reference-cert= reference-due= reference-serial= reference=" correct cal.jsonl ref
expect "correct's fields past options" "tag=" correct --run R-1 cal.jsonl --reason typo by = x ta
expect "correct takes no parameter" "" correct cal.jsonl off

# List values from the parameter table: bash parts "parity=o" into three words.
expect "parity=" "even none odd" set parity =
expect "parity=o" "odd" set parity = o
expect "zsh keeps NAME=VALUE whole" "parity=odd" set parity=o
expect "sensor" "4~20ma" set sensor = 4~2
expect "a number has no list" "" set upper =
expect "read takes no NAME=" "" read parity =

# Option values: from the option's check, and COM numbers from the port map.
expect "--parity" "all even none odd" --parity ""
expect "--parity=" "all even none odd" read --parity = ""
expect_has "--port from the [Ports] map" COM7 COM42 -- read --port ""
expect_has "-p likewise" COM7 COM42 -- -p ""
expect_has "--port by prefix" COM42 -- watch --port COM4
expect_lacks "--port by prefix, only" COM7 -- watch --port COM4
expect "a number option" "" scan --from ""
expect "completion's shell" "bash" completion ""

if [ "$failures" -ne 0 ]; then
  echo "completion: $failures failures" >&2
  exit 1
fi
echo "completion: every case passed"
