#!/usr/bin/env python3
"""Fails when a source file includes a header of a library its own does not link,
or when the links between libraries form a cycle.

The libraries, their folders and their links come from the build: CMake
writes them to libraries.txt (one line per library: name, folder, then the
libraries it links directly). A file belongs to the library whose folder holds
it; it may include headers of its own library and of every library reachable
through the links. Usage: layers.py <libraries.txt> <src directory>"""
import os
import re
import sys


def read_libraries(path):
    libs = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                libs[fields[0]] = (fields[1], [l for l in fields[2:]])
    return libs


def closure(libs, name):
    seen, todo = {name}, [name]
    while todo:
        for dep in libs[todo.pop()][1]:
            if dep in libs and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def cycles(libs):
    """Each cycle of links between our libraries once, as the list of its libraries."""
    found = []
    seen = set()
    state = {}  # 1 on the current path, 2 done

    def visit(name, path):
        state[name] = 1
        path.append(name)
        for dep in libs[name][1]:
            if dep not in libs or dep == name:
                continue
            if state.get(dep) == 1:
                cycle = path[path.index(dep):]
                key = frozenset(cycle)
                if key not in seen:
                    seen.add(key)
                    found.append(cycle + [dep])
            elif dep not in state:
                visit(dep, path)
        path.pop()
        state[name] = 2

    for name in libs:
        if name not in state:
            visit(name, [])
    return found


def owner(libs, rel):
    best = None
    for name, (folder, _) in libs.items():
        if rel == folder or rel.startswith(folder + '/'):
            if best is None or len(folder) > len(libs[best][0]):
                best = name
    return best


def main():
    libs = read_libraries(sys.argv[1])
    src = sys.argv[2]
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    bad = []
    orphans = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp', '.c')):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            own = owner(libs, rel)
            if own is None:
                if os.path.dirname(rel):
                    orphans.append(rel)
                continue
            allowed = closure(libs, own)
            with open(os.path.join(root, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m or not os.path.exists(os.path.join(src, m.group(1))):
                        continue
                    lib = owner(libs, m.group(1))
                    if lib is not None and lib not in allowed:
                        bad.append(f'{rel}:{number}: {own} includes {m.group(1)} of {lib}, which it does not link')
    for o in orphans:
        bad.append(f'{o}: in no library\'s folder')
    for cycle in cycles(libs):
        bad.append('libraries link each other in a cycle: ' + ' -> '.join(cycle))
    for b in bad:
        print(b)
    if not bad:
        print(f'{len(libs)} libraries, no cycle of links, every include within what its library links')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
