#!/usr/bin/env python3
"""The script API's pending declarations are exactly the ones the list names.

The class-table declarations that CMakeLists.txt passes to the API block as PENDING hold
the classes, interfaces and package functions that have no behaviour yet: using one raises
"not implemented". scriptlib/api/PendingDeclarations.txt names each with what it waits
for. A declaration pending but not listed, or listed but no longer pending, fails the
check, so the list stays the true account of what the library does not do yet.
"""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
cmake = (root / "CMakeLists.txt").read_text()
table = re.search(r"set\(API_TABLE_DECLS(.*?)\)", cmake, re.S)
if not table:
    sys.exit("CMakeLists.txt: no API_TABLE_DECLS")
pending = set()
for decl in table.group(1).split():
    text = (root / decl).read_text()
    text = re.sub(r"//[^\n]*", "", text)
    for kind, name in re.findall(r"\b(class|interface|function)\s+([A-Za-z_][A-Za-z0-9_]*)", text):
        # A class's own static initializer is part of the class, not a declaration of its own.
        if kind == "function" and re.search(r"\b(class|interface)\s+" + name + r"\b", text):
            continue
        if name.startswith("ReservedPosition"):
            continue
        pending.add(name)

listed = {}
for number, line in enumerate((root / "scriptlib/api/PendingDeclarations.txt").read_text().splitlines(), 1):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    name, _, reason = line.partition(":")
    if not reason.strip():
        sys.exit(f"PendingDeclarations.txt:{number}: {name.strip()} says nothing of what it waits for")
    listed[name.strip()] = reason.strip()

problems = [f"{name} is pending but not in scriptlib/api/PendingDeclarations.txt" for name in sorted(pending - listed.keys())]
problems += [f"{name} is listed in scriptlib/api/PendingDeclarations.txt but no longer pending" for name in sorted(listed.keys() - pending)]
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
