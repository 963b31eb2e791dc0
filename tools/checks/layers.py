#!/usr/bin/env python3
"""Fails when a source file includes a header of a library its own does not link,
when the links between libraries form a cycle, or when a room of the game
reaches a room on a higher floor, by an include, a friend, a symbol or a
template instantiated above. Each finding names a file and line.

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
lower floor fails, naming the user, the symbol and the defining file, with
the lines nm -l finds in the debug info (else the first line naming the
symbol). Weak and COMDAT copies (inline functions, templates, vtables and type
information: W, V, u) belong to the room whose objects alone hold them; when
several rooms' objects do, to none of them, except that a room below them all
that uses the symbol without a copy of its own reaches up to the lowest. A
symbol strongly defined twice belongs to none. So an extern of a higher room's
global (inline or not), a method defined in a higher room's file, a template
only declared low and instantiated high, and the vtable of a class whose key
function is high all fail, though no include goes up.

A friend declaration naming a class or function that only a higher floor (or a
library not linked) defines fails too; classes are found in the source,
functions among the symbols. And from the objects' debug info (llvm-dwarfdump),
a template of a room's file instantiated with a class or lambda of a room on a
higher floor fails: the lower code runs the higher class's, inlined or not. An
object without debug info fails: its templates cannot be seen.

layers-allow.txt beside this script lists the uses still going up
("file -> included header", "file uses symbol from defining file", "file
befriends name", "file template name with class", "room <-> room" for a pair
of one floor, "(symbols)", "(friends)" or "(templates)" after it when by
those), each
waiting to be cut: one not listed fails, and so does a listed one that no
longer exists, so the list only shrinks.
Usage: layers.py <libraries.txt> <src directory> [<game objects list> [<allow file>]]"""
import concurrent.futures
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

import cppText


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
    ('base', 'game gameObject gameRun runState levelState levelPawn playerCmd hubTable flowEvents saveFormat '
             'renderRecords gameCvars gameDefs gameText translation translationLocal gameScene gameScripts'),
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


class Symbols:
    """What one object defines strongly, uses and holds a weak copy of, each
    {symbol: (file under src/, line) or None}: for a definition where the
    debug info puts it, for a use the first place that refers to it."""

    def __init__(self):
        self.defined, self.used, self.weak = {}, {}, {}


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


def under_src(src, path):
    """A path the debug info gives (absolute, or with ./ inside) relative to
    src/, or None outside it. An object a compiler cache made in another
    checkout names that checkout's src/: what follows its last src/ counts
    when it names a file of ours."""
    full = os.path.normpath(os.path.join(os.path.abspath(src), path))
    rel = os.path.relpath(full, os.path.abspath(src))
    if not rel.startswith('..'):
        return rel if os.path.isfile(full) else None
    _, sep, tail = full.replace(os.sep, '/').rpartition('/src/')
    return tail if sep and os.path.isfile(os.path.join(src, tail)) else None


def game_objects(src, objects):
    """{object path: its source under src/} for the objects of game files."""
    sources = {}
    for path in objects:
        rel = object_source(src, path)
        if rel is not None and game_room(rel) is not None:
            sources[path] = rel
    return sources


def read_symbols(src, objects):
    """{source under src/: Symbols} from nm -C -l. Objects whose source is not a
    game file are left out."""
    sources = game_objects(src, objects)
    table = {rel: Symbols() for rel in sources.values()}
    if not sources:
        return table
    out = subprocess.run(['nm', '-A', '-C', '-l'] + sorted(sources), check=True, capture_output=True,
                         text=True).stdout
    line_re = re.compile(r'^(.*?):\s*[0-9a-fA-F]*\s+([A-Za-z?])\s+([^\t]*)(?:\t(.*):(\d+))?$')
    for line in out.splitlines():
        m = line_re.match(line)
        if not m or m.group(1) not in sources:
            continue
        symbols = table[sources[m.group(1)]]
        kind, name = m.group(2), m.group(3)
        at = under_src(src, m.group(4)) if m.group(4) else None
        loc = (at, int(m.group(5))) if at is not None and int(m.group(5)) > 0 else None
        into = symbols.defined if kind in STRONG else symbols.used if kind == 'U' else \
            symbols.weak if kind in WEAK else None
        if into is not None:
            into.setdefault(name, loc)
    return table


IDENTIFIER = re.compile(r'[A-Za-z_]\w*')


