#!/usr/bin/env python3
"""Fails when a name breaks the house style (docs/design.md, "House style").

Checks, one printed line per offence (file:line: what: why):
- types at namespace scope in src/ and tools/writers: a class or struct is
  zavUpperCamel or lowerCamel_s (and then a struct), an enumeration
  zavUpperCamel; whether a zavUpperCamel struct is in fact a plain record (so
  should be lowerCamel_s) or an _s struct has behaviour is not checked;
- types nested in a class or function there, or defined outside their class:
  no _t or _e suffix;
- bool members (src/, tools/writers, bench/, tests/): m_bUpperCamel;
- engine headers (src/**/*.h): no std::vector, std::map, std::string or other
  standard containers (zavArray, zavStr, zavHashList instead), except on a
  line whose comment says "worker thread" and in src/platform, which does not
  link the framework;
- constants (src/, tests/, bench/, fuzz/): a const or constexpr defined with a
  kCamel name (kMaxLives, also a second declarator and a table of an unnamed
  struct type) is an offence: constants are UPPER_CASE (MAX_LIVES);
- free functions declared in engine headers with a Prefix_Name: the prefix is
  one of its library's in PREFIXES below, and no prefix serves two libraries;
- file names of code (src/, tools/, bench/, tests/, fuzz/): camelCase, with an
  optional gl_ before and _test, _e2e_test, _bench or _fuzz after.
Known offences waiting for their rename are listed in naming-allow.txt beside
this file, one "path: what" a line; a line there that matches nothing is an
offence too, so the list only shrinks. Usage: naming.py <source root>"""
import os
import re
import sys

import cppText

# The prefixes of free functions, by library (the folder under src/). A
# prefix names the module or subsystem, spelled out as its file or class is.
PREFIXES = {
    'framework': {'Action', 'Cmd', 'Console', 'Cvar', 'Key', 'Session'},
    'core': {'Slot'},
    'platform': {'Social', 'Sys'},
    'rhi': {'RHI'},
    'sound': {'Sound'},
    'game': {'AI', 'ActorRenderModel', 'AnimActions', 'Automap', 'Cheat', 'Fx', 'Game', 'Menu', 'Pickups',
             'PlayLoop', 'PlayerCmd', 'PlayerWeapon', 'Puppet', 'SaveGame', 'Sector', 'SoundShader', 'Trail'},
    'scene': {'RenderPostProcess', 'RenderScene', 'SceneArea', 'SceneDebug', 'SceneFx', 'SceneTrails'},
    'script': {'ScriptSystem'},
    'program': {'Program'},
    'tools': {'Tool'},
}

CODE = ('.h', '.cpp', '.c', '.py', '.sh', '.cmake')
TYPE_DIRS = ('src', 'tools/writers')
BOOL_DIRS = ('src', 'tools/writers', 'bench', 'tests')
FILE_DIRS = ('src', 'tools', 'bench', 'tests', 'fuzz')
CONSTANT_DIRS = ('src', 'tests', 'bench', 'fuzz')

TYPE_DEF = re.compile(r'^(struct|class|enum class|enum struct|enum)\s+(?:alignas\([^)]*\)\s+)?([A-Za-z_]\w*)'
                      r'\s*(?:final\b\s*)?(?::[^;]*)?(?:\{.*)?$')
# A type nested in a class or function (indented), or defined outside its class
# (struct zavPakFile::entry_s {).
NESTED_DEF = re.compile(r'^(?:\s+(?:struct|class|enum class|enum struct|enum)\s+(?:alignas\([^)]*\)\s+)?|'
                        r'(?:struct|class|enum class|enum struct|enum)\s+(?:\w+::)+)([A-Za-z_]\w*)'
                        r'\s*(?:final\b\s*)?(?::[^;]*)?(?:\{.*)?$')
RECORD_NAME = re.compile(r'^(zav[A-Z]\w*|[a-z][A-Za-z0-9]*_s)$')
ENUM_NAME = re.compile(r'^zav[A-Z][A-Za-z0-9]*$')
BOOL_MEMBER = re.compile(r'^\s*(?:(?:static|mutable|inline|constexpr)\s+)*bool\s+(m_\w+)\s*(?:=[^;]*|\{[^}]*\})?;')
GOOD_BOOL = re.compile(r'^m_b[A-Z0-9]')
STD_CONTAINER = re.compile(r'\bstd::(vector|map|multimap|unordered_map|set|multiset|unordered_set|list|deque|string)\b')
FREE_FUNCTION = re.compile(r'^(?!return\b|#|//|typedef\b|using\b)[A-Za-z_][\w:<>,\s*&]*?[\s*&]'
                           r'([A-Z][A-Za-z0-9]*)_([A-Za-z]\w*)\s*\(')
# const zavVec3 kUnit(...); constexpr int kSize = 4, kMore = 5; } kTable[] = {...};
K_CONSTANT = re.compile(r'\b(?:constexpr|const)\b[^;=(){}]*?\b(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|;|\()')
K_MORE_DECLARATORS = re.compile(r',\s*(k[A-Z]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|\()')
K_NAME = re.compile(r'^k[A-Z]')
K_UNNAMED_TYPE = re.compile(r'\}\s*(k[A-Z]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|;)')
FILE_STEM = re.compile(r'^(gl_)?[a-z][A-Za-z0-9]*(_e2e_test|_test|_bench|_fuzz)?$')


