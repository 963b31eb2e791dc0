#!/usr/bin/env python3
"""Fails when a source file includes a header of a library its own does not link,
when the links between libraries form a cycle, or when a room of the game
reaches a room on a higher floor, by an include or by a symbol.

The libraries, their folders and their links come from the build: CMake
writes them to libraries.txt (one line per library: name, folder, then the
libraries it links directly). A file belongs to the library whose folder holds
it; it may include headers of its own library and of every library reachable
through the links.

Each include is resolved as the compiler resolves it, with the include folders
the build gives it (compile_commands.json, which CMake writes beside
libraries.txt): a quoted one first in the including file's folder, then the
-iquote, -I, -isystem, built-in and -idirafter folders; an angle one in all
but the first two. A source file takes its own command's folders, a header
those of its library's sources. The rules below apply to the file it resolves
to. An include of ours that resolves to nothing (a quoted one, or an angle one
that names a file of src/ by a tail of its path or starts with a folder of
src/), one by macro, and one that resolves into the project outside src/
fail: the check does not pass on what it cannot see.

Inside src/game a room is a folder (game/actors), or a file stem at the top
(game/gameLocal) or in a folder named after its floor (game/flow/playLoop);
GAME_FLOORS puts each on a floor. A room includes rooms of
its own floor or below, and two rooms of one floor never include each other
both ways. The same holds for what the compiled game uses: given the list of
the game library's object files (gameObjects.txt, written by CMake), nm reads
each one's symbols; a symbol strongly defined (T, D, B, R) in exactly one
object belongs to that object's room, and an object that uses it (U) from a
lower floor fails, naming the user, the symbol and the defining file. Weak and
COMDAT copies (inline functions, templates, vtables and type information: W,
V, u) belong to the room whose objects alone hold them, and to no room when
several rooms' objects do; a symbol strongly defined twice belongs to none. So
an extern of a higher room's global, a method defined in a higher room's file,
a template only declared low and instantiated high, and the vtable of a class
whose key function is high all fail, though no include goes up.

layers-allow.txt beside this script lists the uses still going up
("file -> included header", "file uses symbol from defining file", "room <->
room" for a pair of one floor, "(symbols)" after it when by symbols), each
waiting to be cut: one not listed fails, and so does a listed one that no
longer exists, so the list only shrinks.
Usage: layers.py <libraries.txt> <src directory> [<game objects list> [<allow file>]]"""
import json
import os
import re
import shlex
import subprocess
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
    ('media', 'sound animation'),
    ('world', 'world'),
    ('collision', 'collision'),
    ('effects', 'effects'),
    ('actors', 'actors'),
    ('minds', 'ai player'),
    ('view', 'view hud save'),
    ('menu', 'menu'),
    ('flow', 'hubManager playLoop gameCommands'),
    ('top', 'gameLocal gameExports gameClasses'),
]
# Folders that hold a floor's rooms, one a file stem, rather than one room.
FLOOR_FOLDERS = ('base', 'flow')
FLOOR = {room: (i, name) for i, (name, rooms) in enumerate(GAME_FLOORS) for room in rooms.split()}


def game_room(rel):
    """The room of a path under src/, or None outside the game."""
    parts = rel.split('/')
    if parts[0] != 'game' or len(parts) < 2:
        return None
    if len(parts) > 3 or (len(parts) == 3 and parts[1] not in FLOOR_FOLDERS):
        return parts[1]
    return os.path.splitext(parts[-1])[0]


