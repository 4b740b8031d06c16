#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then builds the Debian package
# and checks it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
packaging/check-package.sh build