def code_files(root, top):
    base = os.path.join(root, top)
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if d not in ('build', '.git', '__pycache__'))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/'), name


def read_lines(root, rel):
    """The file's lines of code (cppText.py) and, per line, its comments."""
    text = cppText.read(os.path.join(root, rel))
    return cppText.code_lines(text), cppText.comments(text)


def k_constants(line):
    """The kCamel names a line of code (cppText's) defines as constants."""
    code = line
    names = []
    for m in K_CONSTANT.finditer(code):
        names.append(m.group(1))  # any name: a kCamel one may be the second declarator
        names += K_MORE_DECLARATORS.findall(code[m.end():].split(';', 1)[0])
    names += K_UNNAMED_TYPE.findall(code)
    return [n for n in names if K_NAME.match(n)]


def offences(root):
    """Yields (path, line, what, why); what is the part the allowlist names."""
    seen = set()
    for top in sorted(set(TYPE_DIRS + BOOL_DIRS + CONSTANT_DIRS)):
        for rel, name in code_files(root, top):
            if not name.endswith(('.h', '.cpp', '.c')) or rel in seen:
                continue
            seen.add(rel)
            lines, notes = read_lines(root, rel)
            types = any(rel.startswith(d + '/') for d in TYPE_DIRS)
            bools = any(rel.startswith(d + '/') for d in BOOL_DIRS)
            constants = any(rel.startswith(d + '/') for d in CONSTANT_DIRS)
            engine_header = rel.startswith('src/') and name.endswith('.h')
            library = rel.split('/')[1] if rel.startswith('src/') else None
            for number, line in enumerate(lines, 1):
                m = TYPE_DEF.match(line) if types else None
                if m and not (line.rstrip().endswith(';') and '{' not in line):
                    kind, type_name = m.group(1), m.group(2)
                    if kind.startswith('enum'):
                        if not ENUM_NAME.match(type_name):
                            yield rel, number, f'enum {type_name}', 'an enumeration is zavUpperCamel'
                    elif not RECORD_NAME.match(type_name):
                        yield rel, number, f'{kind} {type_name}', 'a class or struct is zavUpperCamel or lowerCamel_s'
                    elif kind == 'class' and type_name.endswith('_s'):
                        yield rel, number, f'{kind} {type_name}', 'a lowerCamel_s record is a struct'
                m = NESTED_DEF.match(line) if types else None
                if m and not (line.rstrip().endswith(';') and '{' not in line) and \
                        re.search(r'_[te]$', m.group(1)):
                    yield rel, number, f'nested type {m.group(1)}', \
                        'a type is named for its role, with no _t or _e suffix'
                if constants:
                    for constant in k_constants(line):
                        yield rel, number, f'constant {constant}', 'a constant is UPPER_CASE (MAX_LIVES), not kCamel'
                m = BOOL_MEMBER.match(line) if bools else None
                if m and not GOOD_BOOL.match(m.group(1)):
                    yield rel, number, f'bool {m.group(1)}', 'a bool member is m_bUpperCamel'
                if not engine_header:
                    continue
                # The tagged heaps take no locks; the platform does not link them.
                if 'worker thread' not in notes[number - 1] and not rel.startswith('src/platform/'):
                    for c in sorted(set(STD_CONTAINER.findall(line))):
                        yield rel, number, f'std::{c}', 'engine headers keep zavArray, zavStr, zavHashList'
                m = FREE_FUNCTION.match(line)
                if m and not m.group(2).isupper():
                    prefix = m.group(1)
                    if prefix not in PREFIXES.get(library, ()):
                        owners = [lib for lib, p in PREFIXES.items() if prefix in p]
                        where = f"{owners[0]}'s" if owners else 'in no library\'s table'
                        yield rel, number, f'function {prefix}_{m.group(2)}', \
                            f'prefix {prefix}_ is {where}, not one of {library}\'s (tools/checks/naming.py)'
    for top in FILE_DIRS:
        for rel, name in code_files(root, top):
            stem, ext = os.path.splitext(name)
            if ext in CODE and not FILE_STEM.match(stem):
                yield rel, 0, f'file {name}', 'a file name is camelCase (gl_ before, _test/_bench/_fuzz after)'


def read_allowlist(path):
    allowed = []
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if line and not line.startswith('#'):
                    allowed.append((number, line))
    return allowed


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    allow_path = os.path.join(root, 'tools/checks/naming-allow.txt')
    allowed = read_allowlist(allow_path)
    keys = {line for _, line in allowed}
    used = set()
    bad = []
    for rel, number, what, why in offences(root):
        key = f'{rel}: {what}'
        if key in keys:
            used.add(key)
            continue
        bad.append(f'{rel}:{number}: {what}: {why}')
    for number, line in allowed:
        if line not in used:
            bad.append(f'tools/checks/naming-allow.txt:{number}: {line}: matches nothing now, drop it')
    for b in bad:
        print(b)
    if not bad:
        print(f'names as the house style has them ({len(used)} allowed until renamed)')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
