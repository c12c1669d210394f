#!/usr/bin/env bash
# Plants one include at a time in a small tree and checks that the layering check fails
# on exactly the includes that point up, naming the file and the line; then that its
# format check names exactly the tracked files clang-format would change.
# Usage: check-layering-test.sh <path of check-layering.sh>
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# file | include | expected result (pass or fail)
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
  "render/soft/fills/Planted.cpp|player/core/CorePlayer.h|pass"
  "display/list/Planted.cpp|ios/shell/Shell.h|fail"
  "scriptlib/api/Planted.cpp|game/Main.h|fail"
  "player/Planted.cpp|avm1/core/ScriptObject.h|pass"
  "ios/shell/Planted.cpp|game/Main.h|fail"
  "ios/shell/Planted.cpp|player/core/CorePlayer.h|pass"
  "tools/swf/Planted.cpp|base/memory/GC.h|fail"
  "vm/core/Planted.cpp|tools/abc/AbcWriter.h|fail"
  "tests/vm/Planted.cpp|game/Main.h|pass"
  "vm/core/Planted.cpp|BuiltinConstants.h|pass"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r file header expected <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '// A planted file.\n#include <cstdint>\n#include "%s"\n' "$header" >"$tree/$file"
  output=$(bash "$check" --no-format "$tree" 2>&1)
  status=$?
  if [[ $expected == fail ]]; then
    if (( status == 0 )) || [[ $output != *"$file:3: "*"$header"* ]]; then
      echo "FAILED: $file including $header should fail at $file:3; got status $status: $output"
      failures=$((failures + 1))
    fi
  elif (( status != 0 )); then
    echo "FAILED: $file including $header should pass; got status $status: $output"
    failures=$((failures + 1))
  fi
done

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