def source_line(src, rel, name, loc):
    """Where the object of rel uses or defines a symbol: the place the debug
    info gives, else the first line of rel naming the symbol's last identifier
    (a vtable's class); rel alone when neither shows."""
    if loc is not None:
        return f'{loc[0]}:{loc[1]}' if loc[0] == rel else f'{loc[0]}:{loc[1]} (in {rel})'
    words = [w for w in IDENTIFIER.findall(name.split('(')[0]) if w not in ('vtable', 'for', 'typeinfo', 'name')]
    if words:
        word = re.compile(r'\b' + re.escape(words[-1]) + r'\b')
        with open(os.path.join(src, rel), encoding='utf-8', errors='replace') as f:
            for number, text in enumerate(f, 1):
                if word.search(text):
                    return f'{rel}:{number}'
    return rel


def definer(src, files, name, loc):
    """The file or files that hold a symbol, with the line of its definition."""
    if len(files) == 1:
        return source_line(src, files[0], name, loc)
    shown = f'copies in {", ".join(files)}'
    return f'{loc[0]}:{loc[1]} ({shown})' if loc is not None else shown


def symbol_offences(table, src):
    """Symbols a room uses from a room on a higher floor, and rooms of one floor
    using each other's symbols both ways. table is read_symbols' result. A symbol
    belongs to the one object that strongly defines it or, defined by none so,
    to the one room whose objects hold all its weak copies: a use of a template
    only declared, or of a vtable whose key function is defined, by its room
    alone. Weak copies that several rooms hold (an inline variable their
    headers define) belong to none of them, but a room that uses the symbol
    without a copy of its own from below all of them reaches up to the lowest."""
    owners, copies = {}, {}
    for rel, symbols in table.items():
        for name, loc in symbols.defined.items():
            owners.setdefault(name, []).append((rel, loc))
        for name, loc in symbols.weak.items():
            copies.setdefault(name, []).append((rel, loc))
    links = []
    for rel in sorted(table):
        user = game_room(rel)
        for name, used_at in sorted(table[rel].used.items()):
            held = owners.get(name, [])
            if len(held) > 1:
                continue
            room = game_room(held[0][0]) if held else None
            if not held:
                held = sorted(copies.get(name, []))
                rooms = {game_room(c) for c, _ in held}
                if len(rooms) > 1:
                    lowest = min(FLOOR[r][0] if r in FLOOR else -1 for r in rooms)
                    if user not in FLOOR or lowest < 0 or FLOOR[user][0] >= lowest:
                        continue
                    rooms = {r for r in rooms if FLOOR[r][0] == lowest}
                if len(rooms) != 1:
                    continue
                room = rooms.pop()
            files = [c for c, _ in held]
            target = ', '.join(files)
            shown = definer(src, files, name, held[0][1])
            use = source_line(src, rel, name, used_at)
            links.append((use, user, room, f'uses {name}, defined in {shown} of {room}',
                          f'{rel} uses {name} from {target}', f'{use} uses {name} from {shown}'))
    return room_offences(links, 'use each other\'s symbols', ' (symbols)')


CLASS_DEF = re.compile(r'\b(?:class|struct|union)\s+(?:alignas\s*\([^()]*\)\s*|\[\[[^\]]*\]\]\s*)*([A-Za-z_]\w*)\s*'
                       r'(?:final\s*)?(?::(?!:)[^;{}()]*)?\{')
FRIEND = re.compile(r'\bfriend\s+(?:(?:class|struct|union)\s+)?((?:::)?(?:[A-Za-z_]\w*\s*::\s*)*[A-Za-z_]\w*)\s*;|'
                    r'\bfriend\s+[^;{}()]*?((?:[A-Za-z_]\w*::)*[A-Za-z_]\w*)\s*\(')


def read_code(src, rel):
    return cppText.blank(cppText.read(os.path.join(src, rel)))


line_of = cppText.line_of


def read_classes(src, files):
    """{class name: [(file, line) of each definition]} over the files under src/."""
    classes = {}
    for rel in files:
        text = read_code(src, rel)
        for m in CLASS_DEF.finditer(text):
            classes.setdefault(m.group(1), []).append((rel, line_of(text, m.start(1))))
    return classes


def read_friends(src, rel):
    """(line, name, whether a class) of each friend declaration in a file."""
    text = read_code(src, rel)
    return [(line_of(text, m.start()), re.sub(r'\s+', '', m.group(1) or m.group(2)), m.group(1) is not None)
            for m in FRIEND.finditer(text)]


