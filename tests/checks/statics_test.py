#!/usr/bin/env python3
"""The function-static check on a small tree made here: each planted static
object a function of the game holds fails with the line statics.py prints,
and consts, static functions and members, statics in comments, strings or
other folders pass."""
import unittest

import plantedTree

WHY = 'is not const: run state lives in the game run (game/base/gameRun.h), made afresh for each run'



class FunctionStatics(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (file, source, the offence printed or None)
            ('src/game/a.cpp', 'zavHud &GameHud() {\n    static zavHud *hud = new zavHud;\n    return *hud;\n}\n',
             f'src/game/a.cpp:2: function-static object "hud" {WHY}'),
            # The menu pages' accessor as a macro once made them.
            ('src/game/menu/t.h', '#define PAGE(cls) \\\n    zavMenu &Pages::cls() { \\\n        static ::cls page; \\\n'
             '        return page; \\\n    }\n', f'src/game/menu/t.h:3: function-static object "page" {WHY}'),
            ('src/game/a.cpp', 'const bool s = [] {\n    static int calls = 0;\n    return ++calls > 0;\n}();\n',
             f'src/game/a.cpp:2: function-static object "calls" {WHY}'),
            ('src/game/a.cpp', 'int A::Get() const {\n    if (x) {\n        static zavArray<int> seen;\n    }\n}\n',
             f'src/game/a.cpp:3: function-static object "seen" {WHY}'),
            # A comment or a string that closes the function does not end it.
            ('src/game/a.cpp', 'void F() {\n    /* } */ const char *s = "}";\n    static int n;\n}\n',
             f'src/game/a.cpp:3: function-static object "n" {WHY}'),
            ('src/game/a.cpp', 'void F() {\n    static const char *const names[] = {"a"};\n'
             '    static constexpr int N = 2;\n}\n', None),
            ('src/game/a.cpp', 'namespace {\nstatic int s_count;\n}\nclass A {\n    static void F();\n'
             '    static int s_n;\n};\n', None),
            ('src/game/a.cpp', 'void F() {\n    // static int n;\n    const char *s = "static int n;";\n}\n', None),
            ('src/scene/a.cpp', 'void F() {\n    static int n;\n}\n', None),
        ]
        plantedTree.assert_cases(self, 'statics.py', cases)


if __name__ == '__main__':
    unittest.main()
