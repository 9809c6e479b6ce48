#!/usr/bin/env python3
"""Reads the quoted includes of the program's sources and holds them to the layers.

Usage: check_includes.py [ROOT]   (ROOT defaults to the checkout this script sits in)

Every source file belongs to one part; a part may include itself and the parts that PARTS lists
for it, nothing else. Data flows one way: cli/ uses timeval/, writers/ and output/; nothing below
reaches up; the core never includes a backend; the backends never include each other. Inside the
Linux backend the rooms are layered the same way. No two units (a header with its source file)
include each other, however long the way round: what both need goes below them. Tests and benchmarks are not checked: they may reach anything they test.
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

# part -> the parts it may include (besides itself)
PARTS = {
    "entry": {"cli", "platform"},                       # kronset.cpp, kronset.h
    "cli": {"timeval", "writers", "output", "platform"},
    "writers": {"timeval", "output", "platform"},
    "timeval": {"output", "platform"},
    "output": {"platform"},
    "platform": set(),                                  # dos_services.h, byte_order.h, last_error.cpp
    "dos": {"platform", "entry"},                       # startup hands over to the program entry
    "host.main": {"entry", "platform", "host.console", "host.process", "host.drives", "host.clamp",
                  "host.language", "host.inspect", "host.preview"},
    "host.inspect": {"platform", "host.drives", "host.fat", "host.folder", "host.rules", "host.language",
                     "host.preview", "host.console", "host.process"},
    "host.services": {"platform", "host.drives", "host.fat", "host.folder", "host.rules",
                      "host.clamp", "host.preview", "host.console", "host.process", "host.testing"},
    "host.drives": {"platform", "host.fat", "host.folder", "host.rules", "host.console", "host.process",
                    "host.testing"},
    "host.language": {"platform", "host.console", "host.process"},
    "host.fat": {"platform", "host.rules", "host.clamp", "host.preview", "host.console", "host.process",
                 "host.testing"},
    "host.folder": {"platform", "host.rules", "host.clamp", "host.preview", "host.console", "host.process",
                    "host.testing"},
    "host.rules": {"platform"},
    "host.clamp": {"platform"},
    "host.preview": {"platform"},
    "host.console": {"platform", "host.process"},
    "host.process": {"platform"},
    "host.testing": {"platform"},
}

SOURCE_DIRS = ["cli", "timeval", "writers", "output", "platform"]
TOP_FILES = ["kronset.cpp", "kronset.h"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def part_of(path):
    """The part a file (path relative to the root, with "/") belongs to, or None."""
    if path in TOP_FILES:
        return "entry"
    top = path.split("/")[0]
    if top in ("cli", "timeval", "writers", "output"):
        return top
    if path.startswith("platform/dos/"):
        return "dos"
    if path == "platform/host/main.cpp":
        return "host.main"
    if path.startswith("platform/host/"):
        rest = path[len("platform/host/"):].split("/")
        return "host." + rest[0] if len(rest) > 1 else "host.loose"
    if path.startswith("platform/") and path.count("/") == 1:
        return "platform"
    return None


def sources(root):
    found = [f for f in TOP_FILES if os.path.isfile(os.path.join(root, f))]
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(found)


def resolve(root, path, target):
    """The file an include names: beside the includer first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, target)):
        return target
    return None


def unit_of(path):
    """A header and its source file are one unit: writers/cluster_chain for both of its files."""
    return os.path.splitext(path)[0]


def check(root):
    faults = []
    graph = {}
    for path in sources(root):
        part = part_of(path)
        if part is None or part not in PARTS:
            faults.append(f"{path}: lies outside every part (add it to a room)")
            continue
        with open(os.path.join(root, path), encoding="latin-1") as f:
            text = f.read()
        unit = unit_of(path)
        graph.setdefault(unit, [])
        for target in INCLUDE.findall(text):
            included = resolve(root, path, target)
            if included is None:
                faults.append(f'{path}: includes "{target}", which is no file of the tree')
                continue
            if unit_of(included) != unit:
                graph[unit].append(unit_of(included))
            other = part_of(included)
            if other != part and other not in PARTS[part]:
                faults.append(f'{path}: includes "{target}": {part} may not reach {other}')
    faults.extend(cycles(graph))
    return faults


def cycles(graph):
    """One fault per include cycle among the units (depth-first, each cycle reported once)."""
    faults = []
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                ring = stack[stack.index(nxt):] + [nxt]
                faults.append("include cycle: " + " -> ".join(ring))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
