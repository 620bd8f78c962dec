#!/usr/bin/env bash
# Takes the screenshot of the metainfo (packaging/screenshots/main-window.png): the main window at its
# opening size under Xvfb, on the demo virtual bus, after a scan (stopped once two devices are listed) and a Read All of the second device listed.
# Run after a build; review the picture before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD_DIR:-build}/bin")
out=${1:-packaging/screenshots/main-window.png}
mkdir -p "$(dirname "$out")"
out=$(realpath "$out")
cmake --build "${BUILD_DIR:-build}" --target korven-vbus korven_session_host >/dev/null

scratch=$(mktemp -d)
vbus_pid=""
cleanup() { [ -n "$vbus_pid" ] && kill "$vbus_pid" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT
# A settings file and a runtime folder of its own: the window starts as on a first start.
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
"$bin/korven-vbus" --demo --name demo > "$scratch/vbus.out" &
vbus_pid=$!
until [ -s "$scratch/vbus.out" ]; do kill -0 "$vbus_pid" && sleep 0.05; done

coproc HOST { exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/korven_session_host" 2>"$scratch/host.err"; }
expect() {  # expect PREFIX: reads the host's reports until one starts with PREFIX
  local line
  while IFS= read -r -t 120 line <&"${HOST[0]}"; do
    case "$line" in "$1"*) echo "$line"; return 0 ;; dialog*) echo "$line" >&2 ;; esac
  done
  echo "screenshot: no '$1' from the window" >&2; cat "$scratch/host.err" >&2; return 1
}
say() { echo "$1" >&"${HOST[1]}"; }
expect ready
say "select demo"; expect "selected demo"
say open; expect opened
say "scan 2"; expect scanned
say "pick 1"; expect picked
say readall; expect read
say "grab $out"; expect grabbed
say quit
wait "$HOST_PID" || true
