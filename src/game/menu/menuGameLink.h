// What the menus need of the game object: the menu stack (open, close, the
// two standard dialogs), the menu command flag word, menu sounds, and text in
// the two game fonts. The program's wiring installs the game object's link
// with Menu_SetGameLink.
//
//   Menu_GameLink().ShowMenu(MENU_OPTIONS);
//   Menu_GameLink().PlaySound("sounds/shaders/ready_pistol.zsnd");
//   if (Menu_GameLink().MenuFlags() & MCF_SELECT) ...
//
// Main thread only.
#pragma once

#include <cstdint>

class zavFont;
class zavStr;
class zavMenuObject;

// A widget's action; it receives the widget (menus switch on its index).
using zavMenuCallback = void (*)(zavMenuObject *widget);

// Bits of the menu command flag word, set by the menu console commands and
// cleared at the end of every game tick.
enum : uint32_t {
    MCF_UP = 0x001,
    MCF_RIGHT = 0x002,
    MCF_DOWN = 0x004,
    MCF_LEFT = 0x008,
    MCF_SELECT = 0x010,  // "menu_select" pressed
    MCF_CANCEL = 0x020,
    MCF_BACK = 0x040,
    MCF_ACTIVATE = 0x080,
    MCF_SELECT_RELEASED = 0x100,  // "menu_select 1"
};

class zavMenuGameLink {
public:
    virtual ~zavMenuGameLink() = default;

    // Opens menu id over the current one (nothing when it is current).
    virtual void ShowMenu(int id) = 0;
    // Closes one menu level, or every menu.
    virtual void CloseMenu(bool all) = 0;
    // Fills the confirm box with the translations of key1 and key2 and the
    // function run on yes, then opens it.
    virtual void ShowConfirmMenu(const zavStr &key1, const zavStr &key2, zavMenuCallback yes) = 0;
    // Fills the message box the same way, then opens it.
    virtual void ShowMessageBox(const zavStr &key1, const zavStr &key2) = 0;

    // Plays a sound shader with no source at full volume.
    virtual void PlaySound(const char *shader) = 0;

    // The game fonts; null while absent (text is then not drawn).
    virtual zavFont *BigFont() = 0;
    virtual zavFont *SmallFont() = 0;
    // A quarter-brightness drop shadow (offset 4 x scale big, 2 x scale
    // small), then the text; colours packed with red in the low byte, each
    // glyph shaded from colour1 at its top to colour2 at its bottom.
    virtual void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                             uint32_t colour2) = 0;
    virtual void DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t colour1,
                               uint32_t colour2) = 0;

    // The menu command flag word (MCF_ bits).
    virtual uint32_t MenuFlags() = 0;
    virtual void SetMenuFlags(uint32_t flags) = 0;
};

// Borrowed; checked: a menu needs the game's link.
void Menu_SetGameLink(zavMenuGameLink *link);
zavMenuGameLink &Menu_GameLink();
