#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then runs the plain C++
# libraries' tests as Windows programs under Wine (scripts/windows-check.sh), then
# builds the Debian package and checks it. Then builds the unit and window tests once
# more under AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz targets,
# and runs them with each fuzz target's seed corpus (cmake/Checkers.cmake, fuzz/).
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
# ccache keeps compiled objects between runs, and across work trees of one machine.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/windows-check.sh build-windows
packaging/check-package.sh build

# Unoptimised: the checkers' build is mostly compile time, and these tests are small.
cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELT_SANITIZE=ON -DVELT_FUZZ=ON "${launcher[@]}"
cmake --build build-check -j"$(nproc)"
ctest --test-dir build-check --output-on-failure -j"$(nproc)"
