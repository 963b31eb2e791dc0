// The input settings: a hub (menu 10, opened from the options menu) leading
// to the key bindings (menu 17), the mouse page (11) and the joystick page
// (12). Each setting widget is bound to its console variable, so a change
// takes effect at once and is written with the configuration at quit.
//
//   menuStack.ShowMenu(MENU_INPUT);
//
// The cvars are found by name when the pages are initialised
// (Cvar_Find); one nobody registered leaves its widget
// drawn but inert.
#pragma once

#include "game/menu/menu.h"

class zavMenuInput : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuInput);

public:
    zavMenuInput();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // 0 bindings, 1 mouse, 2 joystick, 3 back.
    static void OnButton(zavMenuObject *button);
};

class zavMenuMouse : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuMouse);

public:
    zavMenuMouse();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // Closes the page for the back button (index 4).
    static void OnBack(zavMenuObject *button);
};

class zavMenuJoyStick : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuJoyStick);

public:
    zavMenuJoyStick();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // Closes the page for the back button (index 5).
    static void OnBack(zavMenuObject *button);
};
