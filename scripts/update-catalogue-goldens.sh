#!/usr/bin/env bash
# Writes tests/catalogue/golden/<model>.txt afresh from `korven-cli table` for every model the catalogue
# knows (a new model gets its file here). Review the result with `git diff tests/catalogue/golden` against
# the device's documented control table before committing it: the texts are what the test holds us to.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target korven-cli catalogue_golden_tests
KORVEN_UPDATE_GOLDENS=1 "$build/bin/catalogue_golden_tests" --gtest_brief=1 >/dev/null
"$build/bin/catalogue_golden_tests" --gtest_brief=1
git status --short -- tests/catalogue/golden
