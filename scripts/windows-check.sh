#!/usr/bin/env bash
# windows-check.sh [BUILD_FOLDER]: builds the plain C++ libraries (codec, module rules,
# master, the command-line tool's rules, the operating system's pieces) and their
# unit tests as Windows programs with MinGW-w64, and runs the tests under Wine. The
# build folder (build-windows by default) holds the Wine prefix too, so nothing is
# left in the home folder. docs/windows.md says what this proves and what it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=${VELT_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

start=$(date +%s)
cmake -S . -B "$build" --toolchain cmake/MinGW-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELT_WITH_QT=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"

# The prefix once, before the tests run side by side. One Wine server and one set of
# Wine's own services for the whole run (they would otherwise start and stop with
# each program), stopped at the end. Started here with no output: a service started by
# a test would hold that test's output open, and ctest would wait for it.
prefix=$(realpath -m "$build")/wine-prefix
mkdir -p "$prefix"
WINEPREFIX=$prefix wineserver --persistent </dev/null >/dev/null 2>&1
trap 'WINEPREFIX=$prefix wineserver --kill' EXIT
scripts/wine-run.sh "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j"$jobs"
echo "windows-check: $(( $(date +%s) - start )) s"
