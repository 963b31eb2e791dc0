#!/usr/bin/env python3
"""The checks' reader of C++ text on planted snippets: what it blanks, what it
keeps, and that every line and column stays where it was."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'tools', 'checks'))
import cppText  # noqa: E402


class Blanking(unittest.TestCase):
    def test_code_left_after_blanking(self):
        cases = [
            # (text, the code left, spaces squeezed)
            ('int a; // int b;', 'int a;'),
            ('int a; /* }; */ int b;', 'int a; int b;'),
            ('int a; /* one\n}; two */ int b;', 'int a;\nint b;'),
            ('const char *s = "//"; int b;', 'const char *s = " "; int b;'),
            ('const char *s = "a\\"}"; int b;', 'const char *s = " "; int b;'),
            ("char c = '\"'; int b; // \"", "char c = ' '; int b;"),
            ("char c = '\\''; int b;", "char c = ' '; int b;"),
            ("int n = 1'000; int b; char c = '}';", "int n = 1'000; int b; char c = ' ';"),
            ("auto w = L'}'; auto u = u8\"}\";", "auto w = L' '; auto u = u8\" \";"),
            ('auto r = R"(a "}" // )"; int b;', 'auto r = R"( )"; int b;'),
            ('auto r = R"xy(a )" }; )xy"; int b;', 'auto r = R"xy( )xy"; int b;'),
            ('auto r = LR"(\n}; \n)"; int b;', 'auto r = LR"(\n\n)"; int b;'),
            # An identifier ending in R before a string is no raw string.
            ('F(BAR"(x"); int b;', 'F(BAR" "); int b;'),
            ('#define M(x) { x }\nint b;', '\nint b;'),
            ('#define M(x) \\\n    { x }\nint b;', '\n\nint b;'),
            ('  #  include "a.h" // }\nint b;', '\nint b;'),
            # A line comment goes on over a backslash at its end.
            ('int a; // \\\nint hidden;\nint b;', 'int a;\n\nint b;'),
            # A '#' inside a line is no directive.
            ('F(#x); int b;', 'F(#x); int b;'),
            # Unterminated: a string to its line's end, a comment to the text's.
            ('const char *s = "abc\nint b;', 'const char *s = "\nint b;'),
            ('int a; /* }; \nint b;', 'int a;\n'),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                code = cppText.blank(text)
                self.assertEqual(len(code), len(text))
                self.assertEqual([i for i, c in enumerate(code) if c == '\n'],
                                 [i for i, c in enumerate(text) if c == '\n'])
                squeezed = '\n'.join(' '.join(line.split()) for line in code.split('\n'))
                self.assertEqual(squeezed, expected)

    def test_kept_code_stays_in_its_column(self):
        text = 'a /* x */ b "y" c // z\n  #if 1\nd\n'
        code = cppText.blank(text)
        for word in 'abcd':
            self.assertEqual(code.index(word), text.index(word), word)


class Comments(unittest.TestCase):
    def test_what_comments_say_by_line(self):
        text = 'int a; // worker thread\nint b; /* one\ntwo */ int c;\nconst char *s = "// not one";\n'
        lines = [' '.join(line.split()) for line in cppText.comments(text)]
        self.assertEqual(lines, ['worker thread', 'one', 'two', '', ''])


class Directives(unittest.TestCase):
    def test_only_real_directives(self):
        text = ('#include "a.h"\n/*\n#include "b.h"\n*/\nauto s = R"(\n#include "c.h"\n)";\n'
                '#define M \\\n  x\n')
        lines = [line.strip() for line in cppText.directive_lines(text)]
        self.assertEqual(lines, ['#include "a.h"', '', '', '', '', '', '', '#define M \\', 'x', ''])

    def test_macro_bodies_read_as_code(self):
        cases = [
            # (text, the code left with the macros' bodies, spaces squeezed)
            ('#define P(c) \\\n  static c p; /* } */ \\\n  return "{";\nint a; // b\n',
             'P(c) \\\nstatic c p; \\\nreturn " ";\nint a;\n'),
            ('/*\n#define Q static int q;\n*/\n#include "static.h"\n', '\n\n\n" "\n'),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                code = cppText.blank_with_macros(text)
                self.assertEqual(len(code), len(text))
                self.assertEqual('\n'.join(' '.join(line.split()) for line in code.split('\n')), want)


if __name__ == '__main__':
    unittest.main()
