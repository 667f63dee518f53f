#!/usr/bin/env python3
"""Checks that the runtime's folders include each other one way.

The order, lowest first:

    platform < core < lang < data < datafile < shell < (screens, output, script, reports) < app

A source file may include headers of its own folder and of the folders below
it, never of a folder above; the four folders in parentheses share a level.
platform is below everything that uses it and includes no other runtime
folder. Where a lower folder must call a higher one it does so through a
function registered at start-up, not an include.

No file outside platform/qt includes a Qt header.

Usage: check-include-order.py [source root]   (default: the parent of tools/)
Prints every include against the order and exits with 1 when there is one.
"""
import os
import re
import sys

LEVELS = {
    "platform": 0,
    "core": 1,
    "lang": 2,
    "data": 3,
    "datafile": 4,
    "shell": 5,
    "screens": 6,
    "output": 6,
    "script": 6,
    "reports": 6,
    "app": 7,
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
# Qt's headers (<QWidget>, <QtCore/qglobal.h>): only platform/qt may include them.
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def order_text():
    by_level = {}
    for folder, level in LEVELS.items():
        by_level.setdefault(level, []).append(folder)
    parts = []
    for level in sorted(by_level):
        names = by_level[level]
        parts.append(names[0] if len(names) == 1 else "(" + ", ".join(names) + ")")
    return " < ".join(parts)


def included_folder(root, source, quote, target):
    """The runtime folder an include names, or None for anything else."""
    if quote == '"' and not target.startswith(tuple(f + "/" for f in LEVELS)):
        # A name relative to the including file ("x.h", "../shell/x.h").
        resolved = os.path.normpath(os.path.join(os.path.dirname(source), target))
        rel = os.path.relpath(resolved, root)
        if os.path.exists(resolved) and not rel.startswith(".."):
            target = rel.replace(os.sep, "/")
    first = target.split("/", 1)[0]
    return first if "/" in target and first in LEVELS else None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    back_edges = []
    scanned = 0
    QT_FOLDER = os.path.join(root, "platform", "qt") + os.sep
    for folder, level in LEVELS.items():
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                scanned += 1
                with open(path, encoding="latin-1") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        if QT_HEADER.match(m.group(2)) and not path.startswith(QT_FOLDER):
                            rel = os.path.relpath(path, root)
                            back_edges.append(f"{rel}:{number}: includes the Qt header {m.group(2)} outside platform/qt")
                            continue
                        other = included_folder(root, path, m.group(1), m.group(2))
                        if other is not None and LEVELS[other] > level:
                            rel = os.path.relpath(path, root)
                            back_edges.append(f"{rel}:{number}: includes {m.group(2)} ({other} is above {folder})")
    if scanned == 0:
        print(f"check-include-order: no runtime sources under {root}", file=sys.stderr)
        return 2
    if back_edges:
        print("Includes against the folder order " + order_text() + ":")
        for edge in back_edges:
            print("  " + edge)
        return 1
    print(f"check-include-order: {scanned} files follow " + order_text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
