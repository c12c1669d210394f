#!/usr/bin/env python3
"""Checks that a class's member functions live in its own folder.

A class is declared in a header (class or struct with a body); its folder is that
header's folder. A member function defined out of line ("Type Class::name(...)" at
the start of a line of a .cpp file) in another folder is reported as
"file:line: Class::name is defined outside <folder>/". Nested classes count as their
outermost class. A name declared as a class in several folders (in different
namespaces) may have its members in any of them.

The engine's folders are checked; tests/, bench/, fuzz/ and tools/ may define what they
need for themselves. The folders of a class whose members are spread on purpose, with
the folders they may reach, are listed in scripts/member-folders-allow.txt as
"Class folder why": the list must match the tree, so a line that no longer matches anything
fails too.

Usage: check-member-folders.py [source root]   (default: the tree this script is in)
"""

import os
import re
import sys

OWN_CODE_EXCLUDED = ("tests/", "bench/", "fuzz/", "tools/", "build/", "out/")

# A class or struct with a body; its base list may span lines. "enum class" is no class.
CLASS_RE = re.compile(
    r"(?<!enum )(?<!enum  )\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?"
    r"([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{}()]*)?\{"
)
# Braces that do not nest a class: a namespace's and a linkage block's.
SCOPE_RE = re.compile(r"\b(?:namespace(?:\s+[\w:]+)?|extern\s+\"C\")\s*$")
# A definition at the start of a line: an optional return type, then qualified names
# ending in the member's name and its parameter list.
DEFINITION_RE = re.compile(
    r"^(?!return\b|else\b|case\b|using\b|typedef\b|namespace\b|static_assert\b|#)"
    r"(?:[\w:<>,*&\s]*?[\s*&>])?"
    r"((?:[A-Za-z_]\w*(?:<[^()]*?>)?::)+)"
    r"(~?[A-Za-z_]\w*|operator\s*[^\s(]+|operator\s+\w[\w\s*&:<>]*)\s*\("
)
QUALIFIER_RE = re.compile(r"([A-Za-z_]\w*)(?:<[^()]*?>)?::")


def source_files(root):
    files = []
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        if relative == ".":
            continue
        relative = relative.replace(os.sep, "/") + "/"
        if relative.startswith(OWN_CODE_EXCLUDED):
            subfolders[:] = []
            continue
        files += [relative + name for name in names if name.endswith((".h", ".cpp"))]
    return sorted(files)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return strip_comments(f.read())


def class_folders(root, headers):
    folders = {}
    for header in headers:
        text = read(root, header)
        # The depth of class braces before each open brace: classes at namespace level
        # only, a nested class belongs to its outer one.
        depth_at = {}
        stack = []
        for match in re.finditer(r"[{}]", text):
            if match.group(0) == "{":
                depth_at[match.start()] = sum(stack)
                stack.append(0 if SCOPE_RE.search(text[max(0, match.start() - 80):match.start()]) else 1)
            elif stack:
                stack.pop()
        for match in CLASS_RE.finditer(text):
            if depth_at.get(match.end() - 1, 1) == 0:
                folders.setdefault(match.group(1), set()).add(os.path.dirname(header))
    return folders


def definitions(root, source):
    lines = read(root, source).splitlines()
    for number, line in enumerate(lines, 1):
        if not line or line[0].isspace():
            continue
        match = DEFINITION_RE.match(line)
        if not match:
            continue
        # A declaration or a call ends its statement on the line; a definition does not.
        rest = line[match.end():]
        if rest.rstrip().endswith(";") and "{" not in rest:
            continue
        yield number, QUALIFIER_RE.findall(match.group(1)), match.group(2)


def load_allowed(root):
    allowed = {}
    path = os.path.join(root, "scripts", "member-folders-allow.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if line:
                    # The class, the folder its members may reach, and why.
                    name, folder = (line.split() + [""])[:2]
                    allowed[(name, folder.rstrip("/"))] = number
    return allowed


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = source_files(root)
    folders = class_folders(root, [f for f in files if f.endswith(".h")])
    allowed = load_allowed(root)
    used = set()
    failures = []
    for source in sorted(f for f in files if f.endswith(".cpp")):
        folder = os.path.dirname(source)
        for number, qualifiers, member in definitions(root, source):
            # The outermost class among the qualifiers; the ones before it are namespaces.
            owner = next((q for q in qualifiers if q in folders), None)
            if owner is None or folder in folders[owner]:
                continue
            if (owner, folder) in allowed:
                used.add((owner, folder))
                continue
            homes = ", ".join(f + "/" for f in sorted(folders[owner]))
            failures.append(f"{source}:{number}: {'::'.join(qualifiers + [member])} is defined outside {homes}")
    for (name, folder), number in sorted(allowed.items(), key=lambda item: item[1]):
        if (name, folder) not in used:
            failures.append(f"scripts/member-folders-allow.txt:{number}: {name} has no members in {folder}/")
    for failure in failures:
        print(failure)
    if failures:
        print(f"error: {len(failures)} member functions outside their class's folder", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
