#!/usr/bin/env bash
# Keeps docs/architecture.md a true map of the source tree. Fails, saying which, when
#
#   - a folder holding sources (.cpp, .h, .decl or .py files) has no section: a heading
#     that names it in backticks with its closing slash ("### `vm/core/`"); tests/,
#     bench/, fuzz/ and tools/ have one section each for everything inside them. A
#     heading may name further folders after its first, each inside the first and
#     holding at most two source files: those are described in that section;
#   - anything in backticks that looks like a path of the repository (no spaces, a
#     slash, and a first folder of the tree or a file name's extension) names nothing
#     that exists. "<name>" in a path stands for any name, as "*" does; paths into
#     build/ are the build tree's and are not checked;
#   - a numbered step of a flow ("1. `path/File.cpp`: `Class::function` ...") names a
#     function whose last name does not appear in that file.
#
# Usage: check-architecture-map.sh [source root]   (default: the tree this script is in)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"
map=docs/architecture.md
[[ -f $map ]] || { echo "error: $map is missing" >&2; exit 1; }

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# The source folders, and how many source files each holds.
declare -A sources=()
while IFS= read -r file; do
  folder=${file%/*}
  sources[$folder]=$(( ${sources[$folder]:-0} + 1 ))
done < <(find . \( -path ./build -o -path ./out -o -path './.*' \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.decl' -o -name '*.py' \) -print |
  sed 's|^\./||' | grep '/' | grep -v -E '^(tests|bench|fuzz|tools)/' || true)
required=("${!sources[@]}")
for folder in tests bench fuzz tools; do [[ -d $folder ]] && required+=("$folder"); done

# Every backticked span of the map: line number, then the span; a heading's spans are
# marked with an H, a flow step's first two spans with an S.
spans=$(awk '
{
    line = $0
    heading = ($0 ~ /^#+ /)
    step = ($0 ~ /^[ \t]*[0-9]+\. `[^`]+`: `[^`]+`/)
    n = 0
    while (match(line, /`[^`]+`/)) {
        span = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
        n++
        kind = heading ? "H" : (step && n <= 2 ? "S" n : "-")
        printf "%d\t%s\t%s\n", NR, kind, span
    }
}' "$map")

declare -A covered=()
declare -A top=()
for entry in * .[!.]*; do [[ -e $entry ]] && top[$entry]=1; done
step_file=
while IFS=$'\t' read -r line kind span; do
  [[ -n $line ]] || continue
  if [[ $kind == H && ${heading_line:-} != "$line" ]]; then
    heading_line=$line
    first=
  fi
  if [[ $kind == H && $span == */ ]]; then
    folder=${span%/}
    if [[ -z $first ]]; then
      first=$folder
      covered[$folder]=1
    elif [[ $folder != "$first"/* ]]; then
      fail "$map:$line: \`$span\` is not inside \`$first/\`: give it a section of its own"
    elif (( ${sources[$folder]:-0} > 2 )); then
      fail "$map:$line: \`$span\` holds ${sources[$folder]} source files: give it a section of its own"
    else
      covered[$folder]=1
    fi
  fi
  # A flow step: the file, then the function it names.
  if [[ $kind == S2 ]]; then
    if [[ -n $step_file && -f $step_file ]]; then
      name=${span%%(*}
      name=${name##*::}
      if [[ $name =~ ^[A-Za-z_~][A-Za-z0-9_]*$ ]] && ! grep -q -w -- "${name#\~}" "$step_file"; then
        fail "$map:$line: the step names \`$span\`, which $step_file does not hold"
      fi
    fi
    step_file=
  fi
  [[ $span == *[[:space:]]* || $span != */* || $span == *://* || $span == build/* ]] && continue
  first_part=${span%%/*}
  if [[ -z ${top[$first_part]:-} && ! ${span%/} =~ \.[A-Za-z][A-Za-z0-9]*$ ]]; then
    continue
  fi
  [[ $kind == S1 ]] && step_file=$span
  pattern=$span
  while [[ $pattern =~ ^(.*)\<[^\>]*\>(.*)$ ]]; do pattern="${BASH_REMATCH[1]}*${BASH_REMATCH[2]}"; done
  if [[ $pattern == *[*?[]* ]]; then
    compgen -G "$pattern" >/dev/null || fail "$map:$line: \`$span\` matches nothing"
  elif [[ ! -e $pattern ]]; then
    fail "$map:$line: \`$span\` does not exist"
  fi
done <<<"$spans"

missing=()
for folder in "${required[@]}"; do
  [[ -n ${covered[$folder]:-} ]] || missing+=("$folder")
done
if (( ${#missing[@]} )); then
  while IFS= read -r folder; do
    fail "$map: the source folder \`$folder/\` has no section"
  done < <(printf '%s\n' "${missing[@]}" | sort)
fi

if (( failures )); then
  echo "error: $map is not a true map of the tree ($failures problems above)" >&2
  exit 1
fi