def function_definitions(table):
    """{function's unqualified name: [(file, line) of each strong definition]}
    from read_symbols' table."""
    found = {}
    for rel, symbols in table.items():
        for name, loc in symbols.defined.items():
            if '(' in name:
                last = name.split('(')[0].split('::')[-1].split(' ')[-1]
                found.setdefault(last, []).append(loc if loc is not None else (rel, 0))
    return found


def friend_offences(friends, classes, functions):
    """Friends naming a class (or function) that only rooms of a higher floor
    define, and rooms of one floor befriending each other. friends holds (file,
    line, name, whether a class); classes is read_classes' result, functions
    function_definitions'. A friend gives the higher room's code the lower
    room's privates: what it touches is then the lower room's to say, through
    a method."""
    links = []
    for rel, number, name, is_class in friends:
        last = name.split('::')[-1]
        where = [d for d in (classes if is_class else functions).get(last, []) if game_room(d[0]) is not None]
        room = game_room(rel)
        if not where or room not in FLOOR or any(game_room(f) == room for f, _ in where):
            continue
        # The lowest definition: a name that some room at or below defines is that room's.
        target, line = min(where, key=lambda d: FLOOR[game_room(d[0])][0] if game_room(d[0]) in FLOOR else -1)
        links.append((f'{rel}:{number}', room, game_room(target),
                      f'befriends {name}, defined in {target}:{line} of {game_room(target)}', f'{rel} befriends {name}',
                      f'{rel}:{number} befriends {name}'))
    return room_offences(links, 'befriend each other', ' (friends)')


# Types a template argument reaches its class through.
TYPE_WRAPPERS = {'DW_TAG_pointer_type', 'DW_TAG_reference_type', 'DW_TAG_rvalue_reference_type', 'DW_TAG_const_type',
                 'DW_TAG_volatile_type', 'DW_TAG_typedef', 'DW_TAG_array_type', 'DW_TAG_restrict_type',
                 'DW_TAG_ptr_to_member_type'}
CLASS_TAGS = {'DW_TAG_structure_type', 'DW_TAG_class_type', 'DW_TAG_union_type', 'DW_TAG_enumeration_type'}
# Objects read one after another up to this many, by worker processes above.
POOL_MIN_OBJECTS = 8
DIE_HEAD = re.compile(r'^(0x[0-9a-f]+):(\s+)(DW_TAG_\w+|NULL)')
DIE_KEPT = ('DW_AT_name', 'DW_AT_decl_file', 'DW_AT_decl_line', 'DW_AT_type', 'DW_AT_specification',
            'DW_AT_abstract_origin')
DIE_REF = re.compile(r'\((0x[0-9a-f]+)')


def dwarfdump():
    """llvm-dwarfdump (the llvm package), or a versioned one; None when there is none."""
    for name in ['llvm-dwarfdump'] + [f'llvm-dwarfdump-{v}' for v in range(25, 10, -1)]:
        found = shutil.which(name)
        if found:
            return found
    installed = sorted(glob.glob('/usr/lib/llvm-*/bin/llvm-dwarfdump'))
    return installed[-1] if installed else None


def dump_each(tool, paths):
    """llvm-dwarfdump's listing of each object's debug info, one start for them
    all: starting it costs more than a small object's listing."""
    out = subprocess.run([tool, '--debug-info'] + list(paths), check=True, capture_output=True, text=True).stdout
    listings, at = [], -1
    for line in out.splitlines(keepends=True):
        if at + 1 < len(paths) and line.startswith(paths[at + 1] + ':\tfile format'):
            at += 1
            listings.append([])
        elif at >= 0:
            listings[at].append(line)
    if len(listings) != len(paths):
        raise RuntimeError(f'{tool} listed {len(listings)} of {len(paths)} objects')
    return [''.join(lines) for lines in listings]


def read_dies(tool, path):
    """{offset: {'tag', 'parent', attributes kept}} of an object's debug info,
    and whether it describes types: line tables only (-g1) name functions
    but no type, so no template argument either."""
    return parse_dies(dump_each(tool, [path])[0])


