/*
 * Drives the console through its public calls and compares its scroll-back, input line, history,
 * key repeat and drawing with expected values. Most tests build a console of their own, feed it
 * events made by hand and read its state back, with input and time coming from fakes put in the
 * global pointers. Printing, tab listing and the clear command work on the global console instead,
 * so those tests look there. The drawing tests add a host that records texts and quads, and
 * compare positions on a 640 by 480 screen. Replaced globals and changed settings have to be put
 * back after each test, because the whole process shares them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "support/fakeInput.h"
#include "support/fakeSystem.h"
#include "support/fakeTimer.h"
#include "support/frameworkFakes.h"

extern zavCvar con_stickySpeed;
extern zavCvar con_showfps;
extern zavCvar con_alwaysShowConsole;

// Shares the prefix "t_concomplete" with the command registered below. The completion tests need
// one variable and one command that part only after that prefix.
ZAV_CVAR(t_concompletevar, "t_concompletevar", "1", CVF_INT, "completion target");

namespace {

std::vector<std::string> g_ran;
// Keeps only the first argument, or an empty string when there is none, so g_ran shows both how
// often the command ran and what it was given.
void Record_f() { g_ran.push_back(Cmd_Argc() > 1 ? Cmd_Argv(1) : ""); }
// The tests type this name in lower case, "t_conrecord", so they also depend on commands being
// found whatever the case.
ZAV_COMMAND(s_conRecord, "t_conRecord", Record_f, "test");
ZAV_COMMAND(s_conCompleteCmd, "t_concompletecmd", Record_f, "test");

constexpr int K_TAB = 9, K_ENTER = 13, K_BACKSPACE = 8, K_BACKQUOTE = 96;
constexpr int K_HOME = 273, K_PAGEUP = 274, K_DEL = 275, K_END = 276, K_PAGEDOWN = 277;
constexpr int K_RIGHT = 278, K_LEFT = 279, K_DOWN = 280, K_UP = 281;

// The keyboard's modifier state at the time an event is handled; the console
// must not look at it (the event carries the state of its own moment).
class FakeInput : public zavFakeInput {
public:
    bool IsShiftDown(int) override { return shift; }
    bool IsCtrlDown(int) override { return ctrl; }
    bool IsCapsLockOn() override { return caps; }
    bool shift = false;
    bool ctrl = false;
    bool caps = false;
};

// Modifiers held when a key event happened.
struct Mods {
    bool shift = false;
    bool ctrl = false;
    bool caps = false;
    // Packs the three states into the bit mask that a key event carries. Shift and caps together,
    // for example, give EV_MOD_SHIFT | EV_MOD_CAPS.
    int32_t Bits() const { return (shift ? EV_MOD_SHIFT : 0) | (ctrl ? EV_MOD_CTRL : 0) | (caps ? EV_MOD_CAPS : 0); }
};

class FakeTimer : public zavFakeTimer {
public:
    uint32_t GetMS() override { return now; }
    uint32_t now = 0;
};

// A system object with a clipboard (its prints go nowhere).
class ClipboardSystem : public zavFakeSystem {
public:
    // An empty clip stands for having no clipboard and gives null. Otherwise the pointer leads
    // into the string's own buffer, so it holds only until clip is changed.
    char *GetClipboardText() override { return clip.empty() ? nullptr : &clip[0]; }
    std::string clip;
};

struct DrawnText {
    std::string text;
    float x;
    float y;
    uint32_t colour;
};

// Every character is 8 pixels wide.
class RecordingDrawer : public zavFakeSessionHost {
public:
    zavFont *LoadFont(const char *name) override {
        loaded = name;
        // The address of a plain int serves as the font handle. It must never be used as a real
        // font; DrawString only compares it, to check that the console passes back the font it was
        // given.
        return reinterpret_cast<zavFont *>(&fontToken);
    }
    void BeginOverlay(int w, int h) override {
        overlayW = w;
        overlayH = h;
    }
    void DrawString(zavFont *font, const char *text, float x, float y, uint32_t colour) override {
        EXPECT_EQ(font, reinterpret_cast<zavFont *>(&fontToken));
        texts.push_back({text, x, y, colour});
    }
    // A positive maxLength caps the number of characters measured; zero or less measures the whole
    // text. "abcdef" with a limit of 3 is 24 pixels wide, and without one 48.
    float StringWidth(zavFont *, const char *text, int maxLength) override {
        int n = static_cast<int>(std::string(text).size());
        if (maxLength > 0 && maxLength < n) {
            n = maxLength;
        }
        return 8.0f * static_cast<float>(n);
    }
    // Keeps the quads of the latest call only, while texts grows with each DrawString until a test
    // clears it.
    void DrawQuads(const zavConsoleQuad *q, int count) override { quads.assign(q, q + count); }

    // Gives the first text that matches exactly, or null. The pointer leads into texts, so
    // clearing the list or drawing again makes it invalid.
    const DrawnText *Find(const std::string &text) const {
        for (const DrawnText &t : texts) {
            if (t.text == text) {
                return &t;
            }
        }
        return nullptr;
    }

    int fontToken = 0;
    std::string loaded;
    int overlayW = -1;
    int overlayH = -1;
    std::vector<DrawnText> texts;
    std::vector<zavConsoleQuad> quads;
};

// Gives each test a fresh console on a fake keyboard and clock. SetUp saves the global pointers
// and the sticky speed before replacing them, and TearDown puts them back, since the fakes die
// with the fixture.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldInput = inputSys;
        m_oldTimer = timerSys;
        inputSys = &m_input;
        timerSys = &m_timer;
        m_oldSticky = con_stickySpeed.GetString();
        // A known delay of 500 ms, which the times in the repeat tests are worked out from.
        con_stickySpeed.Set("500");
        g_ran.clear();
        c.reset(new zavConsole);
    }
    void TearDown() override {
        inputSys = m_oldInput;
        timerSys = m_oldTimer;
        con_stickySpeed.Set(m_oldSticky.c_str());
    }

    // Sends one event straight to the console and returns whether the console took it. Only key
    // events carry the held modifiers; mouse and joystick events go in with none.
    bool Event(int type, int code) {
        const bool key = type == ev_keydown || type == ev_keyup;
        gameEvent_s ev = {type, code, key ? m_mods.Bits() : 0, 0, 0};
        return c->ProcessInput(&ev);
    }
    // A press and its release.
    void Key(int code) {
        Event(ev_keydown, code);
        Event(ev_keyup, code);
    }
    // Each character is pressed and released, so no key is left held that a later Tick could
    // repeat. The cast keeps the code from going negative where char is signed.
    void Type(const std::string &text) {
        for (char ch : text) {
            Key(static_cast<unsigned char>(ch));
        }
    }
    // The backquote toggles, so this must be called on a closed console. A failed assertion here
    // leaves only this helper, and the calling test goes on.
    void OpenConsole() {
        Key(K_BACKQUOTE);
        ASSERT_TRUE(c->IsOpen());
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < c->LineCount(); i++) {
            out.push_back(c->Line(i));
        }
        return out;
    }
    std::string Input() const { return c->Input().c_str(); }

    std::unique_ptr<zavConsole> c;
    FakeInput m_input;
    Mods m_mods;
    FakeTimer m_timer;

private:
    zavInput *m_oldInput = nullptr;
    zavTimer *m_oldTimer = nullptr;
    std::string m_oldSticky;
};

}  // namespace

// ---------------------------------------------------------------------------
// Scroll-back

TEST_F(Console, PrintSplitsAtLineBreaksAndLongPieces) {
    // A scroll-back line holds at most 511 characters. The cases lie on and around that limit: 600
    // characters split into 511 and 89, and a break right after 511 characters adds no empty line.
    const std::string x511(511, 'x');
    const std::string y600(600, 'y');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"hello\n", {"hello"}},
        {"no break", {"no break"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\nCvars:", {"", "Cvars:"}},
        {"\n", {""}},
        {x511 + "\n", {x511}},
        {x511 + "\nz", {x511, "z"}},
        {y600 + "\n", {std::string(511, 'y'), std::string(89, 'y')}},
        {std::string(1022, 'w'), {std::string(511, 'w'), std::string(511, 'w')}},
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        c->Print(0xFF00FF00u, tc.text.c_str());
        EXPECT_EQ(Lines(), tc.lines) << "text of " << tc.text.size() << " chars: " << tc.text.substr(0, 20);
        for (int i = 0; i < c->LineCount(); i++) {
            EXPECT_EQ(c->LineColour(i), 0xFF00FF00u);
        }
    }
}

TEST_F(Console, FullScrollBackDropsTheOldestLine) {
    for (int i = 0; i < 257; i++) {
        c->AddLine(std::to_string(i).c_str(), static_cast<uint32_t>(i));
    }
    ASSERT_EQ(c->LineCount(), 256);
    EXPECT_STREQ(c->Line(0), "1");
    EXPECT_EQ(c->LineColour(0), 1u);
    EXPECT_STREQ(c->Line(255), "256");
    EXPECT_EQ(c->LineColour(255), 256u);

    // AddLine cuts an overlong line to 511 characters, where Print would carry the rest over to
    // another line.
    c->AddLine(std::string(700, 'q').c_str(), 0);
    EXPECT_EQ(std::string(c->Line(255)), std::string(511, 'q'));

    c->Clear();
    EXPECT_EQ(c->LineCount(), 0);
    // Asking for a line that is not there gives an empty string, not null.
    EXPECT_STREQ(c->Line(0), "");
}

TEST_F(Console, ScrollStaysWithinTheLines) {
    for (int i = 0; i < 3; i++) {
        c->AddLine("line", 0);
    }
    // Closed: the wheel belongs to the game.
    EXPECT_FALSE(Event(ev_mousedown, MOUSE_WHEEL_UP));
    OpenConsole();
    // Five steps against three lines: the offset stops at 3, the number of lines. The page keys
    // below move it by one line each and stop at the same limit.
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(Event(ev_mousedown, MOUSE_WHEEL_UP));
    }
    EXPECT_EQ(c->Scroll(), 3);
    Key(K_PAGEDOWN);
    EXPECT_EQ(c->Scroll(), 2);
    Key(K_PAGEUP);
    Key(K_PAGEUP);
    EXPECT_EQ(c->Scroll(), 3);
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(Event(ev_mousedown, MOUSE_WHEEL_DOWN));
    }
    EXPECT_EQ(c->Scroll(), 0);
    // Other buttons and the wheel's release reach the game.
    EXPECT_FALSE(Event(ev_mousedown, 1));
    EXPECT_FALSE(Event(ev_mouseup, MOUSE_WHEEL_UP));
    EXPECT_FALSE(Event(ev_mouse, 0));
}

TEST_F(Console, SystemPrintsReachTheConsole) {
    // sys prints to the global console, not to the fixture's own, so this test reads the global
    // one.
    const int before = console->LineCount();
    sys->Printf("console hook %d\n", 42);
    sys->Warning("console warning\n");
    // Ensures that n - 2 below is a valid index.
    ASSERT_GE(console->LineCount(), 2);
    // A full scroll-back keeps its count, so look at the newest lines.
    const int n = console->LineCount();
    EXPECT_STREQ(console->Line(n - 2), "console hook 42");
    EXPECT_EQ(console->LineColour(n - 2), 0xFFFFFFFFu);
    EXPECT_STREQ(console->Line(n - 1), "console warning");
    EXPECT_EQ(console->LineColour(n - 1), 0xFF00FFFFu);
    EXPECT_LE(before, n);
}

TEST_F(Console, ACaptureTakesThePrintsInTheConsolesPlace) {
    // Static because a lambda passed as a plain function pointer cannot capture a local. It
    // outlives the test, so it is emptied first in case the test runs again in the same process.
    static std::string s_taken;
    s_taken.clear();
    const zavConsoleCapture previous = zavSetConsoleCapture([](uint32_t, const char *text) { s_taken += text; });
    const int before = console->LineCount();
    // The count alone proves little, as a full scroll-back keeps its count when a line is added.
    // The newest text is therefore compared too.
    const std::string newest = console->Line(before - 1);
    sys->Printf("captured %d\n", 7);
    EXPECT_EQ(s_taken, "captured 7\n");
    EXPECT_EQ(console->LineCount(), before);
    EXPECT_EQ(console->Line(before - 1), newest);
    // Taken away, the prints reach the console again.
    zavSetConsoleCapture(previous);
    sys->Printf("released\n");
    EXPECT_STREQ(console->Line(console->LineCount() - 1), "released");
    EXPECT_EQ(s_taken, "captured 7\n");
}

// ---------------------------------------------------------------------------
// Responder

// Every key the console took stays with it, its release too (even once the
// console has closed), so nothing typed reaches the game or a menu; the
// release of a key held when it opened reaches the game, ending its action.
TEST_F(Console, BackquoteOpensAndClosesAndKeepsTheKeysItTook) {
    EXPECT_FALSE(c->IsOpen());
    EXPECT_FALSE(Event(ev_keydown, 'w'));
    EXPECT_FALSE(Event(ev_keyup, 'w'));
    // Pressed while closed, so the console does not take it. Its release further down must then
    // pass through as well, though the console is open by that time.
    EXPECT_FALSE(Event(ev_keydown, 's')) << "held while the console opens";
    EXPECT_TRUE(Event(ev_keydown, K_BACKQUOTE));
    EXPECT_TRUE(c->IsOpen());
    EXPECT_EQ(c->HistoryIndex(), 0);
    EXPECT_TRUE(Event(ev_keyup, K_BACKQUOTE)) << "the release of the opening key";
    EXPECT_TRUE(Event(ev_keydown, 'w'));
    EXPECT_TRUE(Event(ev_keyup, 'w')) << "the release of a typed key";
    EXPECT_TRUE(Event(ev_keydown, K_ENTER));
    EXPECT_TRUE(Event(ev_keyup, K_ENTER)) << "the release of Enter";
    EXPECT_FALSE(Event(ev_keyup, 's')) << "the release of a key held before it opened";
    EXPECT_FALSE(Event(ev_joybtndown, 3));
    EXPECT_TRUE(Event(ev_keydown, 'x'));
    EXPECT_TRUE(Event(ev_keydown, K_BACKQUOTE));
    EXPECT_FALSE(c->IsOpen());
    EXPECT_TRUE(Event(ev_keyup, K_BACKQUOTE)) << "the release of the closing key";
    EXPECT_TRUE(Event(ev_keyup, 'x')) << "a key pressed while open, let go after it closed";
    // The console forgets a key once it has taken its release, so a second release of the same key
    // is no longer its own.
    EXPECT_FALSE(Event(ev_keyup, 'x')) << "released once";
    EXPECT_FALSE(Event(ev_keydown, 'w'));
    EXPECT_FALSE(Event(ev_keyup, 'w')) << "closed: keys are the game's again";
    EXPECT_EQ(Input(), "x") << "the line \"w\" ran on Enter";
}

// ---------------------------------------------------------------------------
// Line editor

TEST_F(Console, EditorKeySequences) {
    // Each case starts with an empty line in a new console and checks both text and cursor. In
    // "insert in the middle", Home and Right put the cursor at 1, and "z" goes in there: "azbc"
    // with the cursor at 2.
    struct Case {
        const char *name;
        std::vector<int> keys;
        std::string input;
        int cursor;
    } cases[] = {
        {"typing", {'a', 'b', 'c'}, "abc", 3},
        {"left left backspace", {'a', 'b', 'c', K_LEFT, K_LEFT, K_BACKSPACE}, "bc", 0},
        {"home delete", {'a', 'b', 'c', K_HOME, K_DEL}, "bc", 0},
        {"insert in the middle", {'a', 'b', 'c', K_HOME, K_RIGHT, 'z'}, "azbc", 2},
        {"end after home", {'a', 'b', K_HOME, K_END}, "ab", 2},
        {"right stops at the end", {'a', K_RIGHT, K_RIGHT}, "a", 1},
        {"left stops at 0", {'a', K_LEFT, K_LEFT}, "a", 0},
        {"backspace at 0", {'a', K_HOME, K_BACKSPACE}, "a", 0},
        {"delete at the end", {'a', K_DEL}, "a", 1},
        {"backspace on empty", {K_BACKSPACE, K_DEL}, "", 0},
        {"codes outside blank..z", {31, '{', '~', 127, 300, 'x'}, "x", 1},
        {"blank and punctuation", {'a', ' ', ';', '/'}, "a ;/", 4},
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        OpenConsole();
        for (int k : tc.keys) {
            Key(k);
        }
        EXPECT_EQ(Input(), tc.input) << tc.name;
        EXPECT_EQ(c->CursorPos(), tc.cursor) << tc.name;
    }
}

TEST_F(Console, ShiftAndCapsLock) {
    // Shift and caps lock cancel each other for letters, while caps lock leaves digits and signs
    // alone. The range of accepted codes applies to the key, not to the character made from it:
    // "[" with shift types "{", although a key code of "{" is ignored.
    struct Case {
        bool shift;
        bool caps;
        int key;
        char typed;
    } cases[] = {
        {false, false, 'a', 'a'},
        {true, false, 'a', 'A'},
        {false, true, 'a', 'A'},
        {true, true, 'a', 'a'},
        {true, false, '1', '!'},
        {true, true, '1', '!'},
        {false, true, '1', '1'},
        {true, false, '2', '@'},
        {true, false, '[', '{'},
        {true, false, '\\', '|'},
        {true, false, '\'', '"'},
        // Keys without a shifted form type themselves, never a zero byte.
        {true, false, ' ', ' '},
        {true, false, 'z', 'Z'},
        {true, false, '^', '^'},
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        OpenConsole();
        m_mods.shift = tc.shift;
        m_mods.caps = tc.caps;
        Key(tc.key);
        // Released before the next case, so that its backquote goes down without modifiers.
        m_mods.shift = false;
        m_mods.caps = false;
        ASSERT_EQ(c->Input().Length(), 1) << "key " << tc.key;
        EXPECT_EQ(c->Input()[0], tc.typed) << "key " << tc.key << " shift " << tc.shift << " caps " << tc.caps;
    }
}

// Key events wait in the ring until the next tick; by then the typist has
// let go of shift (or pressed it for the next key). The text follows the
// state each key went down with.
TEST_F(Console, ModifiersComeWithTheEventNotTheKeyboardAtHandling) {
    struct Case {
        const char *typed;     // '^' marks a key pressed with shift
        bool shiftAtHandling;  // the keyboard's state when the ring drains
        const char *text;
    } cases[] = {
        {"a^-b^-c", false, "a_b_c"},
        {"g^-drawhud", false, "g_drawhud"},
        {"a-b", true, "a-b"},
        {"^x^1y", false, "X!y"},
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        OpenConsole();
        zavEventQueue ring;
        bool shifted = false;
        // Turns the notation into events: "^x^1y" posts x and 1 with shift and y without, which
        // has to give "X!y". The mark itself posts nothing and holds for one key only.
        for (const char *p = tc.typed; *p != '\0'; p++) {
            if (*p == '^') {
                shifted = true;
                continue;
            }
            const int32_t mods = shifted ? EV_MOD_SHIFT : 0;
            ring.Post(gameEvent_s{ev_keydown, static_cast<unsigned char>(*p), mods, 0, 0});
            ring.Post(gameEvent_s{ev_keyup, static_cast<unsigned char>(*p), mods, 0, 0});
            shifted = false;
        }
        // Set only now, after all events are posted. In the "a-b" case the keyboard reports shift
        // while the events do not, so a console that asked the keyboard would type "_" for "-".
        m_input.shift = tc.shiftAtHandling;
        gameEvent_s ev;
        while (ring.Read(ev)) {
            c->ProcessInput(&ev);
        }
        m_input.shift = false;
        EXPECT_EQ(Input(), tc.text) << tc.typed;
    }
}

TEST_F(Console, InputStopsAt511Characters) {
    OpenConsole();
    for (int i = 0; i < 600; i++) {
        // Runs through the alphabet from "a", so the first character is known. The checks below
        // use it to tell a refused key at the start from an inserted one.
        Key('a' + i % 26);
    }
    EXPECT_EQ(c->Input().Length(), 511);
    EXPECT_EQ(c->CursorPos(), 511);
    // Nor with the cursor moved back.
    Key(K_HOME);
    Key('x');
    EXPECT_EQ(c->Input().Length(), 511);
    EXPECT_EQ(c->Input()[0], 'a');
    EXPECT_EQ(c->CursorPos(), 0);
    // Deleting one character makes room for exactly one more, so the same key that was refused a
    // moment ago now goes in at the front.
    Key(K_DEL);
    Key('x');
    EXPECT_EQ(c->Input().Length(), 511);
    EXPECT_EQ(c->Input()[0], 'x');
}

TEST_F(Console, PasteInsertsTheClipboardWithoutLimit) {
    ClipboardSystem fake;
    zavSystem *real = sys;
    OpenConsole();
    Type("ab");
    Key(K_LEFT);
    sys = &fake;
    fake.clip = "XY";
    m_mods.ctrl = true;
    // With ctrl held the key pastes instead of typing a "v". The text goes in at the cursor,
    // between "a" and "b", but the cursor then moves to the end of the line, 4, and not to 3 just
    // behind the pasted part.
    Key('v');
    EXPECT_EQ(Input(), "aXYb");
    EXPECT_EQ(c->CursorPos(), 4);
    // No clipboard: the cursor still goes to the end.
    fake.clip.clear();
    Key(K_HOME);
    Key('v');
    EXPECT_EQ(Input(), "aXYb");
    EXPECT_EQ(c->CursorPos(), 4);
    c->ClearInput();
    // 12 characters of command and blank plus 600 make 612, beyond the 511 that typing allows.
    fake.clip = "t_conrecord " + std::string(600, 'p');
    Key('v');
    m_mods.ctrl = false;
    // Put back before the ASSERT lines below: a failed one leaves the test at once, and sys would
    // keep pointing at the local fake after its end.
    sys = real;
    EXPECT_EQ(c->Input().Length(), 612);
    // Typing stops; the echo and the history keep the first 511 characters.
    Key('q');
    EXPECT_EQ(c->Input().Length(), 612);
    Key(K_ENTER);
    ASSERT_EQ(g_ran.size(), 1u);
    // The command gets the whole argument; only the echo and the history entry are cut.
    EXPECT_EQ(g_ran[0], std::string(600, 'p'));
    ASSERT_EQ(c->HistoryCount(), 1);
    EXPECT_EQ(std::string(c->HistoryLine(0)).size(), 511u);
    EXPECT_EQ(std::string(c->Line(c->LineCount() - 1)).size(), 511u);
}

// ---------------------------------------------------------------------------
// Running lines and history

TEST_F(Console, EnterRunsEchoesAndRecordsTheLine) {
    OpenConsole();
    Type("t_conrecord one");
    Key(K_ENTER);
    EXPECT_EQ(g_ran, std::vector<std::string>{"one"});
    ASSERT_GE(c->LineCount(), 1);
    EXPECT_STREQ(c->Line(0), "t_conrecord one");
    EXPECT_EQ(c->LineColour(0), 0xFFC0C0C0u);
    EXPECT_EQ(Input(), "");
    EXPECT_EQ(c->CursorPos(), 0);
    EXPECT_EQ(c->HistoryCount(), 1);
    EXPECT_EQ(c->HistoryIndex(), 0);

    // Cursor at the start of a non-empty line: nothing happens.
    Type("t_conrecord two");
    // Enter goes by the cursor: at position 0 it neither runs nor clears the line, even when there
    // is text behind it.
    Key(K_HOME);
    Key(K_ENTER);
    EXPECT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(Input(), "t_conrecord two");

    // An empty line runs and records nothing.
    c->ClearInput();
    Key(K_ENTER);
    EXPECT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(c->HistoryCount(), 1);
}

TEST_F(Console, HistoryRecallWrapsAndStaysInRange) {
    OpenConsole();
    // Empty history: an empty line, and the index stays 0 however often.
    for (int i = 0; i < 40; i++) {
        Key(K_DOWN);
        EXPECT_EQ(c->HistoryIndex(), 0);
    }
    Key(K_UP);
    EXPECT_EQ(c->HistoryIndex(), 0);
    EXPECT_EQ(Input(), "");

    // With three entries, Enter leaves the index at 0, the oldest. The first Up wraps from there
    // to 2, the newest, and the next goes to 1; two Downs then pass 2 and wrap to 0.
    for (const char *line : {"t_conrecord 1", "t_conrecord 2", "t_conrecord 3"}) {
        Type(line);
        Key(K_ENTER);
    }
    Key(K_UP);
    EXPECT_EQ(Input(), "t_conrecord 3");
    EXPECT_EQ(c->CursorPos(), 13);
    Key(K_UP);
    EXPECT_EQ(Input(), "t_conrecord 2");
    Key(K_DOWN);
    Key(K_DOWN);
    EXPECT_EQ(Input(), "t_conrecord 1");  // after the newest comes the oldest
    Key(K_UP);
    EXPECT_EQ(Input(), "t_conrecord 3");
    for (int i = 0; i < 40; i++) {
        // One Up for every two Downs, so the index drifts forward and wraps at both ends within
        // the 40 presses.
        Key(i % 3 ? K_DOWN : K_UP);
        EXPECT_GE(c->HistoryIndex(), 0);
        EXPECT_LT(c->HistoryIndex(), c->HistoryCount());
    }
}

TEST_F(Console, HistoryKeepsTheNewest16) {
    OpenConsole();
    // One line more than the history holds, so "t_conrecord 0" is dropped and number 1 becomes the
    // oldest.
    for (int i = 0; i < 17; i++) {
        Type("t_conrecord " + std::to_string(i));
        Key(K_ENTER);
    }
    ASSERT_EQ(c->HistoryCount(), 16);
    EXPECT_STREQ(c->HistoryLine(0), "t_conrecord 1");
    EXPECT_STREQ(c->HistoryLine(15), "t_conrecord 16");
}

TEST_F(Console, TabListsMatchingCvarsAndCommands) {
    OpenConsole();
    Type("t_concomplete");
    // The matches are printed to the global console, although the key goes to the fixture's own.
    const int before = console->LineCount();
    Key(K_TAB);
    EXPECT_EQ(Input(), "t_concomplete");  // tab lists, it does not edit
    bool sawVar = false;
    bool sawCmd = false;
    // Starts up to eight lines before the old end. When the scroll-back is full its count does not
    // grow and new lines push the others back, so starting at the old count would see none of
    // them.
    for (int i = before > 8 ? before - 8 : 0; i < console->LineCount(); i++) {
        sawVar |= std::string(console->Line(i)) == "t_concompletevar";
        sawCmd |= std::string(console->Line(i)) == "t_concompletecmd";
    }
    EXPECT_TRUE(sawVar);
    EXPECT_TRUE(sawCmd);
}

TEST_F(Console, TabCompletesASingleMatchAndExtendsACommonPrefix) {
    // A single match is completed with a blank behind it, ready for arguments. Several matches are
    // extended only as far as they agree: "t_concompletevar" and "t_concompletecmd" part after
    // "t_concomplete", and no blank is added.
    struct Case {
        const char *typed;
        const char *after;
    } cases[] = {
        {"listv", "listvars "},                   // one command
        {"t_concompletev", "t_concompletevar "},  // one cvar
        {"t_concompl", "t_concomplete"},          // a cvar and a command share this much
        {"t_concomplete", "t_concomplete"},       // nothing more in common
        {"t_nosuchname", "t_nosuchname"},         // no match
        {"listvars x", "listvars x"},             // arguments are not completed
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        OpenConsole();
        Type(tc.typed);
        Key(K_TAB);
        EXPECT_EQ(Input(), tc.after) << tc.typed;
        EXPECT_EQ(c->CursorPos(), static_cast<int>(std::string(tc.after).size())) << tc.typed;
    }
}

// The clear command works on the global console. The help text printed afterwards shows that it
// still takes lines once emptied.
TEST_F(Console, ClearCommandEmptiesTheGlobalConsole) {
    console->AddLine("something", 0);
    Cmd_Execute("clear");
    EXPECT_EQ(console->LineCount(), 0);
    EXPECT_EQ(console->Input().Length(), 0);
    Cmd_Execute("help");
    EXPECT_GT(console->LineCount(), 2);
}

// ---------------------------------------------------------------------------
// Key repeat and cursor blink, on a fake clock

TEST_F(Console, HeldKeyRepeatsAfterTheStickyDelay) {
    OpenConsole();
    m_timer.now = 1000;
    // This press and release come first to show that a key already let go does not take part in
    // the repeat that follows.
    Event(ev_keydown, K_BACKSPACE);  // nothing to delete yet
    Event(ev_keyup, K_BACKSPACE);
    Event(ev_keydown, 'a');
    EXPECT_EQ(Input(), "a");
    for (uint32_t t = 1000; t < 1500; t += 100) {
        m_timer.now = t;
        c->Tick(0);
    }
    EXPECT_EQ(Input(), "a");
    EXPECT_FALSE(c->IsRepeating());
    // Exactly 500 ms after the press at 1000, so the delay counts as over when it is reached, not
    // only when it is passed.
    m_timer.now = 1500;
    c->Tick(0);
    EXPECT_TRUE(c->IsRepeating());
    EXPECT_EQ(Input(), "aa");
    // The clock stands still for these two ticks. Once repeating, the key types on each Tick,
    // however little time has gone by.
    c->Tick(0);
    c->Tick(0);
    EXPECT_EQ(Input(), "aaaa");  // once per tick
    Event(ev_keyup, 'a');
    c->Tick(0);
    EXPECT_EQ(Input(), "aaaa");
    EXPECT_FALSE(c->IsKeyHeld());
}

TEST_F(Console, NegativeStickySpeedRepeatsAtOnce) {
    // A negative speed means no delay at all: the first Tick repeats with the clock still at the
    // time of the press. Read as an unsigned number it would be an enormous delay instead.
    con_stickySpeed.Set("-5");
    OpenConsole();
    Event(ev_keydown, 'b');
    c->Tick(0);
    EXPECT_EQ(Input(), "bb");
}

TEST_F(Console, RepeatTracksOnlyPressesAndReleasesItSaw) {
    // Steps run in order, each after setting the clock to its time. In the first case "b" goes
    // down at 400, so the tick at 899 is 499 ms later and types nothing; the next case ticks at
    // 900 and gets the second "b".
    struct Step {
        int type;  // -1: tick at the time
        int code;
        uint32_t time;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::string input;
    } cases[] = {
        // A newer press starts its own delay, not the older key's.
        {"newer key restarts the delay",
         {{ev_keydown, 'a', 0}, {ev_keydown, 'b', 400}, {-1, 0, 500}, {-1, 0, 899}},
         "ab"},
        {"newer key repeats after its own delay", {{ev_keydown, 'a', 0}, {ev_keydown, 'b', 400}, {-1, 0, 900}}, "abb"},
        // Releasing the older key leaves the newer one repeating.
        {"release of the older key",
         {{ev_keydown, 'a', 0}, {ev_keydown, 'b', 100}, {ev_keyup, 'a', 200}, {-1, 0, 600}},
         "abb"},
        // A release of a key never pressed starts nothing.
        {"release of an unseen key", {{ev_keyup, 'c', 0}, {-1, 0, 5000}}, ""},
        // Mouse and joystick events never become the repeat key.
        {"joystick button", {{ev_joybtndown, 'd', 0}, {-1, 0, 5000}}, ""},
        {"joystick after a press", {{ev_keydown, 'a', 0}, {ev_joybtndown, 'e', 100}, {-1, 0, 500}}, "aa"},
        // Enter and tab are not repeated and leave the held key alone.
        {"tab is not tracked", {{ev_keydown, K_TAB, 0}, {-1, 0, 5000}}, ""},
    };
    for (const Case &tc : cases) {
        c.reset(new zavConsole);
        OpenConsole();
        for (const Step &s : tc.steps) {
            m_timer.now = s.time;
            if (s.type < 0) {
                c->Tick(0);
            } else {
                Event(s.type, s.code);
            }
        }
        EXPECT_EQ(Input(), tc.input) << tc.name;
    }
}

TEST_F(Console, ShiftedAndPreOpenKeysDoNotRepeat) {
    // A key held while the console was closed.
    m_timer.now = 0;
    // Goes to the game, as the console is closed, so it must not count as held when the console
    // opens.
    Event(ev_keydown, 'w');
    OpenConsole();
    m_timer.now = 5000;
    c->Tick(0);
    EXPECT_EQ(Input(), "");

    // A shifted character.
    m_mods.shift = true;
    // Never released, and the clock then moves far beyond the delay: a character typed with shift
    // is not repeated however long it is held.
    Event(ev_keydown, '1');
    m_timer.now = 10000;
    c->Tick(0);
    EXPECT_EQ(Input(), "!");
    m_mods.shift = false;

    // Pressing shift ends a repeat.
    Event(ev_keydown, 'k');
    m_timer.now = 11000;
    c->Tick(0);
    EXPECT_EQ(Input(), "!kk");
    m_mods.shift = true;
    // The shift key types nothing itself but ends the repeat of "k", so the tick after it adds no
    // third one.
    Event(ev_keydown, KEY_LSHIFT);
    c->Tick(0);
    EXPECT_EQ(Input(), "!kk");
    m_mods.shift = false;

    // Closing forgets a held key; it does not resume on reopening.
    Event(ev_keydown, 'm');
    Key(K_BACKQUOTE);
    EXPECT_FALSE(c->IsOpen());
    EXPECT_FALSE(c->IsKeyHeld());
    OpenConsole();
    m_timer.now = 20000;
    // Far beyond the delay of the "m" pressed before closing. The text typed so far survives
    // closing and reopening; only the held key is dropped.
    c->Tick(0);
    EXPECT_EQ(Input(), "!kkm");
}

TEST_F(Console, CursorBlinksEvery350MillisecondsWhileOpen) {
    // The blink runs on the time passed to Tick, while key repeat reads the timer. This call must
    // leave the flip time at 0, or the flip at 1 below would not happen.
    c->Tick(100);
    EXPECT_TRUE(c->CursorBlinkOn());  // closed: no blinking
    OpenConsole();
    c->Tick(0);
    EXPECT_TRUE(c->CursorBlinkOn());  // the flip time is not below 0
    c->Tick(1);
    EXPECT_FALSE(c->CursorBlinkOn());
    // The flip at 1 set the next one for 351. The time must be past that value, so 351 changes
    // nothing and 352 flips.
    c->Tick(351);
    EXPECT_FALSE(c->CursorBlinkOn());
    c->Tick(352);
    EXPECT_TRUE(c->CursorBlinkOn());
}

// ---------------------------------------------------------------------------
// Drawing

class ConsoleDraw : public Console {
protected:
    // The order matters: the base SetUp creates the console, and the drawer has to be installed
    // before Init, which loads the font through it.
    void SetUp() override {
        Console::SetUp();
        m_oldW = sys->m_width;
        m_oldH = sys->m_height;
        sys->m_width = 640;
        sys->m_height = 480;
        sessionHost.Install(&m_drawer);
        c->Init();
    }
    // Takes the drawer out while it still exists, then restores the screen size and the settings,
    // which later tests share, before the base undoes its own part.
    void TearDown() override {
        sessionHost.Install(nullptr);
        sys->m_width = m_oldW;
        sys->m_height = m_oldH;
        con_showfps.Set("0");
        con_alwaysShowConsole.Set("0");
        Console::TearDown();
    }
    RecordingDrawer m_drawer;

private:
    int m_oldW = 0;
    int m_oldH = 0;
};

TEST_F(ConsoleDraw, ClosedDrawsOnlyTheFrameRateWhenAsked) {
    EXPECT_EQ(m_drawer.loaded, "confont");
    c->AddLine("hidden", 0);
    c->Draw();
    EXPECT_EQ(m_drawer.overlayW, 640);
    EXPECT_EQ(m_drawer.overlayH, 480);
    EXPECT_TRUE(m_drawer.texts.empty());
    EXPECT_TRUE(m_drawer.quads.empty());

    con_showfps.Set("1");
    session.m_fps = 57;
    c->Draw();
    ASSERT_EQ(m_drawer.texts.size(), 1u);
    EXPECT_EQ(m_drawer.texts[0].text, "fps: 57");
    // Right-aligned with a margin of 8: seven characters are 56 pixels wide, and 640 - 56 - 8 is
    // 576.
    EXPECT_EQ(m_drawer.texts[0].x, 576.0f);
    EXPECT_EQ(m_drawer.texts[0].y, 32.0f);

    m_drawer.texts.clear();
    con_showfps.Set("0");
    con_alwaysShowConsole.Set("1");
    // The console is still closed here, yet its lines are drawn, without background or rules.
    c->Draw();
    ASSERT_EQ(m_drawer.texts.size(), 1u);
    EXPECT_EQ(m_drawer.texts[0].text, "hidden");
    EXPECT_TRUE(m_drawer.quads.empty());
}

TEST_F(ConsoleDraw, OpenDrawsBackgroundBannersInputAndLines) {
    c->AddLine("first", 0xFF00FF00u);
    c->AddLine("second", 0xFF00FFFFu);
    OpenConsole();
    Type("ab");
    Key(K_LEFT);
    c->Draw();
    const float h = 480.0f * 0.6875f;  // 330

    // Drawn in this order: the background down to 330, the rule above the input line at 313 and
    // the rule at the bottom edge at 330.
    ASSERT_EQ(m_drawer.quads.size(), 3u);
    EXPECT_EQ(m_drawer.quads[0].height, h);
    EXPECT_EQ(m_drawer.quads[0].width, 640.0f);
    EXPECT_EQ(m_drawer.quads[0].rgba[3], 192);
    EXPECT_EQ(m_drawer.quads[1].y, h - 17.0f);
    EXPECT_EQ(m_drawer.quads[2].y, h);
    EXPECT_EQ(m_drawer.quads[2].rgba[2], 255);

    const DrawnText *engine = m_drawer.Find("Zav Engine 3.3 (Marul)");
    ASSERT_NE(engine, nullptr);
    // The banner has 22 characters, 176 pixels, and keeps 8 pixels from the right edge, which puts
    // it at 456.
    EXPECT_EQ(engine->x, 640.0f - 8.0f * 22 - 8.0f);
    EXPECT_EQ(engine->y, h - 49.0f);
    EXPECT_EQ(engine->colour, 0xFF0000FFu);
    ASSERT_NE(m_drawer.Find("> "), nullptr);
    const DrawnText *cursor = m_drawer.Find("_");
    ASSERT_NE(cursor, nullptr);
    // The input starts at 16, behind the two characters of the prompt. Left moved the cursor from
    // 2 to 1, so it is drawn at 24, under the "b".
    EXPECT_EQ(cursor->x, 16.0f + 8.0f);  // after the first character
    const DrawnText *input = m_drawer.Find("ab");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->x, 16.0f);
    EXPECT_EQ(input->y, h - 15.0f);

    // The newest line lowest, each older one 16 pixels higher.
    const DrawnText *second = m_drawer.Find("second");
    const DrawnText *first = m_drawer.Find("first");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second->y, h - 34.0f);
    EXPECT_EQ(first->y, h - 50.0f);
    EXPECT_EQ(second->colour, 0xFF00FFFFu);

    // Scrolled back by one, the older line takes the bottom place.
    m_drawer.texts.clear();
    Key(K_PAGEUP);
    c->Draw();
    EXPECT_EQ(m_drawer.Find("second"), nullptr);
    ASSERT_NE(m_drawer.Find("first"), nullptr);
    EXPECT_EQ(m_drawer.Find("first")->y, h - 34.0f);
}

// The drawer measures 8 pixels a character on a 640-pixel screen.
TEST_F(ConsoleDraw, LongInputScrollsToKeepTheCursorInView) {
    OpenConsole();
    std::string typed;
    // 300 characters need 2400 pixels, far more than the 624 to the right of the prompt, so part
    // of the line has to be left out.
    for (int i = 0; i < 300; i++) {
        typed += static_cast<char>('a' + i % 26);
    }
    Type(typed);
    c->Draw();
    const DrawnText *cursor = m_drawer.Find("_");
    ASSERT_NE(cursor, nullptr);
    EXPECT_LE(cursor->x + 8.0f, 640.0f);
    // The shown text is the end of the line, up to the cursor.
    const DrawnText *input = nullptr;
    for (const DrawnText &t : m_drawer.texts) {
        // The shown part is not known beforehand, so the input text is found by its place: right
        // of the prompt and 15 pixels above the bottom edge.
        if (t.x == 16.0f && t.y == 480.0f * 0.6875f - 15.0f) {
            input = &t;
        }
    }
    ASSERT_NE(input, nullptr);
    EXPECT_GT(input->text.size(), 60u);
    EXPECT_EQ(typed.substr(typed.size() - input->text.size()), input->text);
    EXPECT_EQ(cursor->x, 16.0f + 8.0f * static_cast<float>(input->text.size()));

    // Back at the start, the start is shown.
    m_drawer.texts.clear();
    Key(K_HOME);
    c->Draw();
    ASSERT_NE(m_drawer.Find("_"), nullptr);
    EXPECT_EQ(m_drawer.Find("_")->x, 16.0f);
    // With the cursor at the start, the whole line is handed to the drawer, even the part that
    // runs beyond the screen.
    ASSERT_NE(m_drawer.Find(typed), nullptr);
}

TEST_F(ConsoleDraw, LongLinesWrapAndStayClearOfTheBanners) {
    // Four rows: 80 characters twice, then 56 beside each banner (34 used).
    std::string longLine;
    for (int i = 0; i < 250; i++) {
        longLine += static_cast<char>('A' + i % 26);
    }
    c->AddLine("older", 0);
    c->AddLine(longLine.c_str(), 0);
    OpenConsole();
    c->Draw();
    const DrawnText *engine = m_drawer.Find("Zav Engine 3.3 (Marul)");
    const DrawnText *product = m_drawer.Find("Halvo EX 1.0.0");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(product, nullptr);
    std::vector<const DrawnText *> pieces;
    for (const DrawnText &t : m_drawer.texts) {
        // Wrapped pieces start at the left edge, as do the prompt and the older line, which are
        // left out here by their text.
        if (t.x == 0.0f && t.text != "> " && t.text != "older") {
            pieces.push_back(&t);
        }
    }
    // Top row first: the pieces put together are the line.
    std::sort(pieces.begin(), pieces.end(), [](const DrawnText *a, const DrawnText *b) { return a->y < b->y; });
    std::string joined;
    for (const DrawnText *t : pieces) {
        joined += t->text;
        const float right = t->x + 8.0f * static_cast<float>(t->text.size());
        EXPECT_LE(right, 640.0f);
        for (const DrawnText *banner : {engine, product}) {
            // Two rows overlap when each starts above the other's end. The engine banner covers
            // 281 to 297, so it touches both the row at 280 and, by one pixel, the row at 296. A
            // piece of 56 characters ends at 448, left of the banner at 456.
            const bool sameRow = t->y < banner->y + 16.0f && banner->y < t->y + 16.0f;
            if (sameRow) {
                EXPECT_LE(right, banner->x) << t->text;
            }
        }
    }
    EXPECT_EQ(joined, longLine);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces.back()->y, 480.0f * 0.6875f - 34.0f);
    // The older line sits above every row the long one took.
    ASSERT_NE(m_drawer.Find("older"), nullptr);
    // Four rows, from 296 up to 248, belong to the long line, so the older one has to be at 232.
    EXPECT_EQ(m_drawer.Find("older")->y, pieces.front()->y - 16.0f);
}

TEST_F(ConsoleDraw, LinesStopAtTheTopOfTheScreen) {
    for (int i = 0; i < 256; i++) {
        c->AddLine("l", 0);
    }
    OpenConsole();
    c->Draw();
    int lines = 0;
    for (const DrawnText &t : m_drawer.texts) {
        if (t.text == "l") {
            // A row at -8 would be partly above the screen, so drawing has to end with the one at
            // 8 although many lines remain.
            EXPECT_GE(t.y, 0.0f);
            lines++;
        }
    }
    // y from 296 down to 8 in steps of 16.
    EXPECT_EQ(lines, 19);
}
