#!/usr/bin/env bash
# Checks that the package installer names every Debian package the build links: each
# system library in the link lines of a configured build tree must belong to a package
# that scripts/install-deps.sh installs, or to one those packages depend on (a
# development package such as libjpeg-dev pulls in the one that holds the library).
# Prints each library whose package the installer leaves to chance, and fails then.
# Usage: check-packages.sh <build tree> [<install-deps.sh>]
set -euo pipefail
tree=$1
installer=${2:-"$(dirname "$0")/install-deps.sh"}
[[ -f "$tree/build.ninja" ]] || { echo "error: $tree is not a configured build tree" >&2; exit 2; }

# The installer's packages and what they depend on, three levels down.
declare -A covered=()
level=$(bash "$installer" list)
for _ in 1 2 3; do
  fresh=()
  for package in $level; do
    [[ -n "${covered[$package]:-}" ]] && continue
    covered[$package]=1
    fresh+=("$package")
  done
  [[ ${#fresh[@]} -eq 0 ]] && break
  level=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' "${fresh[@]}" 2>/dev/null |
    tr ',|' '\n\n' | sed -e 's/([^)]*)//g' -e 's/:any//' -e 's/^ *//' -e 's/ *$//' | grep -v '^$' | sort -u || true)
done

failures=0
mapfile -t libraries < <(grep -o '/usr/lib/[^ ]*\.\(so\|a\)\b' "$tree/build.ninja" | sort -u)
declare -A owners=()
while IFS= read -r line; do
  owners[${line#*: }]=${line%%:*}
done < <(dpkg -S "${libraries[@]}" 2>/dev/null | sed 's/^\([^:,]*\)[^:]*: /\1: /')
for library in "${libraries[@]}"; do
  owner=${owners[$library]:-}
  if [[ -z "$owner" ]]; then
    echo "$library: no package holds it"
    failures=$((failures + 1))
  elif [[ -z "${covered[$owner]:-}" ]]; then
    echo "$library: its package $owner is not installed by $installer"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
