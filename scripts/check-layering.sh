#!/usr/bin/env bash
# Fails, naming the file and line, when a source file includes a header of a layer above
# its own. Includes name their path from the source root, so the first folders of the
# path say which layer a header belongs to:
#
#   base <- vm <- scriptlib (the builtin library) <- host <- the player engine <- ios <- game
#
# The player engine is player/, display/, render/, avm1/, api/, text/, codecs/, media/,
# net/, storage/, devtools/, stage3d/ and scriptlib/api/; its folders include each other,
# except the rasterizer core (render/soft/raster/) and the shader interpreter
# (render/soft/shader/), which use nothing of the player outside render/. tools/ holds build-time generators and writers that use nothing of the
# engine. tests/, bench/ and fuzz/ may include anything. Includes that name no folder of
# the tree (system and generated headers) are not checked.
#
# Then, unless --no-format is given, every C++ source the repository tracks must be as
# clang-format leaves it under the repository's .clang-format (the Debian clang-format
# that scripts/install-deps.sh installs); the files that differ are named.
#
# Usage: check-layering.sh [--no-format] [source root]   (default: the tree this script is in)
set -euo pipefail
check_format=1
if [[ ${1:-} == --no-format ]]; then
  check_format=0
  shift
fi
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

folders=(base vm scriptlib host player display render avm1 api text codecs media net storage
         devtools stage3d ios game tools)
existing=()
for folder in "${folders[@]}"; do [[ -d $folder ]] && existing+=("$folder"); done
(( ${#existing[@]} )) || exit 0

program='
function layer(path) {
    if (path ~ /^scriptlib\/api\//) return "engine"
    if (path ~ /^(base|vm|host|ios|game|tools)\//) { split(path, part, "/"); return part[1] }
    if (path ~ /^scriptlib\//) return "builtin"
    if (path ~ /^(player|display|render|avm1|api|text|codecs|media|net|storage|devtools|stage3d)\//) return "engine"
    return ""
}
BEGIN {
    rank["base"] = 0; rank["vm"] = 1; rank["builtin"] = 2; rank["host"] = 3
    rank["engine"] = 4; rank["ios"] = 5; rank["game"] = 6
    failures = 0
}
/^[ \t]*#[ \t]*include[ \t]*["<]/ {
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", header)
    sub(/[">].*$/, "", header)
    to = layer(header)
    if (to == "") next
    from = layer(FILENAME)
    bad = 0
    if (from == "tools") bad = (to != "tools")
    else if (to == "tools") bad = 1
    else if (rank[to] > rank[from]) bad = 1
    else if (FILENAME ~ /^render\/soft\/(raster|shader)\// && to == "engine" && header !~ /^render\//) bad = 1
    if (bad) {
        printf "%s:%d: a %s file includes %s, which lies above it\n", FILENAME, FNR, (FILENAME ~ /^render\/soft\/(raster|shader)\// ? "rasterizer core" : from), header
        failures++
    }
}
END { exit failures ? 1 : 0 }
'
status=0
find "${existing[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) -print0 |
  sort -z | xargs -0 -r awk "$program" || status=1
if (( status )); then
  echo "error: the includes above break the layering" >&2
  exit 1
fi

(( check_format )) || exit 0
command -v clang-format >/dev/null || { echo "error: clang-format is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
# One clang-format per batch of files; each batch prints its names at once, so the
# parallel batches never mix their lines.
unformatted=$(git ls-files -z -- '*.h' '*.hpp' '*.cpp' '*.c' |
  xargs -0 -r -n 60 -P "$(nproc)" sh -c 'clang-format --style=file --dry-run "$@" 2>&1 |
    sed -n "s/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p" | sort -u' sh | sort -u)
if [[ -n $unformatted ]]; then
  echo "$unformatted" | sed 's/$/: not as clang-format leaves it (run: clang-format -i <file>)/'
  echo "error: the files above need clang-format" >&2
  exit 1
fi
