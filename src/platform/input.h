// The input system: turns the platform's keyboard, mouse, window and joystick
// state into the engine's input events (platform/eventQueue.h) and posts
// them into the session's queue, which the main loop drains after each poll.
// It also owns mouse capture and window focus and answers modifier queries.
//
// One static zavInputSDL is reached through `inputSys`.
//
//   inputSys->PollInput();              // the session, once per tick
//   if (inputSys->IsShiftDown(key)) ...
//   inputSys->grabWanted = true;        // the play loop wants the mouse
//
// Joystick axes are chosen by the joystick map (the session fills it from the
// in_joystick_* cvars before each poll): -1 none, an axis number,
// 0x10000 | plusButton << 8 | minusButton for a button pair, or
// 0x20000 | direction << 8 | hat (direction 1 horizontal, 2 vertical).
#pragma once

#include <cstdint>

class zavEventQueue;

// Engine key codes produced by the translation (see framework/keys.h).
constexpr int KEY_DELETE = 275;
constexpr int KEY_LCTRL = 299;
constexpr int KEY_LSHIFT = 300;
constexpr int KEY_LALT = 301;
constexpr int KEY_RCTRL = 302;
constexpr int KEY_RSHIFT = 303;
constexpr int KEY_RALT = 304;

// Mouse button codes in events.
constexpr int MOUSE_WHEEL_UP = 4;
constexpr int MOUSE_WHEEL_DOWN = 5;

// Joystick axis values beyond this count as a virtual button press; values
// from -JOY_DEAD_ZONE to JOY_DEAD_ZONE read 0 as a mapped axis.
constexpr int JOY_DEAD_ZONE = 10921;
constexpr int JOY_BUTTON_THRESHOLD = 10922;
constexpr int JOY_VIRTUAL_BUTTONS = 31;

// The joystick map's four axes: the sources of turning (x), moving forward (y), strafing and looking.
enum zavJoystickAxis : int32_t { JOY_AXIS_TURN = 0, JOY_AXIS_FORWARD = 1, JOY_AXIS_STRAFE = 2, JOY_AXIS_LOOK = 3 };

struct zavJoystickMap {
    int32_t axis[4] = {-1, -1, -1, -1};
    bool invert[4] = {false, false, false, false};
    // Each virtual button is printed (developer lines) as it is pressed.
    bool profileButtons = false;
};

class zavInput {
public:
    virtual ~zavInput() = default;

    // Whether the modifier is held now; key is the key being handled.
    virtual bool IsShiftDown(int key) = 0;
    virtual bool IsCtrlDown(int key) = 0;
    virtual bool IsAltDown(int key) = 0;
    virtual void PollInput() = 0;
    virtual void UpdateGrab() = 0;
    virtual bool UpdateFocus() = 0;
    virtual void CenterMouse() = 0;
    virtual void Init() = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // A platform key or button code as the engine's.
    virtual int TranslateKey(int sdlKey) = 0;
    virtual int TranslateMouseButton(int sdlButton) = 0;
    virtual bool IsCapsLockOn() = 0;
    virtual void Shutdown() = 0;
    virtual void OpenJoystick(int index) = 0;
    virtual void CloseJoystick() = 0;

    // Where events go; null means the default queue, the session's, which the
    // session sets as it is built (with none either, events are dropped).
    void SetEventQueue(zavEventQueue *queue) { m_queue = queue; }
    static void SetDefaultEventQueue(zavEventQueue *queue);

    zavJoystickMap joystickMap;

    // The game wants the mouse captured (menus and the play loop write it).
    bool grabWanted = false;
    // While set, a quit (the window closed, SIGTERM) is not carried out by
    // the poll but noted in quitHeld, for a caller that has a thread and
    // resources of its own to stop first (the movie player); it quits once
    // that is done.
    bool holdQuit = false;
    bool quitHeld = false;
    // Absolute mouse position in window pixels, refreshed every poll.
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    // Counts the player's moves of the free pointer over the window (two
    // pixels or more since the last one counted). Where the program puts it
    // (a centring, the grab's release) and where it enters the window are no
    // move: SDL reports those as motion of no distance.
    uint32_t pointerMoves = 0;
    // Counts the times the window lost the input focus.
    uint32_t focusLosses = 0;

protected:
    zavEventQueue *m_queue = nullptr;
};

extern zavInput *inputSys;