def room_offences(links, each_other, pair_key):
    """Links going up a floor, rooms on no floor, rooms of a floor linked both ways.
    links holds (where, room a, room b, what a does to b, allow key, what names the
    link beside a pair) for each use of room b by room a."""
    found, pairs, off_floor = [], {}, set()
    for where, a, b, does, key, named in links:
        if a is None or b is None or a == b:
            continue
        for room in (a, b):
            if room not in FLOOR and room not in off_floor:
                off_floor.add(room)
                found.append((f'{where}: room {room} is on no floor of GAME_FLOORS', None))
        if a not in FLOOR or b not in FLOOR:
            continue
        if FLOOR[b][0] > FLOOR[a][0]:
            found.append((f'{where}: {a} ({FLOOR[a][1]} floor) {does}, on the higher {FLOOR[b][1]} floor', key))
        elif FLOOR[b][0] == FLOOR[a][0]:
            pairs.setdefault((a, b), named)
    for (a, b), named in sorted(pairs.items()):
        if a < b and (b, a) in pairs:
            found.append((f'{named}: {a} and {b}, on one floor, {each_other} (also {pairs[(b, a)]})',
                          f'{a} <-> {b}{pair_key}'))
    return found


def shown_as(shown, target):
    """An include as spelled, with the file it resolves to when that differs."""
    return shown if shown[1:-1] == target else f'{shown} ({target})'


def floor_offences(includes):
    """Includes going up a floor, rooms on no floor, rooms of a floor including each other.
    includes holds (file, line, include as spelled, file it resolves to)."""
    return room_offences([(f'{rel}:{number}', game_room(rel), game_room(target), f'includes '
                           f'{shown_as(shown, target)} of {game_room(target)}', f'{rel} -> {target}',
                           f'{rel}:{number} -> {target}')
                          for rel, number, shown, target in includes], 'include each other', '')


STRONG = set('TDBRGS')  # defined once, in this object
WEAK = set('WVu')  # weak or COMDAT copies, defined here too (w and v are not)


def object_source(src, path):
    """The source path under src/ an object file was compiled from: the longest
    tail of its path, less the object suffix, that names a file there."""
    stem = re.sub(r'\.(o|obj)$', '', os.path.normpath(path))
    parts = stem.replace(os.sep, '/').split('/')
    for i in range(len(parts)):
        rel = '/'.join(parts[i:])
        if rel and os.path.isfile(os.path.join(src, rel)):
            return rel
    return None


def read_symbols(src, objects):
    """{source under src/: (strongly defined symbols, used symbols, weakly defined
    symbols)} from nm -C.
    Objects whose source is not a game file are left out."""
    table = {}
    sources = {}
    for path in objects:
        rel = object_source(src, path)
        if rel is not None and game_room(rel) is not None:
            sources[path] = rel
            table[rel] = (set(), set(), set())
    if not sources:
        return table
    out = subprocess.run(['nm', '-A', '-C'] + sorted(sources), check=True, capture_output=True,
                         text=True).stdout
    line_re = re.compile(r'^(.*?):\s*[0-9a-fA-F]*\s+([A-Za-z?])\s+(.*)$')
    for line in out.splitlines():
        m = line_re.match(line)
        if not m or m.group(1) not in sources:
            continue
        defined, used, weak = table[sources[m.group(1)]]
        kind, name = m.group(2), m.group(3)
        if kind in STRONG:
            defined.add(name)
        elif kind == 'U':
            used.add(name)
        elif kind in WEAK:
            weak.add(name)
    return table


def symbol_offences(table):
    """Symbols a room uses from a room on a higher floor, and rooms of one floor
    using each other's symbols both ways. table is read_symbols' result. A symbol
    belongs to the one object that strongly defines it or, defined by none so,
    to the one room whose objects hold all its weak copies: a use of a template
    only declared, or of a vtable whose key function is defined, by its room alone."""
    owners, copies = {}, {}
    for rel, (defined, _, weak) in table.items():
        for name in defined:
            owners.setdefault(name, []).append(rel)
        for name in weak:
            copies.setdefault(name, []).append(rel)
    links = []
    for rel in sorted(table):
        for name in sorted(table[rel][1]):
            where = owners.get(name, [])
            if not where and len({game_room(c) for c in copies.get(name, [])}) == 1:
                where = [', '.join(sorted(copies[name]))]
            if len(where) == 1:
                target = where[0]
                room = game_room(target.split(', ')[0])
                links.append((rel, game_room(rel), room, f'uses {name}, defined in {target} of {room}',
                              f'{rel} uses {name} from {target}', f'{rel} uses {name} from {target}'))
    return room_offences(links, 'use each other\'s symbols', ' (symbols)')


