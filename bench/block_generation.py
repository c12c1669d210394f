#!/usr/bin/env python3
"""Generation and compile cost of many blocks, measured by hand (never by CI).

Writes synthetic declarations: an API-sized block (545 classes, about 6,000
methods with unique member names, in 20 packages) and 400 game-shaped blocks,
each one class extending a class of the API block with a few methods. Then it
generates them with abcgen and compiles the generated files, and prints the
wall time of each generation and the CPU time (user + system of the child
processes) of generation and of compiling.

    taskset -c 2-7 python3 bench/block_generation.py --abcgen build/default/tools/abcgen

--per-block generates the game blocks with one abcgen run each and compiles
each block's two sources (the only way a generator without --blocks can);
otherwise one run makes them all and they compile as --units translation
units. --plain-imports passes imported files without their blocks. --source
points at the tree whose vm/ and base/ headers the generated
files include (the default is this one).
"""

import argparse
import concurrent.futures
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

API_CLASSES = 545
API_METHODS = 6000
API_PACKAGES = 20
GAME_BLOCKS = 400
GAME_METHODS = 4

PRELUDE = """
package {
    dynamic class Object { function Object() : compiled; }
    dynamic class Class {}
    dynamic class Function {}
    final class Namespace {}
    final class Boolean {}
    final class Number {}
    final class int {}
    final class uint {}
    final class String {}
    dynamic class Array {}
}
package __AS3__.vec { dynamic class Vector {} }
"""


def api_declarations():
    """The API block: classes spread over packages, each extending the one before
    it in its package, with slots and methods whose names are unique in the block."""
    per_class = API_METHODS // API_CLASSES
    extra = API_METHODS - per_class * API_CLASSES
    packages = [[] for _ in range(API_PACKAGES)]
    method = 0
    for c in range(API_CLASSES):
        p = c % API_PACKAGES
        base = f" extends Api{c - API_PACKAGES}" if c >= API_PACKAGES else ""
        lines = [f"    class Api{c}{base} {{",
                 f"        function Api{c}() : compiled;",
                 f"        var slot{c}a:int;",
                 f"        var slot{c}b:String;",
                 f"        static const CONSTANT{c}:uint = {c};"]
        for _ in range(per_class + (1 if c < extra else 0)):
            kind = method % 3
            if kind == 0:
                lines.append(f"        function member{method}(a:int, b:String = \"x\"):Number : compiled;")
            elif kind == 1:
                lines.append(f"        function get member{method}():int : compiled;")
            else:
                lines.append(f"        static function member{method}(o:Object = null):void : compiled;")
            method += 1
        lines.append("    }")
        packages[p].append("\n".join(lines))
    return "\n".join(f"@api(660) package bench.api.p{p} {{\n" + "\n".join(classes) + "\n}\n"
                     for p, classes in enumerate(packages))


def game_declaration(i):
    base = f"bench.api.p{i % API_PACKAGES}.Api{i % API_CLASSES}"
    lines = [f"package bench_game {{", f"    class Game{i} extends {base} {{",
             f"        function Game{i}() : compiled;"]
    for m in range(GAME_METHODS):
        lines.append(f"        function step{m}(frame:int):void : compiled;")
    lines += ["    }", "}"]
    return "\n".join(lines) + "\n"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command[:6])} ...\n{result.stderr}")


def timed(label, work):
    """Runs work(); prints and answers its wall time and its children's CPU time."""
    cpu, wall = children_cpu(), time.monotonic()
    work()
    wall, cpu = time.monotonic() - wall, children_cpu() - cpu
    print(f"{label:<44} {wall:8.2f} s wall {cpu:9.2f} s CPU", flush=True)
    return wall, cpu


