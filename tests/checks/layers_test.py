#!/usr/bin/env python3
"""The layer check on a small game compiled here: tiny rooms on known floors,
built to object files laid out as CMake lays them, then layers.py run on them
as the LibraryLayers test runs it. The compiler is $ZAV_CXX (c++ when unset)."""
import json
import os
import shutil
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
                        'int hudShown = 1;\n'
                        'template <typename T> T HudTwice(T v) { return v + v; }\ntemplate int HudTwice<int>(int);\n'
                        'struct zavHudPanel { virtual ~zavHudPanel(); };\nzavHudPanel::~zavHudPanel() {}\n',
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


# Every case builds in this one folder, so an object's debug info (which names
# its source by full path) is the same whichever case compiled it: a source
# compiled once with the same headers and flags is copied, not compiled again.
ROOM = tempfile.TemporaryDirectory()
COMPILED = {}


def compile_source(args, rel, files, obj):
    """Compiles one source as args say into obj, or copies the object an earlier
    case made of the same text, headers and flags; the headers the compiler
    opened (-H), as that compile listed them."""
    headers = tuple(sorted((name, text) for name, text in files.items() if not name.endswith('.cpp')))
    key = (tuple(args), files[rel], headers)
    if key not in COMPILED:
        run = subprocess.run(args + ['-H'], capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f'{rel} does not compile:\n{run.stderr}')
        kept = os.path.join(ROOM.name, 'compiled', f'{len(COMPILED)}.o')
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copyfile(obj, kept)
        COMPILED[key] = (kept, run.stderr)
    kept, listed = COMPILED[key]
    if not os.path.exists(obj):
        shutil.copyfile(kept, obj)
    return listed


