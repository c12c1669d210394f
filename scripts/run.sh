#!/usr/bin/env bash
# Builds the system and runs its main job: the game, launched through the application
# shell on its bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop_game
exec build/default/game/glimmerhop_game "$@"
