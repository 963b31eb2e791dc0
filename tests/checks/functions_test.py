#!/usr/bin/env python3
"""The function size check on a small tree made here: each planted function
either passes or fails with the line functions.py prints for it."""
import unittest

import plantedTree


def run_check(text):
    return plantedTree.run_check('functions.py', 'src/game/thing.cpp', text)


def long_function(name, total_lines, head='void'):
    """A function of total_lines lines, signature and closing brace counted."""
    body = ''.join(f'    x += {i};\n' for i in range(total_lines - 3))
    return f'{head} {name}(int x) {{\n{body}    (void)x;\n}}\n'


def nested_function(name, depth):
    """A function whose blocks nest depth deep, one of each kind of block."""
    opens = ['if (a) {', 'for (int i = 0; i < 2; i++) {', 'while (a) {', 'switch (a) {', 'case 1: {',
             'do {', 'try {']
    lines = [f'void {name}(int a) {{']
    for level in range(depth):
        opener = opens[level % len(opens)]
        lines.append('    ' * (level + 1) + opener)
    lines.append('    ' * (depth + 1) + 'a++;')
    for level in reversed(range(depth)):
        closer = '} while (a);' if opens[level % len(opens)] == 'do {' else '}'
        lines.append('    ' * (level + 1) + closer)
    lines.append('}')
    return '\n'.join(lines) + '\n'


class FunctionSizes(unittest.TestCase):
    def test_lengths_and_depths(self):
        cases = [
            # (source, the offences printed, in order)
            (long_function('Fits', 150), []),
            (long_function('TooLong', 151), ['src/game/thing.cpp:1: TooLong: 151 lines, more than 150']),
            (long_function('zavThing::Method', 151, head='int'),
             ['src/game/thing.cpp:1: zavThing::Method: 151 lines, more than 150']),
            # In a class body, after a macro's line, and in a namespace.
            ('class zavThing {\npublic:\n' + long_function('Inline', 151).replace('\n', '\n    ') + '};\n',
             ['src/game/thing.cpp:3: Inline: 151 lines, more than 150']),
            ('ZAV_THING(zavA, zavB)\nnamespace {\n' + long_function('Local', 152) + '}\n',
             ['src/game/thing.cpp:3: Local: 152 lines, more than 150']),
            # An operator's '=' and a template's default are part of a function's head.
            (long_function('operator==', 151, head='bool zavThing::'),
             ['src/game/thing.cpp:1: operator==: 151 lines, more than 150']),
            (long_function('Defaulted', 151, head='template <typename T = int> void'),
             ['src/game/thing.cpp:1: Defaulted: 151 lines, more than 150']),
            (nested_function('Nested', 6), []),
            (nested_function('TooDeep', 7), ['src/game/thing.cpp:1: TooDeep: blocks nested 7 deep, more than 6']),
            # Initialiser braces, strings, comments and a macro's braces are no blocks.
            ('void Table() {\n    if (a) {\n        const int t[2][2][2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};\n'
             '        const char *s = "{{{{{{{{";\n        // {{{{{{{{\n        f({{{{{{{{1}}}}}}}});\n    }\n}\n'
             '#define M { { { { { { { {\n', []),
            # A lambda's body is a block of the function that holds it.
            ('void Outer() {\n    auto f = [](int a) {\n' + ''.join('    ' * (n + 2) + 'if (a) {\n' for n in range(6)) +
             '                            a++;\n' + ''.join('    ' * (n + 2) + '}\n' for n in reversed(range(6))) +
             '    };\n}\n',
             ['src/game/thing.cpp:1: Outer: blocks nested 7 deep, more than 6']),
        ]
        for text, offences in cases:
            with self.subTest(text[:60]):
                code, lines = run_check(text)
                self.assertEqual(lines, offences)
                self.assertEqual(code, 1 if offences else 0, lines)


if __name__ == '__main__':
    unittest.main()
