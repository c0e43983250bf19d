#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests and the
# end-to-end runs of built installers under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$root/build/native"
ctest --output-on-failure
