#!/usr/bin/env bash
# Lays out a small tree with a map that covers it, checks that the map check passes it,
# then plants one fault at a time (a folder without a section, a path that names
# nothing, a flow step naming a function its file lacks, a folded folder too large or
# not inside its section's folder) and checks that the check fails naming it.
# Usage: check-architecture-map-test.sh <path of check-architecture-map.sh>
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

good_map='# Architecture

### `base/memory/`

| to find | look in |
|---|---|
| where a page is taken | `base/memory/Heap.cpp` |
| any test of a folder | `tests/<folder>/` |

### `base/text/` and `base/text/small/`

Byte strings; `base/text/small/` holds one helper. A fraction: `1/16`, a folder of the
device: `Documents/Logs`, a build output: `build/<preset>/frames/`.

### `tests/`

### `tools/`

## A flow

1. `base/memory/Heap.cpp`: `Heap::takePage` takes a page.
2. `base/text/Bytes.h`: `Bytes::copy` copies.
'

lay_out_tree() {
  rm -rf "${tree:?}"/* "$tree"/.[!.]*
  mkdir -p "$tree/base/memory" "$tree/base/text/small" "$tree/tests/base" "$tree/tools/gen/deep" "$tree/docs"
  printf 'void Heap::takePage() {}\n' >"$tree/base/memory/Heap.cpp"
  printf 'struct Bytes { void copy(); };\n' >"$tree/base/text/Bytes.h"
  printf 'int helper();\n' >"$tree/base/text/small/Helper.h"
  printf 'int test();\n' >"$tree/tests/base/Test.cpp"
  printf 'int gen();\n' >"$tree/tools/gen/deep/Gen.cpp"
  printf '%s' "$good_map" >"$tree/docs/architecture.md"
}

lay_out_tree
output=$(bash "$check" "$tree" 2>&1)
status=$?
if (( status != 0 )); then
  echo "FAILED: the good map should pass; got status $status: $output"
  failures=$((failures + 1))
fi

# what is planted @@ shell command run in the tree @@ text the failure must name
cases=(
  "a source folder without a section @@ mkdir -p vm/core && touch vm/core/Atom.h @@ \`vm/core/\` has no section"
  "a .decl folder without a section @@ mkdir -p scriptlib/api/ui && touch scriptlib/api/ui/Ui.decl @@ \`scriptlib/api/ui/\` has no section"
  "a .py folder without a section @@ mkdir -p base/gen && touch base/gen/make.py @@ \`base/gen/\` has no section"
  "a missing file in a row @@ sed -i 's|base/memory/Heap.cpp\` |base/memory/Heep.cpp\` |' docs/architecture.md @@ architecture.md:7: \`base/memory/Heep.cpp\` does not exist"
  "a missing folder in prose @@ sed -i 's|Byte strings;|Byte strings in \`base/txt/\`;|' docs/architecture.md @@ \`base/txt/\` does not exist"
  "a missing file outside a top folder @@ sed -i 's|Byte strings;|Byte strings, \`txt/Bytes.h\`;|' docs/architecture.md @@ \`txt/Bytes.h\` does not exist"
  "a placeholder that matches nothing @@ sed -i 's|tests/<folder>/|tests/<folder>/Missing.cpp|' docs/architecture.md @@ \`tests/<folder>/Missing.cpp\` matches nothing"
  "a missing file in a chain @@ sed -i 's|1. \`base/memory/Heap.cpp\`|1. \`base/memory/Heaps.cpp\`|' docs/architecture.md @@ \`base/memory/Heaps.cpp\` does not exist"
  "a chain naming a missing function @@ sed -i 's|Heap::takePage|Heap::givePage|' docs/architecture.md @@ names \`Heap::givePage\`, which base/memory/Heap.cpp does not hold"
  "a folded folder with three files @@ touch base/text/small/B.h base/text/small/C.h @@ \`base/text/small/\` holds 3 source files"
  "a folded folder outside its section @@ sed -i 's|and \`base/text/small/\`|and \`base/memory/\`|' docs/architecture.md @@ \`base/memory/\` is not inside \`base/text/\`"
)

for entry in "${cases[@]}"; do
  what=${entry%% @@ *}
  expected=${entry##* @@ }
  command=${entry#"$what @@ "}
  command=${command%" @@ $expected"}
  lay_out_tree
  (cd "$tree" && eval "$command")
  output=$(bash "$check" "$tree" 2>&1)
  status=$?
  if (( status == 0 )) || [[ $output != *"$expected"* ]]; then
    echo "FAILED: $what should fail naming \"$expected\"; got status $status: $output"
    failures=$((failures + 1))
  fi
done

# Sources in build trees and hidden folders need no section.
lay_out_tree
mkdir -p "$tree/build/default/gen" "$tree/.cache/x"
touch "$tree/build/default/gen/Gen.cpp" "$tree/.cache/x/X.h"
output=$(bash "$check" "$tree" 2>&1) || {
  echo "FAILED: sources under build/ and hidden folders should need no section; got: $output"
  failures=$((failures + 1))
}

(( failures == 0 )) && echo "the good map passed and every planted fault was named"
exit $(( failures > 0 ))
