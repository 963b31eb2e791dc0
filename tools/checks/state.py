#!/usr/bin/env python3
"""Fails when an object of the level opens its state to other rooms again.

For each class in CLASSES (header, class name), one printed line per offence
(file:line: what: why):
- a data member declared public (constants, static constexpr, are not state);
- a public non-const method returning a mutable reference (T &Name(...)
  without const after its parameters): other rooms would write through it;
- a public method returning a pointer to non-const whose body, in the class
  or out of it anywhere in src/, returns the object's own storage (&field,
  &field[i], an array field, field.Ptr()): as public as the field;
  HANDED_OUT lists the few such methods a class keeps, and why;
- a friend beyond the ones FRIENDS lists for the class;
- the script binder's door (Class::ScriptFields, the fields the script API
  hands out by reference) named in src/ outside src/script/ and the class's
  own header: the game goes through the methods.
Types nested in the class (ScriptFields among them) are not members and are
skipped. The text is read through cppText.py, so a comment or a string
that looks like code hides nothing. Usage: state.py <source root>
[header:Class ...]"""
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
    ('src/game/base/runState.h', 'zavRunState'),
    ('src/game/actors/animState.h', 'zavAnimState'),
    ('src/game/view/camera.h', 'zavCamera'),
    ('src/game/base/hubTable.h', 'zavHubTable'),
]
# Friends a class may name: who, and why it may.
FRIENDS = {
    # The factory counts the actors scripts spawn against their cap.
    'zavActor': {'zavActorFactory'},
    # Tests set the pawn's movement and the player's statistics up field by
    # field (tests/support/puppetAccess.h, playerAccess.h); no room of src/.
    'zavPuppet': {'zavPuppetTestAccess'},
    'zavPlayer': {'zavPlayerTestAccess'},
    # Tests put a state into a given moment before stepping it
    # (tests/support/animStateAccess.h).
    'zavAnimState': {'zavAnimStateTestAccess'},
    # Tests put the camera into a moment of a cinematic (tests/support/cameraAccess.h).
    'zavCamera': {'zavCameraTestAccess'},
    # Tests and fuzzers lay hubs out by hand (tests/support/hubTableAccess.h).
    'zavHubTable': {'zavHubTableTestAccess'},
    # Tests put an AI's think into a given moment (tests/game/ai/aiAccess.h);
    # its tuning goes in whole through SetTuning.
    'zavAI': {'zavAITestAccess'},
}
# Public fields a class may keep: which, and why.
FIELDS = {
    # The tick's input: the game object builds it each tick, the pawn reads it.
    'zavPawnPlayer': {'cmd'},
}
# Methods a class may keep that hand out a field to write: which, and why.
HANDED_OUT = {
    # The game variables are a key-value store scripts own (the script API's
    # GameVariables global is the dictionary itself); the run keeps it.
    'zavRunState': {'GameVariables'},
}

# A template head or attributes in front of a member: what follows is the member.
LEADING = re.compile(r'^(?:template\s*<(?:[^<>]|<[^<>]*>)*>\s*|\[\[[^\]]*\]\]\s*)+')
# A trailing return type: what lies between the parameters and the arrow, and the type.
TRAILING = re.compile(r'\)([^()]*)->\s*(.*?)\s*(?:override|final)?\s*(?:=\s*\w+)?$')
ACCESS = re.compile(r'^\s*(public|protected|private)\s*:')
NOT_DATA = re.compile(r'^\s*(using|typedef|friend|static\s+constexpr|static\s+const\b|enum|template|ZAV_\w+\s*\()')
PTR_METHOD = re.compile(r'^\s*(?:(?:virtual|inline|static|constexpr)\s+)*([\w:<>,\s*]*?[\w>*])\s*\*\s*(~?\w+)\s*\(')
# A container's method that hands out its own storage.
STORAGE_CALL = r'\s*\.\s*(?:Ptr|Data|data|begin|end|front|back|First|Last)\s*\('
RETURN = re.compile(r'\breturn\b([^;]*);')
REF_METHOD = re.compile(r'^\s*(?:virtual\s+)?(?:inline\s+)?([\w:<>,\s*]*?[\w>*])\s*&\s*(~?\w+|operator\W+)\s*\(')


def class_statements(lines, name):
    """(line number, access, statement text, inline body) of the members of
    class name, statements of nested types left out; None when the class is
    not found. lines are cppText's code lines."""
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
    body = None  # the member whose inline body is being read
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
                        out.append([first, access, statement.strip(), ''])
                        body = out[-1]
                    statement = ''
                elif body is not None:
                    body[3] += ch
                depth += 1
                opened = True
                continue
            if ch == '}':
                depth -= 1
                if opened and depth == 0:
                    return [tuple(member) for member in out]
                if depth == 1:
                    body = None
                elif body is not None:
                    body[3] += ch
                continue
            if not opened or depth != 1:
                if body is not None:
                    body[3] += ch
                continue
            if ch == ';':
                if statement.strip():
                    out.append([first, access, statement.strip(), ''])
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
        if body is not None:
            body[3] += '\n'
    return [tuple(member) for member in out]


