#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, with openbox as its window manager
# when there is one), so that a window test sees what a technician's desktop shows.
#   tests/e2e/under-xvfb.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/setup.sh installs it)" >&2; exit 2; }
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -n1 "$display_file")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  manager=$!
fi
"$@"
