#!/usr/bin/env bash
# The Debian package as a user meets it (run as root on a machine where it is not installed; the README's
# test command runs it so after the test suite): builds it with scripts/package.sh, installs it with
# apt-get, runs the installed programs (korven-cli --version, korven-vbus --demo scanned by korven-cli,
# the window offscreen, started and closed), purges it and checks that nothing of it is left but the
# user's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
package=korven-configurator
if [ "$(id -u)" -ne 0 ]; then
  echo "package check: run as root (it installs and removes $package)" >&2
  exit 2
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  echo "package check: $package is installed already; remove it first" >&2
  exit 2
fi
started=$(date +%s)
fail() { echo "package check: $*" >&2; exit 1; }

deb=$(realpath "$(scripts/package.sh | tail -n 1)")
version=$(dpkg-deb -f "$deb" Version)
echo "package check: $deb"

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
  # Never leave the package behind, whatever failed.
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null || true
  fi
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
# The installed programs, from /usr/bin, as a user with a home of their own.
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "$(command -v korven-cli)" = /usr/bin/korven-cli ] || fail "korven-cli is not /usr/bin/korven-cli"

line=$(/usr/bin/korven-cli --version)
[[ $line == "korven-cli $version"* ]] || fail "korven-cli --version says '$line', the package is $version"
[[ $(/usr/bin/korven-vbus --version) == "korven-vbus $version"* ]] || fail "korven-vbus --version"
man -w korven-cli >/dev/null 2>&1 || [ -f /usr/share/man/man1/korven-cli.1.gz ] || fail "no manual page"

# The demo bus, scanned at its devices' rate.
/usr/bin/korven-vbus --demo --name pkgcheck > "$scratch/vbus.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/vbus.out" ] && break; sleep 0.05; done
[ -s "$scratch/vbus.out" ] || fail "korven-vbus --demo published nothing: $(cat "$scratch/vbus.out")"
scan=$(/usr/bin/korven-cli scan --port pkgcheck --protocol 1 --baud 1000000 --ids 1,2,100)
for model in AX-12 AX-18 AX-S1; do
  grep -q "$model" <<<"$scan" || fail "the scan of the demo bus found no $model: $scan"
done

# The window: started, in its event loop (a second start from the same path is answered by it and
# ends), then closed by SIGTERM through its close steps, which write the user's settings.
/usr/bin/korven-configurator --port pkgcheck --baud 1000000 > "$scratch/window.out" 2>&1 &
window=$!
pids+=("$window")
for _ in $(seq 200); do compgen -G "$XDG_RUNTIME_DIR/korven*/korven-*.sock" >/dev/null && break; sleep 0.05; done
timeout 30 /usr/bin/korven-configurator >/dev/null 2>&1 || fail "the second start did not end"
kill -TERM "$window"
rc=0
wait "$window" || rc=$?
[ "$rc" -eq 0 ] || fail "the window ended with $rc: $(cat "$scratch/window.out")"
settings=$HOME/.config/Tarvix/KORVEN/KORVEN.INI
grep -q '^BAUD=1000000' "$settings" 2>/dev/null || fail "the window wrote no settings at close"
kill "${pids[0]}"

# Purge: every file and folder of the package is gone, and the user's settings stay.
files=$(dpkg -L "$package")
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" && fail "still installed"
left=""
while IFS= read -r f; do
  # A folder another package shares (/usr/bin) stays; anything only this package had must be gone.
  [ -e "$f" ] && ! dpkg -S "$f" >/dev/null 2>&1 && left+=" $f"
done <<<"$files"
ls /var/lib/dpkg/info/$package.* >/dev/null 2>&1 && left+=" /var/lib/dpkg/info/$package.*"
[ -z "$left" ] || fail "left after the purge:$left"
[ -f "$settings" ] || fail "the purge took the user's settings"
echo "package check: passed in $(($(date +%s) - started)) s"
