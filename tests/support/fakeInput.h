// An explicit fake of the input system for tests that put their own in
// `inputSys`: polling posts nothing, there is no mouse, focus or joystick,
// codes translate to themselves and a modifier is down when the key itself is
// one. Tests derive from it and override only what they drive or record.
#pragma once

#include "platform/input.h"

class zavFakeInput : public zavInput {
public:
    bool IsShiftDown(int key) override { return key == KEY_LSHIFT || key == KEY_RSHIFT; }
    bool IsCtrlDown(int key) override { return key == KEY_LCTRL || key == KEY_RCTRL; }
    bool IsAltDown(int key) override { return key == KEY_LALT || key == KEY_RALT; }
    void PollInput() override {}
    void UpdateGrab() override {}
    bool UpdateFocus() override { return false; }
    void CenterMouse() override {}
    void Init() override {}
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    int TranslateKey(int sdlKey) override { return sdlKey; }
    int TranslateMouseButton(int sdlButton) override { return sdlButton; }
    bool IsCapsLockOn() override { return false; }
    void Shutdown() override {}
    void OpenJoystick(int) override {}
    void CloseJoystick() override {}
};