def compile_all(sources, includes, jobs):
    def one(source):
        run(["c++", "-std=c++20", "-O2", "-g", "-Wall", "-Wextra", "-Wno-unused-parameter"] +
            [f"-I{d}" for d in includes] + ["-c", source, "-o", source + ".o"])
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, sources))


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--abcgen", required=True)
    parser.add_argument("--source", default=here, help="tree with the vm/ and base/ headers")
    parser.add_argument("--per-block", action="store_true", help="one abcgen run per game block")
    parser.add_argument("--plain-imports", action="store_true",
                        help="import files without their blocks (a generator that knows no KIND:BLOCK:FILE)")
    parser.add_argument("--units", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--keep", help="directory to work in and keep")
    args = parser.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="block_generation_")
    shutil.rmtree(work, ignore_errors=True)
    decls, api_out, game_out = (os.path.join(work, d) for d in ("decls", "api", "game"))
    for d in (decls, api_out, game_out):
        os.makedirs(d)
    prelude = os.path.join(decls, "Prelude.decl")
    api = os.path.join(decls, "BenchApi.decl")
    with open(prelude, "w") as f:
        f.write(PRELUDE)
    with open(api, "w") as f:
        f.write(api_declarations())
    games = []
    for i in range(GAME_BLOCKS):
        games.append(os.path.join(decls, f"Game{i}.decl"))
        with open(games[-1], "w") as f:
            f.write(game_declaration(i))
    includes = [os.path.join(args.source, "vm"), os.path.join(args.source, "base")]
    print(f"{API_CLASSES} API classes, {API_METHODS} methods; {GAME_BLOCKS} game blocks of "
          f"{GAME_METHODS + 1} methods; {'one run per block' if args.per_block else 'one run'}")

    def imported(kind, block, path):
        return ["--import", path if args.plain_imports else f"{kind}:{block}:{path}"]
    timed("generate the API block",
          lambda: run([args.abcgen, "--block", "BenchApi", "--kind", "api", "--out", api_out] +
                      imported("builtin", "BenchBuiltin", prelude) + [api]))
    imports = imported("builtin", "BenchBuiltin", prelude) + imported("api", "BenchApi", api)
    if args.per_block:
        def generate():
            for i, game in enumerate(games):
                run([args.abcgen, "--block", f"Game{i}", "--kind", "other", "--out", game_out] + imports + [game])
        sources = lambda: [os.path.join(game_out, f"Game{i}{part}.cpp")
                           for i in range(GAME_BLOCKS) for part in ("Abc", "Record")]
    else:
        def generate():
            run([args.abcgen, "--blocks", "BenchGame", "--units", str(args.units), "--out", game_out] +
                imports + games)
        sources = lambda: [os.path.join(game_out, f"BenchGameUnit{u}.cpp") for u in range(args.units)] + \
            [os.path.join(game_out, "BenchGameRecords.cpp")]
    _, game_generation = timed("generate the game blocks", generate)
    _, game_compile = timed(f"compile the game blocks' files ({args.jobs} jobs)",
                            lambda: compile_all(sources(), includes + [game_out], args.jobs))
    print(f"{'game blocks: generation and compile':<44} {'':8}         {game_generation + game_compile:9.2f} s CPU")
    # A game body that uses one class of the API block includes its constants: with
    # split headers the exports and that class's package, otherwise the one header.
    package = os.path.join(api_out, "BenchApiPackage.bench.api.p0.h")
    body = os.path.join(game_out, "GameBody.cpp")
    with open(body, "w") as f:
        f.write('#include "BenchApiConstants.h"\n')
        if os.path.exists(package):
            f.write('#include "BenchApiPackage.bench.api.p0.h"\n')
        f.write("int lifted() { return int(abcblock::BenchApi::bench_api_p0_Api0::cinit); }\n")
    timed("compile a game body using one API class", lambda: compile_all([body], includes + [api_out], 1))
    for kind in ("Constants", "Package", "Scripts", "Calls"):
        sizes = [os.path.getsize(os.path.join(api_out, n)) for n in os.listdir(api_out)
                 if n.startswith("BenchApi" + kind) and n.endswith(".h")]
        if sizes:
            print(f"API headers BenchApi{kind}*: {len(sizes)}, the largest {max(sizes) / 1e6:.2f} MB")
    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
