#!/usr/bin/env python3
"""The open-state check on a small tree made here: each planted class body
either passes or fails with the lines state.py prints for it."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, 'tools', 'checks', 'state.py')
HEADER = 'src/game/thing.h'


def run_check(body, others=None):
    """Runs the check on class zavThing with body, and on the other files
    (path: text) planted beside it."""
    with tempfile.TemporaryDirectory() as tmp:
        files = {HEADER: 'class zavThing : public zavBase {\n' + body + '};\n'}
        files.update(others or {})
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
            with open(os.path.join(tmp, path), 'w', encoding='utf-8') as f:
                f.write(text)
        run = subprocess.run([sys.executable, CHECK, tmp, HEADER + ':zavThing'], capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines()


FIELD = 'zavThing public field: state is private, changed through methods'


def pointer(name, field):
    return (f'zavThing::{name} returns a pointer to its field {field}: as public as the field; '
            'a const accessor and a method that says the change')


def ref(name):
    return (f'zavThing::{name} returns a mutable reference: others would write through it; '
            'a const accessor and a method that says the change')


class ClassBodies(unittest.TestCase):
    def test_members(self):
        closed = ('    ZAV_CLASS_PROTOTYPE(zavThing);\n\npublic:\n'
                  '    static constexpr int MAX = 4;\n'
                  '    zavThing &operator=(const zavThing &) = delete;\n'
                  '    const zavVec3 &Origin() const { return m_vOrigin; }\n'
                  '    zavRenderModel *RenderModel() { return m_pModel; }\n'
                  '    // A const method cannot hand out its own fields, only what they point at.\n'
                  '    zavStats &Stats() const { return *m_pStats; }\n'
                  '    void SetOrigin(const zavVec3 &origin) { m_vOrigin = origin; }\n'
                  '    // float &Radius() in a comment is no method\n'
                  '    struct ScriptFields {\n'
                  '        static float &Radius(zavThing *t) { return t->m_radius; }\n'
                  '    };\n\n'
                  'protected:\n    zavVec3 m_vOrigin;\n    float &Scratch();\n\n'
                  'private:\n    float m_radius = 0.0f;\n    zavRenderModel *m_pModel;\n')
        cases = [
            # (class body, the offences printed)
            (closed, []),
            ('public:\n    int16_t m_health;\n', [f'{HEADER}:3: {FIELD}']),
            ('public:\n    zavTrialMoves *m_pTrialMoves = nullptr;\n', [f'{HEADER}:3: {FIELD}']),
            # The default access of a class is private; after public: it is not.
            ('    int m_hidden;\n\npublic:\n    zavLinkList<zavThing> m_link;\n', [f'{HEADER}:5: {FIELD}']),
            ('public:\n    int16_t &Health() { return m_health; }\n', [f'{HEADER}:3: {ref("Health")}']),
            ('public:\n    zavLinkList<zavThing> &\n    Attachments() {\n        return m_attachments;\n    }\n',
             [f'{HEADER}:3: {ref("Attachments")}']),
            ('public:\n    static float &Shared();\n', [f'{HEADER}:3: {ref("Shared")}']),
            # An attribute, a template head or a trailing return type in front of the same.
            ('public:\n    [[nodiscard]] int &Attr();\n', [f'{HEADER}:3: {ref("Attr")}']),
            ('public:\n    template <typename T> T &Get();\n', [f'{HEADER}:3: {ref("Get")}']),
            ('public:\n    auto Ref() -> int &;\n', [f'{HEADER}:3: {ref("Ref")}']),
            ('public:\n    auto Ref() const -> int &;\n    auto Value() -> const int &;\n', []),
            ('private:\n    template <typename T> friend class zavEvil;\n',
             [f'{HEADER}:3: zavThing friend zavEvil: a friend reaches all the state; give what it needs a method']),
            ('protected:\n    friend struct zavThingTestAccess;\n',
             [f'{HEADER}:3: zavThing friend zavThingTestAccess: a friend reaches all the state; '
              'give what it needs a method']),
        ]
        for body, offences in cases:
            with self.subTest(body):
                code, lines = run_check(body)
                self.assertEqual(lines, offences)
                self.assertEqual(code, 1 if offences else 0)

    def test_pointer_to_field_accessors(self):
        fields = '\nprivate:\n    int m_value;\n    float m_keys[8];\n    zavArray<zavActor *> m_weapons;\n' \
                 '    zavStats *m_pStats;\n    zavLink<zavThing> m_link;\n'
        cases = [
            # (public members, what the class's own file defines, the offences printed)
            ('    int *Value() { return &m_value; }\n', '', [f'{HEADER}:3: {pointer("Value", "m_value")}']),
            ('    int *Value() { return &(this->m_value); }\n', '', [f'{HEADER}:3: {pointer("Value", "m_value")}']),
            ('    float *Keys() { return m_keys; }\n', '', [f'{HEADER}:3: {pointer("Keys", "m_keys")}']),
            ('    float *Key(int i) { return i < 8 ? &m_keys[i] : nullptr; }\n', '',
             [f'{HEADER}:3: {pointer("Key", "m_keys")}']),
            ('    zavActor **Weapons() { return m_weapons.Ptr(); }\n', '',
             [f'{HEADER}:3: {pointer("Weapons", "m_weapons")}']),
            ('    auto Value() -> int *{ return &m_value; }\n', '', [f'{HEADER}:3: {pointer("Value", "m_value")}']),
            # Defined outside the class, in any file of src/.
            ('    int *Value();\n', 'int *zavThing::Value() {\n    return &this->m_value;\n}\n',
             [f'{HEADER}:3: {pointer("Value", "m_value")}']),
            # A const pointee, a held pointer, an element that is a pointer, a
            # field's own answer and another object's storage are not the object's.
            ('    const int *Value() const { return &m_value; }\n'
             '    zavStats *Stats() const { return m_pStats; }\n'
             '    zavActor *Weapon(int i) const { return m_weapons[i]; }\n'
             '    zavThing *Next() const { return m_link.Next(); }\n'
             '    int *Count() { return &m_pStats->count; }\n'
             '    int *Other();\n', 'int *zavThing::Other() {\n    return &other.m_value;\n}\n', []),
        ]
        for members, source, offences in cases:
            with self.subTest(members=members, source=source):
                code, lines = run_check('public:\n' + members + fields,
                                        {'src/game/thing.cpp': source} if source else None)
                self.assertEqual(lines, offences)
                self.assertEqual(code, 1 if offences else 0)

    def test_a_field_after_a_tricky_comment_or_string(self):
        cases = [
            # (class body, the offences printed): what looks like the class's
            # end or a comment is text, and the field after it is seen.
            ('    /* }; */ int m_hidden;\npublic:\n    /* }; */ int m_shown;\n', [f'{HEADER}:4: {FIELD}']),
            ('public:\n    static constexpr const char *SEP = "//"; float m_after;\n', [f'{HEADER}:3: {FIELD}']),
            ('public:\n    const char *Name() const { return "};"; } int m_after;\n', [f'{HEADER}:3: {FIELD}']),
            ("public:\n    static constexpr char END = '}'; int m_after;\n", [f'{HEADER}:3: {FIELD}']),
            ('public:\n    static constexpr const char *TEXT = R"(};\n// )"; int m_after;\n', [f'{HEADER}:4: {FIELD}']),
            ('#define CLOSE };\npublic:\n    int m_after;\n', [f'{HEADER}:4: {FIELD}']),
            # A field in a comment is none.
            ('public:\n    /*\n    int m_old;\n    */\n    // int m_older;\n', []),
        ]
        for body, offences in cases:
            with self.subTest(body):
                code, lines = run_check(body)
                self.assertEqual(lines, offences)
                self.assertEqual(code, 1 if offences else 0)

    def test_a_listed_field_passes_for_its_class_alone(self):
        # The tick's input stays public on the pawn's player, and nowhere else.
        header = 'src/game/actors/pawnPlayer.h'
        cases = [
            ('zavPawnPlayer', 'public:\n    playerCmd_s cmd;\n', []),
            ('zavPawnPlayer', 'public:\n    playerCmd_s cmd;\n    int16_t armor;\n',
             [f'{header}:4: zavPawnPlayer public field: state is private, changed through methods']),
            # The listed name as the second declarator does not cover the first.
            ('zavPawnPlayer', 'public:\n    int secret, cmd;\n',
             [f'{header}:3: zavPawnPlayer public field: state is private, changed through methods']),
            ('zavPawnPlayer', 'public:\n    std::map<int, int> cmd;\n', []),
            ('zavThing', 'public:\n    playerCmd_s cmd;\n',
             [f'{header}:3: zavThing public field: state is private, changed through methods']),
        ]
        for name, body, offences in cases:
            with self.subTest(name=name, body=body), tempfile.TemporaryDirectory() as tmp:
                os.makedirs(os.path.join(tmp, os.path.dirname(header)))
                with open(os.path.join(tmp, header), 'w', encoding='utf-8') as f:
                    f.write(f'class {name} {{\n' + body + '};\n')
                run = subprocess.run([sys.executable, CHECK, tmp, f'{header}:{name}'], capture_output=True, text=True)
                self.assertEqual(run.stdout.splitlines(), offences)
                self.assertEqual(run.returncode, 1 if offences else 0)

    def test_a_missing_class_is_an_offence(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, 'src', 'game'))
            with open(os.path.join(tmp, HEADER), 'w', encoding='utf-8') as f:
                f.write('class zavOther {\n};\n')
            run = subprocess.run([sys.executable, CHECK, tmp, HEADER + ':zavThing'], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout.splitlines(), [f'{HEADER}: class zavThing: not found'])


class ScriptDoor(unittest.TestCase):
    def test_only_the_script_binder_names_it(self):
        use = 'float &r = zavThing::ScriptFields::Radius(t);\n'
        cases = [
            ({'src/script/scriptThing.cpp': use}, []),
            ({'src/game/view/cinematic.cpp': '// zavThing::ScriptFields in a comment\n'}, []),
            ({'src/game/view/cinematic.cpp': 'void F() {\n    ' + use + '}\n'},
             ["src/game/view/cinematic.cpp:2: zavThing::ScriptFields: the script binder's door; "
              'the game changes the object through its methods']),
            # Through a class derived from a checked one, or spelled with a space.
            ({'src/game/view/cinematic.cpp': 'int &f = zavPickup::ScriptFields::Flags(p);\n'},
             ["src/game/view/cinematic.cpp:1: zavPickup::ScriptFields: the script binder's door; "
              'the game changes the object through its methods']),
            ({'src/game/view/cinematic.cpp': 'int &f = zavThing ::ScriptFields::Flags(p);\n'},
             ["src/game/view/cinematic.cpp:1: zavThing ::ScriptFields: the script binder's door; "
              'the game changes the object through its methods']),
        ]
        for others, offences in cases:
            with self.subTest(others):
                code, lines = run_check('public:\n    void F();\n', others)
                self.assertEqual(lines, offences)
                self.assertEqual(code, 1 if offences else 0)


if __name__ == '__main__':
    unittest.main()
