#!/usr/bin/env python3
"""Fails when an object of the level opens its state to other rooms again.

For each class in CLASSES (header, class name), one printed line per offence
(file:line: what: why):
- a data member declared public (constants, static constexpr, are not state);
- a public non-const method returning a mutable reference (T &Name(...)
  without const after its parameters): other rooms would write through it;
- a friend beyond the ones FRIENDS lists for the class;
- the script binder's door (Class::ScriptFields, the fields the script API
  hands out by reference) named in src/ outside src/script/ and the class's
  own header: the game goes through the methods.
Types nested in the class (ScriptFields among them) are not members and are
skipped. Usage: state.py <source root> [header:Class ...]"""
import os
import re
import sys

import cppText

CLASSES = [
    ('src/game/base/gameObject.h', 'zavGameObject'),
    ('src/game/world/worldObject.h', 'zavWorldObject'),
    ('src/game/actors/actor.h', 'zavActor'),
    ('src/game/ai/ai.h', 'zavAI'),
    ('src/game/actors/pawnPlayer.h', 'zavPawnPlayer'),
    ('src/game/actors/puppet.h', 'zavPuppet'),
    ('src/game/player/player.h', 'zavPlayer'),
    ('src/game/view/levelRules.h', 'zavLevelRules'),
]
# Friends a class may name: who, and why it may.
FRIENDS = {
    # The factory counts the actors scripts spawn against their cap.
    'zavActor': {'zavActorFactory'},
    # Tests set the pawn's movement and the player's statistics up field by
    # field (tests/support/puppetAccess.h, playerAccess.h); no room of src/.
    'zavPuppet': {'zavPuppetTestAccess'},
    'zavPlayer': {'zavPlayerTestAccess'},
}
# Public fields a class may keep: which, and why.
FIELDS = {
    # The tick's input: the game object builds it each tick, the pawn reads it.
    'zavPawnPlayer': {'cmd'},
}

# A template head or attributes in front of a member: what follows is the member.
LEADING = re.compile(r'^(?:template\s*<(?:[^<>]|<[^<>]*>)*>\s*|\[\[[^\]]*\]\]\s*)+')
# A trailing return type: what lies between the parameters and the arrow, and the type.
TRAILING = re.compile(r'\)([^()]*)->\s*(.*?)\s*(?:override|final)?\s*(?:=\s*\w+)?$')
ACCESS = re.compile(r'^\s*(public|protected|private)\s*:')
NOT_DATA = re.compile(r'^\s*(using|typedef|friend|static\s+constexpr|static\s+const\b|enum|template|ZAV_\w+\s*\()')
REF_METHOD = re.compile(r'^\s*(?:virtual\s+)?(?:inline\s+)?([\w:<>,\s*]*?[\w>*])\s*&\s*(~?\w+|operator\W+)\s*\(')


def class_statements(lines, name):
    """(line number, access, statement text) of the members of class name,
    statements of nested types left out; None when the class is not found.
    lines are cppText's code lines."""
    head = re.compile(r'^\s*(class|struct)\s+' + re.escape(name) + r'\b[^;]*$')
    start = next((i for i, l in enumerate(lines) if head.match(l)), None)
    if start is None:
        return None
    access = 'private' if lines[start].lstrip().startswith('class') else 'public'
    depth = 0
    opened = False
    statement = ''
    first = 0
    out = []
    for i in range(start, len(lines)):
        text = lines[i]
        skip = 0
        for ch_index, ch in enumerate(text):
            if skip:
                skip -= 1
                continue
            if ch == '{':
                if opened and depth == 1:
                    # A member's inline body or a nested type: its head is the statement.
                    if statement.strip():
                        out.append((first, access, statement.strip()))
                    statement = ''
                depth += 1
                opened = True
                continue
            if ch == '}':
                depth -= 1
                if opened and depth == 0:
                    return out
                continue
            if not opened or depth != 1:
                continue
            if ch == ';':
                if statement.strip():
                    out.append((first, access, statement.strip()))
                statement = ''
                continue
            if not statement.strip():
                rest = text[ch_index:]
                m = ACCESS.match(rest)
                if m:
                    access = m.group(1)
                    skip = m.end() - 1
                    continue
                if ch.isspace() or ch == ':':
                    continue
                first = i + 1
            statement += ch
        if opened and depth == 1 and statement:
            statement += ' '
    return out


def declared_names(text):
    """The names a data member's statement declares: every declarator of
    `int a, b = 2, c[4];`, template arguments' commas left alone."""
    parts, depth, part = [], 0, ''
    for ch in re.sub(r'\{[^{}]*\}', '', text):
        depth += ch in '<([' and 1 or 0
        depth -= ch in '>)]' and 1 or 0
        if ch == ',' and depth == 0:
            parts.append(part)
            part = ''
        else:
            part += ch
    parts.append(part)
    names = []
    for p in parts:
        words = re.sub(r'\[.*|\s*=.*', '', p).split()
        if words:
            names.append(words[-1].lstrip('*&'))
    return names


def check_class(root, header, name):
    path = os.path.join(root, header)
    members = class_statements(cppText.code_lines(cppText.read(path)), name)
    if members is None:
        return [f'{header}: class {name}: not found']
    offences = []
    for line, access, text in members:
        text = LEADING.sub('', text)
        if text.startswith('friend'):
            who = text.split()[-1]
            if who not in FRIENDS.get(name, set()):
                offences.append(f'{header}:{line}: {name} friend {who}: a friend reaches all the state; '
                                'give what it needs a method')
            continue
        if text.startswith(('class ', 'struct ', 'enum', 'union ')) or ACCESS.match(text) or access != 'public':
            continue
        if not re.search(r'(\boperator\b.*|\w)\s*\(', text.split(' = ')[0]):
            fields = declared_names(text)
            if not NOT_DATA.match(text) and not set(fields) <= FIELDS.get(name, set()):
                offences.append(f'{header}:{line}: {name} public field: state is private, changed through methods')
            continue
        m = REF_METHOD.match(text)
        trailing = TRAILING.search(text) if m is None else None
        ref = None
        if m and not m.group(1).lstrip().startswith('const') and '= delete' not in text:
            if 'const' not in text[text.rfind(')'):]:
                ref = m.group(2)
        elif trailing and trailing.group(2).endswith('&') and not trailing.group(2).startswith('const') and \
                'const' not in trailing.group(1):
            ref = re.search(r'(~?\w+)\s*\(', text).group(1)
        if ref is not None:
            offences.append(f'{header}:{line}: {name}::{ref} returns a mutable reference: '
                            'others would write through it; a const accessor and a method that says the change')
    return offences


def check_doors(root, classes):
    offences = []
    headers = {h for h, _ in classes}
    # Any class's door, a derived class's or one spelled with spaces too.
    door = re.compile(r'\b\w+\s*::\s*ScriptFields\b')
    src = os.path.join(root, 'src')
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            path = os.path.join(folder, file)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            if rel.startswith('src/script/') or rel in headers or not file.endswith(('.h', '.cpp')):
                continue
            for number, text in enumerate(cppText.code_lines(cppText.read(path)), 1):
                m = door.search(text)
                if m:
                    offences.append(f'{rel}:{number}: {m.group(0)}: the script binder\'s door; '
                                    'the game changes the object through its methods')
    return offences


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    classes = [tuple(a.rsplit(':', 1)) for a in argv[2:]] or CLASSES
    offences = []
    for header, name in classes:
        offences += check_class(root, header, name)
    offences += check_doors(root, classes)
    for o in offences:
        print(o)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
