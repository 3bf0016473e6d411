#!/usr/bin/python3
"""Fails when an #include in the programs' sources runs from a folder to one
above it. The folders are layers, listed below from the bottom up; a file
may include its own folder and the layers below it, never a layer above nor
another folder of its own layer. The tool's sub-folders are layers of their
own in the same way, and the files in tool/ itself (main.cpp) lie on top.

    scripts/include_layers.py [SOURCE_DIR]

Prints one line per include out of order, and exits 1 when there is one;
silent and 0 otherwise. A ctest test runs it over the source tree."""
import pathlib
import re
import sys

# The project's folders, bottom up; the folders of one entry are peers.
LAYERS = [
    ["common"],
    ["platform"],
    ["dbf"],
    ["stage1", "stage2"],
    ["tool"],
]

# The tool's folders, bottom up: the shared command-line helpers, the reading
# of libraries and sources, the checks and findings, the drawing of windows
# and the commands that draw them, the other commands, the dispatcher. "" is
# tool/ itself.
TOOL_LAYERS = [
    ["cli"],
    ["reading"],
    ["check"],
    ["drawing"],
    ["build", "decompile", "diff", "lsp"],
    ["dispatch"],
    [""],
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def rank_table(layers):
    return {folder: rank for rank, peers in enumerate(layers) for folder in peers}


RANK = rank_table(LAYERS)
TOOL_RANK = rank_table(TOOL_LAYERS)


def place(parts):
    """The layer of a path inside the source tree, given as its parts: a
    (name, rank, tool name, tool rank) tuple, or None outside the layers."""
    if len(parts) < 2 or parts[0] not in RANK:
        return None
    top = parts[0]
    if top != "tool":
        return top, RANK[top], None, None
    sub = parts[1] if len(parts) > 2 else ""
    return top, RANK[top], sub, TOOL_RANK.get(sub)


def name(where):
    top, _, sub, _ = where
    return top if sub is None else "tool/" + sub if sub else "tool"


def problem(source, target):
    """Why `source` may not include `target` (both places); None when it may."""
    if name(source) == name(target):
        return None
    if source[0] != target[0]:
        if target[1] < source[1]:
            return None
        return "above" if target[1] > source[1] else "a peer of"
    if target[3] < source[3]:
        return None
    return "above" if target[3] > source[3] else "a peer of"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for top in RANK:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            rel = path.relative_to(root)
            source = place(rel.parts)
            if source[3] is None and source[2] is not None:
                faults.append("%s: %s is in no layer of %s" % (rel, name(source), pathlib.Path(__file__).name))
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, included = match.groups()
                target = place(pathlib.PurePosixPath(included).parts)
                if target is None:
                    if quote == '"':
                        faults.append("%s:%d: includes \"%s\", which lies in no layer" % (rel, number, included))
                    continue
                if target[3] is None and target[2] is not None:
                    faults.append("%s:%d: includes %s, in no layer" % (rel, number, included))
                    continue
                why = problem(source, target)
                if why:
                    faults.append("%s:%d: includes %s: %s is %s %s" % (rel, number, included, name(target), why,
                                                                      name(source)))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
