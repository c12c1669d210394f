#!/usr/bin/env bash
# Finds the strokes that play the whole course and writes them as the course's touch
# script, game/launch/WholeCourse.touches: run it after a change of the course (the
# manifest game/symbols/Symbols.json) and commit the script with the course. Options are
# the finder's own (--jobs N, the copies of the run it plays at once).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop_strokes
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/default/game/glimmerhop_strokes --out "$out" --write game/launch/WholeCourse.touches "$@"
