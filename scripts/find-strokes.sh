#!/usr/bin/env bash
# Finds the strokes that play the whole course and writes them as the course's touch
# script, game/launch/WholeCourse.touches, and where the ball went as the board's
# cut-away views, game/symbols/Cutaways.json: run it after a change of the course (the
# manifest game/symbols/Symbols.json) and commit both with the course. Options are the
# finder's own (--jobs N, the copies of the run it plays at once; --keep-strokes, which
# plays the committed strokes as they are and finds only the closing scene's tap on its
# score button). With --replay, it
# plays the committed touch script as it is and writes only the cut-aways and the
# script's frame count: run that after a change of the movie's art, whose animations
# decide which frames are presented.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop_strokes
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ "${1:-}" = --replay ]; then
  shift
  build/default/game/glimmerhop_strokes --out "$out" --replay game/launch/WholeCourse.touches \
    --cutaways game/symbols/Cutaways.json "$@"
  exit
fi
build/default/game/glimmerhop_strokes --out "$out" --write game/launch/WholeCourse.touches \
  --cutaways game/symbols/Cutaways.json "$@"
