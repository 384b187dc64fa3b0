#!/usr/bin/env python3
"""Checks that every include and every call under src/ points down the order of areas.

The orders live in one place, docs/areas.txt: each line names a folder and
its areas from the bottom up ("src/game98: maths < world < input, opt"):
" < " climbs a level (a later area may include an earlier one, never the
reverse) and ", " joins areas of one level (they may not include each other).
An area is a path below its folder (`render` or `render/maths`); a file
belongs to the longest area whose path holds it. When an area is itself a
folder with a line of its own, the includes inside it follow that line too.

An include between two areas of a folder that points up or sideways, or that
names an area the folder's line does not list, is reported as
"file:line: include "x" points up (...)". A source file of a folder with a line
must lie in one of its areas, even one that includes nothing across them (a
file loose in the folder, or in a sub-folder the line does not name, is
reported as "file: not in an area of folder"), so that a line orders every
sub-folder of its folder.

A line may also order the files of one folder: its areas are then file names
without their extension (`debug` < `utils`). The headers of such a folder
hold the records every file reads, so there the calls are checked instead of
the includes: a .cpp file may call the functions another file of the folder
defines (outside an anonymous namespace) only when that file is below it,
reported as "file:line: calls F of x, which is above (...)". A file of the
folder the line does not name is reported too.

Calls are checked across every folder's areas as well: a file may call by
name a function another file defines (at file level, outside an anonymous
namespace) only when the include between them would be in order, else it is
reported as "file:line: calls F of x.cpp, which points up (...)". A call
through a table of functions names no function and is not counted: the
binder, the top area, fills those tables. A call up that cannot be mended yet
is listed in docs/call_seams.txt, one "file function  # reason" a line; a
listed call that is gone is reported, so that the list only shrinks.

Exit status 0 when every include and call is in order and every file in an
area, 1 when not, 2 when the areas or the seams file cannot be read.

Usage: tools/check_layout.py [--root DIR]   (DIR defaults to the repository)
"""
import argparse
import os
import re
import sys

AREAS_FILE = os.path.join("docs", "areas.txt")
SEAMS_FILE = "docs/call_seams.txt"
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
NAME = re.compile(r"^([A-Za-z0-9_./-]+)$")


class LayoutError(Exception):
    pass


