#!/usr/bin/env bash
# Installs what is missing, builds, starts a demo virtual bus and then the application (or, where the
# application is not built, shows the demo bus through the command-line tool).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh
bin="${BUILD_DIR:-build}/bin"

vbus_pid=""
cleanup() { [ -n "$vbus_pid" ] && kill "$vbus_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
if [ -x "$bin/korven-vbus" ]; then
  "$bin/korven-vbus" --demo --name demo > "${TMPDIR:-/tmp}/korven-vbus-demo.log" 2>&1 &
  vbus_pid=$!
  # Wait (up to 5 s) until the bus is listed, so that the window finds it at once.
  for _ in $(seq 50); do
    "$bin/korven-cli" ports 2>/dev/null | grep -q '^demo[[:space:]]' && break
    sleep 0.1
  done
fi

if [ -x "$bin/korven-configurator" ]; then
  # The demo bus at its devices' rate: Port Open, then Scan Start, shows them.
  "$bin/korven-configurator" --port demo --baud 1000000
elif [ -x "$bin/korven-cli" ]; then
  "$bin/korven-cli" ports
  port=$("$bin/korven-cli" ports --json | sed -n 's/.*"path": *"\([^"]*demo[^"]*\)".*/\1/p' | head -n 1)
  [ -n "$port" ] && "$bin/korven-cli" scan --port "$port" --protocol 1 --baud 1000000
else
  echo "Nothing to start yet: the build produced no application." >&2
fi
