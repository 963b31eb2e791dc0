#!/usr/bin/env python3
"""Fails when a source file includes a header of a library its own does not link,
when the links between libraries form a cycle, or when a room of the game
includes a room on a higher floor.

The libraries, their folders and their links come from the build: CMake
writes them to libraries.txt (one line per library: name, folder, then the
libraries it links directly). A file belongs to the library whose folder holds
it; it may include headers of its own library and of every library reachable
through the links.

Inside src/game a room is a folder (game/actors) or a file stem at the top
(game/playLoop); GAME_FLOORS puts each on a floor. A room includes rooms of
its own floor or below, and two rooms of one floor never include each other
both ways. layers-allow.txt beside this script lists the includes still going
up ("file -> included header"), each waiting to be cut: one not listed fails,
and so does a listed one that no longer exists, so the list only shrinks.
Usage: layers.py <libraries.txt> <src directory>"""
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


# The game's floors, bottom first (docs/design.md says what each holds).
GAME_FLOORS = [
    ('base', 'game gameObject runState levelState levelPawn playerCmd hubTable flowEvents saveFormat renderRecords '
             'gameCvars gameDefs gameText translation translationLocal gameScene gameScripts'),
    ('media', 'sound animation gameSound'),
    ('world', 'world'),
    ('collision', 'collision'),
    ('effects', 'effects'),
    ('actors', 'actors'),
    ('minds', 'ai player'),
    ('view', 'view hud saveGame'),
    ('menu', 'menu'),
    ('flow', 'hubManager playLoop gameCommands'),
    ('top', 'gameLocal gameExports'),
]
FLOOR = {room: (i, name) for i, (name, rooms) in enumerate(GAME_FLOORS) for room in rooms.split()}


def game_room(rel):
    """The room of a path under src/, or None outside the game."""
    parts = rel.split('/')
    if parts[0] != 'game' or len(parts) < 2:
        return None
    return parts[1] if len(parts) > 2 else os.path.splitext(parts[1])[0]


def floor_offences(src, includes):
    """Includes going up a floor, rooms on no floor, rooms of a floor including each other."""
    found, pairs = [], {}
    for rel, number, target in includes:
        a, b = game_room(rel), game_room(target)
        if a is None or b is None or a == b:
            continue
        for room in (a, b):
            if room not in FLOOR:
                found.append((f'{rel}:{number}: room {room} is on no floor of GAME_FLOORS', None))
        if a not in FLOOR or b not in FLOOR:
            continue
        if FLOOR[b][0] > FLOOR[a][0]:
            found.append((f'{rel}:{number}: {a} ({FLOOR[a][1]} floor) includes {target} of {b}, '
                          f'on the higher {FLOOR[b][1]} floor', f'{rel} -> {target}'))
        elif FLOOR[b][0] == FLOOR[a][0]:
            pairs.setdefault((a, b), f'{rel}:{number} -> {target}')
    for (a, b), where in sorted(pairs.items()):
        if a < b and (b, a) in pairs:
            found.append((f'{where}: {a} and {b}, on one floor, include each other (also {pairs[(b, a)]})',
                          f'{a} <-> {b}'))
    return found


def read_allowed(path):
    allowed = set()
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith('#'):
                    allowed.add(line)
    return allowed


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
    game_includes = []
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
                    game_includes.append((rel, number, m.group(1)))
                    lib = owner(libs, m.group(1))
                    if lib is not None and lib not in allowed:
                        bad.append(f'{rel}:{number}: {own} includes {m.group(1)} of {lib}, which it does not link')
    for o in orphans:
        bad.append(f'{o}: in no library\'s folder')
    for cycle in cycles(libs):
        bad.append('libraries link each other in a cycle: ' + ' -> '.join(cycle))
    allow_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers-allow.txt')
    allowed = read_allowed(allow_path)
    used = set()
    for text, key in floor_offences(src, game_includes):
        if key is not None and key in allowed:
            used.add(key)
        else:
            bad.append(text)
    for key in sorted(allowed - used):
        bad.append(f'{allow_path}: "{key}" matches nothing now: drop it')
    for b in bad:
        print(b)
    if not bad:
        print(f'{len(libs)} libraries, no cycle of links, every include within what its library links; '
              f'no new include up a floor of the game ({len(allowed)} still listed)')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
