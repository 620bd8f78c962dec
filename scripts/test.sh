#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DKORVEN_WERROR=ON "$@"
# The bus tests run against real pseudo-terminals and processes, one at a time. Each waits for events, not
# for the machine to be slow or fast: a test that would need a second try is a fault, so none gets one.
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --timeout 600
# As root (CI on a fresh machine): the Debian package built, installed, run, purged.
if [ "$(id -u)" -eq 0 ]; then
  BUILD_DIR=${BUILD_DIR:-build} scripts/package-check.sh
fi
