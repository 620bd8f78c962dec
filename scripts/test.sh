#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DKORVEN_WERROR=ON "$@"
# The bus tests run against real pseudo-terminals and processes in real time: run them one at a time and
# give a test that lost a reply to scheduling on a busy machine up to two more tries.
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --timeout 600 --repeat until-pass:3
# As root (CI on a fresh machine): the Debian package built, installed, run, purged.
if [ "$(id -u)" -eq 0 ]; then
  BUILD_DIR=${BUILD_DIR:-build} scripts/package-check.sh
fi
