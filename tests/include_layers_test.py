#!/usr/bin/env python3
"""Checks that the program's folders stay layers: a file under src/ includes
from its own folder and the folders below it, never from one above, and no
header includes itself through others."""
import os
import re
import sys

# Lowest first; files directly in src/ are the top.
LAYERS = ["base", "os", "pages", "report", "linking"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def layer_of(path):
    folder = path.split("/")[0] if "/" in path else ""
    return LAYERS.index(folder) if folder in LAYERS else len(LAYERS)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    includes = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cc")):
                path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    found = INCLUDE.findall(f.read())
                includes[path] = [i for i in found if os.path.exists(os.path.join(src, i))]
    faults = []
    for path, found in sorted(includes.items()):
        for included in found:
            if layer_of(included) > layer_of(path):
                faults.append(f"{path} includes {included}, from a folder above its own")
    faults += [f"headers include each other: {' -> '.join(c)}" for c in cycles(includes)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def cycles(includes):
    found, state = [], {}

    def visit(path, trail):
        state[path] = "open"
        for included in includes.get(path, []):
            if state.get(included) == "open":
                found.append(trail[trail.index(included):] + [included])
            elif included not in state:
                visit(included, trail + [included])
        state[path] = "done"

    for path in sorted(includes):
        if path not in state:
            visit(path, [path])
    return found


if __name__ == "__main__":
    sys.exit(main())
