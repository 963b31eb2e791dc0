// The options hub (menu 5) and five of its settings pages: audio (8),
// gameplay (9) with its two sub-pages head bobbing (25) and HUD options
// (26), and language (23). Settings widgets are bound to console variables,
// so a change takes effect at once and is written with the configuration at
// quit; the difficulty also lives in the game variable "g_difficulty".
//
//   menuStack.ShowMenu(MENU_OPTIONS);     // from the title or pause menu
//
// Gameplay's cvars are found by name when the pages are initialised
// (Cvar_Find); one nobody registered leaves its widget
// drawn but inert.
#pragma once

#include "game/menu/menu.h"

class zavMenuOptions : public zavImageMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuOptions);

public:
    static constexpr const char *IMAGE = "gfx/hud/h_options.tga";

    zavMenuOptions();
    // Nine buttons; loads the options image.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // Opens the page of the button's index; 8 closes the hub.
    static void OnButton(zavMenuObject *button);
};

class zavMenuAudio : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuAudio);

public:
    zavMenuAudio();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
};

class zavMenuGameplay : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuGameplay);

public:
    zavMenuGameplay();
    void Init() override;
    void Draw() override;
    // Also brings the cvar g_difficulty in line with the game variable.
    void Show() override;
    void Tick() override { TickWithItems(); }

    // The difficulty cycle's callback: the game variable follows the cvar,
    // then every live enemy adopts the new difficulty.
    static void OnDifficultyChanged(zavMenuObject *cycle);
};

class zavMenuLanguage : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuLanguage);

public:
    zavMenuLanguage();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
};

class zavMenuHeadBobbing : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuHeadBobbing);

public:
    zavMenuHeadBobbing();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
};

class zavMenuHUDOptions : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuHUDOptions);

public:
    zavMenuHUDOptions();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
};
