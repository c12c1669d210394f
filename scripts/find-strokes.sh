#!/usr/bin/env bash
# Finds the strokes that play the whole course and writes them as the course's touch
# script, game/launch/WholeCourse.touches, and where the ball went as the board's
# cut-away views, game/symbols/Cutaways.json: run it after a change of the course (the
# manifest game/symbols/Symbols.json) and commit both with the course. Options are the
# finder's own (--jobs N, the copies of the run it plays at once; --keep-strokes, which
# plays the committed strokes as they are and finds only the closing scene's taps on its
# score button).
#
# A second run in a kept container starts from the first one's progress, and its closing
# scene moves on before the first run's tap comes: once the script is written, the game
# plays it once into a container of its own, the finder plays the same strokes from that
# progress and adds the tap that run needs, and the game then plays the script twice in
# one fresh container; each run must sink all 18 holes and file the course with its rank.
#
# With --replay, it plays the committed touch script as it is and writes only the
# cut-aways and the script's frame count: run that after a change of the movie's art,
# whose animations decide which frames are presented.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop_strokes glimmerhop_game
script=game/launch/WholeCourse.touches
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ "${1:-}" = --replay ]; then
  shift
  build/default/game/glimmerhop_strokes --out "$out" --replay "$script" \
    --cutaways game/symbols/Cutaways.json "$@"
  exit
fi
build/default/game/glimmerhop_strokes --out "$out/first" --write "$script" \
  --cutaways game/symbols/Cutaways.json "$@"

# One whole course as the game plays it; its end line must say the course was filed.
play() {
  local line
  line=$(build/default/game/glimmerhop_game --touches "$script" \
    --frames "$(sed -n 's/^# frames \([0-9]*\)$/\1/p' "$script")" --every 1000000000 \
    --container "$1" --out "$2" | tail -n 1)
  echo "strokes: $3: $line"
  case "$line" in
    "Holes 18, "*) ;;
    *) echo "strokes: $3 does not sink all 18 holes" >&2; return 1 ;;
  esac
  case "$line" in
    *"rank unranked"*) echo "strokes: $3 does not file the course" >&2; return 1 ;;
  esac
}
jobs=()
for argument in "$@"; do
  case "$argument" in --keep-strokes) ;; *) jobs+=("$argument") ;; esac
done
play "$out/progress" "$out/run" "a first run"
build/default/game/glimmerhop_strokes --out "$out/again" --write "$script" --keep-strokes \
  --container "$out/progress" "${jobs[@]}"
play "$out/kept" "$out/run1" "the first run in a kept container"
play "$out/kept" "$out/run2" "the second run in a kept container"
