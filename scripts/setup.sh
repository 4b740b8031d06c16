#!/usr/bin/env bash
# Installs, from Debian packages, whatever the project needs and the machine lacks.
# Safe to run again: it installs only what is missing. Runs as root, or with sudo.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins libgl-dev
  # the assistant's English texts: Qt's Linguist tools (lupdate, lrelease) and their CMake functions
  qt6-l10n-tools qt6-tools-dev
  # velt4410-cli: its command line, JSON and INI files, the records' SHA-256 (libcrypto)
  libcli11-dev nlohmann-json3-dev libinih-dev libssl-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmodbus-dev mbpoll bc time
  # independent Modbus peers for the end-to-end tests (/usr/bin/python3; pymodbus
  # imports its serial client, which needs serial-asyncio), pymodbus playing the
  # module on a socat pseudo-terminal pair
  python3-pymodbus python3-serial-asyncio socat
  # the report's PDF read back: pdftotext, pdfinfo (and pdftoppm for the user guide's picture)
  poppler-utils
  # the checked build: clang with its sanitizer and libFuzzer runtimes, and
  # llvm-symbolizer on PATH for readable stack traces
  clang-14 libclang-rt-14-dev llvm
  # the Windows check (scripts/windows-check.sh): MinGW-w64 with the posix thread
  # model, GoogleTest's sources to build with it, and Wine (wine64; the wine package
  # gives the `wine` command)
  g++-mingw-w64-x86-64-posix googletest wine64 wine
  # running without a display, screenshots and the scripted demo
  xvfb xauth x11-utils imagemagick xdotool
  # a CJK font for the Chinese interface texts
  fonts-wqy-zenhei
  # the Debian package and its checks: man pages, dependencies, lintian, validators
  scdoc dpkg-dev file lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
