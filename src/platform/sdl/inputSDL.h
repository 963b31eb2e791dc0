// The SDL implementation of the input system (see system/input.h).
#pragma once

#include <SDL.h>

#include "platform/eventQueue.h"

#include "platform/input.h"

struct gameEvent_s;

class zavInputSDL : public zavInput {
public:
    bool IsShiftDown(int key) override;
    bool IsCtrlDown(int key) override;
    bool IsAltDown(int key) override;
    void PollInput() override;
    void UpdateGrab() override;
    bool UpdateFocus() override;
    void CenterMouse() override;
    void Init() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    int TranslateKey(int sdlKey) override;
    int TranslateMouseButton(int sdlButton) override;
    bool IsCapsLockOn() override;
    void Shutdown() override;
    void OpenJoystick(int index) override;
    void CloseJoystick() override;

    // One SDL event to at most one input event, or to the quit.
    void TranslateEvent(const SDL_Event &ev);
    // The program's quit, or only quitHeld while holdQuit is set.
    void Quit();
    void PollMouse();
    // A motion event's distance: a move of the player's, counted in
    // pointerMoves, or the program's placing of the pointer.
    void NoteMotion(int dx, int dy);
    void PollJoystick();
    int GetMappedAxisValue(int mapping, bool invert);
    // Axis 0..5 from its rest value, -32768..32767; 0 for other axes.
    int ReadJoystickAxis(int axis);
    // An axis cvar claims the button as one of a button pair.
    bool IsButtonMappedToAxis(int button);
    uint32_t GetJoystickButtonMask();
    void PostJoystickButtonEvents();
    void ReadAxisRestValues();
    bool IsJoyButtonDown(int index);
    // The X server's time of an event SDL passes on as a window-system
    // event. Every one tells how the server's clock stands to the timer's;
    // one of a key or a button (input) also gives its moment to the key or
    // button event SDL delivers next (SDL stamps events only when it reads
    // them, which at a slow frame rate is long after they happened).
    void NoteServerTime(uint32_t serverMs, bool input);

    bool joystickStarted = false;
    bool hasFocus = false;
    bool mouseGrabbed = false;
    uint8_t lastMouseButtons = 0;
    SDL_Joystick *joystick = nullptr;
    int32_t joystickIndex = 0;
    int32_t axisRest[6] = {};
    uint32_t joyButtonMask = 0;

private:
    // With the moment of the input when known (keys and buttons under X11),
    // so the loop can hand it to the tick of its moment.
    void Post(const gameEvent_s &ev, const zavEventTime &when = zavEventTime{});
    // The moment NoteServerTime gave for this key or button event, taken.
    zavEventTime TakeEventTime();

    bool m_bServerTime = false;
    uint32_t m_serverTime = 0;
    bool m_bServerOffset = false;
    int32_t m_serverOffset = 0;  // timer ms − server ms, the smallest seen
    // Distance moved since the last move counted.
    int m_motionX = 0;
    int m_motionY = 0;
};
