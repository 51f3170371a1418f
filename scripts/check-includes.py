#!/usr/bin/env python3
"""Checks that the sources' includes point one way only.

Every folder of src/ has a level; a file may include files of its own folder and of folders
on a lower level, never of its own level or above. A header and its source file count as one
unit, and no units may include each other, directly or round a longer ring.

Usage: scripts/check-includes.py [src folder]   (prints the graph with --graph)
"""
import pathlib
import re
import sys

# Lowest first. Folders on one level are independent of each other.
LEVELS = [
    ["platform"],
    ["run", "settings"],
    # The pieces every window shares (look, icon) and the start-up; the terminal front end,
    # which needs no window at all.
    ["startup", "cli"],
    ["help"],
    ["mainwindow"],
    # main.cpp, which puts the program together.
    [""],
]
LEVEL_OF = {folder: level for level, folders in enumerate(LEVELS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(path, src):
    """The top folder below src ('' for files directly in src)."""
    parts = path.relative_to(src).parts
    return parts[0] if len(parts) > 1 else ""


def unit_of(path, src):
    return str(path.relative_to(src).with_suffix(""))


def resolve(name, including, src):
    for base in (including.parent, src):
        candidate = (base / name).resolve()
        if candidate.is_file() and src in candidate.parents:
            return candidate
    return None


def main(argv):
    show_graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    src = pathlib.Path(args[0] if args else pathlib.Path(__file__).parent.parent / "src").resolve()
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    problems = []
    graph = {}
    folders = {}
    for path in files:
        folder = folder_of(path, src)
        if folder not in LEVEL_OF:
            problems.append(f"{path.relative_to(src)}: folder '{folder}' has no level in {sys.argv[0]}")
            continue
        unit = unit_of(path, src)
        graph.setdefault(unit, set())
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = resolve(name, path, src)
            if target is None:
                problems.append(f"{path.relative_to(src)}: \"{name}\" is not a file of {src}")
                continue
            target_unit = unit_of(target, src)
            if target_unit != unit:
                graph[unit].add(target_unit)
            target_folder = folder_of(target, src)
            if target_folder == folder:
                continue
            folders.setdefault(folder or "main.cpp", set()).add(target_folder)
            if LEVEL_OF.get(target_folder, len(LEVELS)) >= LEVEL_OF[folder]:
                problems.append(f"{path.relative_to(src)} includes {name}: {target_folder}/ is not below "
                                f"{folder or 'main.cpp'}")

    # Rings among units: a depth-first search that meets a unit still on its path.
    state = {}
    path_stack = []

    def visit(unit):
        state[unit] = "open"
        path_stack.append(unit)
        for target in sorted(graph.get(unit, ())):
            if state.get(target) == "open":
                ring = path_stack[path_stack.index(target):] + [target]
                problems.append("units include each other: " + " -> ".join(ring))
            elif target not in state:
                visit(target)
        path_stack.pop()
        state[unit] = "done"

    for unit in sorted(graph):
        if unit not in state:
            visit(unit)

    if show_graph:
        for folder in sorted(folders):
            print(f"{folder} -> {', '.join(sorted(folders[folder]))}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include graph: {len(graph)} units, one way, no rings")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