def declared_names(text, keep_stars=False):
    """The names a data member's statement declares: every declarator of
    `int a, b = 2, c[4];`, template arguments' commas left alone; with
    keep_stars, a pointer's name keeps its stars in front."""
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
            names.append(words[-1] if keep_stars else words[-1].lstrip('*&'))
    return names


def is_data(text):
    """Whether a member's statement (its leading template head or attributes
    dropped) declares data rather than a method, a type or a friend."""
    return not text.startswith(('class ', 'struct ', 'enum', 'union ', 'friend')) and not ACCESS.match(text) and \
        not re.search(r'(\boperator\b.*|\w)\s*\(', text.split(' = ')[0]) and not NOT_DATA.match(text)


def class_fields(members):
    """{field name: 'array', 'pointer' or 'value'} of every data member."""
    fields = {}
    for _, _, text, _ in members:
        text = LEADING.sub('', text)
        if not is_data(text):
            continue
        for declarator in declared_names(text, keep_stars=True):
            name = declarator.lstrip('*&')
            if re.search(r'\b' + re.escape(name) + r'\s*\[', text):
                fields[name] = 'array'
            elif declarator.startswith('*') or re.search(r'\*\s*(?:const\s*)?$', declarator_type(text)):
                fields[name] = 'pointer'
            else:
                fields[name] = 'value'
    return fields


def declarator_type(text):
    """The type in front of a member's first declarator."""
    first = re.split(r'[,=\[{]', text, maxsplit=1)[0].strip()
    return first[:len(first) - len(first.split()[-1])] if first.split() else ''


class Definitions:
    """Out-of-line bodies of methods, read once from the files under src/."""

    def __init__(self, root):
        self.root = root
        self.texts = None

    def bodies(self, name, method):
        if self.texts is None:
            self.texts = []
            for folder, dirs, files in os.walk(os.path.join(self.root, 'src')):
                dirs.sort()
                for file in sorted(files):
                    if file.endswith(('.h', '.cpp')):
                        self.texts.append(cppText.blank(cppText.read(os.path.join(folder, file))))
        head = re.compile(r'\b' + re.escape(name) + r'\s*::\s*' + re.escape(method) + r'\s*\(')
        found = []
        for text in self.texts:
            for m in head.finditer(text):
                opening = text.find('{', m.end())
                if opening < 0 or ';' in text[m.end():opening]:
                    continue
                depth, at = 0, opening
                while at < len(text):
                    depth += {'{': 1, '}': -1}.get(text[at], 0)
                    if depth == 0:
                        break
                    at += 1
                found.append(text[opening + 1:at])
        return found


def field_handed_out(bodies, fields):
    """The field whose storage a return statement of the bodies hands out
    (&field, &field[i], &field->x is not: field.Ptr(), an array field bare or
    plus an offset), or None. A pointer the object holds, returned as it is,
    and what a field's method answers are not the object's storage."""
    for body in bodies:
        for m in RETURN.finditer(body):
            expression = re.sub(r'\bthis\s*->\s*', '', m.group(1))
            for field, kind in fields.items():
                own = r'(?<![\w.>:])' + re.escape(field) + r'\b'
                if re.search(r'(?<!&)&\s*\(?\s*' + own + r'(?!\s*->)', expression):
                    return field
                if kind != 'pointer' and re.search(own + STORAGE_CALL, expression):
                    return field
                if kind == 'array' and re.search(own + r'\s*(?:[+-]|\)|:|$)', expression):
                    return field
    return None


def check_class(root, header, name, definitions=None):
    path = os.path.join(root, header)
    members = class_statements(cppText.code_lines(cppText.read(path)), name)
    if members is None:
        return [f'{header}: class {name}: not found']
    definitions = definitions or Definitions(root)
    own_fields = class_fields(members)
    offences = []
    for line, access, text, body in members:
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
            if ref not in HANDED_OUT.get(name, set()):
                offences.append(f'{header}:{line}: {name}::{ref} returns a mutable reference: others would write '
                                'through it; a const accessor and a method that says the change')
            continue
        m = PTR_METHOD.match(text)
        if m is None and trailing and re.search(r'\*\s*$', trailing.group(2)) and \
                not trailing.group(2).startswith('const'):
            m = re.search(r'()(~?\w+)\s*\(', text)
        if m is None or m.group(1).lstrip().startswith('const'):
            continue
        method = m.group(2)
        if method in HANDED_OUT.get(name, set()):
            continue
        field = field_handed_out([body] + definitions.bodies(name, method), own_fields)
        if field is not None:
            offences.append(f'{header}:{line}: {name}::{method} returns a pointer to its field {field}: '
                            'as public as the field; a const accessor and a method that says the change')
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
    definitions = Definitions(root)
    for header, name in classes:
        offences += check_class(root, header, name, definitions)
    offences += check_doors(root, classes)
    for o in offences:
        print(o)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
