// The SDL implementation of the input system (see system/input.h).
#pragma once

#include <SDL.h>

#include "system/input.h"

struct gameEvent;
class zavCvar;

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
    void PollMouse();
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

    bool joystickStarted = false;
    bool hasFocus = false;
    bool mouseGrabbed = false;
    uint8_t lastMouseButtons = 0;
    SDL_Joystick *joystick = nullptr;
    int32_t joystickIndex = 0;
    int32_t axisRest[6] = {};
    uint32_t joyButtonMask = 0;

private:
    void Post(const gameEvent &ev);
};

extern zavCvar in_joystick_xaxis;
extern zavCvar in_joystick_yaxis;
extern zavCvar in_joystick_strafeaxis;
extern zavCvar in_joystick_lookaxis;
extern zavCvar in_joystick_xinvert;
extern zavCvar in_joystick_yinvert;
extern zavCvar in_joystick_strafeinvert;
extern zavCvar in_joystick_lookinvert;
extern zavCvar in_profilejoybuttons;
