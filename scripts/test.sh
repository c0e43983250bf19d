#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests and the
# end-to-end runs of built installers under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
# A short fuzzing round of every target, so regressions surface.
bash "$root/scripts/fuzz.sh" 12
cd "$root/build/native"
ctest --output-on-failure
