#!/usr/bin/env python3
"""Fails when a function in src/ grows past what a reader takes in at once
(docs/design.md, "House style"): longer than MAX_LINES lines, from the first
line of its signature to its closing brace, or with blocks nested more than
MAX_DEPTH deep in its body (an if, loop, switch, case, try or lambda body in
another; the body itself is depth 0, braces of an initialiser do not count).

One printed line per offence (file:line: function: what). The reading is
lexical, on code as clang-format leaves it: comments, strings and the
preprocessor's lines are blanked first (cppText.py); a brace opens a function body when it
follows a parameter list at namespace or class scope. Usage:
functions.py <source root>"""
import os
import re
import sys

import cppText

MAX_LINES = 150
MAX_DEPTH = 6

SCOPE_KEYWORD = re.compile(r'\b(namespace|class|struct|union|enum|extern)\b')
ACCESS = re.compile(r'^\s*(?:(?:public|private|protected)\s*:(?!:)\s*)+')
TEMPLATE_HEAD = re.compile(r'^template\s*<[^{;]*?>\s*')
# A macro's use on lines of its own at namespace scope (ZAV_MENU_PAGE(...)), before the next declaration.
MACRO_LINES = re.compile(r'^(?:\s*[A-Z][A-Z0-9_]*\([^;{}]*?\)[ \t]*\n)+')
NAME_BEFORE_PARENS = re.compile(r'([~\w:]+(?:operator\s*\S+?)?)\s*\($')


def check_text(text):
    """(line, name, what) for each function of the text over the limits."""
    code = cppText.blank(text)
    offences = []
    # Each open brace: (kind, start line, name, depth). Kinds: 'scope' (namespace,
    # class, extern block), 'init' (an initialiser), 'func' (a function body),
    # 'block' (a block in a function).
    stack = []
    statement_start = 0  # offset where the text before the next brace began
    line = 1
    func = None  # [name, start line, deepest]
    for mark in re.finditer(r'[{};\n]', code):
        i, c = mark.start(), mark.group()
        if c == '\n':
            line += 1
            continue
        if c == ';':
            statement_start = i + 1
            continue
        if c == '}':
            if stack:
                kind, start, name, _ = stack.pop()
                if kind == 'func':
                    length = line - start + 1
                    if length > MAX_LINES:
                        offences.append((start, name, f'{length} lines, more than {MAX_LINES}'))
                    if func[2] > MAX_DEPTH:
                        offences.append((start, name, f'blocks nested {func[2]} deep, more than {MAX_DEPTH}'))
                    func = None
            statement_start = i + 1
            continue
        before = code[statement_start:i]
        if not stack or stack[-1][0] == 'scope':
            before = MACRO_LINES.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), before)
            before = ACCESS.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), before)
        head = before.strip()
        head_line = line - before[before.find(head):].count('\n') if head else line
        in_function = any(k == 'func' for k, _, _, _ in stack)
        depth = stack[-1][3] if stack else 0
        if stack and stack[-1][0] == 'init':
            # Braces within an initialiser's: more of it.
            stack.append(('init', line, '', depth))
        elif not in_function:
            parens = head.rfind(')')
            top = stack[-1][0] if stack else 'scope'
            scope_head = SCOPE_KEYWORD.match(TEMPLATE_HEAD.sub('', head))
            if top == 'scope' and parens >= 0 and '=' not in declared_part(head[:head.find('(')]) and not scope_head:
                opening = head.find('(')
                name = NAME_BEFORE_PARENS.search(head[:opening + 1])
                name = name.group(1) if name else head[:opening].split()[-1:] or ['?']
                name = name if isinstance(name, str) else name[0]
                stack.append(('func', head_line, name, 0))
                func = [name, head_line, 0]
            elif top == 'scope' and (SCOPE_KEYWORD.search(head) or not head) and '=' not in head:
                stack.append(('scope', line, '', 0))
            else:
                stack.append(('init', line, '', 0))
        else:
            last = head.split()[-1] if head else ''
            control = (not head or head.endswith(')') or head.endswith(':') or last in ('else', 'do', 'try')
                       or head.endswith('mutable') or re.search(r'\)\s*(->\s*[\w:<>&*\s]+)?$', head)
                       or re.search(r'\bnoexcept$', head))
            # A brace right after another block's brace, or a statement, opens a bare block.
            if control and not re.search(r'(=|return|,|\(|\[)\s*$', head) or not head:
                stack.append(('block', line, '', depth + 1))
                func[2] = max(func[2], depth + 1)
            else:
                stack.append(('init', line, '', depth))
        statement_start = i + 1
    return offences


def declared_part(prefix):
    """What comes before a head's parameters, less what may hold an '=' in a
    function's own head: an operator's name and template arguments."""
    prefix = re.sub(r'\boperator\b.*', 'operator', prefix)
    while re.search(r'<[^<>]*>', prefix):
        prefix = re.sub(r'<[^<>]*>', '', prefix)
    return prefix


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    found = []
    for folder, dirs, files in os.walk(os.path.join(root, 'src')):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            rel = os.path.relpath(path, root)
            for start, name, what in check_text(text):
                found.append(f'{rel}:{start}: {name}: {what}')
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
