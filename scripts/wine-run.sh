#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine (Debian's
# wine64), headless and quiet, in the Wine prefix PREFIX, which it makes on first
# use. Nothing is written to the home folder. The Windows check's test runner
# (cmake/CrossTests.cmake).
set -euo pipefail
prefix=$(realpath -m "$1")
shift

export WINEPREFIX=$prefix WINEDEBUG=-all
# No .NET and no browser engine (Wine would offer to download them), and no desktop
# menu entries or file associations written to the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Console programs only: no window, so no display.
unset DISPLAY WAYLAND_DISPLAY

# Made once; test programs run side by side must not both make it. Marked by a file
# of our own: a running Wine server writes the registry files only when it stops.
ready=$prefix/.made-by-wine-run
if [ ! -f "$ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wine wineboot --init >/dev/null 2>&1
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi
# A program that fails before it prints anything (Wine itself not starting it) would
# leave no trace in the test's output: its status says which it was.
status=0
wine "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "wine-run: $(basename "$1") ended with status $status" >&2
fi
exit "$status"
