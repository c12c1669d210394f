#!/usr/bin/env bash
# Builds the system and runs its main job: the game, launched through the application
# shell on its bundle. Without a touch script of its own (--touches), a run at a hole
# (--hole), a desktop window (--window) or another bundle or movie (--bundle DIR,
# MOVIE.swf), the run plays the whole course from the opening with
# game/launch/WholeCourse.touches, which ends with its terminate step (within the
# frames its "# frames N" line gives),
# writing every 30th frame unless --frames or --every say otherwise.
#
# It installs only what the build and the run need. A tree it configures first builds no
# tests or benchmarks (their packages may be missing); the test command's configure
# turns them on, and a tree configured already is built as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
if [ ! -f build/default/CMakeCache.txt ]; then
  cmake --preset default -DGLIMMERHOP_TESTS=OFF -DGLIMMERHOP_BENCH=OFF >/dev/null
fi
cmake --build --preset default --target glimmerhop_game
course=game/launch/WholeCourse.touches
own_touches=0 own_frames=0 own_every=0
for argument in "$@"; do
  case "$argument" in
    --touches|--hole|--window|--bundle|*.swf) own_touches=1 ;;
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
