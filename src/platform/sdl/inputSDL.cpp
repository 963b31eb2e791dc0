/*
 * Gathers SDL input once per poll and posts it as engine events. PollInput settles focus and grab
 * first, since the later steps depend on both, then translates the queued SDL events, and last
 * samples the mouse and joystick, whose state is read rather than taken from events. Under X11 the
 * window system's own messages supply a server time, which is converted to the program's clock and
 * attached to the next key or button event. Joystick buttons, axes and a hat are folded into one
 * bit mask, and its changes from poll to poll become press and release events.
 */
#include "platform/sdl/inputSDL.h"

#include <cstdlib>

#include "platform/eventQueue.h"
#include "platform/sdl/systemSDL.h"
#include "platform/system.h"
#include "platform/timer.h"

// Last: the window system's headers define short names (None, Status ...).
#include <SDL_syswm.h>

namespace {
zavInputSDL s_inputSDL;
// Constant-initialised; the session sets it during static initialisation.
zavEventQueue *s_defaultQueue = nullptr;

constexpr int AXIS_PAIR = 0x10000;
constexpr int AXIS_HAT = 0x20000;
constexpr int AXIS_MAX = 32767;
constexpr int SCANCODE_BIT = 0x40000000;

bool ModState(int mask) { return (SDL_GetModState() & mask) != 0; }

// The GUI key counts as Ctrl here just as in IsCtrlDown, so an event's modifier bits and a live
// query agree.
int32_t ModifierBits(uint16_t mod) {
    return ((mod & KMOD_SHIFT) ? EV_MOD_SHIFT : 0) | ((mod & (KMOD_CTRL | KMOD_GUI)) ? EV_MOD_CTRL : 0) |
           ((mod & KMOD_ALT) ? EV_MOD_ALT : 0) | ((mod & KMOD_CAPS) ? EV_MOD_CAPS : 0);
}

// The X server's time of the window-system events that carry one.
void NoteWindowSystemEvent(zavInputSDL &input, const SDL_SysWMmsg *msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // The message is a union: the subsystem must be checked before its x11 member is read.
    if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent &x = msg->msg.x11.event;
    switch (x.type) {
        case KeyPress:
        case KeyRelease:
            // Key and button times are kept to stamp an event (true); motion, crossing and
            // property times only help to estimate the clock offset (false).
            input.NoteServerTime(static_cast<uint32_t>(x.xkey.time), true);
            break;
        case ButtonPress:
        case ButtonRelease:
            input.NoteServerTime(static_cast<uint32_t>(x.xbutton.time), true);
            break;
        case MotionNotify:
            input.NoteServerTime(static_cast<uint32_t>(x.xmotion.time), false);
            break;
        case EnterNotify:
        case LeaveNotify:
            input.NoteServerTime(static_cast<uint32_t>(x.xcrossing.time), false);
            break;
        case PropertyNotify:
            input.NoteServerTime(static_cast<uint32_t>(x.xproperty.time), false);
            break;
        default:
            break;
    }
#else
    (void)input;
    (void)msg;
#endif
}
}  // namespace

zavInput *inputSys = &s_inputSDL;

void zavInput::SetDefaultEventQueue(zavEventQueue *queue) { s_defaultQueue = queue; }

void zavInputSDL::Post(const gameEvent_s &ev, const zavEventTime &when) {
    // A full queue drops the newest event (see zavEventQueue::Post).
    zavEventQueue *queue = m_queue != nullptr ? m_queue : s_defaultQueue;
    if (queue != nullptr) {
        Session_PostEvent(*queue, ev, when);
    }
}

