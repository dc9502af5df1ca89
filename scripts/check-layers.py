#!/usr/bin/env python3
"""Checks that every folder of src/ includes only folders of lower layers.

The layers are the ones the README's layout table draws: a row `| `src/<folder>/` | <layer> | ...`.
Folders of one layer may not include each other; a folder may include any folder of a lower
layer. Prints every include that breaks the rule (file, line, the folders) and the folder
include graph with counts; exits 1 when anything breaks the rule or a folder has no layer.

    check-layers.py [REPO]
"""
import os
import re
import sys
from collections import Counter

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
ROW = re.compile(r'^\|\s*`src/([a-z]+)/`\s*\|\s*(\d+)\s*\|')


def layers_from_readme(readme):
    layers = {}
    with open(readme, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if m:
                layers[m.group(1)] = int(m.group(2))
    return layers


def folder_of(path, src):
    rel = os.path.relpath(path, src)
    return rel.split(os.sep)[0] if not rel.startswith("..") else None


def includes(src, folders):
    """Yields (file, line number, including folder, included folder) for cross-folder includes."""
    roots = sorted(dirpath for dirpath, _, _ in os.walk(src) if dirpath != src)
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp", ".c", ".rc", ".in", ".inc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        # As the compiler looks: beside the file first, then from src/, then
                        # from the folders the build adds to the include path.
                        for base in (dirpath, src, *roots):
                            target = os.path.normpath(os.path.join(base, m.group(1)))
                            if os.path.exists(target):
                                included = folder_of(target, src)
                                if included and included != folder and included in folders:
                                    yield os.path.relpath(path, src), number, folder, included
                                break


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    src = os.path.join(repo, "src")
    layers = layers_from_readme(os.path.join(repo, "README.md"))
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    failures = [f"src/{d}/ has no layer in the README's layout table" for d in folders
                if d not in layers]
    edges = Counter()
    for path, number, folder, included in includes(src, folders):
        edges[(folder, included)] += 1
        if folder in layers and included in layers and layers[included] >= layers[folder]:
            failures.append(f"src/{path}:{number}: {folder} (layer {layers[folder]}) includes "
                            f"{included} (layer {layers[included]})")
    for (a, b), n in sorted(edges.items()):
        print(f"{a} -> {b}: {n}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(edges)} folder edges, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
