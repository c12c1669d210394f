#!/usr/bin/env bash
# Plants a class and one source defining something in a small tree, one case at a time,
# and checks that the member-folder check fails on exactly the member functions defined
# outside their class's folder, naming the file, the line and the member; then that
# its list of allowed folders must match the tree.
# Usage: check-member-folders-test.sh <path of check-member-folders.py>
set -uo pipefail
check=$1
source "$(dirname "$0")/judge-case.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# The header display/node/Node.h declares these (\n between lines).
header='#pragma once\nnamespace coreplayer {\nclass Node : public Base,\n             public Other {\npublic:\n    struct Part {\n        void f();\n    };\n    void draw();\n};\nenum class Kind { A };\n}\n'

# source file | its text (\n between lines) | expected result | what the failure names
cases=(
  "display/node/NodeDraw.cpp|void Node::draw() {}|pass|"
  "display/draw/NodeDraw.cpp|#include \"display/node/Node.h\"\n\nvoid Node::draw() {}|fail|display/draw/NodeDraw.cpp:3: Node::draw is defined outside display/node/"
  "display/draw/NodeDraw.cpp|namespace coreplayer {\nNode::Node(int x)\n    : x(x) {}\n}|fail|display/draw/NodeDraw.cpp:2: Node::Node"
  "display/draw/NodeDraw.cpp|static Node* coreplayer::Node::make(int a,\n                               int b) {\n}|fail|display/draw/NodeDraw.cpp:1: coreplayer::Node::make"
  "display/draw/NodeDraw.cpp|void Node::Part::f() {}|fail|display/draw/NodeDraw.cpp:1: Node::Part::f"
  "display/draw/NodeDraw.cpp|template <typename T>\nconst Node& Node::operator=(const T&) { return *this; }|fail|display/draw/NodeDraw.cpp:2: Node::operator="
  # Calls, declarations, indented code, comments and other classes are no definitions.
  "display/draw/NodeDraw.cpp|void run() {\n    Node::draw();\n}\nint Node::count = 0;|pass|"
  "display/draw/NodeDraw.cpp|// void Node::draw() {}\n/* void Node::draw() {} */|pass|"
  "display/draw/NodeDraw.cpp|void Kind::draw() {}\nvoid Unknown::draw() {}|pass|"
  # Tests may define members of the engine's classes for themselves.
  "tests/display/NodeTest.cpp|void Node::draw() {}|pass|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected named <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/display/node" "$tree/$(dirname "$file")"
  printf "$header" >"$tree/display/node/Node.h"
  printf "$text\n" >"$tree/$file"
  output=$(python3 "$check" "$tree" 2>&1)
  status=$?
  judge_case "$expected" "$status" "$output" "$named" "$file holding \"$text\""
done

# A class name declared in two folders may have its members in either.
rm -rf "${tree:?}"/*
mkdir -p "$tree/vm/runtime" "$tree/avm1/core"
printf 'namespace a {\nclass ScriptObject {\n    void get();\n};\n}\n' >"$tree/vm/runtime/ScriptObject.h"
printf 'namespace b {\nclass ScriptObject {\n    void get();\n};\n}\n' >"$tree/avm1/core/ScriptObject.h"
printf 'void ScriptObject::get() {}\n' >"$tree/avm1/core/ScriptObject.cpp"
if ! output=$(python3 "$check" "$tree" 2>&1); then
  echo "FAILED: a class of the same name in the source's folder should pass; got: $output"
  failures=$((failures + 1))
fi

# The list of allowed folders holds exactly the spread members: a listed pair lets them
# pass, a pair that spreads nothing fails at its line.
# list lines (\n between them) | expected result | what the output names
lists=(
  "Node display/draw  drawing|pass|"
  "# a comment\n\nNode display/draw|pass|"
  "|fail|display/draw/NodeDraw.cpp:1: Node::draw"
  "Node display/draw\nNode display/list|fail|member-folders-allow.txt:2: Node has no members in display/list/"
)
for entry in "${lists[@]}"; do
  IFS='|' read -r listed expected named <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/display/node" "$tree/display/draw" "$tree/scripts"
  printf "$header" >"$tree/display/node/Node.h"
  printf 'void Node::draw() {}\n' >"$tree/display/draw/NodeDraw.cpp"
  printf "$listed\n" >"$tree/scripts/member-folders-allow.txt"
  output=$(python3 "$check" "$tree" 2>&1)
  status=$?
  judge_case "$expected" "$status" "$output" "$named" "the list \"$listed\""
done

(( failures == 0 )) && echo "every planted definition was judged as expected"
exit $(( failures > 0 ))
