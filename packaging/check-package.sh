#!/usr/bin/env bash
# Builds the Debian package from a built build folder and checks it: the files it
# must hold, lintian (no error, no warning that is not overridden), the desktop
# entry, the metainfo and the icons, and every program's --version run from an
# unpacked copy with no display.
#
# usage: packaging/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)

# The programs the package holds: each comes with its man page and --version.
programs=(velt4410 velt4410-cli velt4410-sim velt4410-assistant)
app_id=example.veltronic_instruments.velt4410
# Each program with a window has its desktop entry and metainfo.
desktop_ids=("$app_id" "$app_id.assistant")
icon_sizes=(16 22 24 32 48 64 128 256)

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/velt4410_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
log="$build/cpack.log"
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  echo "check-package: cpack failed" >&2
  exit 1
fi
[ -f "$deb" ] || { echo "check-package: cpack did not write $deb" >&2; exit 1; }
echo "check-package: built $(basename "$deb")"

# 1. What the package holds.
expected=(
  usr/share/doc/velt4410/copyright
  usr/share/doc/velt4410/changelog.gz
  usr/share/bash-completion/completions/velt4410-cli
)
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
for id in "${desktop_ids[@]}"; do
  expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml")
done
icon_names=(velt4410 velt4410-assistant) # the window's, the assistant's
for size in "${icon_sizes[@]}"; do
  for name in "${icon_names[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$name.png")
  done
done
contents=$(dpkg-deb --contents "$deb" | awk '{ sub(/^\.\//, "", $6); print $6 }')
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
echo "check-package: contents checked (${#expected[@]} files)"

# What the programs need at run time comes from their libraries (dpkg-shlibdeps):
# velt4410-cli's records are sealed with libcrypto's SHA-256.
depends=$(dpkg-deb -f "$deb" Depends)
grep -qE '(^|, )libssl3( |,|$)' <<<"$depends" || fail "the package does not depend on libssl3: $depends"
echo "check-package: depends on $depends"

# 2. lintian. Warnings that stay are overridden, each with its reason beside it. With
# -I, so that the hardening tags, which are informational, are seen: the programs are
# built with Debian's hardening flags (cmake/Hardening.cmake), and any hardening-*
# tag means one of them did not take.
lintian_log="$build/lintian.log"
if ! lintian -I --fail-on error,warning "$deb" >"$lintian_log" 2>&1; then
  fail "lintian found errors or warnings"
fi
cat "$lintian_log"
if grep -E '^[A-Z]: [^ ]+: hardening-' "$lintian_log" >&2; then
  fail "lintian reports hardening that did not take (build with -DVELT_DEB_HARDENING=ON)"
fi
echo "check-package: lintian done"

# 3. The unpacked package.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"

for id in "${desktop_ids[@]}"; do
  desktop-file-validate "$unpacked/usr/share/applications/$id.desktop" || fail "the desktop entry $id is not valid"
  appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "the metainfo is not valid: appstreamcli validate --no-net $unpacked/usr/share/metainfo/$id.metainfo.xml"
done
for size in "${icon_sizes[@]}"; do
  for name in "${icon_names[@]}"; do
    icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$name.png"
    [ ! -f "$icon" ] || file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size-pixel PNG"
  done
done
# Each desktop entry shows an icon of the package's own.
for id in "${desktop_ids[@]}"; do
  name=$(sed -n 's/^Icon=//p' "$unpacked/usr/share/applications/$id.desktop")
  [ -f "$unpacked/usr/share/icons/hicolor/48x48/apps/$name.png" ] || fail "$id's icon $name is not in the package"
done

# Without a display: --version must answer before any window is made.
for program in "${programs[@]}"; do
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$unpacked/usr/bin/$program" --version 2>&1) ||
    fail "$program --version failed: $answer"
  [ "$answer" = "$program $version" ] || fail "$program --version printed '$answer', not '$program $version'"
done
# The bash completion: bash reads it, and it is what the packaged program prints.
completion="$unpacked/usr/share/bash-completion/completions/velt4410-cli"
if [ -f "$completion" ]; then
  bash -n "$completion" || fail "bash cannot read $completion"
  env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/usr/bin/velt4410-cli" completion bash | cmp -s - "$completion" ||
    fail "the packaged bash completion is not what velt4410-cli completion bash prints"
fi
echo "check-package: unpacked programs and files checked"

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: $(basename "$deb") is good"