// Keeps the estimate of program clock minus server clock, and with input set also holds the time
// for TakeEventTime. For example, program time 5000 against server time 4200 gives 800; a later
// 5100 against 4320 gives 780 and replaces it, while 5400 against 4500 gives 900, a message read
// late, and changes nothing. The gap is signed because the server's clock may be ahead.
void zavInputSDL::NoteServerTime(uint32_t serverMs, bool input) {
    if (timerSys == nullptr) {
        return;
    }
    // An event is read after it happened, never before: the smallest gap
    // seen between the two clocks is their offset. A server clock that jumps
    // back by a minute (a new server) starts the estimate again.
    const int32_t seen = static_cast<int32_t>(timerSys->GetMS() - serverMs);
    if (!m_bServerOffset || seen < m_serverOffset || seen - m_serverOffset > 60000) {
        m_serverOffset = seen;
        m_bServerOffset = true;
    }
    if (input) {
        m_serverTime = serverMs;
        m_bServerTime = true;
    }
}

// Converts the held server time to the program's clock and uses it up: with an offset of 780,
// server time 4200 becomes 4980. Clearing the flag keeps an old time from stamping an event that
// brought none of its own.
zavEventTime zavInputSDL::TakeEventTime() {
    zavEventTime when;
    if (m_bServerTime && m_bServerOffset) {
        when.ms = m_serverTime + static_cast<uint32_t>(m_serverOffset);
        when.known = true;
    }
    m_bServerTime = false;
    return when;
}

// The modifier queries ignore their key argument and read SDL's current modifier state, left and
// right keys alike.
bool zavInputSDL::IsShiftDown(int) { return ModState(KMOD_LSHIFT | KMOD_RSHIFT); }
bool zavInputSDL::IsCtrlDown(int) { return ModState(KMOD_CTRL | KMOD_GUI); }
bool zavInputSDL::IsAltDown(int) { return ModState(KMOD_ALT); }
bool zavInputSDL::IsCapsLockOn() { return ModState(KMOD_CAPS); }

// Maps an SDL key code to the engine's and gives 0 for one it has no code for. The ASCII ranges
// leave out 65 to 90 because SDL names letter keys by their lower-case codes.
int zavInputSDL::TranslateKey(int key) {
    if (key == 8 || key == 9 || key == 13 || key == 27 || (key >= 32 && key <= 64) || (key >= 91 && key <= 122)) {
        return key;
    }
    if (key == 127) {
        return KEY_DELETE;
    }
    if (key & SCANCODE_BIT) {
        const int scancode = key & ~SCANCODE_BIT;
        // Caps Lock, F1..F12, the navigation block, the arrows and the keypad.
        if (scancode >= 57 && scancode <= 99) {
            // The block keeps its order: Caps Lock, 57, becomes 256, F1, 58, becomes 257, and the
            // last, 99, becomes 298, just below KEY_LCTRL. SDL reports Delete as 127, handled
            // above, and KEY_DELETE is the same 275 that its scancode 76 would give here.
            return scancode + 199;
        }
        switch (scancode) {
            case 224:
                return KEY_LCTRL;
            case 225:
                return KEY_LSHIFT;
            case 226:
                return KEY_LALT;
            case 228:
                return KEY_RCTRL;
            case 229:
                return KEY_RSHIFT;
            case 230:
                return KEY_RALT;
            default:
                break;
        }
    }
    return 0;
}

// The extra buttons start at 6 because 4 and 5 are the wheel's two directions. SDL numbers the
// middle button 2 and the right one 3, as the engine does.
int zavInputSDL::TranslateMouseButton(int button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_RIGHT:
            return 3;
        case SDL_BUTTON_X1:
            return 6;
        case SDL_BUTTON_X2:
            return 7;
        default:
            return 0;
    }
}

void zavInputSDL::Init() {
    // The window system's own events carry the X server's time of each key
    // and button (see NoteServerTime).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_PumpEvents();
    CenterMouse();
    joystickStarted = SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) >= 0;
    if (!joystickStarted) {
        sys->Warning("Joystick not supported on this machine\n");
    } else {
        // An index of -1 means that no joystick was chosen, so the first one present is taken.
        // With none present the -1 goes on to OpenJoystick, which then opens nothing.
        if (joystickIndex == -1 && SDL_NumJoysticks() >= 1) {
            joystickIndex = 0;
        }
        OpenJoystick(joystickIndex);
    }
    sys->Printf("Input Initialized\n");
}

