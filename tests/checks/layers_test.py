#!/usr/bin/env python3
"""The layer check on a small game compiled here: tiny rooms on known floors,
built to object files laid out as CMake lays them, then layers.py run on them
as the LibraryLayers test runs it. The compiler is $ZAV_CXX (c++ when unset)."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, 'tools', 'checks', 'layers.py')

# Rooms whose floors GAME_FLOORS fixes: gameObject (base) < sound (media) <
# ai, player (minds) < hud (view).
CLEAN = {
    # Used from above: fine.
    'game/gameObject.cpp': 'int gameObjectCount = 2;\n',
    'game/hud/hud.cpp': 'extern int gameObjectCount;\nint HudCount() { return gameObjectCount; }\n'
                        'int hudShown = 1;\n',
    'game/sound/play.cpp': 'struct zavGameObject { void Ring(); };\nvoid zavGameObject::Ring() {}\n',
    'game/ai/aiThink.cpp': 'int aiAlert = 0;\n',
    'game/player/player.cpp': 'extern int aiAlert;\nint PlayerAlert() { return aiAlert; }\n'
                              'struct zavGameObject { void Ring(); };\n'
                              'void PlayerRing(zavGameObject &o) { o.Ring(); }\n',
}


def planted(rel, text):
    """The clean rooms with text added to one file."""
    files = dict(CLEAN)
    files[rel] = files.get(rel, '') + text
    return files


class LayerSymbols(unittest.TestCase):
    def run_check(self, files, allow='', drop_object=None):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, 'src')
            objdir = os.path.join(tmp, 'build', 'src', 'CMakeFiles', 'zav_game.dir')
            objects = []
            for rel, text in sorted(files.items()):
                path = os.path.join(src, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
                obj = os.path.join(objdir, '.', rel + '.o')
                os.makedirs(os.path.dirname(obj), exist_ok=True)
                subprocess.run([os.environ.get('ZAV_CXX', 'c++'), '-O0', '-c', path, '-o', obj], check=True)
                if rel != drop_object:
                    objects.append(obj)
                else:
                    objects.append(obj + '.gone')
            with open(os.path.join(tmp, 'libraries.txt'), 'w', encoding='utf-8') as f:
                f.write('zav_game game\n')
            with open(os.path.join(tmp, 'gameObjects.txt'), 'w', encoding='utf-8') as f:
                f.write('\n'.join(objects) + '\n')
            with open(os.path.join(tmp, 'allow.txt'), 'w', encoding='utf-8') as f:
                f.write(allow)
            run = subprocess.run([sys.executable, CHECK, os.path.join(tmp, 'libraries.txt'), src,
                                  os.path.join(tmp, 'gameObjects.txt'), os.path.join(tmp, 'allow.txt')],
                                 capture_output=True, text=True)
            return run.returncode, run.stdout.replace(tmp, '<tmp>').splitlines()

    def test_clean_rooms_pass(self):
        code, lines = self.run_check(CLEAN)
        self.assertEqual(code, 0, lines)
        self.assertIn('symbols of 5 object files', lines[-1])

    def test_each_use_up_a_floor_fails_naming_user_symbol_and_definer(self):
        cases = [
            ('an extern of a higher room\'s variable',
             planted('game/gameObject.cpp', 'extern int hudShown;\nint GameObjectShown() { return hudShown; }\n'),
             'game/gameObject.cpp: gameObject (base floor) uses hudShown, defined in game/hud/hud.cpp of hud, '
             'on the higher view floor'),
            ('a method defined in a higher room\'s file',
             planted('game/gameObject.cpp', 'struct zavGameObject { void Ring(); };\n'
                                              'void GameObjectRing(zavGameObject &o) { o.Ring(); }\n'),
             'game/gameObject.cpp: gameObject (base floor) uses zavGameObject::Ring(), defined in '
             'game/sound/play.cpp of sound, on the higher media floor'),
            ('two rooms of one floor using each other',
             planted('game/ai/aiThink.cpp', 'int PlayerAlert();\nint AiAsk() { return PlayerAlert(); }\n'),
             'game/ai/aiThink.cpp uses PlayerAlert() from game/player/player.cpp: ai and player, on one floor, '
             'use each other\'s symbols (also game/player/player.cpp uses aiAlert from game/ai/aiThink.cpp)'),
        ]
        for what, files, message in cases:
            with self.subTest(what):
                code, lines = self.run_check(files)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_the_allow_file_only_shrinks(self):
        files = planted('game/gameObject.cpp', 'extern int hudShown;\nint GameObjectShown() { return hudShown; }\n')
        listed = 'game/gameObject.cpp uses hudShown from game/hud/hud.cpp\n'
        code, lines = self.run_check(files, allow='# waiting\n' + listed)
        self.assertEqual(code, 0, lines)
        code, lines = self.run_check(CLEAN, allow=listed)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines, ['<tmp>/allow.txt: "game/gameObject.cpp uses hudShown from game/hud/hud.cpp" '
                                 'matches nothing now: drop it'])

    def test_a_missing_object_fails(self):
        code, lines = self.run_check(CLEAN, drop_object='game/hud/hud.cpp')
        self.assertEqual(code, 1, lines)
        self.assertIn('game/hud/hud.cpp.o.gone: no such object file: build the game library before this check',
                      lines[0])


if __name__ == '__main__':
    unittest.main()
