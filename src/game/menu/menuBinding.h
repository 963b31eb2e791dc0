// The key binding menus: a hub (menu 17) and four pages of one class,
// zavMenuBindingMgr: actions (18), weapons (19), automap (20) and menu
// controls (21). A page lists rows (a label and the bind text it stands
// for; the weapons' come from the game's weapon definitions) with every key
// bound to each row. Activating a row starts a capture of five seconds:
// the next key, mouse button, wheel step or joystick button with a name is
// added to the row, or taken off it when it is already there. Changes go
// straight into the key bindings and are written with the configuration at
// quit.
//
//   menuStack.ShowMenu(MENU_BINDINGS);     // from the input menu
//
// Inputs are taken on release (the wheel, which has none, on its step), so
// the press of a key has already run its old bindings when it is captured.
#pragma once

#include "framework/array.h"
#include "framework/str.h"
#include "game/menu/menu.h"

struct gameEvent_s;

// One row of a page.
struct zavMenuBindingEntry {
    const char *label;    // drawn as is
    int action;           // input action index, or -1 for a command row
    const char *command;  // the bind text
};

class zavMenuBindingMgr : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuBindingMgr);

public:
    static constexpr int CAPTURE_TICKS = 300;

    zavMenuBindingMgr() = default;

    // One button per row, then the back button.
    void Init() override;
    void Draw() override;
    // Counts a capture down; the widgets tick only while none runs.
    void Tick() override;
    // A running capture takes every event; else back and activate close the
    // page, else navigation.
    bool ProcessInput(const gameEvent_s *ev) override;

    // Row buttons: starts a capture of that row unless one runs.
    static void OnEntrySelected(zavMenuObject *button);
    // One capture attempt; true when the event was used.
    bool CaptureInput(const gameEvent_s *ev);
    // The key names of row i joined by " + " in capitals, or the
    // no-key text.
    zavStr RowKeysText(unsigned row) const;

    bool Capturing() const { return captureEntry != nullptr; }

    const char *title = "";
    const zavMenuBindingEntry *entries = nullptr;
    unsigned int entryCount = 0;
    const zavMenuBindingEntry *captureEntry = nullptr;
    int captureTicks = 0;

protected:
    void SetPage(const char *pageTitle, const zavMenuBindingEntry *table, unsigned int count);

private:
    void DrawPrompt();
};

class zavMenuActionBindings : public zavMenuBindingMgr {
    ZAV_CLASS_PROTOTYPE(zavMenuActionBindings);

public:
    zavMenuActionBindings();
    void Init() override;
};

// The weapons of the game's definitions ("defs/weaponInfo.txt"), one row
// per slot in slot order, named by their blocks; each row binds
// "weapon <slot>".
class zavMenuWeaponBindings : public zavMenuBindingMgr {
    ZAV_CLASS_PROTOTYPE(zavMenuWeaponBindings);

public:
    // As many rows as the page has room for; a game with more weapons gets a
    // warning naming its definitions.
    static constexpr int MAX_WEAPON_ROWS = 16;

    zavMenuWeaponBindings();
    // Reads the weapons (the definitions are loaded before the menus).
    void Init() override;

private:
    void ReadWeapons();

    zavArray<zavMenuBindingEntry> m_rows;
    zavArray<zavStr> m_labels;
    zavArray<zavStr> m_commands;
};

class zavMenuAutomapBindings : public zavMenuBindingMgr {
    ZAV_CLASS_PROTOTYPE(zavMenuAutomapBindings);

public:
    zavMenuAutomapBindings();
    void Init() override;
};

class zavMenuMenuBindings : public zavMenuBindingMgr {
    ZAV_CLASS_PROTOTYPE(zavMenuMenuBindings);

public:
    zavMenuMenuBindings();
    void Init() override;
};

// The hub: one button per page and back.
class zavMenuBindings : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuBindings);

public:
    zavMenuBindings();
    void Init() override;
    void Draw() override;
    void Tick() override { TickWithItems(); }

    // Index 0..3 opens page 18 + index, 4 closes the hub.
    static void OnButton(zavMenuObject *button);
};

// The page tables.
extern const zavMenuBindingEntry g_actionBindingEntries[9];
extern const zavMenuBindingEntry g_automapBindingEntries[3];
extern const zavMenuBindingEntry g_menuBindingEntries[7];