class SearchPath:
    """The folders a compiler looks in for a quoted and for an angle include,
    in its order; the including file's folder comes before the quoted ones."""

    def __init__(self):
        self.quoted, self.angle = [], []

    def merge(self, other):
        for mine, theirs in ((self.quoted, other.quoted), (self.angle, other.angle)):
            for d in theirs:
                if d not in mine:
                    mine.append(d)


_builtin = {}


def builtin_folders(compiler, language):
    """The compiler's own include folders, as it lists them under -v; none
    when it cannot be run (a quoted system header then fails as unresolved)."""
    key = (compiler, language)
    if key not in _builtin:
        folders = []
        try:
            out = subprocess.run([compiler, '-E', '-x', language, '-v', '-'], input='', capture_output=True,
                                 text=True, timeout=60).stderr
            listing = False
            for line in out.splitlines():
                if line.startswith('#include <...> search starts here'):
                    listing = True
                elif line.startswith('End of search list'):
                    listing = False
                elif listing:
                    folders.append(os.path.normpath(line.strip().split(' (')[0]))
        except (OSError, subprocess.SubprocessError):
            pass
        _builtin[key] = folders
    return _builtin[key]


def command_search_path(entry):
    """The search path of one compile_commands.json entry."""
    args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    here = entry.get('directory', '.')
    kinds = {'-iquote': [], '-I': [], '-isystem': [], '-idirafter': []}
    i = 1
    while i < len(args):
        arg = args[i]
        for flag, into in kinds.items():
            if arg == flag and i + 1 < len(args):
                into.append(os.path.normpath(os.path.join(here, args[i + 1])))
                i += 1
                break
            if arg.startswith(flag) and len(arg) > len(flag):
                into.append(os.path.normpath(os.path.join(here, arg[len(flag):])))
                break
        i += 1
    language = 'c' if entry['file'].endswith('.c') else 'c++'
    builtin = builtin_folders(args[0], language) if args else []
    path = SearchPath()
    path.angle = kinds['-I'] + kinds['-isystem'] + builtin + kinds['-idirafter']
    path.quoted = kinds['-iquote'] + path.angle
    return path


def read_search_paths(path, src, libs):
    """({source under src/: its search path}, {library: the merged search path of
    its sources}) from compile_commands.json."""
    with open(path, encoding='utf-8') as f:
        entries = json.load(f)
    files, by_library = {}, {}
    for entry in entries:
        full = os.path.normpath(os.path.join(entry.get('directory', '.'), entry['file']))
        rel = os.path.relpath(full, src)
        if rel.startswith('..'):
            continue
        search = command_search_path(entry)
        files[rel] = search
        lib = owner(libs, rel)
        if lib is not None:
            by_library.setdefault(lib, SearchPath()).merge(search)
    return files, by_library


INCLUDE = re.compile(r'^\s*#\s*include\b\s*(.*)$')
SPELLED = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)')


def resolve(src, rel, quoted, name, search):
    """The file a compiler opens for the include, relative to src/ when it is
    there, else its absolute path; None when no folder holds it."""
    folders = ([os.path.dirname(os.path.join(src, rel))] + search.quoted) if quoted else search.angle
    for folder in folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            full = os.path.normpath(os.path.abspath(candidate))
            inside = os.path.relpath(full, os.path.abspath(src))
            return full if inside.startswith('..') else inside
    return None


def path_tails(src):
    """Every tail of every file's path under src/ (game/hud/hud.h, hud/hud.h,
    hud.h): an angle include that names one, or whose first folder is one of
    src/, is ours."""
    tails = set()
    for root, dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        parts = [] if rel == '.' else rel.split(os.sep)
        if not parts:
            tails.update(d + '/' for d in dirs)
        for name in files:
            full = parts + [name]
            tails.update('/'.join(full[i:]) for i in range(len(full)))
    return tails