void zavInputSDL::Shutdown() {
    // The device is closed while its subsystem still runs. The flag then lets the subsystem be
    // quit only once, and only if it started here.
    CloseJoystick();
    if (joystickStarted) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        joystickStarted = false;
    }
}

// Any open joystick is closed first, and the index is remembered even when it is out of range or
// the device fails to open; joystick then stays null, which the reading methods check.
void zavInputSDL::OpenJoystick(int index) {
    CloseJoystick();
    joystickIndex = index;
    if (index >= 0 && index < SDL_NumJoysticks()) {
        joystick = SDL_JoystickOpen(index);
        if (joystick != nullptr) {
            SDL_JoystickEventState(SDL_ENABLE);
            ReadAxisRestValues();
        }
    }
}

void zavInputSDL::CloseJoystick() {
    if (joystick != nullptr) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
}

// Records where each of the first six axes stands as the device is opened, and ReadJoystickAxis
// subtracts it. An axis that rests at one end, as some triggers do, would otherwise look fully
// pushed. The values are cleared first so that none carries over from an earlier device.
void zavInputSDL::ReadAxisRestValues() {
    for (int &r : axisRest) {
        r = 0;
    }
    if (joystick == nullptr) {
        return;
    }
    const int n = SDL_JoystickNumAxes(joystick);
    for (int i = 0; i < n && i < 6; i++) {
        axisRest[i] = SDL_JoystickGetAxis(joystick, i);
    }
}

void zavInputSDL::CenterMouse() {
    if (!hasFocus) {
        return;
    }
    sys->WarpMouseToCenter();
    // The warp's motion has to reach the queue before it can be flushed below.
    SDL_PumpEvents();
    // Drops the motion the warp itself caused, and the grab's release before
    // it: SDL reports the jumps from where it thought the pointer was with a
    // distance, and where the program puts the pointer is no move of the player's.
    SDL_GetRelativeMouseState(nullptr, nullptr);
    SDL_FlushEvent(SDL_MOUSEMOTION);
    m_motionX = m_motionY = 0;
}

void zavInputSDL::CaptureMouse() {
    SDL_SetRelativeMouseMode(SDL_TRUE);
    sys->SetWindowGrab(true);
}

void zavInputSDL::ReleaseMouse() {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    sys->SetWindowGrab(false);
    // When the release comes from lost focus, hasFocus is already false and CenterMouse returns at
    // once, so the pointer is not pulled away from another window.
    CenterMouse();
}

bool zavInputSDL::UpdateFocus() {
    SDL_PumpEvents();
    const uint32_t flags = sys->GetWindowFlags();
    const bool had = hasFocus;
    // Either kind of focus is enough: a window that has lost the keyboard but still has the
    // pointer over it stays focused, and no loss is counted until both are gone.
    hasFocus = (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
               (flags & (SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS));
    if (had && !hasFocus) {
        focusLosses++;
    }
    return hasFocus;
}

void zavInputSDL::UpdateGrab() {
    // Capture and release run only on a change.
    if (hasFocus && grabWanted) {
        if (!mouseGrabbed) {
            CaptureMouse();
        }
        mouseGrabbed = true;
    } else {
        if (mouseGrabbed) {
            ReleaseMouse();
        }
        mouseGrabbed = false;
    }
}

void zavInputSDL::Quit() {
    if (holdQuit) {
        quitHeld = true;
        return;
    }
    sys->Shutdown();
}

void zavInputSDL::PollInput() {
    if (zavSystem::QuitSignalled()) {
        Quit();
    }
    // Focus comes before grab because UpdateGrab reads hasFocus, and both come before the events,
    // which are dropped or kept by these flags.
    UpdateFocus();
    UpdateGrab();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        TranslateEvent(ev);
        SDL_PumpEvents();
    }
    // Sampled after the queue is drained, so the motion and joystick events of this poll follow
    // its key and button events.
    PollMouse();
    PollJoystick();
}

