#!/usr/bin/env bash
# Builds everything and runs every test. Pass a preset name (asan, tsan) to use it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