def read_orders(path):
    """Returns {folder: {area: level}} from the areas file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    orders = {}
    for number, line in enumerate(lines, 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, colon, order = line.partition(":")
        if not colon or not order.strip():
            raise LayoutError(f"{path}:{number}: expected 'folder: areas', found '{line}'")
        folder = parse_name(folder, path, number)
        if folder in orders:
            raise LayoutError(f"{path}:{number}: {folder} has two lines")
        levels = {}
        for level, group in enumerate(order.split("<")):
            for area in group.split(","):
                name = parse_name(area, path, number)
                if name in levels:
                    raise LayoutError(f"{path}:{number}: {name} is named twice")
                levels[name] = level
        orders[folder] = levels
    if not orders:
        raise LayoutError(f"{path}: no folder and its areas")
    return orders


def parse_name(cell, path, number):
    match = NAME.match(cell.strip())
    if not match:
        raise LayoutError(f"{path}:{number}: expected a folder or area name, found '{cell.strip()}'")
    return match.group(1).strip("/")


def area_of(path_parts, levels):
    """The longest area of a line whose folder holds the file, or None."""
    folders = path_parts[:-1]
    best = None
    for area in levels:
        area_parts = area.split("/")
        if folders[: len(area_parts)] == area_parts:
            if best is None or len(area_parts) > len(best.split("/")):
                best = area
    return best


def is_file_row(root, folder, levels):
    """A line whose areas are the files of its folder, not sub-folders."""
    base = os.path.join(root, folder)
    return all(os.path.isfile(os.path.join(base, area + ".cpp")) or os.path.isfile(os.path.join(base, area + ".h"))
               for area in levels)


TOP_FUNCTION = re.compile(r"^[A-Za-z_][\w:<>*&, ]*?[\s*&]([A-Za-z_]\w*)\s*\(")
CALLED = re.compile(r"\b([A-Za-z_]\w*)\s*\(|=\s*([A-Za-z_]\w*)\s*;|[{,]\s*([A-Za-z_]\w*)\s*(?=[,}])")


def defined_functions(text):
    """Names of the functions a .cpp file defines at file level, outside anonymous namespaces."""
    names = set()
    anonymous = False
    for line in text.splitlines():
        if line.startswith("namespace {"):
            anonymous = True
        elif line.startswith("}  // namespace"):
            anonymous = False
        elif not anonymous and not line.startswith(("return", "static ", "#")):
            match = TOP_FUNCTION.match(line)
            if match:
                names.add(match.group(1))
    return names


def check_calls(root, folder, levels):
    """The calls between the files of a file-ordered folder that point up or sideways."""
    base = os.path.join(root, folder)
    stems = sorted({os.path.splitext(n)[0] for n in os.listdir(base) if n.endswith((".cpp", ".h"))})
    problems = [f"{folder}/{stem}: not in the order of {folder}" for stem in stems if stem not in levels]
    texts = {}
    for stem in stems:
        path = os.path.join(base, stem + ".cpp")
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                texts[stem] = f.read()
    owner = {}
    for stem, text in texts.items():
        for name in defined_functions(text):
            owner[name] = stem
    for stem, text in texts.items():
        if stem not in levels:
            continue
        reported = set()
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split("//", 1)[0]
            for match in CALLED.finditer(code):
                name = next(group for group in match.groups() if group)
                target = owner.get(name)
                if not target or target == stem or target not in levels or (name, target) in reported:
                    continue
                if levels[target] >= levels[stem]:
                    reported.add((name, target))
                    relation = "beside" if levels[target] == levels[stem] else "above"
                    problems.append(f"{folder}/{stem}.cpp:{number}: calls {name} of {target}, which is {relation} "
                                    f"{stem} in {folder}")
    return problems


UPWARD_CALL = re.compile(r"(?<![\w.>:~])([A-Za-z_]\w*)\s*\(")


def function_owners(root):
    """{name: file} of the functions defined at file level in exactly one .cpp file under src/.

    A name two files define (each in its own area, or a helper of the same
    name) cannot be told apart by its name alone and is left out.
    """
    owners, twice = {}, set()
    src = os.path.join(root, "src")
    for directory, folders, files in os.walk(src):
        for name in files:
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            source = os.path.relpath(path, root).replace(os.sep, "/")
            for function in defined_functions(text):
                if function in owners and owners[function] != source:
                    twice.add(function)
                owners[function] = source
    for function in twice:
        del owners[function]
    return owners


def upward_calls(source, text, owners, orders):
    """(line, function, target, reason) for each function of a higher area that the file calls by name.

    A call through a table of functions (`links.x()`) names no function and
    is no call here: the binder fills those tables from the top.
    """
    found = []
    reported = set()
    own = os.path.splitext(source)[0]
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("//", 1)[0]
        if code.lstrip().startswith(("#", "*", "/*")):
            continue
        for match in UPWARD_CALL.finditer(code):
            name = match.group(1)
            target = owners.get(name)
            if not target or os.path.splitext(target)[0] == own or name in reported:
                continue
            reason = check_include(source, target, orders)
            if reason and " is not in an area" not in reason:
                reported.add(name)
                found.append((number, name, target, reason))
    return found


def read_seams(path):
    """{(file, function): reason} of the known calls up the order, from the seams file (may be absent)."""
    if not os.path.isfile(path):
        return {}
    seams = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            entry, _, reason = line.partition("#")
            if not entry.strip():
                continue
            fields = entry.split()
            if len(fields) != 2 or not reason.strip():
                raise LayoutError(f"{path}:{number}: expected 'file function  # reason', found '{line.strip()}'")
            seams[(fields[0], fields[1])] = reason.strip()
    return seams


def check_include(source, target, orders):
    """Returns a reason when the include from source to target points up, else None.

    Both are paths relative to the repository, e.g. "src/port/flight/x.cpp".
    """
    folder = "src"
    while folder in orders:
        levels = orders[folder]
        prefix = folder.split("/")
        src_rest = source.split("/")[len(prefix):]
        dst_rest = target.split("/")[len(prefix):]
        if levels is None:
            return None  # a file-ordered folder: its calls are checked instead
        src_area = area_of(src_rest, levels)
        dst_area = area_of(dst_rest, levels)
        if src_area == dst_area and src_area is not None:
            folder = f"{folder}/{src_area}"
            continue
        # A file lying in the folder itself, or in a sub-folder the line does
        # not name, has no place in the order.
        for area, rest in ((src_area, src_rest), (dst_area, dst_rest)):
            if area is None:
                where = "/".join(rest[:1]) if len(rest) > 1 else rest[0]
                return f"{folder}/{where} is not in an area of {folder}"
        if levels[dst_area] >= levels[src_area]:
            relation = "beside" if levels[dst_area] == levels[src_area] else "above"
            return f"area {dst_area} is {relation} area {src_area} in {folder}"
        return None
    return None


def outside_areas(source, orders):
    """The folder with a line none of whose areas holds the file, or None."""
    parts = source.split("/")
    for folder, levels in orders.items():
        if levels is None:
            continue  # a file-ordered folder: check_calls places its files
        prefix = folder.split("/")
        if parts[: len(prefix)] == prefix and area_of(parts[len(prefix):], levels) is None:
            return folder
    return None


def scan(root, orders, seams=None):
    problems = []
    owners = function_owners(root)
    seams = dict(seams or {})
    used = set()
    src = os.path.join(root, "src")
    for directory, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            source = os.path.relpath(path, root).replace(os.sep, "/")
            folder = outside_areas(source, orders)
            if folder:
                problems.append(f"{source}: not in an area of {folder}")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for number, function, target, reason in upward_calls(source, text, owners, orders):
                if (source, function) in seams:
                    used.add((source, function))
                    continue
                problems.append(f"{source}:{number}: calls {function} of {target}, which points up ({reason})")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                include = match.group(1)
                # Includes are written from src/; anything else is a library's header.
                if not os.path.isfile(os.path.join(src, include)):
                    continue
                reason = check_include(source, "src/" + include, orders)
                if reason:
                    problems.append(f'{source}:{number}: include "{include}" points up ({reason})')
    for source, name in sorted(set(seams) - used):
        problems.append(f"{SEAMS_FILE}: {source} {name}: no longer calls up; remove the line")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that includes and calls point down the order of areas in docs/areas.txt.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args(argv)
    try:
        orders = read_orders(os.path.join(args.root, AREAS_FILE))
        seams = read_seams(os.path.join(args.root, SEAMS_FILE))
    except (LayoutError, OSError) as error:
        print(f"check_layout: {error}", file=sys.stderr)
        return 2
    file_rows = {folder: levels for folder, levels in orders.items() if is_file_row(args.root, folder, levels)}
    problems = []
    for folder, levels in sorted(file_rows.items()):
        problems += check_calls(args.root, folder, levels)
        orders[folder] = None
    problems += scan(args.root, orders, seams)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layout: {len(problems)} includes or calls point up or files lie outside the areas",
              file=sys.stderr)
        return 1
    print("check_layout: every include and call points down, every file lies in an area")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