void zavInputSDL::TranslateEvent(const SDL_Event &ev) {
    if (ev.type == SDL_SYSWMEVENT) {
        // Posts nothing itself: the time it notes waits for the key or button event that SDL
        // derives from the same message.
        NoteWindowSystemEvent(*this, ev.syswm.msg);
        return;
    }
    // Taken by every key and button event, posted or not, so that it never
    // passes to a later one.
    const bool stamped = ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP || ev.type == SDL_MOUSEBUTTONDOWN ||
                         ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_MOUSEWHEEL;
    const zavEventTime when = stamped ? TakeEventTime() : zavEventTime{};
    gameEvent_s out = {};
    switch (ev.type) {
        case SDL_QUIT:
            // Closing the window (and SIGTERM, which SDL turns into this).
            Quit();
            return;
        case SDL_WINDOWEVENT:
            // A close request is left to SDL_QUIT, so it does not disturb the focus or the grab.
            if (ev.window.event != SDL_WINDOWEVENT_CLOSE) {
                UpdateFocus();
                UpdateGrab();
            }
            return;
        case SDL_KEYDOWN:
            // The console has its own key repeat.
            if (!hasFocus || ev.key.repeat != 0) {
                return;
            }
            out.type = ev_keydown;
            out.data1 = TranslateKey(ev.key.keysym.sym);
            out.data2 = ModifierBits(ev.key.keysym.mod);
            break;
        case SDL_KEYUP:
            if (!hasFocus) {
                return;
            }
            out.type = ev_keyup;
            out.data1 = TranslateKey(ev.key.keysym.sym);
            out.data2 = ModifierBits(ev.key.keysym.mod);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!hasFocus) {
                return;
            }
            out.type = ev.type == SDL_MOUSEBUTTONDOWN ? ev_mousedown : ev_mouseup;
            out.data1 = TranslateMouseButton(ev.button.button);
            break;
        case SDL_MOUSEMOTION:
            NoteMotion(ev.motion.xrel, ev.motion.yrel);
            return;
        case SDL_MOUSEWHEEL:
            // A purely horizontal scroll (touchpads) is no notch of the wheel.
            if (!hasFocus || ev.wheel.y == 0) {
                return;
            }
            // A wheel turn is posted as a press alone, with no ev_mouseup to follow, and one SDL
            // event makes one press however large its y is.
            out.type = ev_mousedown;
            out.data1 = ev.wheel.y > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
            break;
        default:
            return;
    }
    Post(out, when);
}

void zavInputSDL::NoteMotion(int dx, int dy) {
    // Grabbed, the pointer is play's look; no distance is the program's own
    // placing (a warp, the pointer entering the window), which also starts
    // the count of distance afresh.
    if (mouseGrabbed || !hasFocus || (dx == 0 && dy == 0)) {
        m_motionX = m_motionY = 0;
        return;
    }
    // Small steps add up with their signs: two moves of 1 to the right make 2 and count once,
    // while 1 right and 1 left cancel out and count nothing.
    m_motionX += dx;
    m_motionY += dy;
    if (std::abs(m_motionX) > 1 || std::abs(m_motionY) > 1) {
        pointerMoves++;
        m_motionX = m_motionY = 0;
    }
}

// The absolute position is refreshed in any state, but an ev_mouse event is posted only while the
// mouse is grabbed and the window focused.
void zavInputSDL::PollMouse() {
    int x = 0;
    int y = 0;
    const uint32_t buttons = SDL_GetMouseState(&x, &y);
    mouseX = x;
    mouseY = y;
    if (!mouseGrabbed || !hasFocus) {
        return;
    }
    int dx = 0;
    int dy = 0;
    // SDL returns the motion gathered since the last such call and resets it, so each distance is
    // delivered once. CenterMouse uses the same call to throw motion away.
    SDL_GetRelativeMouseState(&dx, &dy);
    // While a button is held, and once more after its release, even without motion.
    if (dx != 0 || dy != 0 || (buttons & 0xFF) != 0 || lastMouseButtons != 0) {
        Post(gameEvent_s{ev_mouse, dx, dy, mouseX, mouseY});
    }
    lastMouseButtons = static_cast<uint8_t>(buttons);
}

