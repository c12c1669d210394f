#!/usr/bin/env bash
# Plants one include at a time in a small tree and checks that the layering check fails
# on exactly the includes that point up, reach a stand-alone room out of it or name a
# header by its place instead of its path from the root, naming the file and the line;
# that the list of upward pairs between the engine's rooms must match the tree exactly;
# then that its format check names exactly the tracked files clang-format would change.
# Usage: check-layering-test.sh <path of check-layering.sh>
set -uo pipefail
check=$1
source "$(dirname "$0")/judge-case.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# file | include | expected result (pass or fail) | what the failure says, where it matters
cases=(
  "base/memory/Planted.h|vm/core/AvmCore.h|fail"
  "base/memory/Planted.h|base/text/ByteString.h|pass"
  "vm/core/Planted.cpp|scriptlib/core/Bodies.h|fail"
  "vm/core/Planted.cpp|base/memory/GC.h|pass"
  "scriptlib/core/Planted.cpp|player/core/CorePlayer.h|fail"
  "scriptlib/core/Planted.cpp|scriptlib/api/Events.h|fail"
  "scriptlib/core/Planted.cpp|vm/core/AvmCore.h|pass"
  "host/eagl/Planted.h|display/list/DisplayList.h|fail"
  "host/eagl/Planted.h|scriptlib/BuiltinBlock.h|pass"
  "render/soft/raster/Planted.cpp|display/node/SObject.h|fail"
  "render/soft/raster/Planted.cpp|player/core/CorePlayer.h|fail"
  "render/soft/raster/Planted.cpp|render/soft/fills/RColor.h|pass"
  "render/soft/shader/Planted.cpp|codecs/ImageCodecs.h|fail"
  "display/list/Planted.cpp|ios/shell/Shell.h|fail"
  "scriptlib/api/Planted.cpp|game/Main.h|fail"
  "player/Planted.cpp|avm1/core/ScriptObject.h|pass"
  "ios/shell/Planted.cpp|game/Main.h|fail"
  "ios/shell/Planted.cpp|player/core/CorePlayer.h|pass"
  "tools/swf/Planted.cpp|base/memory/GC.h|fail"
  "vm/core/Planted.cpp|tools/abc/AbcWriter.h|fail"
  "tests/vm/Planted.cpp|game/Main.h|pass"
  "vm/core/Planted.cpp|BuiltinConstants.h|pass"
  # The stand-alone rooms include nothing of the player, the display list or the
  # script API, but may include each other and what lies below the engine.
  "render/soft/fills/Planted.cpp|player/core/CorePlayer.h|fail|stands alone"
  "render/soft/surfaces/Planted.cpp|display/list/RasterTarget.h|fail|stands alone"
  "render/bitmaps/Planted.cpp|avm1/core/ScriptObject.h|fail|stands alone"
  "codecs/image/png/Planted.cpp|display/swf/SParser.h|fail|stands alone"
  "media/sound/codecs/Planted.cpp|api/media/SoundObject.h|fail|stands alone"
  "text/layout/fonts/Planted.cpp|scriptlib/api/events/EventBodySupport.h|fail|stands alone"
  "storage/sql/Planted.cpp|player/globals/CoreGlobals.h|fail|stands alone"
  "render/soft/fills/Planted.cpp|render/bitmaps/Canvas.h|pass"
  "render/bitmaps/Planted.cpp|codecs/ImageCodecs.h|pass"
  "text/layout/fonts/Planted.cpp|base/geom/SRECT.h|pass"
  # Between the engine's other rooms an include of a room on a higher level points up,
  # and the planted tree lists no upward pair; within a level or downward is free.
  "text/layout/Planted.cpp|display/node/SObject.h|fail|a room above it"
  "render/gpu/draw/Planted.cpp|display/node/Scale9Mapping.h|fail|a room above it"
  "display/list/Planted.cpp|player/core/CorePlayer.h|fail|a room above it"
  "storage/file/Planted.h|api/net/FileReferenceObject.h|fail|a room above it"
  "api/display/Planted.cpp|player/script/PlayerToplevel.h|fail|a room above it"
  "media/sound/Planted.cpp|render/bitmaps/Canvas.h|pass"
  "render/gpu/Planted.cpp|stage3d/GLSLProgram.h|pass"
  "display/node/Planted.cpp|display/list/DisplayList.h|pass"
  "scriptlib/api/events/Planted.cpp|api/events/EventObject.h|pass"
  "player/core/Planted.cpp|display/list/DisplayList.h|pass"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r file header expected named <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '// A planted file.\n#include <cstdint>\n#include "%s"\n' "$header" >"$tree/$file"
  output=$(bash "$check" --no-format "$tree" 2>&1)
  status=$?
  if [[ $expected == fail ]]; then
    if (( status == 0 )) || [[ $output != *"$file:3: "*"$header"* || $output != *"$named"* ]]; then
      echo "FAILED: $file including $header should fail at $file:3; got status $status: $output"
      failures=$((failures + 1))
    fi
  elif (( status != 0 )); then
    echo "FAILED: $file including $header should pass; got status $status: $output"
    failures=$((failures + 1))
  fi
done

# Project headers are named by their path from the root, in tests too; a name that is
# no file of the tree (a generated header) stays bare.
# file | project header beside it | include as written | expected result
placed=(
  "display/list/Planted.cpp|display/list/DisplayList.h|DisplayList.h|fail"
  "display/Planted.cpp|display/list/DisplayList.h|list/DisplayList.h|fail"
  "display/list/Planted.cpp|display/node/SObject.h|../node/SObject.h|fail"
  "scriptlib/api/events/Planted.cpp|scriptlib/api/events/EventBodySupport.h|EventBodySupport.h|fail"
  "tests/display/Planted.cpp|tests/display/Fixture.h|Fixture.h|fail"
  "display/list/Planted.cpp|display/list/DisplayList.h|display/list/DisplayList.h|pass"
  "tests/display/Planted.cpp|tests/display/Fixture.h|tests/display/Fixture.h|pass"
  "api/display/Planted.cpp|api/display/DisplayObject.h|ApiCallsPackage.vantor.display.h|pass"
)
for entry in "${placed[@]}"; do
  IFS='|' read -r file beside header expected <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")" "$tree/$(dirname "$beside")"
  printf '#pragma once\n' >"$tree/$beside"
  printf '// A planted file.\n#include <cstdint>\n#include "%s"\n' "$header" >"$tree/$file"
  output=$(bash "$check" --no-format "$tree" 2>&1)
  status=$?
  if [[ $expected == fail ]]; then
    if (( status == 0 )) || [[ $output != *"$file:3: "*"$header"*"$beside"* ]]; then
      echo "FAILED: $file including $beside as $header should fail at $file:3; got status $status: $output"
      failures=$((failures + 1))
    fi
  elif (( status != 0 )); then
    echo "FAILED: $file including $header should pass; got status $status: $output"
    failures=$((failures + 1))
  fi
done

# The list of upward pairs holds exactly the pairs that occur: a missing one fails at its
# include, and a listed one that no longer occurs, or never pointed up, fails at its line.
# The tree: display/list/Up.cpp includes player/core/CorePlayer.h at line 2 (upward);
# player/core/Down.cpp includes display/list/DisplayList.h (downward).
# list lines (\n between them) | expected result | what the output names
lists=(
  "display/list -> player/core  the player|pass|"
  "# a comment\n\ndisplay/list -> player/core  the player|pass|"
  "|fail|display/list/Up.cpp:2: display/list includes player/core/CorePlayer.h"
  "display/node -> player/core  the player|fail|display/list/Up.cpp:2: "
  "display/list -> player/core  the player\ntext/classic -> display/swf  the movie|fail|layering-allow.txt:2: text/classic -> display/swf"
  "display/list -> player/core  the player\nplayer/core -> display/list  the stage|fail|layering-allow.txt:2: player/core -> display/list"
  "display/list -> player/core|fail|layering-allow.txt:1: "
  "display/list -> player/core  the player\ndisplay/list -> player/core  again|fail|layering-allow.txt:2: display/list -> player/core"
)
for entry in "${lists[@]}"; do
  IFS='|' read -r listed expected named <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/display/list" "$tree/player/core" "$tree/scripts"
  printf '// Reaches up.\n#include "player/core/CorePlayer.h"\n' >"$tree/display/list/Up.cpp"
  printf '#include "display/list/DisplayList.h"\n' >"$tree/player/core/Down.cpp"
  printf "$listed\n" >"$tree/scripts/layering-allow.txt"
  output=$(bash "$check" --no-format "$tree" 2>&1)
  status=$?
  judge_case "$expected" "$status" "$output" "$named" "the list \"$listed\""
done

# Listing a stand-alone room's reach into the player does not allow it.
rm -rf "${tree:?}"/*
mkdir -p "$tree/render/soft/surfaces" "$tree/scripts"
printf '#include "display/list/RasterTarget.h"\n' >"$tree/render/soft/surfaces/Planted.h"
printf 'render/soft -> display/list  the raster target\n' >"$tree/scripts/layering-allow.txt"
output=$(bash "$check" --no-format "$tree" 2>&1)
if [[ $output != *"render/soft/surfaces/Planted.h:1: "*"display/list/RasterTarget.h"* ]]; then
  echo "FAILED: a stand-alone room's listed include of the display list should fail; got: $output"
  failures=$((failures + 1))
fi

# Two bad includes in two layers are both reported.
rm -rf "${tree:?}"/*
mkdir -p "$tree/base/memory" "$tree/vm/core"
printf '#include "vm/core/AvmCore.h"\n' >"$tree/base/memory/A.h"
printf '\n\n#include <player/core/CorePlayer.h>\n' >"$tree/vm/core/B.cpp"
output=$(bash "$check" --no-format "$tree" 2>&1)
if [[ $output != *"base/memory/A.h:1: "* || $output != *"vm/core/B.cpp:3: "* ]]; then
  echo "FAILED: both planted includes should be reported; got: $output"
  failures=$((failures + 1))
fi

# A tracked file that clang-format would change is named; a formatted one is not.
rm -rf "${tree:?}"/* "$tree"/.[!.]*
cp "$(dirname "$check")/../.clang-format" "$tree/"
mkdir -p "$tree/base/memory"
printf 'int formatted(int x) {\n    return x + 1;\n}\n' >"$tree/base/memory/Formatted.cpp"
printf 'int   unformatted( int x ){return x+1;}\n' >"$tree/base/memory/Unformatted.cpp"
git -C "$tree" init -q && git -C "$tree" add -A
output=$(bash "$check" "$tree" 2>&1)
status=$?
if (( status == 0 )) || [[ $output != *"base/memory/Unformatted.cpp: not as clang-format leaves it"* ]]; then
  echo "FAILED: the unformatted file should be named; got status $status: $output"
  failures=$((failures + 1))
fi
if [[ $output == *"base/memory/Formatted.cpp"* ]]; then
  echo "FAILED: the formatted file should not be named; got: $output"
  failures=$((failures + 1))
fi

(( failures == 0 )) && echo "every planted include and file was judged as expected"
exit $(( failures > 0 ))
