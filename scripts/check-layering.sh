#!/usr/bin/env bash
# Fails, naming the file and line, when a source file includes a header it may not.
# Includes name their path from the source root, so the first folders of the path say
# which layer and which room of the engine a header belongs to:
#
#   base <- vm <- scriptlib (the builtin library) <- host <- the player engine <- ios <- game
#
# tools/ holds build-time generators and writers that use nothing of the engine.
# tests/, bench/ and fuzz/ may include anything. Includes that name no folder of the
# tree (system and generated headers) are not checked.
#
# Every project header is included by its path from the root: an include that names a
# file of the tree only by where it lies from the including file (a name beside it, a
# subfolder of its folder, "../") fails, in tests/, bench/ and fuzz/ too. Generated
# headers live in the build tree and keep their bare names.
#
# The player engine (player/, display/, render/, avm1/, api/, text/, codecs/, media/,
# net/, storage/, devtools/, stage3d/ and scriptlib/api/) is one library whose folders
# include each other, but in an order: its rooms stand on these levels, lowest first, and
# a room includes the rooms of its own level and of the levels below. A path's room is
# the longest of these prefixes it starts with, one folder deeper when the prefix is a
# top folder (render/gpu, display/node, api/events).
engine_levels=(
  # Stand alone: they include nothing of the player, the display list or the script
  # API (player/, display/, api/, scriptlib/api/, avm1/), so they could be taken out.
  "codecs render/soft render/bitmaps text/layout/fonts media/sound/codecs storage/sql"
  # The renderers and the services the display list and the player use.
  "render stage3d text media storage net devtools"
  "display"
  # The legacy runtime and the script API over the display list.
  "avm1 api scriptlib/api"
  "player"
)
# Stricter still: the rasterizer core and the shader interpreter include nothing of the
# engine outside render/.
rasterizer_core="render/soft/raster render/soft/shader"
# An include from a room of a header of a room on a higher level points up. The pairs of
# rooms that still do are listed in this file, one `room -> room above it  reason` a
# line; an upward pair not listed fails, and so does a listed pair that no longer occurs,
# so the list stays exact and only shrinks.
allow_list=scripts/layering-allow.txt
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
         devtools stage3d ios game tools tests bench fuzz)
existing=()
for folder in "${folders[@]}"; do [[ -d $folder ]] && existing+=("$folder"); done
(( ${#existing[@]} )) || exit 0

levels=$(IFS='|'; echo "${engine_levels[*]}")
program='
function layer(path) {
    if (path ~ /^scriptlib\/api\//) return "engine"
    if (path ~ /^(base|vm|host|ios|game|tools)\//) { split(path, part, "/"); return part[1] }
    if (path ~ /^scriptlib\//) return "builtin"
    if (path ~ /^(player|display|render|avm1|api|text|codecs|media|net|storage|devtools|stage3d)\//) return "engine"
    return ""
}
# The engine prefix a path lies under (the longest), with its level in `prefixLevel`.
function prefixOf(path,   n, best, i) {
    if (path in prefixCache) return prefixCache[path]
    best = ""
    for (i = 1; i <= prefixCount; i++)
        if (index(path, prefix[i] "/") == 1 && length(prefix[i]) > length(best)) best = prefix[i]
    prefixCache[path] = best
    return best
}
function roomOf(path,   p, rest) {
    p = prefixOf(path)
    if (p ~ /\//) return p
    rest = substr(path, length(p) + 2)
    if (rest ~ /\//) { sub(/\/.*$/, "", rest); return p "/" rest }
    return p
}
function inCore(path,   i) {
    for (i = 1; i <= coreCount; i++) if (index(path, core[i] "/") == 1) return 1
    return 0
}
# `path` with "." and ".." folded away; "" when it climbs above the root.
function folded(path,   n, part, i, depth, out) {
    n = split(path, part, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") { if (depth == 0) return ""; depth--; continue }
        kept[++depth] = part[i]
    }
    out = kept[1]
    for (i = 2; i <= depth; i++) out = out "/" kept[i]
    return out
}
function fail(where, message) {
    printf "%s: %s\n", where, message
    failures++
}
BEGIN {
    rank["base"] = 0; rank["vm"] = 1; rank["builtin"] = 2; rank["host"] = 3
    rank["engine"] = 4; rank["ios"] = 5; rank["game"] = 6
    levelCount = split(levels, level, "|")
    prefixCount = 0
    for (l = 1; l <= levelCount; l++) {
        n = split(level[l], name, " ")
        for (i = 1; i <= n; i++) { prefix[++prefixCount] = name[i]; prefixLevel[name[i]] = l }
    }
    coreCount = split(rasterizer, core, " ")
    failures = 0
}
{ files[$0] = 1; order[++fileCount] = $0 }
END {
    for (f = 1; f <= fileCount; f++) {
        file = order[f]
        from = layer(file)
        folder = file
        sub(/[^\/]*$/, "", folder)
        fromPrefix = from == "engine" ? prefixOf(file) : ""
        line = 0
        while ((getline text < file) > 0) {
            line++
            if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
            header = text
            sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", header)
            sub(/[">].*$/, "", header)
            where = file ":" line
            if (!(header in files)) {
                beside = folded(folder header)
                if (beside != "" && (beside in files)) {
                    fail(where, "includes " header " by its place beside this file; name it from the root: " beside)
                    continue
                }
            }
            to = layer(header)
            if (to == "" || from == "") continue
            if (from == "tools" ? to != "tools" : (to == "tools" || rank[to] > rank[from])) {
                fail(where, "a " from " file includes " header ", which lies above it")
                continue
            }
            if (from != "engine" || to != "engine") continue
            toPrefix = prefixOf(header)
            if (prefixLevel[fromPrefix] == 1 && header ~ /^(player|display|api|avm1|scriptlib\/api)\//) {
                fail(where, fromPrefix " stands alone, yet this file includes " header)
                continue
            }
            if (inCore(file) && toPrefix !~ /^render(\/|$)/) {
                fail(where, "the rasterizer core includes " header ", which lies outside render/")
                continue
            }
            if (prefixLevel[toPrefix] <= prefixLevel[fromPrefix]) continue
            pair = roomOf(file) " -> " roomOf(header)
            found = where ": " roomOf(file) " includes " header ", a room above it"
            if (pair in upward) upward[pair] = upward[pair] "\n" found
            else upward[pair] = found
        }
        close(file)
    }
    line = 0
    while ((getline text < allow) > 0) {
        line++
        if (text ~ /^[ \t]*(#|$)/) continue
        n = split(text, word, " ")
        if (n < 4 || word[2] != "->") { fail(allow ":" line, "not a pair of rooms with its reason: " text); continue }
        pair = word[1] " -> " word[3]
        if (pair in listed) fail(allow ":" line, pair " is listed twice")
        listed[pair] = line
    }
    for (pair in upward)
        if (!(pair in listed)) {
            n = split(upward[pair], occurrence, "\n")
            for (i = 1; i <= n; i++) printf "%s (%s is not in %s)\n", occurrence[i], pair, allow
            failures++
        }
    for (pair in listed)
        if (!(pair in upward)) fail(allow ":" listed[pair], pair " no longer points up: take it out of the list")
    exit failures ? 1 : 0
}
'
status=0
find "${existing[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) |
  LC_ALL=C sort | awk -v levels="$levels" -v rasterizer="$rasterizer_core" -v allow="$allow_list" "$program" || status=1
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