// Gives an axis relative to its rest value, or 0 without a joystick or outside axes 0 to 5, the
// range axisRest is filled for.
int zavInputSDL::ReadJoystickAxis(int axis) {
    if (joystick == nullptr || axis < 0 || axis > 5) {
        return 0;
    }
    // Subtracting the rest value can leave the 16-bit range: an axis resting at -32768 and pushed
    // to 32767 gives 65535, which is cut to 32767.
    int v = SDL_JoystickGetAxis(joystick, axis) - axisRest[axis];
    if (v > AXIS_MAX) {
        v = AXIS_MAX;
    } else if (v < -32768) {
        v = -32768;
    }
    return v;
}

// Decodes one entry of the joystick map into a value on the axis scale. The pair and hat flags are
// tested first, since a plain axis number has neither.
int zavInputSDL::GetMappedAxisValue(int m, bool invert) {
    if (m < 0 || joystick == nullptr) {
        return 0;
    }
    int value = 0;
    if (m & AXIS_PAIR) {
        // For 0x10302 the minus button is 2 and the plus button is 3. Holding both, or neither,
        // leaves 0, and a button the device lacks reads as up.
        const int minus = m & 0xFF;
        const int plus = (m >> 8) & 0xFF;
        const int numButtons = SDL_JoystickNumButtons(joystick);
        const bool minusDown = minus < numButtons && SDL_JoystickGetButton(joystick, minus);
        const bool plusDown = plus < numButtons && SDL_JoystickGetButton(joystick, plus);
        if (minusDown && !plusDown) {
            value = -AXIS_MAX;
        } else if (plusDown && !minusDown) {
            value = AXIS_MAX;
        }
    } else if (m & AXIS_HAT) {
        const int hat = m & 0xFF;
        const int direction = (m >> 8) & 0xFF;
        if (hat < SDL_JoystickNumHats(joystick)) {
            // The hat is a set of bits, so a diagonal such as left and up drives a horizontal and
            // a vertical entry at the same time.
            const uint8_t h = SDL_JoystickGetHat(joystick, hat);
            if (direction == 1) {
                value = (h & SDL_HAT_LEFT) ? -AXIS_MAX : ((h & SDL_HAT_RIGHT) ? AXIS_MAX : 0);
            } else if (direction == 2) {
                value = (h & SDL_HAT_UP) ? -AXIS_MAX : ((h & SDL_HAT_DOWN) ? AXIS_MAX : 0);
            }
        }
    } else if (m < SDL_JoystickNumAxes(joystick)) {
        value = ReadJoystickAxis(m);
        // The value is cut, not rescaled: 10921 reads 0 and 10922 reads 10922, so an axis jumps as
        // it leaves the dead zone.
        if (value >= -JOY_DEAD_ZONE && value <= JOY_DEAD_ZONE) {
            value = 0;
        }
    }
    return invert ? -value : value;
}

// Tells whether a button is half of a pair that drives an axis. IsJoyButtonDown then hides it, so
// that one press does not both move the player and act as a button.
bool zavInputSDL::IsButtonMappedToAxis(int button) {
    for (const int m : joystickMap.axis) {
        if (m >= 0 && (m & AXIS_PAIR) && (button == (m & 0xFF) || button == ((m >> 8) & 0xFF))) {
            return true;
        }
    }
    return false;
}

