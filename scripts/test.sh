#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, the studio
# in a headless browser, and the end-to-end runs of built installers under
# Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
# A short fuzzing round of every target, so regressions surface.
bash "$root/scripts/fuzz.sh" 12
# The studio's browser tests need playwright-core, as the lockfile pins it.
[ -d "$root/tests/web/node_modules/playwright-core" ] || npm ci --prefix "$root/tests/web" --no-audit --no-fund --loglevel=error
cd "$root/build/native"
ctest --output-on-failure
