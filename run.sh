#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated module on a pseudo-terminal
# registered as a free COM number, and opens the tool. Without a display it runs both
# under Xvfb, plays a short scripted demo in the real window and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build -j"$(nproc)" --target velt4410 velt4410-sim velt4410-assistant

# The assistant (scan a bus, watch a module, plan a profile or fleet file) is the
# second window; it reads the same settings and [Ports] map as the first.
echo "The assistant: $root/build/bin/velt4410-assistant (choose the simulator's COM number, then Scan)."
exec scripts/demo.sh "$root/build/bin"
