/*
 * Feeds hand-made SDL events and a virtual joystick to zavInputSDL and checks what comes out.
 * Keys, mouse buttons and the wheel go through TranslateEvent into an event queue, which Drain
 * empties for comparison; pointer motion changes counters on the input instead. Joystick state
 * takes another path: it is set on the virtual device, read through the mapping that
 * Session_ApplyJoystickMap hands over from the cvars, and posted by PollJoystick. The fixtures run
 * without a window, so they set the focus flag by hand. The joystick cvars are globals, so the
 * joystick fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <type_traits>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "platform/eventQueue.h"
#include "platform/sdl/inputSDL.h"
#include "support/skip.h"

// The input settings the session hands the input before each poll.
extern zavCvar in_joystick_xaxis;
extern zavCvar in_joystick_yaxis;
extern zavCvar in_joystick_strafeaxis;
extern zavCvar in_joystick_lookaxis;
extern zavCvar in_joystick_xinvert;
extern zavCvar in_joystick_yinvert;
extern zavCvar in_joystick_strafeinvert;
extern zavCvar in_joystick_lookinvert;

namespace {

// Reads until the queue reports nothing left, so a second call in the same test returns only what
// was posted since the first.
std::vector<gameEvent_s> Drain(zavEventQueue &q) {
    std::vector<gameEvent_s> out;
    gameEvent_s ev;
    while (q.Read(ev)) {
        out.push_back(ev);
    }
    return out;
}

// A code of 0 means the engine has no key for it. That covers the GUI keys and F13, and also 'A'
// and '{': letters are known by their lower-case keycode, and a shifted character is not a key of
// its own.
TEST(InputKeys, TranslateKeyTable) {
    zavInputSDL in;
    struct Row {
        int sdl;
        int engine;
    } rows[] = {
        {SDLK_a, 'a'},
        {SDLK_z, 'z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},
        {SDLK_RETURN, 13},
        {SDLK_ESCAPE, 27},
        {SDLK_SPACE, 32},
        {SDLK_SLASH, 47},
        {SDLK_SEMICOLON, 59},
        {SDLK_AT, 64},
        {SDLK_LEFTBRACKET, 91},
        {SDLK_BACKQUOTE, 96},
        {SDLK_DELETE, 275},
        {SDLK_CAPSLOCK, 256},
        {SDLK_F1, 257},
        {SDLK_F12, 268},
        {SDLK_PRINTSCREEN, 269},
        {SDLK_PAUSE, 271},
        {SDLK_INSERT, 272},
        {SDLK_HOME, 273},
        {SDLK_PAGEUP, 274},
        {SDLK_END, 276},
        {SDLK_PAGEDOWN, 277},
        {SDLK_RIGHT, 278},
        {SDLK_LEFT, 279},
        {SDLK_DOWN, 280},
        {SDLK_UP, 281},
        {SDLK_NUMLOCKCLEAR, 282},
        {SDLK_KP_DIVIDE, 283},
        {SDLK_KP_ENTER, 287},
        {SDLK_KP_1, 288},
        {SDLK_KP_9, 296},
        {SDLK_KP_0, 297},
        {SDLK_KP_PERIOD, 298},
        {SDLK_LCTRL, 299},
        {SDLK_LSHIFT, 300},
        {SDLK_LALT, 301},
        {SDLK_RCTRL, 302},
        {SDLK_RSHIFT, 303},
        {SDLK_RALT, 304},
        {SDLK_LGUI, 0},
        {SDLK_RGUI, 0},
        {SDLK_F13, 0},
        {'A', 0},
        {'{', 0},
        {SDLK_UNKNOWN, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(in.TranslateKey(r.sdl), r.engine) << "SDL key " << r.sdl;
    }
}

TEST(InputKeys, TranslateMouseButtonTable) {
    zavInputSDL in;
    // Indexed by SDL's button number. The two extra buttons, 4 and 5 in SDL, become 6 and 7,
    // because the engine's 4 and 5 are the wheel's notches; 0 and numbers above 5 give 0.
    const int want[] = {0, 1, 2, 3, 6, 7, 0, 0};
    for (int b = 0; b < 8; b++) {
        EXPECT_EQ(in.TranslateMouseButton(b), want[b]) << "button " << b;
    }
}

// No input call falls back on a body that does nothing.
static_assert(std::is_abstract_v<zavInput>);

class InputEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Both steps are needed before an event can arrive: the queue to post to, and the focus,
        // without which presses, releases and wheel turns are dropped.
        m_in.SetEventQueue(&m_queue);
        m_in.hasFocus = true;
    }
    // The event is zeroed first, so no modifier is held unless the test sets keysym.mod itself.
    static SDL_Event Key(uint32_t type, SDL_Keycode sym, uint8_t repeat = 0) {
        SDL_Event ev = {};
        ev.type = type;
        ev.key.keysym.sym = sym;
        ev.key.repeat = repeat;
        return ev;
    }
    static SDL_Event Button(uint32_t type, uint8_t button) {
        SDL_Event ev = {};
        ev.type = type;
        ev.button.button = button;
        return ev;
    }
    static SDL_Event Wheel(int x, int y) {
        SDL_Event ev = {};
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.x = x;
        ev.wheel.y = y;
        return ev;
    }
    // Declared before m_in and so destroyed after it, since m_in is given its address.
    zavEventQueue m_queue;
    zavInputSDL m_in;
};

// Nine events go in and four come out: the repeat is dropped, and so are the four sent while
// hasFocus is false.
TEST_F(InputEvents, KeysRepeatsAndFocus) {
    m_in.TranslateEvent(Key(SDL_KEYDOWN, SDLK_w));
    m_in.TranslateEvent(Key(SDL_KEYDOWN, SDLK_w, 1));  // SDL's repeat
    m_in.TranslateEvent(Key(SDL_KEYUP, SDLK_w));
    m_in.TranslateEvent(Key(SDL_KEYDOWN, SDLK_LGUI));
    m_in.hasFocus = false;
    m_in.TranslateEvent(Key(SDL_KEYDOWN, SDLK_a));
    m_in.TranslateEvent(Key(SDL_KEYUP, SDLK_a));
    m_in.TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    m_in.TranslateEvent(Wheel(0, 1));
    m_in.hasFocus = true;
    // The press of this key was dropped for want of focus, yet its release is posted: a release is
    // not checked against an earlier press.
    m_in.TranslateEvent(Key(SDL_KEYUP, SDLK_a));
    const auto got = Drain(m_queue);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, ev_keydown);
    EXPECT_EQ(got[0].data1, 'w');
    EXPECT_EQ(got[1].type, ev_keyup);
    EXPECT_EQ(got[1].data1, 'w');
    EXPECT_EQ(got[2].type, ev_keydown);
    EXPECT_EQ(got[2].data1, 0);  // left GUI has no engine code but is posted
    EXPECT_EQ(got[3].type, ev_keyup);
    EXPECT_EQ(got[3].data1, 'a');
}

// The modifiers held when SDL saw the key travel in data2, whatever the
// keyboard's state when the event is read.
TEST_F(InputEvents, KeyEventsCarryTheirModifiers) {
    // Left and right keys share a bit, a GUI key counts as Ctrl, and Num Lock adds nothing, so
    // KMOD_LALT with KMOD_NUM gives just EV_MOD_ALT.
    struct Case {
        uint32_t type;
        uint16_t mod;
        int32_t bits;
    } cases[] = {
        {SDL_KEYDOWN, KMOD_NONE, 0},
        {SDL_KEYDOWN, KMOD_LSHIFT, EV_MOD_SHIFT},
        {SDL_KEYUP, KMOD_RSHIFT, EV_MOD_SHIFT},
        {SDL_KEYDOWN, KMOD_LCTRL | KMOD_CAPS, EV_MOD_CTRL | EV_MOD_CAPS},
        {SDL_KEYDOWN, KMOD_RGUI, EV_MOD_CTRL},
        {SDL_KEYDOWN, KMOD_LALT | KMOD_NUM, EV_MOD_ALT},
    };
    for (const Case &tc : cases) {
        SDL_Event ev = Key(tc.type, SDLK_MINUS);
        ev.key.keysym.mod = tc.mod;
        m_in.TranslateEvent(ev);
    }
    const auto got = Drain(m_queue);
    // One event per case, in order, which lets the loop use the same index for both.
    ASSERT_EQ(got.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].data1, '-') << i;
        EXPECT_EQ(got[i].data2, cases[i].bits) << i;
    }
}

TEST_F(InputEvents, MouseButtonsAndWheel) {
    m_in.TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    m_in.TranslateEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2));
    m_in.TranslateEvent(Wheel(0, 1));
    m_in.TranslateEvent(Wheel(0, -2));
    m_in.TranslateEvent(Wheel(3, 0));  // horizontal only: no notch
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    m_in.TranslateEvent(motion);
    const auto got = Drain(m_queue);
    // The sign of the wheel's y picks the button, 4 for up and 5 for down. A turn of -2 still
    // posts a single press, and no release follows a notch. The plain motion event posts nothing.
    struct Want {
        int type, data1;
    } want[] = {{ev_mousedown, 1}, {ev_mouseup, 7}, {ev_mousedown, 4}, {ev_mousedown, 5}};
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].data1, want[i].data1) << i;
        EXPECT_EQ(got[i].data2, 0) << i;
        EXPECT_EQ(got[i].data3, 0) << i;
    }
}

// A move of the player's is motion of the free pointer, two pixels or more
// since the last one counted. SDL reports where the program puts the pointer
// (a warp, the grab's release) and where it enters the window as motion of
// no distance: never a move, and the distance starts afresh.
TEST_F(InputEvents, OnlyThePlayersMotionCountsAsAMove) {
    // The rows run in order on one input, and moves is the running total, so a row inserted or
    // moved changes what the later ones must expect. Steps add up with their sign: 1 and 1 make 2
    // and count, while 1 and then -1 cancel out and the total stays at 2.
    struct Case {
        const char *what;
        int dx, dy;
        bool grabbed, focus;
        uint32_t moves;  // counted after it
    };
    const Case cases[] = {
        {"a warp or the pointer entering", 0, 0, false, true, 0},
        {"one pixel", 1, 0, false, true, 0},
        {"a second pixel the same way", 1, 0, false, true, 1},
        {"one pixel up", 0, -1, false, true, 1},
        {"placed by the program", 0, 0, false, true, 1},
        {"one pixel after the placing", 0, 1, false, true, 1},
        {"and one more", 0, 1, false, true, 2},
        {"back and forth", 1, 0, false, true, 2},
        {"", -1, 0, false, true, 2},
        {"a big move", -40, 25, false, true, 3},
        {"grabbed: play's look", 30, 30, true, true, 3},
        {"without the focus", 30, 30, false, false, 3},
        {"free again", 0, 3, false, true, 4},
    };
    for (const Case &c : cases) {
        m_in.mouseGrabbed = c.grabbed;
        m_in.hasFocus = c.focus;
        SDL_Event ev = {};
        ev.type = SDL_MOUSEMOTION;
        // The position is not carried from row to row: both one-pixel steps to the right report x
        // = 101. The second can count only because the distance comes from xrel and yrel.
        ev.motion.x = 100 + c.dx;
        ev.motion.y = 100 + c.dy;
        ev.motion.xrel = c.dx;
        ev.motion.yrel = c.dy;
        m_in.TranslateEvent(ev);
        EXPECT_EQ(m_in.pointerMoves, c.moves) << c.what << " (" << c.dx << ", " << c.dy << ")";
    }
    EXPECT_TRUE(Drain(m_queue).empty()) << "the free pointer's motion posts no event";
    // Losing the focus is counted once per loss (no window here: no focus).
    m_in.hasFocus = true;
    EXPECT_FALSE(m_in.UpdateFocus());
    EXPECT_FALSE(m_in.UpdateFocus());
    // The single loss comes from the first UpdateFocus, which found hasFocus true. The second call
    // found it already false, and the row above that cleared the flag directly added nothing.
    EXPECT_EQ(m_in.focusLosses, 1u);
}

TEST_F(InputEvents, FullQueueKeepsWhatIsWaiting) {
    // A queue made with size 4 holds three waiting events. Of the five presses a, b and c stay,
    // and d and e are dropped rather than pushing out older ones.
    zavEventQueue small(4);
    m_in.SetEventQueue(&small);
    for (SDL_Keycode k : {SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e}) {
        m_in.TranslateEvent(Key(SDL_KEYDOWN, k));
    }
    const auto got = Drain(small);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data1, 'a');
    EXPECT_EQ(got[2].data1, 'c');
}

TEST_F(InputEvents, NoFocusWithoutWindowAndNoGrab) {
    EXPECT_FALSE(m_in.UpdateFocus());
    // grabWanted is only a request; without a window that has the focus, UpdateGrab leaves the
    // mouse free.
    m_in.grabWanted = true;
    m_in.UpdateGrab();
    EXPECT_FALSE(m_in.mouseGrabbed);
}

// A virtual joystick: 6 axes, 15 buttons, 1 hat.
class InputJoystick : public InputEvents {
protected:
    // The order matters: the subsystem must be up before the device is attached, and the device
    // attached before it is opened. The mapping goes last, since changed cvars reach m_in through
    // Session_ApplyJoystickMap.
    void SetUp() override {
        InputEvents::SetUp();
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) {
            ZAV_SKIP() << "no joystick subsystem: " << SDL_GetError();
        }
        m_device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
        ASSERT_GE(m_device, 0) << SDL_GetError();
        m_in.OpenJoystick(m_device);
        ASSERT_NE(m_in.joystick, nullptr);
        // -1 maps an axis to nothing, so each test starts with no mapping and sets just the one it
        // needs.
        for (zavCvar *c : {&in_joystick_xaxis, &in_joystick_yaxis, &in_joystick_strafeaxis, &in_joystick_lookaxis}) {
            c->Set("-1");
        }
        for (zavCvar *c :
             {&in_joystick_xinvert, &in_joystick_yinvert, &in_joystick_strafeinvert, &in_joystick_lookinvert}) {
            c->Set("0");
        }
        Session_ApplyJoystickMap(m_in);
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped or failed, and m_device is then still negative.
        // The joystick is closed before its device is detached and the subsystem shut down.
        if (m_device >= 0) {
            m_in.CloseJoystick();
            SDL_JoystickDetachVirtual(m_device);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        for (zavCvar *c : {&in_joystick_xaxis, &in_joystick_yaxis, &in_joystick_strafeaxis, &in_joystick_lookaxis}) {
            c->Set("-1");
        }
        in_joystick_lookinvert.Set("0");
    }
    // SDL applies a value set on a virtual device only at the next SDL_JoystickUpdate, so each of
    // these setters calls it before the test reads anything.
    void SetButton(int b, bool down) {
        SDL_JoystickSetVirtualButton(m_in.joystick, b, down ? SDL_PRESSED : SDL_RELEASED);
        SDL_JoystickUpdate();
    }
    void SetAxis(int a, int16_t v) {
        SDL_JoystickSetVirtualAxis(m_in.joystick, a, v);
        SDL_JoystickUpdate();
    }
    void SetHat(uint8_t v) {
        SDL_JoystickSetVirtualHat(m_in.joystick, 0, v);
        SDL_JoystickUpdate();
    }
    int m_device = -1;
};

TEST_F(InputJoystick, ButtonPairAxis) {
    // The 1 above the low 16 bits marks a button pair; the next byte is the plus button and the
    // lowest byte the minus one. Holding both cancels to 0.
    in_joystick_xaxis.Set(0x10203);  // minus: button 3, plus: button 2
    Session_ApplyJoystickMap(m_in);
    struct Row {
        bool b2, b3;
        int x;
    } rows[] = {{false, false, 0}, {false, true, -32767}, {true, false, 32767}, {true, true, 0}};
    for (const Row &r : rows) {
        SetButton(2, r.b2);
        SetButton(3, r.b3);
        EXPECT_EQ(m_in.GetMappedAxisValue(in_joystick_xaxis.GetInt(), false), r.x);
        // The pair's buttons are no virtual buttons any more.
        EXPECT_EQ(m_in.GetJoystickButtonMask() & 0xCu, 0u);
    }
    EXPECT_TRUE(m_in.IsButtonMappedToAxis(2));
    EXPECT_TRUE(m_in.IsButtonMappedToAxis(3));
    EXPECT_FALSE(m_in.IsButtonMappedToAxis(4));
    // Buttons beyond the device count as not held.
    EXPECT_EQ(m_in.GetMappedAxisValue(0x10000 | (40 << 8) | 41, false), 0);
}

TEST_F(InputJoystick, HatAxisAndInvert) {
    SetHat(SDL_HAT_LEFT);
    // A 2 above the low 16 bits marks a hat. The next byte is the direction, 1 for left and right,
    // 2 for up and down, and the lowest byte is the hat's number. Left and up are minus, so left
    // gives -32767.
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20100, false), -32767);
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20100, true), 32767);
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20200, false), 0);
    // A diagonal drives both directions at once.
    SetHat(SDL_HAT_RIGHTDOWN);
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20100, false), 32767);
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20200, false), 32767);
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20300, false), 0);  // no such direction
    EXPECT_EQ(m_in.GetMappedAxisValue(0x20101, false), 0);  // no hat 1
    // The hat's four bits start at bit 27 in SDL's order of up, right, down, left, so right and
    // down are bits 28 and 29, which shift down to 0x6.
    EXPECT_EQ(m_in.GetJoystickButtonMask() >> 27, 0x6u);    // right and down
}

TEST_F(InputJoystick, AxisDeadZoneAndVirtualButtons) {
    // The two limits differ by one step: a mapped axis passes its value through, unscaled, from
    // 10922 on, while the virtual button needs more than that. At 10922 the axis therefore moves
    // with no button held.
    struct Row {
        int16_t v;
        int mapped;
        uint32_t bits;  // of axis 1: bit 16 positive, bit 22 negative
    } rows[] = {
        {0, 0, 0},
        {10921, 0, 0},
        {10922, 10922, 0},
        {10923, 10923, 1u << 16},
        {-10921, 0, 0},
        {-10923, -10923, 1u << 22},
        {32767, 32767, 1u << 16},
        {-32768, -32768, 1u << 22},
    };
    for (const Row &r : rows) {
        SetAxis(1, r.v);
        EXPECT_EQ(m_in.GetMappedAxisValue(1, false), r.mapped) << r.v;
        EXPECT_EQ(m_in.GetJoystickButtonMask() & ((1u << 16) | (1u << 22)), r.bits) << r.v;
    }
    EXPECT_EQ(m_in.GetMappedAxisValue(6, false), 0);   // beyond the device's axes
    EXPECT_EQ(m_in.GetMappedAxisValue(-1, false), 0);  // not mapped
    EXPECT_EQ(m_in.ReadJoystickAxis(7), 0);
}

TEST_F(InputJoystick, PollPostsAxesThenPressesThenReleases) {
    // Maps look to the left and right of hat 0. Hat left reads -32767, and the inversion makes it
    // 32767.
    in_joystick_lookaxis.Set(0x20100);
    in_joystick_lookinvert.Set("1");
    Session_ApplyJoystickMap(m_in);
    SetHat(SDL_HAT_LEFT);
    SetButton(0, true);
    SetButton(5, true);
    m_in.PollJoystick();
    auto got = Drain(m_queue);
    // One axis event, then three presses in ascending button number. Mapping the hat to look does
    // not take away its virtual button, unlike the buttons of a pair, so 30 is pressed as well.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, ev_joystick);
    EXPECT_EQ(got[0].data1, 32767);  // look, inverted
    EXPECT_EQ(got[0].data2, 0);
    EXPECT_EQ(got[1].type, ev_joybtndown);
    EXPECT_EQ(got[1].data1, 0);
    EXPECT_EQ(got[2].data1, 5);
    EXPECT_EQ(got[3].data1, 30);  // hat left

    // Nothing changed: only the axis event again.
    m_in.PollJoystick();
    got = Drain(m_queue);
    ASSERT_EQ(got.size(), 1u);

    // Every button let go: each release still reaches the game.
    in_joystick_lookaxis.Set("-1");
    Session_ApplyJoystickMap(m_in);
    SetHat(SDL_HAT_CENTERED);
    SetButton(0, false);
    SetButton(5, false);
    m_in.PollJoystick();
    got = Drain(m_queue);
    // Three releases and no axis event, as look is unmapped and the hat is centred.
    ASSERT_EQ(got.size(), 3u);
    for (const gameEvent_s &ev : got) {
        EXPECT_EQ(ev.type, ev_joybtnup);
    }
    EXPECT_EQ(got[0].data1, 0);
    EXPECT_EQ(got[1].data1, 5);
    EXPECT_EQ(got[2].data1, 30);
    EXPECT_EQ(m_in.joyButtonMask, 0u);
}

TEST_F(InputJoystick, RestValuesAreTheZero) {
    SetAxis(0, 1000);
    // The rest values are taken when the joystick is opened, so it has to be opened again with the
    // axis already at 1000. From then on 13000 reads as 13000 - 1000 = 12000.
    m_in.OpenJoystick(m_device);
    EXPECT_EQ(m_in.axisRest[0], 1000);
    SetAxis(0, 1000 + 12000);
    EXPECT_EQ(m_in.ReadJoystickAxis(0), 12000);
    SetAxis(0, -32768);
    EXPECT_EQ(m_in.ReadJoystickAxis(0), -32768);  // clamped, not -33768
    EXPECT_FALSE(m_in.IsJoyButtonDown(15));
    // TearDown calls CloseJoystick once more after this, so closing must also work with nothing
    // open.
    m_in.CloseJoystick();
    EXPECT_EQ(m_in.joystick, nullptr);
    m_in.PollJoystick();  // nothing open: nothing posted
    EXPECT_TRUE(m_queue.IsEmpty());
}

}  // namespace
