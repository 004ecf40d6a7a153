#!/usr/bin/env python3
"""Lists the folder -> folder includes of the C++ tree and the cycles among them.

A file in folder A that writes `#include "B/..."` makes the edge A -> B (A != B).
Folders are the first DEPTH path parts below the checkout (`--depth 1`: core,
client, solver, ...; `--depth 2`: client/dwave, client/fujitsu, ...); a file
directly in a shallower folder counts for that folder. Test files (*_test.cpp)
are left out unless `--tests` is given, since they link everything anyway.

Exits 1 when there is a cycle, printing each strongly connected group of folders
and one include line per edge inside it; otherwise prints the edges.

Then compares the includes with the libraries of CMakeLists.txt: every
`kestrin_add_library(<folder> deps... [EXCLUDE subfolders...])` owns the files
below its folder that no deeper library owns, and must list as `deps` exactly
the libraries its own files (tests left out) include from. Exits 1 on an
include of an unlisted library or a listed library nothing includes.

    scripts/include_cycles.py [--depth N] [--tests] [--edges]
"""

import argparse
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUFFIXES = (".hpp", ".cpp", ".h", ".cc", ".ipp")


def folder_of(path, depth):
    parts = path.split("/")[:-1]
    return "/".join(parts[:depth]) if parts else "."


def read_includes(with_tests):
    """[(file, line number, included path)] for the includes of checkout files."""
    folders = {name for name in os.listdir(ROOT)
               if os.path.isdir(os.path.join(ROOT, name))
               and not name.startswith(("build", "."))}
    includes = []
    for top in sorted(folders):
        for base, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                if not with_tests and name.endswith("_test.cpp"):
                    continue
                path = os.path.relpath(os.path.join(base, name), ROOT).replace(os.sep, "/")
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match and match.group(1).split("/")[0] in folders:
                            includes.append((path, number, match.group(1)))
    return includes


def read_edges(depth, with_tests):
    """{(from, to): [(file, line number, included path), ...]}"""
    edges = defaultdict(list)
    for path, number, included in read_includes(with_tests):
        source, target = folder_of(path, depth), folder_of(included, depth)
        if target != source:
            edges[(source, target)].append((path, number, included))
    return edges


CMAKE_COMMAND = re.compile(r"\b(set|kestrin_add_library)\s*\(([^)]*)\)")


def read_libraries():
    """{folder: (listed dependency folders, excluded subfolders)} from CMakeLists.txt.

    Understands `set(NAME words...)` and `${NAME}` standing alone as a word,
    which is all the library calls use."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    variables, libraries = {}, {}
    for command, arguments in CMAKE_COMMAND.findall(text):
        words = []
        for word in arguments.split():
            name = word[2:-1] if word.startswith("${") and word.endswith("}") else None
            words.extend(variables.get(name, []) if name else [word])
        if not words:
            continue
        if command == "set":
            variables[words[0]] = words[1:]
            continue
        folder, rest = words[0], words[1:]
        cut = rest.index("EXCLUDE") if "EXCLUDE" in rest else len(rest)
        libraries[folder] = (set(rest[:cut]), set(rest[cut + 1:]))
    return libraries


def library_of(path, libraries):
    """The folder of the library that owns `path` (the deepest one), or None."""
    folder = path.rsplit("/", 1)[0] if "/" in path else ""
    while folder:
        if folder in libraries:
            return folder
        folder = folder.rsplit("/", 1)[0] if "/" in folder else ""
    return None


def check_libraries():
    """Lines describing each difference between includes and listed dependencies."""
    libraries = read_libraries()
    used = defaultdict(dict)
    for path, number, included in read_includes(False):
        source, target = library_of(path, libraries), library_of(included, libraries)
        if source and target and source != target:
            used[source].setdefault(target, (path, number, included))
    problems = []
    for folder, (listed, _) in sorted(libraries.items()):
        for target, (path, number, included) in sorted(used[folder].items()):
            if target not in listed:
                problems.append(f"{folder} does not list {target}: "
                                f"{path}:{number} includes {included}")
        for target in sorted(listed - set(used[folder])):
            problems.append(f"{folder} lists {target}, which none of its files includes")
    return problems


def strongly_connected(nodes, graph):
    """Tarjan's algorithm; the groups of two or more folders."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return groups


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--depth", type=int, default=1)
    parser.add_argument("--tests", action="store_true", help="count *_test.cpp files too")
    parser.add_argument("--edges", action="store_true", help="list every edge")
    args = parser.parse_args()
    edges = read_edges(args.depth, args.tests)
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    nodes = set(graph) | {b for targets in graph.values() for b in targets}
    groups = strongly_connected(nodes, graph)
    if args.edges or not groups:
        for (a, b), sites in sorted(edges.items()):
            print(f"{a} -> {b} ({len(sites)} includes)")
    for group in groups:
        print("cycle: " + ", ".join(group))
        for (a, b), sites in sorted(edges.items()):
            if a in group and b in group:
                path, number, included = sites[0]
                more = f" (+{len(sites) - 1} more)" if len(sites) > 1 else ""
                print(f"  {a} -> {b}: {path}:{number} includes {included}{more}")
    if not groups:
        print(f"no include cycle between folders (depth {args.depth})")
    problems = check_libraries()
    for line in problems:
        print("library dependency: " + line)
    if not problems:
        print("every library lists exactly the libraries it includes (CMakeLists.txt)")
    return 1 if groups or problems else 0


if __name__ == "__main__":
    sys.exit(main())