def run_layers(files, allow='', drop_object=None, libraries='zav_game game\n', commands=True, flags=('-O0', '-g')):
    """(exit code, printed lines, {source: headers the compiler opened for it}) of
    layers.py on files compiled here as CMake builds them: sources with src/ as
    the include folder, compile_commands.json beside libraries.txt. Headers are
    not compiled, so one may hold an include no folder has. flags go to the
    compiler: with debug info (-g) by default, as the build makes it."""
    cxx = os.environ.get('ZAV_CXX', 'c++')
    tmp = os.path.join(ROOM.name, 'case')
    shutil.rmtree(tmp, ignore_errors=True)
    src = os.path.join(tmp, 'src')
    objdir = os.path.join(tmp, 'build', 'src', 'CMakeFiles', 'zav_game.dir')
    objects, entries, opened = [], [], {}
    for rel, text in sorted(files.items()):
        path = os.path.join(src, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
    for rel in sorted(files):
        if not rel.endswith('.cpp'):
            continue
        path = os.path.join(src, rel)
        obj = os.path.join(objdir, '.', rel + '.o')
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        args = [cxx, '-I' + src] + list(flags) + ['-o', obj, '-c', path]
        entries.append({'directory': os.path.join(tmp, 'build'), 'arguments': args, 'file': path})
        # -H lists each header the compiler opens: the check must name the same file.
        listed = compile_source(args, rel, files, obj)
        opened[rel] = [os.path.relpath(os.path.normpath(line.split(' ', 1)[1]), src)
                       for line in listed.splitlines() if line.startswith('. ')]
        objects.append(obj + '.gone' if rel == drop_object else obj)
    with open(os.path.join(tmp, 'libraries.txt'), 'w', encoding='utf-8') as f:
        f.write(libraries)
    if commands:
        with open(os.path.join(tmp, 'compile_commands.json'), 'w', encoding='utf-8') as f:
            json.dump(entries, f)
    with open(os.path.join(tmp, 'gameObjects.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(objects) + '\n')
    with open(os.path.join(tmp, 'allow.txt'), 'w', encoding='utf-8') as f:
        f.write(allow)
    run = subprocess.run([sys.executable, CHECK, os.path.join(tmp, 'libraries.txt'), src,
                          os.path.join(tmp, 'gameObjects.txt'), os.path.join(tmp, 'allow.txt')],
                         capture_output=True, text=True)
    return run.returncode, run.stdout.replace(tmp, '<tmp>').splitlines(), opened


class LayerSymbols(unittest.TestCase):
    def run_check(self, files, allow='', drop_object=None):
        code, lines, _ = run_layers(files, allow, drop_object)
        return code, lines

    def test_clean_rooms_pass(self):
        code, lines = self.run_check(CLEAN)
        self.assertEqual(code, 0, lines)
        self.assertIn('symbols and templates of 5 object files', lines[-1])

    def test_each_use_up_a_floor_fails_naming_user_symbol_and_definer(self):
        cases = [
            ('an extern of a higher room\'s variable',
             planted('game/gameObject.cpp', 'extern int hudShown;\nint GameObjectShown() { return hudShown; }\n'),
             'game/gameObject.cpp:3: gameObject (base floor) uses hudShown, defined in game/hud/hud.cpp:3 of hud, '
             'on the higher view floor'),
            ('a method defined in a higher room\'s file',
             planted('game/gameObject.cpp', 'struct zavGameObject { void Ring(); };\n'
                                              'void GameObjectRing(zavGameObject &o) { o.Ring(); }\n'),
             'game/gameObject.cpp:3: gameObject (base floor) uses zavGameObject::Ring(), defined in '
             'game/sound/play.cpp:2 of sound, on the higher media floor'),
            ('a template declared low and instantiated only in a higher room\'s file',
             planted('game/gameObject.cpp', 'template <typename T> T HudTwice(T v);\n'
                                              'int GameObjectTwice() { return HudTwice(2); }\n'),
             'game/gameObject.cpp:3: gameObject (base floor) uses int HudTwice<int>(int), defined in '
             'game/hud/hud.cpp:4 of hud, on the higher view floor'),
            ('the vtable of a class whose key function a higher room\'s file defines',
             planted('game/gameObject.cpp', 'struct zavHudPanel { virtual ~zavHudPanel(); };\n'
                                              'zavHudPanel *GameObjectPanel() { return new zavHudPanel; }\n'),
             # No line for a vtable in the debug info: the first line naming its class.
             'game/gameObject.cpp:2: gameObject (base floor) uses vtable for zavHudPanel, defined in '
             'game/hud/hud.cpp:6 of hud, on the higher view floor'),
            ('two rooms of one floor using each other',
             planted('game/ai/aiThink.cpp', 'int PlayerAlert();\nint AiAsk() { return PlayerAlert(); }\n'),
             'game/ai/aiThink.cpp:3 uses PlayerAlert() from game/player/player.cpp:2: ai and player, on one floor, '
             'use each other\'s symbols (also game/player/player.cpp:2 uses aiAlert from game/ai/aiThink.cpp:1)'),
            # In a folder named after its floor each file stem is a room of that floor.
            ('a room in its floor\'s folder using a higher room\'s variable',
             planted('game/base/levelState.cpp', 'extern int hudShown;\nint LevelShown() { return hudShown; }\n'),
             'game/base/levelState.cpp:2: levelState (base floor) uses hudShown, defined in game/hud/hud.cpp:3 of '
             'hud, on the higher view floor'),
            ('two rooms of one floor\'s folder using each other',
             planted('game/flow/hubManager.cpp', 'int hubCount = 1;\nint PlayLoopTicks();\n'
                                                 'int HubTicks() { return PlayLoopTicks(); }\n')
             | {'game/flow/playLoop.cpp': 'extern int hubCount;\nint PlayLoopTicks() { return hubCount; }\n'},
             'game/flow/hubManager.cpp:3 uses PlayLoopTicks() from game/flow/playLoop.cpp:2: hubManager and '
             'playLoop, on one floor, use each other\'s symbols (also game/flow/playLoop.cpp:2 uses hubCount from '
             'game/flow/hubManager.cpp:1)'),
        ]
        for what, files, message in cases:
            with self.subTest(what):
                code, lines = self.run_check(files)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_weak_copies_held_only_above_do_not_hide_a_use_from_below(self):
        # Each room above compiles its own copy from the header; the room below
        # reaches them by a declaration of its own, so it has none.
        above = {'game/hud/hudLevel.h': '#pragma once\ninline int hudLevel = 1;\n'
                                        'inline int HudLevelTwice() { return 2; }\n',
                 'game/hud/hudBar.cpp': '#include "game/hud/hudLevel.h"\n'
                                        'int HudBar() { return hudLevel + HudLevelTwice(); }\n',
                 'game/menu/menuLevel.cpp': '#include "game/hud/hudLevel.h"\n'
                                            'int MenuLevel() { return hudLevel + HudLevelTwice(); }\n'}
        cases = [
            ('an inline variable reached by extern',
             'extern int hudLevel;\nint GameObjectLevel() { return hudLevel; }\n',
             'game/gameObject.cpp:3: gameObject (base floor) uses hudLevel, defined in game/hud/hudLevel.h:2 '
             '(copies in game/hud/hudBar.cpp, game/menu/menuLevel.cpp) of hud, on the higher view floor'),
            ('an inline function declared plainly',
             'int HudLevelTwice();\nint GameObjectTwice() { return HudLevelTwice(); }\n',
             'game/gameObject.cpp:3: gameObject (base floor) uses HudLevelTwice(), defined in game/hud/hudLevel.h:3 '
             '(copies in game/hud/hudBar.cpp, game/menu/menuLevel.cpp) of hud, on the higher view floor'),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                code, lines = self.run_check(planted('game/gameObject.cpp', text) | above)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])
        with self.subTest('a copy held at the user\'s floor or below'):
            files = planted('game/sound/play.cpp', 'extern int hudLevel;\nint PlayLevel() { return hudLevel; }\n')
            files |= above
            files['game/base/levelState.cpp'] = ('#include "game/hud/hudLevel.h"\n'
                                                 'int LevelLevel() { return hudLevel; }\n')
            # The include up is the base room's fault, and the only one.
            code, lines = self.run_check(files)
            self.assertEqual(lines, ['game/base/levelState.cpp:1: levelState (base floor) includes '
                                     '"game/hud/hudLevel.h" of hud, on the higher view floor'])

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


# Two rooms on two floors, gameObject (base) below hud (view), and a scene
# library on top of the game: what the higher room may be reached by.
TWO_ROOMS = {
    'game/gameObject.h': '#pragma once\nstruct zavGameObject { int id; };\n'
                         'template <typename T> int GameObjectIdOf(const T &o) { return o.id; }\n',
    'game/gameObject.cpp': '#include "game/gameObject.h"\nint GameObjectId(const zavGameObject &o) { return o.id; }\n',
    'game/hud/hud.h': '#pragma once\n#include "game/gameObject.h"\ninline int HudScale() { return 2; }\n'
                      'template <typename T> T HudClamp(T v) { return v < 0 ? 0 : v; }\ninline int hudShown = 1;\n'
                      'struct zavHudGauge {\n    int Poke() { return 3; }\n};\n'
                      # Friends of its own room, a lower one and one no file of src defines: fine.
                      'class zavHudSecret {\n    int code = 0;\n    friend struct zavHudGauge;\n'
                      '    friend struct zavGameObject;\n    friend struct zavHudTestAccess;\n};\n',
    # Its own room by a file-relative include, a lower one by an angle include: fine.
    # A lower room's template with a lower class, its own with a number: fine.
    'game/hud/hud.cpp': '#include "hud.h"\n#include <game/gameObject.h>\n'
                        'int HudDraw() { return HudScale() + hudShown + HudClamp(3) + '
                        'GameObjectIdOf(zavGameObject{4}); }\n',
    'scene/scene.h': '#pragma once\ninline int SceneWidth() { return 640; }\nstruct zavSceneView {};\n',
    'scene/scene.cpp': '#include "scene/scene.h"\n#include "game/hud/hud.h"\nint SceneHud() { return SceneWidth(); }\n',
}
LIBRARIES = 'zav_game game\nzav_scene scene zav_game\n'


def two_rooms(rel, text):
    files = dict(TWO_ROOMS)
    files[rel] = files.get(rel, '') + text
    return files


class LayerIncludes(unittest.TestCase):
    def test_two_rooms_pass(self):
        code, lines, _ = run_layers(TWO_ROOMS, libraries=LIBRARIES)
        self.assertEqual(code, 0, lines)

    def test_each_include_the_compiler_resolves_up_a_floor_fails(self):
        # Only inline and template code is reached, so no symbol goes up: the include alone must fail.
        cases = [
            ('a file-relative include of an inline function',
             '#include "hud/hud.h"\nint GameObjectScale() { return HudScale(); }\n', 'game/hud/hud.h',
             'game/gameObject.cpp:3: gameObject (base floor) includes "hud/hud.h" (game/hud/hud.h) of hud, '
             'on the higher view floor'),
            ('an angle include of a template',
             '#include <game/hud/hud.h>\nint GameObjectClamp(int v) { return HudClamp(v); }\n', 'game/hud/hud.h',
             'game/gameObject.cpp:3: gameObject (base floor) includes <game/hud/hud.h> of hud, on the higher view '
             'floor'),
            ('an angle include of an inline variable',
             '#include <game/hud/hud.h>\nint GameObjectShown() { return hudShown; }\n', 'game/hud/hud.h',
             'game/gameObject.cpp:3: gameObject (base floor) includes <game/hud/hud.h> of hud, on the higher view '
             'floor'),
            ('a file-relative include of a library the game does not link',
             '#include "../scene/scene.h"\nint GameObjectWidth() { return SceneWidth(); }\n', 'scene/scene.h',
             'game/gameObject.cpp:3: zav_game includes "../scene/scene.h" (scene/scene.h) of zav_scene, '
             'which it does not link'),
        ]
        for what, text, header, message in cases:
            with self.subTest(what):
                code, lines, opened = run_layers(two_rooms('game/gameObject.cpp', text), libraries=LIBRARIES)
                self.assertIn(header, opened['game/gameObject.cpp'], 'the compiler opened another header')
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_an_include_of_ours_that_resolves_to_nothing_or_outside_the_libraries_fails(self):
        # In a header no source includes, so the build would not stop on it.
        cases = [
            ('into the project outside src', '#include "../../../tools/mapWriter.h"\n',
             'game/hud/hudMenu.h:1: #include "../../../tools/mapWriter.h" resolves to tools/mapWriter.h, outside '
             'every library\'s folder'),
            ('quoted', '#include "hud/hudGone.h"\n',
             'game/hud/hudMenu.h:1: #include "hud/hudGone.h" resolves to no file in the including file\'s folder '
             'or the build\'s include folders'),
            # game/hud.h is relative to the game's folder, which an angle include skips.
            ('angle, in a folder of src', '#include <hud/hud.h>\n',
             'game/hud/hudMenu.h:1: #include <hud/hud.h> resolves to no file in the including file\'s folder '
             'or the build\'s include folders'),
            ('by macro', '#define ZAV_HUD "hud/hud.h"\n#include ZAV_HUD\n',
             'game/hud/hudMenu.h:2: #include ZAV_HUD: an include by macro, which this check cannot resolve'),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                files = two_rooms('game/hud/hudMenu.h', text)
                files['../tools/mapWriter.h'] = '#pragma once\n'
                code, lines, _ = run_layers(files, libraries=LIBRARIES)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_without_the_builds_include_folders_it_fails(self):
        code, lines, _ = run_layers(TWO_ROOMS, libraries=LIBRARIES, commands=False)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines, ['<tmp>/compile_commands.json: missing, so no include can be resolved: the build '
                                 'writes it (CMAKE_EXPORT_COMPILE_COMMANDS) beside libraries.txt'])



class LayerFriends(unittest.TestCase):
    def test_a_friend_naming_a_higher_or_unlinked_class_fails(self):
        # No include and no symbol goes up: only the declaration names the higher class.
        cases = [
            ('a class of a higher room', '    friend class zavHudGauge;\n',
             'game/gameObject.h:6: gameObject (base floor) befriends zavHudGauge, defined in game/hud/hud.h:6 of hud, '
             'on the higher view floor'),
            ('a function of a higher room', '    friend int HudDraw();\n',
             'game/gameObject.h:6: gameObject (base floor) befriends HudDraw, defined in game/hud/hud.cpp:3 of hud, '
             'on the higher view floor'),
            ('a class of a library the game does not link', '    friend struct zavSceneView;\n',
             'game/gameObject.h:6: zav_game befriends zavSceneView, defined in scene/scene.h:3 of zav_scene, which '
             'it does not link'),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                files = two_rooms('game/gameObject.h',
                                  'class zavGameObjectSecret {\n    int code = 0;\n' + text + '};\n')
                code, lines, _ = run_layers(files, libraries=LIBRARIES)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_a_listed_friend_passes(self):
        files = two_rooms('game/gameObject.h', 'class zavGameObjectSecret {\n    friend class zavHudGauge;\n};\n')
        code, lines, _ = run_layers(files, allow='game/gameObject.h befriends zavHudGauge\n', libraries=LIBRARIES)
        self.assertEqual(code, 0, lines)


class LayerTemplates(unittest.TestCase):
    # A template of the base room that calls what its argument holds.
    LOW = ('template <typename T> int GameObjectPoke(T &t) { return t.Poke(); }\n'
           'template <typename T> struct zavGameObjectRef {\n    T *p;\n'
           '    int Poke() const { return p->Poke(); }\n};\n'
           'template <typename F> int GameObjectEach(F f) { return f(1); }\n')

    def planted(self, text):
        files = two_rooms('game/gameObject.h', self.LOW)
        files['game/hud/hud.cpp'] += text
        files['game/hud/hudDial.h'] = ('#pragma once\nstruct zavHudDial {\n    virtual ~zavHudDial();\n'
                                       '    int Poke() { return 4; }\n};\n')
        files['game/hud/hudDial.cpp'] = '#include "game/hud/hudDial.h"\nzavHudDial::~zavHudDial() {}\n'
        return files

    def test_a_lower_template_instantiated_with_a_higher_class_fails(self):
        # The instantiation is the higher room's; the code that runs the
        # higher class's is the lower room's, and no symbol of it goes up,
        # whether the optimiser inlines it whole or not.
        cases = [
            ('a function template calling a method',
             'int HudPoke() { zavHudGauge g; return GameObjectPoke(g); }\n',
             'game/gameObject.h:4: gameObject (base floor) holds the template GameObjectPoke, instantiated in '
             'game/hud/hud.cpp with zavHudGauge (game/hud/hud.h:6) of hud, on the higher view floor'),
            ('a class template holding a pointer',
             'int HudRef(zavHudGauge *g) { return zavGameObjectRef<zavHudGauge>{g}.Poke(); }\n',
             'game/gameObject.h:5: gameObject (base floor) holds the template zavGameObjectRef, instantiated in '
             'game/hud/hud.cpp with zavHudGauge (game/hud/hud.h:6) of hud, on the higher view floor'),
            # Only the object of its key function describes the class; the others declare it.
            ('a function template calling a method of a class with a vtable',
             '#include "game/hud/hudDial.h"\nint HudDialPoke() { zavHudDial d; return GameObjectPoke(d); }\n',
             'game/gameObject.h:4: gameObject (base floor) holds the template GameObjectPoke, instantiated in '
             'game/hud/hud.cpp with zavHudDial (game/hud/hudDial.h:2) of hud, on the higher view floor'),
            ('a function template calling a lambda',
             'int HudEach() { return GameObjectEach([](int v) { return v + 1; }); }\n',
             'game/gameObject.h:9: gameObject (base floor) holds the template GameObjectEach, instantiated in '
             'game/hud/hud.cpp with a lambda (game/hud/hud.cpp:4) of hud, on the higher view floor'),
        ]
        for (what, text, message), level in ((c, o) for c in cases for o in ('-O0', '-O2')):
            with self.subTest(what, level=level):
                code, lines, _ = run_layers(self.planted(text), libraries=LIBRARIES, flags=(level, '-g'))
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [message])

    def test_without_the_types_debug_info_it_fails(self):
        # Line tables only name the functions: a template's arguments are as unseen as with none.
        for flags in (('-O0',), ('-O0', '-g1'), ('-O2', '-g1')):
            with self.subTest(flags=flags):
                code, lines, _ = run_layers(TWO_ROOMS, libraries=LIBRARIES, flags=flags)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [f'game/{rel}: its object has no debug info of its types, so no template it '
                                         f'instantiates can be seen: build with -g (RelWithDebInfo or Debug)'
                                         for rel in ('gameObject.cpp', 'hud/hud.cpp')])

    def test_a_use_found_without_debug_info_still_names_its_line(self):
        # From the source: the first line naming the symbol.
        files = planted('game/gameObject.cpp', 'extern int hudShown;\nint GameObjectShown() { return hudShown; }\n')
        code, lines, _ = run_layers(files, flags=('-O0',))
        self.assertEqual(code, 1, lines)
        self.assertIn('game/gameObject.cpp:2: gameObject (base floor) uses hudShown, defined in game/hud/hud.cpp:3 of '
                      'hud, on the higher view floor', lines)


if __name__ == '__main__':
    unittest.main()
