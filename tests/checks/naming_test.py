#!/usr/bin/env python3
"""The naming check on a small tree made here: each planted type name either
passes or fails with the line naming.py prints for it."""
import unittest

import plantedTree


def run_check(text):
    return plantedTree.run_check('naming.py', 'src/framework/thing.cpp', text)


class TypeNames(unittest.TestCase):
    def test_types(self):
        why_nested = 'a type is named for its role, with no _t or _e suffix'
        cases = [
            # (source, the offence printed or None)
            ('struct zavThing {\n    int a;\n};\n', None),
            ('struct thing_s {\n    int a;\n};\n', None),
            ('class zavThing {\n    struct entry_s {\n        int a;\n    };\n    enum Mode { A };\n};\n', None),
            ('void F() {\n    struct stat st;\n    struct entry_t *p = nullptr;\n}\n', None),
            ('struct thing_t {\n};\n',
             'src/framework/thing.cpp:1: struct thing_t: a class or struct is zavUpperCamel or lowerCamel_s'),
            ('class thing_s {\n};\n', 'src/framework/thing.cpp:1: class thing_s: a lowerCamel_s record is a struct'),
            ('class zavThing {\n    struct entry_t {\n        int a;\n    };\n};\n',
             f'src/framework/thing.cpp:2: nested type entry_t: {why_nested}'),
            ('void F() {\n    enum mode_e { A, B };\n}\n', f'src/framework/thing.cpp:2: nested type mode_e: {why_nested}'),
            ('struct zavPak::slot_t {\n    int a;\n};\n', f'src/framework/thing.cpp:1: nested type slot_t: {why_nested}'),
        ]
        for text, offence in cases:
            with self.subTest(text):
                code, lines = run_check(text)
                if offence is None:
                    self.assertEqual(code, 0, lines)
                else:
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(lines, [offence])


class ConstantNames(unittest.TestCase):
    def test_constants(self):
        why = 'a constant is UPPER_CASE (MAX_LIVES), not kCamel'
        cases = [
            # (source, the offences printed)
            ('constexpr int MAX_LIVES = 3;\nconst zavVec3 UNIT(1, 1, 1);\n', []),
            ('constexpr int kMaxLives = 3;\n', [f'src/framework/thing.cpp:1: constant kMaxLives: {why}']),
            ('int a;\nconst zavVec3 kUnit(1, 1, 1);\n', [f'src/framework/thing.cpp:2: constant kUnit: {why}']),
            ('static const char *const kNames[2] = {"a", "b"};\n',
             [f'src/framework/thing.cpp:1: constant kNames: {why}']),
            ('class zavThing {\n    static constexpr float NEAR = 1.0f, kFar = 2.0f;\n};\n',
             [f'src/framework/thing.cpp:2: constant kFar: {why}']),
            ('const struct {\n    int a;\n} kTable[] = {{1}};\n', [f'src/framework/thing.cpp:3: constant kTable: {why}']),
            # Not constants, or not ours to name: a loop's variable, a string, a comment, a library's.
            ('void F() {\n    for (const auto &kv : list) {\n    }\n    for (const int &kX : list) {\n    }\n}\n', []),
            ('const char *text = "const int kX = 1;";\n// constexpr int kY = 2;\n', []),
            ('const auto unit = benchmark::kMillisecond;\n', []),
        ]
        for text, offences in cases:
            with self.subTest(text):
                code, lines = run_check(text)
                self.assertEqual(lines if offences else [], offences)
                self.assertEqual(code, 1 if offences else 0, lines)


if __name__ == '__main__':
    unittest.main()
