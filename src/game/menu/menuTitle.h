// The title menu (menu 0), the pause menu (3) and the key overview (22).
//
// The title menu is shown when no game runs: new game, training, load,
// options, quit; back and activate do not close it. The pause menu opens over
// play: resume, load, options, key overview, restart, quit. The key overview
// shows, for levels 1 to 8, the level piece (game variable "veskPieceFlags")
// and the keys listed in "defs/levelIconInfo.txt", lit when the hub's
// collected-key bits hold them; it reads those bits at every draw.
//
//   menuStack.ShowMenu(MENU_PAUSE);
//
// Starting a game, the training map and restarting are the hub manager's;
// quitting is the console's "quit". Main thread only.
#pragma once

#include "framework/array.h"
#include "game/menu/menu.h"

class zavMenuMain : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuMain);

public:
    zavMenuMain();
    // Five buttons: new game, training, load, options, quit.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }
    // Navigation only: back and activate never close the title menu.
    bool ProcessInput(const gameEvent_s *ev) override { return NavigateItems(ev); }

    static void OnButton(zavMenuObject *button);
    // The bottom of the button panel, in the menu's 320 x 320 units.
    static constexpr float PANEL_BOTTOM = 294.5f;
    // The footer lines' scale in a window of that height: full size where
    // they fit below the panel, smaller in a short window.
    static float FooterScale(float windowHeight);
};

class zavMenuPause : public zavImageMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuPause);

public:
    static constexpr const char *IMAGE = "gfx/hud/h_pause.tga";

    zavMenuPause();
    // Six buttons; loads the pause image.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    static void OnButton(zavMenuObject *button);
};

class zavMenuLevelKeys : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuLevelKeys);

public:
    static constexpr int NUM_LEVELS = 8;
    static constexpr const char *ICON_FILE = "defs/levelIconInfo.txt";
    static constexpr const char *PIECE_IMAGE = "gfx/hud/h_veskicon.tga";

    // One key icon of a level row.
    struct levelKeyIcon {
        int hub = -1;                 // index into the game's hub table; -1: none
        zavRefPtr<zavTexture> image;  // null: never drawn
        int bitNum = 0;               // bit of the hub's collected-key bits
    };

    zavMenuLevelKeys();
    ~zavMenuLevelKeys() override;
    // Reads the icon file, one back button, the piece image.
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // Empties the rows and fills them from the icon file (rows stay empty
    // when it is missing).
    void LoadIcons(const char *fileName);
    const zavArray<levelKeyIcon> &IconSet(int level) const { return m_iconSets[level]; }
    zavTexture *PieceImage() const { return m_pieceImage.Get(); }
    // Lets go of every image before the render resources shut down.
    void ReleaseImages();

    static void OnBack(zavMenuObject *button);

private:
    zavArray<levelKeyIcon> m_iconSets[NUM_LEVELS];
    zavRefPtr<zavTexture> m_pieceImage;
};