def read_includes(src, rel, search, tails):
    """(line, spelled, what it resolves to) for each include of ours in a file,
    and what cannot be resolved. spelled keeps its quotes or brackets; tails is
    path_tails(src)."""
    found, unresolved = [], []
    project = os.path.dirname(os.path.abspath(src))
    with open(os.path.join(src, rel), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            spelled = SPELLED.match(m.group(1))
            if not spelled:
                unresolved.append(f'{rel}:{number}: #include {m.group(1).strip()}: an include by macro, '
                                  f'which this check cannot resolve')
                continue
            quoted = spelled.group(1) is not None
            name = spelled.group(1) if quoted else spelled.group(2)
            shown = f'"{name}"' if quoted else f'<{name}>'
            target = resolve(src, rel, quoted, name, search)
            if target is None:
                if quoted or name in tails or name.split('/')[0] + '/' in tails:
                    unresolved.append(f'{rel}:{number}: #include {shown} resolves to no file in the '
                                      f'including file\'s folder or the build\'s include folders')
            elif os.path.isabs(target):
                if not os.path.relpath(target, project).startswith('..'):
                    unresolved.append(f'{rel}:{number}: #include {shown} resolves to '
                                      f'{os.path.relpath(target, project)}, outside every library\'s folder')
            else:
                found.append((number, shown, target))
    return found, unresolved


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


def read_objects(path):
    """The object files listed one a line; a missing one is an error: the check
    runs after the build."""
    with open(path, encoding='utf-8') as f:
        objects = [line.strip() for line in f if line.strip()]
    return objects, [o for o in objects if not os.path.isfile(o)]


def main():
    libs = read_libraries(sys.argv[1])
    src = sys.argv[2]
    objects_list = sys.argv[3] if len(sys.argv) > 3 else None
    commands = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), 'compile_commands.json')
    if not os.path.isfile(commands):
        print(f'{commands}: missing, so no include can be resolved: the build writes it '
              f'(CMAKE_EXPORT_COMPILE_COMMANDS) beside libraries.txt')
        return 1
    file_paths, library_paths = read_search_paths(commands, src, libs)
    tails = path_tails(src)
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
            search = file_paths.get(rel, library_paths.get(own))
            if search is None:
                bad.append(f'{rel}: {commands} compiles no file of {own}, so its includes cannot be resolved')
                continue
            allowed = closure(libs, own)
            found, unresolved = read_includes(src, rel, search, tails)
            bad += unresolved
            for number, shown, target in found:
                game_includes.append((rel, number, shown, target))
                lib = owner(libs, target)
                if lib is not None and lib not in allowed:
                    bad.append(f'{rel}:{number}: {own} includes {shown_as(shown, target)} of {lib}, '
                               f'which it does not link')
    for o in orphans:
        bad.append(f'{o}: in no library\'s folder')
    for cycle in cycles(libs):
        bad.append('libraries link each other in a cycle: ' + ' -> '.join(cycle))
    allow_path = sys.argv[4] if len(sys.argv) > 4 else \
        os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers-allow.txt')
    allowed = read_allowed(allow_path)
    used = set()
    offences = floor_offences(game_includes)
    symbols = 'includes only, no object files given'
    if objects_list is not None:
        objects, missing = read_objects(objects_list)
        for o in missing:
            bad.append(f'{o}: no such object file: build the game library before this check')
        table = read_symbols(src, [o for o in objects if o not in missing])
        if not table:
            bad.append(f'{objects_list}: names no object file of a game source')
        offences += symbol_offences(table)
        symbols = f'symbols of {len(table)} object files'
    for text, key in offences:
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
              f'no new include or symbol up a floor of the game ({symbols}; {len(allowed)} still listed)')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
