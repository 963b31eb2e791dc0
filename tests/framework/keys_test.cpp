/*
 * Drives the key bindings from both ends: console text goes through Cmd_Execute or
 * Cmd_ExecuteConfig to create bindings, and Key_HandleEvent plays the presses that set action
 * states or run commands. The results are read back from Action_GetState, from g_runs, which holds
 * the arguments of the commands that ran, from g_lines, which holds captured console output, and
 * from the text Key_WriteBindings produces. Bindings, action states and both records outlive a
 * single test, so the Keys fixture empties them before a test and unbinds the keys again after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/consoleRecord.h"
#include "framework/keys.h"
#include "platform/system.h"
#include "support/fatalCapture.h"

namespace {

void UnbindAll_f() { Key_UnbindAll(); }

ZAV_COMMAND(s_record, "t_record", Record_f, "test");
ZAV_COMMAND(s_unbindAll, "t_unbindall", UnbindAll_f, "test");

// The order must match the names in SetUpTestSuite, since an action's id is its position there:
// FORWARD is 2 and names[2] is "forward".
enum { ATTACK, JUMP, FORWARD, BACKWARD, STRAFELEFT, STRAFERIGHT, WEAPNEXT, WEAPPREV, MAPZOOMIN, MAPZOOMOUT };

using Args = std::vector<std::string>;

class Keys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Actions stay registered between runs of the suite, so when the tests are repeated in one
        // process the ids must not be added a second time.
        if (Action_Count() == 0) {
            const char *names[] = {"attack",      "jump",      "forward",   "backward",  "strafeleft",
                                   "straferight", "+weapnext", "+weapprev", "mapzoomin", "mapzoomout"};
            for (int i = 0; i < 10; i++) {
                Action_Add(static_cast<uint8_t>(i), names[i]);
            }
        }
    }
    void SetUp() override {
        g_runs.clear();
        g_lines.clear();
        // The handler that was in place is kept so TearDown can put it back and the output of
        // later tests isn't captured into g_lines.
        m_previous = zavSetConsoleCapture(CaptureConsole);
        Key_UnbindAll();
        for (int i = 0; i < Action_Count(); i++) {
            Action_SetState(i, 0);
        }
    }
    void TearDown() override {
        Key_UnbindAll();
        zavSetConsoleCapture(m_previous);
    }

    static std::string Written() {
        FILE *f = std::tmpfile();
        Key_WriteBindings(f);
        std::rewind(f);
        std::string text;
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            text += static_cast<char>(c);
        }
        std::fclose(f);
        return text;
    }

    // Event types come in pairs: 0 and 1 are key down and up with a key code, while 3 and 4 do the
    // same for mouse buttons and 7 and 6 for joystick buttons, both with a button number. The last
    // argument is true on release.
    static void Press(int key) { Key_HandleEvent(0, key, false); }
    static void Release(int key) { Key_HandleEvent(1, key, true); }

    zavConsoleCapture m_previous = nullptr;
};

}  // namespace

TEST_F(Keys, NamesAndCodes) {
    // Mouse and joystick names lie at fixed offsets: button n of the mouse is 305 + n, so
    // mouse_left is 306, and joy_n is 314 + n, so joy_31 is 345, the last one. Names match in any
    // case, and unknown ones give -1.
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"ESCAPE", 27},
        {"escape", 27},
        {"mouse_left", 306},
        {"joy_31", 345},
        {"joy_32", -1},
        {"question mark", 63},
        {"F12", 268},
        {"kp_0", 297},
        {"quote", 39},
        {"a", 97},
        {"", -1},
        {"nokey", -1},
        {"a_very_long_name_that_is_longer_than_any_key_name_in_all_the_tables_ever", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Key_GetCode(c.name), c.code) << c.name;
    }
    EXPECT_EQ(Key_GetCode(nullptr), -1);
    EXPECT_EQ(Key_GetName(305), nullptr);
    EXPECT_STREQ(Key_GetName(27), "escape");
    EXPECT_STREQ(Key_GetMouseName(1), "mouse_left");
    EXPECT_STREQ(Key_GetJoystickName(0), "joy_0");
    EXPECT_EQ(Key_GetMouseName(0), nullptr);
    EXPECT_EQ(Key_GetKeyboardCode(97), 97);
    EXPECT_EQ(Key_GetKeyboardCode(306), -1);
    EXPECT_EQ(Key_GetMouseCode(3), 308);
    EXPECT_EQ(Key_GetMouseCode(0), -1);
    EXPECT_EQ(Key_GetJoystickCode(31), 345);
    EXPECT_EQ(Key_GetJoystickCode(32), -1);
    int named = 0;
    for (int code = -5; code < 400; code++) {
        if (const char *name = Key_GetName(code)) {
            named++;
            EXPECT_EQ(Key_GetCode(name), code) << name;
        }
    }
    EXPECT_EQ(named, 144);
}

TEST_F(Keys, BindJoinsWordsAndRefusesADuplicateInTheSameCase) {
    Cmd_Execute("bind f1 t_record hello");
    EXPECT_TRUE(Key_IsBoundTo(257, "t_record hello"));
    // The key name ignores case but the bound text doesn't: this repeat is refused, with the key
    // shown as typed, while T_RECORD below counts as a new binding.
    Cmd_Execute("bind F1 t_record hello");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string("\"F1\" is already binded to t_record hello\n")));
    Cmd_Execute("bind f1 T_RECORD hello");
    EXPECT_TRUE(Key_IsBoundTo(257, "T_RECORD hello"));
    EXPECT_EQ(Written(), "bind f1 \"t_record hello\"\nbind f1 \"T_RECORD hello\"\n");
    Press(257);
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "hello"}, {"T_RECORD", "hello"}}));
}

// A configuration of many binds of one key reads in linear time: each bind
// finds its duplicate without walking the key's list (300,000 binds of one
// key never finished starting before). Duplicates are still refused.
TEST_F(Keys, ManyBindsOfOneKeyAllReadAndDuplicatesAreStillRefused) {
    const int count = 300000;
    std::string text;
    text.reserve(static_cast<size_t>(count) * 28);
    for (int i = 0; i < count; i++) {
        text += "bind a \"t_record " + std::to_string(i) + "\"\n";
    }
    text += "bind a \"t_record 0\"\nbind a \"t_record 299999\"\nbind a \"T_RECORD 0\"\n";
    EXPECT_EQ(Cmd_ExecuteConfig("config.cfg", text.data(), static_cast<int>(text.size())), 0);
    std::vector<std::string> warnings;
    for (const auto &line : g_lines) {
        warnings.push_back(line.second);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{"\"a\" is already binded to t_record 0\n",
                                                  "\"a\" is already binded to t_record 299999\n"}));
    EXPECT_TRUE(Key_IsBoundTo('a', "t_record 123456"));
    EXPECT_TRUE(Key_IsBoundTo('a', "T_RECORD 0"));
    EXPECT_FALSE(Key_IsBoundTo('a', "t_record 300000"));
    EXPECT_FALSE(Key_IsBoundTo('b', "t_record 0"));
    const std::string written = Written();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), count + 1);
    const std::string tail = "bind a \"t_record 299999\"\nbind a \"T_RECORD 0\"\n";
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);

    // Unbinding forgets the text: it can be bound again, once.
    Cmd_Execute("unbind a \"t_record 5\"");
    EXPECT_FALSE(Key_IsBoundTo('a', "t_record 5"));
    g_lines.clear();
    Cmd_Execute("bind a \"t_record 5\"; bind a \"t_record 5\"");
    EXPECT_TRUE(Key_IsBoundTo('a', "t_record 5"));
    EXPECT_EQ(g_lines.size(), 1u);
    // A text bound twice through Key_Bind stays bound until both go.
    Key_Bind('z', "dup");
    Key_Bind('z', "dup");
    Key_UnbindAll();
    EXPECT_FALSE(Key_IsBoundTo('z', "dup"));
    EXPECT_FALSE(Key_IsBoundTo('a', "t_record 0"));
}

TEST_F(Keys, BindAndUnbindUsage) {
    // bind joins the words after the key, but unbind takes exactly one argument there, so "a b"
    // without quotes gets the usage line. Every case must print a single line and leave nothing
    // bound.
    struct Case {
        const char *text;
        const char *line;
    } cases[] = {
        {"bind", "bind <key> <command>\n"},
        {"bind f1", "bind <key> <command>\n"},
        {"bind nokey jump", "\"nokey\" isn't a valid key\n"},
        {"unbind f1", "unbind <key> <command>\n"},
        {"unbind f1 a b", "unbind <key> <command>\n"},
        {"unbind nokey jump", "\"nokey\" isn't a valid key\n"},
    };
    for (const Case &c : cases) {
        g_lines.clear();
        Cmd_Execute(c.text);
        ASSERT_EQ(g_lines.size(), 1u) << c.text;
        EXPECT_EQ(g_lines[0].second, c.line);
    }
    EXPECT_EQ(Written(), "");
}

TEST_F(Keys, UnbindIgnoresCase) {
    Cmd_Execute("bind space jump; bind space t_record 1; bind space JUMP");
    // Removes both jump and JUMP: unbind matches without regard to case although bind keeps the
    // two apart.
    Cmd_Execute("unbind space Jump");
    EXPECT_EQ(Written(), "bind space \"t_record 1\"\n");
    Cmd_Execute("unbind space \"T_RECORD 1\"");
    EXPECT_EQ(Written(), "");
    // Codes run from 0 to 345, so these are the nearest values outside on either side and have to
    // be ignored.
    Key_Unbind(-1, "x");
    Key_Unbind(346, "x");
}

TEST_F(Keys, HeldActionAndOncePerPressAction) {
    Cmd_Execute("bind mouse_left attack; bind mouse_left +weapnext");
    Key_HandleEvent(3, 1, false);  // mouse button 1 down
    EXPECT_EQ(Action_GetState(ATTACK), 1);
    EXPECT_EQ(Action_GetState(WEAPNEXT), 1);
    // Next tick, still held.
    EXPECT_EQ(Action_GetState(ATTACK), 1);
    // An action whose name starts with a plus is used up by its first read, while attack stays at
    // 1 for as long as the button is down.
    EXPECT_EQ(Action_GetState(WEAPNEXT), 0);
    Key_HandleEvent(4, 1, true);
    EXPECT_EQ(Action_GetState(ATTACK), 0);
    EXPECT_EQ(Action_GetState(WEAPNEXT), 0);
}

TEST_F(Keys, PressAndReleaseBetweenTicksIsSeenForOneTick) {
    Cmd_Execute("bind e +weapnext");
    Press('e');
    Release('e');
    EXPECT_EQ(Action_GetState(WEAPNEXT), 1);
    EXPECT_EQ(Action_GetState(WEAPNEXT), 0);
    // Read during the press, then released: nothing more.
    Press('e');
    EXPECT_EQ(Action_GetState(WEAPNEXT), 1);
    Release('e');
    EXPECT_EQ(Action_GetState(WEAPNEXT), 0);
}

TEST_F(Keys, AHeldActionTappedBeforeItsReadIsReadOnce) {
    Cmd_Execute("bind a attack");
    // The end of a tick separates the cases: p r g reads 1 because the tap is still waiting,
    // whereas p r t g reads 0 because Action_EndTick dropped it. A read while the key is down
    // already counts, so p g r g gives 1 and, after the release, 0.
    struct Case {
        const char *what;
        std::vector<char> steps;  // p press, r release, t end of tick, g read (its result follows)
        std::vector<int> reads;
    } cases[] = {
        {"tap, then the tick reads it once", {'p', 'r', 'g', 'g', 't', 'g'}, {1, 0, 0}},
        {"tap nobody read in its tick is dropped", {'p', 'r', 't', 'g'}, {0}},
        {"held across ticks, then released", {'p', 'g', 't', 'g', 't', 'r', 'g'}, {1, 1, 0}},
        {"pressed in one tick, released in the next unread", {'p', 't', 'r', 'g'}, {0}},
        {"read while down, released in the same tick", {'p', 'g', 'r', 'g'}, {1, 0}},
        {"two taps in one tick still read once", {'p', 'r', 'p', 'r', 'g', 'g'}, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Action_SetState(ATTACK, ACTION_IDLE);
        std::vector<int> reads;
        for (char step : c.steps) {
            switch (step) {
                case 'p':
                    Press('a');
                    break;
                case 'r':
                    Release('a');
                    break;
                case 't':
                    Action_EndTick();
                    break;
                default:
                    reads.push_back(Action_GetState(ATTACK));
                    break;
            }
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST_F(Keys, ActionIdsAreCheckedAgainstTheList) {
    EXPECT_EQ(Action_Find("attack"), ATTACK);
    EXPECT_EQ(Action_Find("Attack"), -1);
    EXPECT_EQ(Action_Find(nullptr), -1);
    EXPECT_STREQ(Action_Get(WEAPNEXT).name.c_str(), "+weapnext");
    EXPECT_FATAL(Action_GetState(Action_Count()), "Assertion failed: index < length");
    // -1 fails the same index < length check as an index past the end, which means it is compared
    // as a large unsigned value.
    EXPECT_FATAL(Action_GetState(-1), "Assertion failed: index < length");
}

TEST_F(Keys, PlusBeforeAnActionNameIsACommand) {
    // The plus belongs to the name and isn't a prefix: the action is registered as attack, not
    // +attack, so the text falls through to the console as a command. Commands run on the press,
    // so the release adds no second message.
    Cmd_Execute("bind k +attack");
    Press('k');
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second, "Unknown command: +attack\n");
    EXPECT_EQ(Action_GetState(ATTACK), 0);
    g_lines.clear();
    Release('k');
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(Keys, StarBindingRunsOnBothEdges) {
    Cmd_Execute("bind joy_2 *t_record x");
    // The star is dropped and the edge is added as a last argument, 0 for the press and 1 for the
    // release.
    Key_HandleEvent(7, 2, false);  // joystick button 2 down
    Key_HandleEvent(6, 2, true);
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "x", "0"}, {"t_record", "x", "1"}}));
    g_runs.clear();
    Key_HandleEvent(7, 40, false);  // no such button
    Key_HandleEvent(3, 0, false);   // mouse code 305 has no name
    Key_HandleEvent(0, 346, false);
    Key_HandleEvent(0, -1, false);
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(Keys, CommandThatUnbindsItsOwnKeyEndsTheWalk) {
    Cmd_Execute("bind u t_unbindall; bind u \"t_record after\"");
    // The first binding removes the very bindings being walked, so the walk has to stop there;
    // going on to the second one would touch what is already gone.
    Press('u');
    EXPECT_TRUE(g_runs.empty());
    EXPECT_EQ(Written(), "");
}

TEST_F(Keys, ActionAndCommandKeysAreListedInCodeOrder) {
    // Bound in the order w, up, a, but listed by code: a is 97, w is 119 and up comes after them.
    // forward2 isn't the action's name and adds no key.
    Cmd_Execute("bind w forward; bind up forward; bind a forward; bind a forward2; bind f5 \"t_record q\"");
    zavArray<zavStr> names;
    Key_GetActionKeys(FORWARD, names);
    ASSERT_EQ(names.Length(), 3u);
    EXPECT_STREQ(names[0].c_str(), "a");
    EXPECT_STREQ(names[1].c_str(), "w");
    EXPECT_STREQ(names[2].c_str(), "up");
    zavArray<zavStr> commands;
    Key_GetCommandKeys("T_RECORD Q", commands);
    ASSERT_EQ(commands.Length(), 1u);
    EXPECT_STREQ(commands[0].c_str(), "f5");
}

TEST_F(Keys, WrittenBindingsReadBack) {
    Cmd_Execute("bind \"question mark\" t_record q; bind \"left brack\" jump; bind mouse_wheel_up +weapnext");
    Key_Bind('x', "say \"hi\"");  // cannot be read back: not written
    g_lines.clear();
    std::string file = Written();
    EXPECT_EQ(file,
              "bind \"question mark\" \"t_record q\"\n"
              "bind \"left brack\" \"jump\"\n"
              "bind mouse_wheel_up \"+weapnext\"\n");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second.rfind("Key_WriteBindings: ", 0), 0u);
    Key_UnbindAll();
    Cmd_Execute(file.c_str());
    EXPECT_EQ(Written(), file);
    // '?' is 63, the code named question mark, so this shows that the quoted key name survived the
    // round trip.
    Press('?');
    EXPECT_EQ(g_runs, (std::vector<Args>{{"t_record", "q"}}));
}

TEST_F(Keys, JoinedBindTextIsCutToItsBuffer) {
    // 62 words of 16 characters joined by 61 spaces make 1053 characters, more than the 1023 that
    // are kept.
    std::string text = "bind f2";
    for (int i = 0; i < 62; i++) {
        text += " " + std::string(16, static_cast<char>('a' + i % 26));
    }
    Cmd_Execute(text.c_str());
    std::string file = Written();
    ASSERT_EQ(file.rfind("bind f2 \"", 0), 0u);
    EXPECT_EQ(file.size(), std::string("bind f2 \"\"\n").size() + 1023u);
}

TEST_F(Keys, ListBindsPrintsEachBindingOfAKey) {
    Cmd_Execute("bind f1 jump; bind f1 t_record 1");
    g_lines.clear();
    Cmd_Execute("listbinds");
    // A blank line comes first, then one line for each binding in bound order; keys without
    // bindings print nothing.
    std::vector<std::pair<uint32_t, std::string>> expected = {
        {0xFFFFFFFFu, "\n"}, {0xFF00FF00u, "f1 : \"jump\"\n"}, {0xFF00FF00u, "f1 : \"t_record 1\"\n"}};
    EXPECT_EQ(g_lines, expected);
}
