#!/usr/bin/env python3
"""Checks that no source file includes a header of a layer it may not use.

Usage: check_layer_includes.py [--no-widgets LAYER,... --widgets-dir DIR] SRC_DIR "layer:dep,dep" ...
The layer entries are those of src/CMakeLists.txt, lowest first. A file in
src/<layer>/ may include "<other>/..." only when <other> is <layer> itself or
a layer it reaches through the table. Files outside the table's folders (main.cpp)
may include any layer. No include path climbs with "..": it would name a header
from outside the layer's include root and slip past the table. The layers named by --no-widgets include no header of
Qt Widgets (DIR is its include folder). Prints every offending line and exits 1
when there is one.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^/">]+)/[^">]*[">]')
UPWARD = re.compile(r'^\s*#\s*include\s*[<"]([^">]*)[">]')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*<(?:QtWidgets/)?(Q\w+)>')


def reach_table(entries):
    reach = {}
    for entry in entries:
        layer, _, deps = entry.partition(":")
        reached = {layer}
        for dep in filter(None, deps.split(",")):
            if dep not in reach:
                sys.exit(f"layer table: {layer} uses {dep}, which is not listed below it")
            reached |= reach[dep]
        reach[layer] = reached
    return reach


def offending_lines(src, reach, no_widgets, widget_headers):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
            continue
        owner = path.relative_to(src).parts[0]
        if owner not in reach:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            where = f"{path.relative_to(src.parent)}:{number}"
            upward = UPWARD.match(line)
            if upward and ".." in upward.group(1).split("/"):
                yield f"{where}: {owner} may not include through \"..\": {line.strip()}"
                continue
            match = INCLUDE.match(line)
            if match and match.group(1) in reach and match.group(1) not in reach[owner]:
                yield f"{where}: {owner} may not include {match.group(1)}: {line.strip()}"
            qt = QT_INCLUDE.match(line)
            if owner in no_widgets and (qt and qt.group(1) in widget_headers or "<QtWidgets" in line):
                yield f"{where}: {owner} may not use Qt Widgets: {line.strip()}"


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--no-widgets", default="")
    parser.add_argument("--widgets-dir")
    parser.add_argument("src")
    parser.add_argument("layers", nargs="+")
    args = parser.parse_args()
    widget_headers = set()
    if args.widgets_dir:
        widget_headers = {p.name for p in pathlib.Path(args.widgets_dir).iterdir() if p.name.startswith("Q")}
    no_widgets = set(filter(None, args.no_widgets.split(",")))
    src = pathlib.Path(args.src)
    problems = list(offending_lines(src, reach_table(args.layers), no_widgets, widget_headers))
    for problem in problems:
        print(problem)
    print(f"{len(problems)} include(s) of a higher layer, through \"..\" or of Qt Widgets in a layer without widgets")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