def parse_dies(out):
    """read_dies of one object's listing."""
    dies, stack, die, units, functions, types = {}, [], None, 0, 0, 0
    for line in out.splitlines():
        if line.startswith('0x'):
            m = DIE_HEAD.match(line)
            if not m:
                continue
            depth = len(m.group(2))
            while stack and stack[-1][0] >= depth:
                stack.pop()
            if m.group(3) == 'NULL':
                die = None
                continue
            offset = int(m.group(1), 16)
            die = {'tag': m.group(3), 'parent': stack[-1][1] if stack else None}
            units += m.group(3) == 'DW_TAG_compile_unit'
            functions += m.group(3) == 'DW_TAG_subprogram'
            types += m.group(3).endswith('_type')
            dies[offset] = die
            stack.append((depth, offset))
        elif die is not None:
            key, _, value = line.strip().partition('\t')
            if key in DIE_KEPT:
                die[key] = value.strip()[1:-1].strip('"') if key in ('DW_AT_name', 'DW_AT_decl_file',
                                                                     'DW_AT_decl_line') else value
    return dies, units > 0 and (types > 0 or functions == 0)


def die_ref(die, key):
    m = DIE_REF.match(die.get(key, ''))
    return int(m.group(1), 16) if m else None


def declared(dies, die):
    """A DIE with its name and place taken from its declaration when it has none."""
    seen = 0
    while 'DW_AT_decl_file' not in die and seen < 8:
        ref = die_ref(die, 'DW_AT_specification') or die_ref(die, 'DW_AT_abstract_origin')
        if ref not in dies:
            break
        die, seen = dies[ref], seen + 1
    return die


def argument_classes(dies, params, offset, seen):
    """The classes a template argument's type names: through pointers,
    references, qualifiers and typedefs to a class, and on into that class's
    own template arguments (params: {DIE: its template type parameters})."""
    die = dies.get(offset)
    while die is not None and die['tag'] in TYPE_WRAPPERS:
        offset = die_ref(die, 'DW_AT_type')
        die = dies.get(offset)
    if die is None or die['tag'] not in CLASS_TAGS or offset in seen:
        return []
    seen.add(offset)
    found = [die]
    for param in params.get(offset, []):
        found += argument_classes(dies, params, die_ref(param, 'DW_AT_type'), seen)
    return found


def qualified(dies, die):
    """A DIE's name with the classes and namespaces round it; '' for a lambda's."""
    if 'DW_AT_name' not in die:
        return ''
    names = [die['DW_AT_name']]
    parent = dies.get(die['parent'])
    while parent is not None and parent['tag'] in CLASS_TAGS | {'DW_TAG_namespace'}:
        if 'DW_AT_name' in parent:
            names.append(parent['DW_AT_name'])
        parent = dies.get(parent['parent'])
    return '::'.join(reversed(names))


def placed(src, dies, die):
    """(qualified name, file under src/ or None, line) of a class or template;
    a class the object only declares (its debug info is in the object of its
    key function) has no place here."""
    die = declared(dies, die)
    file = under_src(src, die['DW_AT_decl_file']) if 'DW_AT_decl_file' in die else None
    return qualified(dies, die), file, int(die.get('DW_AT_decl_line', 0))


def object_instances(job):
    """(template, its file and line, argument class, its file and line) for each
    template the object instantiates with a class, and {class: (file, line)} of
    the game's classes it defines; None when the object has no debug info of
    its types. A
    file is None where the object only declares the class."""
    tool, src, path = job
    return instances_of(src, *read_dies(tool, path))


def instances_of(src, dies, any_unit):
    """object_instances of an object's debug info, read."""
    if not any_unit:
        return None
    params = {}
    for die in dies.values():
        if die['tag'] == 'DW_TAG_template_type_parameter' and die['parent'] in dies:
            params.setdefault(die['parent'], []).append(die)
    found = set()
    for parent, own in params.items():
        template = placed(src, dies, dies[parent])
        if template[1] is not None and game_room(template[1]) is None:
            continue
        for param in own:
            for cls in argument_classes(dies, params, die_ref(param, 'DW_AT_type'), set()):
                found.add((template, placed(src, dies, cls)))
    classes = {}
    for die in dies.values():
        if die['tag'] in CLASS_TAGS and 'DW_AT_decl_file' in die:
            name, file, line = placed(src, dies, die)
            if name and file is not None and game_room(file) is not None:
                classes[name] = (file, line)
    return sorted(found), classes