bool zavInputSDL::IsJoyButtonDown(int index) {
    if (joystick == nullptr || index < 0 || index > 14 || index >= SDL_JoystickNumButtons(joystick)) {
        return false;
    }
    return !IsButtonMappedToAxis(index) && SDL_JoystickGetButton(joystick, index) != 0;
}

// Packs the joystick into 31 bits: 0 to 14 are buttons, 15 to 20 axes pushed positive, 21 to 26
// the same axes pushed negative, and 27 to 30 the first hat's up, right, down and left. Axis 2
// thus gives bit 17 or bit 23. Only buttons used in a pair are left out; an axis or hat in the
// joystick map still sets its bits here.
uint32_t zavInputSDL::GetJoystickButtonMask() {
    if (joystick == nullptr) {
        return 0;
    }
    uint32_t mask = 0;
    for (int i = 0; i < 15; i++) {
        if (IsJoyButtonDown(i)) {
            mask |= 1u << i;
        }
    }
    const int numAxes = SDL_JoystickNumAxes(joystick);
    for (int i = 0; i < 6 && i < numAxes; i++) {
        const int v = ReadJoystickAxis(i);
        if (v > JOY_BUTTON_THRESHOLD) {
            mask |= 1u << (15 + i);
        } else if (v < -JOY_BUTTON_THRESHOLD) {
            mask |= 1u << (21 + i);
        }
    }
    if (SDL_JoystickNumHats(joystick) > 0) {
        const uint8_t h = SDL_JoystickGetHat(joystick, 0);
        if (h & SDL_HAT_UP)
            mask |= 1u << 27;
        if (h & SDL_HAT_RIGHT)
            mask |= 1u << 28;
        if (h & SDL_HAT_DOWN)
            mask |= 1u << 29;
        if (h & SDL_HAT_LEFT)
            mask |= 1u << 30;
    }
    return mask;
}

// Compares this poll's mask with the last one and posts only the differences, presses before
// releases. Going from buttons 0 and 1 to buttons 1 and 2 posts a press of 2, then a release of 0,
// and nothing for 1, which stayed down.
void zavInputSDL::PostJoystickButtonEvents() {
    const uint32_t mask = GetJoystickButtonMask();
    const uint32_t old = joyButtonMask;
    for (int i = 0; i < JOY_VIRTUAL_BUTTONS; i++) {
        if ((mask & (1u << i)) && !(old & (1u << i))) {
            if (joystickMap.profileButtons) {
                sys->DPrintf("%i\n", i);
            }
            Post(gameEvent_s{ev_joybtndown, i, 0, 0, 0});
        }
    }
    joyButtonMask = mask;
    // Also when nothing is held any more: the last release must reach the game.
    for (int i = 0; i < JOY_VIRTUAL_BUTTONS; i++) {
        if ((old & (1u << i)) && !(mask & (1u << i))) {
            Post(gameEvent_s{ev_joybtnup, i, 0, 0, 0});
        }
    }
}

void zavInputSDL::PollJoystick() {
    if (joystick == nullptr) {
        return;
    }
    const zavJoystickMap &j = joystickMap;
    const int x = GetMappedAxisValue(j.axis[JOY_AXIS_TURN], j.invert[JOY_AXIS_TURN]);
    const int y = GetMappedAxisValue(j.axis[JOY_AXIS_FORWARD], j.invert[JOY_AXIS_FORWARD]);
    const int strafe = GetMappedAxisValue(j.axis[JOY_AXIS_STRAFE], j.invert[JOY_AXIS_STRAFE]);
    const int look = GetMappedAxisValue(j.axis[JOY_AXIS_LOOK], j.invert[JOY_AXIS_LOOK]);
    // Posted on every poll while any mapped axis is off zero, and not at all once they are all at
    // rest.
    if (x != 0 || y != 0 || strafe != 0 || look != 0) {
        Post(gameEvent_s{ev_joystick, look, x, y, strafe});
    }
    // Runs whether or not an axis event was posted, since buttons can change while the sticks are
    // still.
    PostJoystickButtonEvents();
}
