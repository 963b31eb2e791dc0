#!/usr/bin/env python3
"""Fails when a function of the game holds a static object that is not const:
state of a game run kept there outlives the run (game/base/gameRun.h owns it,
made afresh each run). One printed line per offence (file:line: what: why).
A static that is no run state (a table of the definitions, a scratch buffer
emptied on each call) is listed in ALLOWED with the reason.
Usage: statics.py <source root> [folder ...] (default src/game)"""
import re
import sys

import cppText
from sources import sources

# (file under the root, the static's name): why it may stay.
ALLOWED = {
    # The definitions' tables: read from the packages once, for the program.
    ('src/game/actors/actor.cpp', 'table'): 'the head-track table of the definitions',
    ('src/game/sound/soundShader.cpp', 's_table'): 'the sound shaders of the packages',
    ('src/game/sound/soundShader.cpp', 's_unkept'): 'a shader block no table keeps, refilled on each use',
    # Scratch state each call starts afresh.
    ('src/game/hud/automap.cpp', 'state'): 'the flood\'s scratch arrays, emptied on each flood',
    ('src/game/collision/cmodel.cpp', 'query'): 'the query model, set up afresh on each query',
    ('src/game/world/world.cpp', 's_stamps'): 'a stamp counter, only ever compared for equality with itself',
}

STATIC = re.compile(r'static\s+(?!(?:const|constexpr|inline)\b)(?:\w|::)')
NAME = re.compile(r'(\w+)\s*(?:=|;|\{|\(|\[)')


def Offences(root, folders):
    out = []
    for path, rel in sources(root, folders):
        out.extend(FileOffences(rel, cppText.blank_with_macros(cppText.read(path))))
    return out


def FileOffences(rel, code):
    out = []
    # One entry per open brace: whether it opens (or sits in) a function body.
    stack = []
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == '{':
            before = code[:i].rstrip()
            head = before[before.rfind(';') + 1:] if before else ''
            inside = bool(stack and stack[-1])
            body = before.endswith((')', ']')) or re.search(r'\)\s*(?:const|override|final|noexcept|mutable|'
                                                          r'->\s*[\w:<>*&\s]+)[\w\s]*$', before) is not None
            if re.search(r'\b(?:namespace|class|struct|union|enum)\b[^(){}]*$', head) and not body:
                body = False
            stack.append(inside or body)
        elif c == '}':
            if stack:
                stack.pop()
        elif c == 's' and stack and stack[-1] and STATIC.match(code, i) and (i == 0 or not (code[i - 1].isalnum()
                                                                                          or code[i - 1] == '_')):
            end = code.find(';', i)
            decl = code[i:end if end >= 0 else n]
            m = NAME.search(decl.split('=')[0] + ';')
            name = m.group(1) if m else '?'
            line = cppText.line_of(code, i)
            if (rel, name) not in ALLOWED:
                out.append('%s:%d: function-static object "%s" is not const: run state lives in the game run '
                           '(game/base/gameRun.h), made afresh for each run' % (rel, line, name))
        i += 1
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    folders = sys.argv[2:] or ['src/game']
    offences = Offences(root, folders)
    for o in offences:
        print(o)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main())
