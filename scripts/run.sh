#!/usr/bin/env bash
# Builds the system and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop
exec build/default/ios/glimmerhop "$@"