def read_instances(src, objects):
    """{(template, file, line, class, file, line): [objects' sources]} for the
    templates of game files the game's objects instantiate with classes of game
    files, and the sources of objects without debug info."""
    sources = game_objects(src, objects)
    tool = dwarfdump()
    if tool is None:
        return None, sorted(sources.values())
    jobs = [(tool, src, path) for path in sorted(sources)]
    # Starting the workers costs more than a handful of objects take alone.
    if len(jobs) <= POOL_MIN_OBJECTS:
        results = [instances_of(src, *parse_dies(out)) for out in dump_each(tool, sorted(sources))]
    else:
        with concurrent.futures.ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            results = list(pool.map(object_instances, jobs))
    where, bare = {}, []
    for result in results:
        if result is not None:
            where.update(result[1])
    instances = {}
    for (_, _, path), result in zip(jobs, results):
        if result is None:
            bare.append(sources[path])
            continue
        for template, cls in result[0]:
            # A class or template only declared here is where an object defining it says.
            (t_name, t_file, t_line), (c_name, c_file, c_line) = template, cls
            if t_file is None and t_name and t_name in where:
                t_file, t_line = where[t_name]
            if c_file is None and c_name and c_name in where:
                c_file, c_line = where[c_name]
            if t_file is None or c_file is None or game_room(t_file) is None or game_room(c_file) is None:
                continue
            key = (t_name.split('<')[0], t_file, t_line, c_name or 'a lambda', c_file, c_line)
            instances.setdefault(key, []).append(sources[path])
    return instances, bare


def template_offences(instances):
    """Templates of a room instantiated with a class of a room on a higher floor:
    the lower room's code then runs the higher class's (a method call, a member
    read) though it includes nothing of it and no symbol goes up. instances is
    read_instances' result."""
    links = []
    for (template, file, line, cls, cls_file, cls_line), users in sorted(instances.items()):
        room = game_room(cls_file)
        users = sorted(set(users))
        shown = ', '.join(users) if len(users) <= 3 else f'{users[0]} and {len(users) - 1} other files'
        links.append((f'{file}:{line}', game_room(file), room,
                      f'holds the template {template}, instantiated in {shown} with '
                      f'{cls} ({cls_file}:{cls_line}) of {room}', f'{file} template {template} with {cls}',
                      f'{file}:{line} template {template} with {cls}'))
    return room_offences(links, 'instantiate each other\'s templates with their classes', ' (templates)')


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
    lines = cppText.directive_lines(cppText.read(os.path.join(src, rel)))
    for number, line in enumerate(lines, 1):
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


def library_friends(libs, owners, friends, classes):
    """Friends naming a class that only libraries the file's own does not link
    define: no include shows that."""
    bad = []
    for rel, number, name, is_class in friends:
        where = classes.get(name.split('::')[-1], []) if is_class else []
        own = owners[rel]
        reach = closure(libs, own)
        if where and not any(owners.get(f) in reach for f, _ in where):
            target, line = where[0]
            bad.append(f'{rel}:{number}: {own} befriends {name}, defined in {target}:{line} of {owners.get(target)}, '
                       f'which it does not link')
    return bad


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
    friends = []
    sources = []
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
            sources.append((rel, own))
            friends += [(rel,) + f for f in read_friends(src, rel)]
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
    classes = read_classes(src, [rel for rel, _ in sources])
    bad += library_friends(libs, dict(sources), friends, classes)
    offences = floor_offences(game_includes)
    symbols = 'includes only, no object files given'
    table = {}
    if objects_list is not None:
        objects, missing = read_objects(objects_list)
        for o in missing:
            bad.append(f'{o}: no such object file: build the game library before this check')
        present = [o for o in objects if o not in missing]
        table = read_symbols(src, present)
        if not table:
            bad.append(f'{objects_list}: names no object file of a game source')
        offences += symbol_offences(table, src)
        instances, bare = read_instances(src, present)
        if instances is None:
            bad.append('llvm-dwarfdump: not found (tools/setup.sh installs it), so no template instantiated above '
                       'can be seen')
        else:
            bad += [f'{b}: its object has no debug info of its types, so no template it instantiates can be seen: '
                    f'build with -g (RelWithDebInfo or Debug)' for b in bare]
            offences += template_offences(instances)
        symbols = f'symbols and templates of {len(table)} object files'
    offences += friend_offences(friends, classes, function_definitions(table))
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
        print(f'{len(libs)} libraries, no cycle of links, every include and friend within what its library '
              f'links; no new include, friend, symbol or template instance up a floor of the game ({symbols}; '
              f'{len(allowed)} still listed)')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
