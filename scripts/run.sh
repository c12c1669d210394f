#!/usr/bin/env bash
# Builds the system and runs its main job: the game, launched through the application
# shell on its bundle. Without a touch script of its own (--touches), a run at a hole
# (--hole) or a desktop window (--window), the run plays the whole course from the
# opening with game/launch/WholeCourse.touches, as long as that script's "# frames N"
# line says, writing every 30th frame unless --frames or --every say otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glimmerhop_game
course=game/launch/WholeCourse.touches
own_touches=0 own_frames=0 own_every=0
for argument in "$@"; do
  case "$argument" in
    --touches|--hole|--window) own_touches=1 ;;
    --frames) own_frames=1 ;;
    --every) own_every=1 ;;
    --) break ;;
  esac
done
defaults=()
if [ "$own_touches" = 0 ]; then
  defaults+=(--touches "$course")
  [ "$own_frames" = 1 ] || defaults+=(--frames "$(sed -n 's/^# frames \([0-9]*\)$/\1/p' "$course")")
  [ "$own_every" = 1 ] || defaults+=(--every 30)
fi
exec build/default/game/glimmerhop_game "${defaults[@]}" "$@"
