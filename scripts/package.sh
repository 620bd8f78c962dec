#!/usr/bin/env bash
# Builds the Debian package from the build folder ${BUILD_DIR:-build}, configured for the prefix /usr,
# into ${BUILD_DIR:-build}/package/, and checks it: lintian (an error or a warning fails), desktop-file-validate
# and appstreamcli validate. Builds only what the package holds. Prints the package's path last. Extra
# arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ -f "$build/CMakeCache.txt" ] && grep -q '^KORVEN_SANITIZE:STRING=.' "$build/CMakeCache.txt"; then
  echo "package: $build is a sanitizer build; package a plain one (BUILD_DIR=...)" >&2
  exit 2
fi
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target korven_package_parts >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$PWD/package" >/dev/null)
deb=$(ls "$build"/package/*.deb)

desktop-file-validate packaging/korven-configurator.desktop
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml >&2
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >&2
echo "$deb"
