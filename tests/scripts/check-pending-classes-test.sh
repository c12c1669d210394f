#!/usr/bin/env bash
# Plants a small tree with one pending class table and a list, one case at a time, and
# checks that the pending-declaration check fails on a pending declaration the list does
# not name, on a listed one that is no longer pending and on an entry without its reason,
# naming each; and passes when the two agree.
# Usage: check-pending-classes-test.sh <path of check-pending-classes.py>
set -uo pipefail
check=$1
source "$(dirname "$0")/judge-case.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

decl='// Pending classes.\npackage a {\n    @index(1) class Waiting {\n        static function Waiting() : generated;\n    }\n    @index(2) internal final class ReservedPosition2 {}\n    @script(3) function notYet():void : compiled;\n}\n'

# the list's text (\n between lines) | expected result | what the failure names
cases=(
  "Waiting: a later part\nnotYet: a later part|pass|"
  "# a comment\n\nWaiting: a later part\nnotYet: a later part|pass|"
  "Waiting: a later part|fail|notYet is pending but not in"
  "Waiting: a later part\nnotYet: a later part\nBuilt: done long ago|fail|Built is listed"
  "Waiting:\nnotYet: a later part|fail|Waiting says nothing"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r list expected named <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/scriptlib/api"
  printf 'set(API_TABLE_DECLS scriptlib/api/Pending.decl)\n' >"$tree/CMakeLists.txt"
  printf "$decl" >"$tree/scriptlib/api/Pending.decl"
  printf "$list\n" >"$tree/scriptlib/api/PendingDeclarations.txt"
  output=$(python3 "$check" "$tree" 2>&1)
  status=$?
  judge_case "$expected" "$status" "$output" "$named" "the list \"$list\""
done
exit $((failures > 0))
