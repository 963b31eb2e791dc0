// The save page (menu 6) and the load page (menu 7): sixteen slot rows, each
// showing the hub name of the saved map as its label and the save's
// description centred in the row, and a back button.
//
// Saving into a free slot happens at once; an occupied slot asks first
// (overwrite). The page a save area opens (alone, not over the pause menu)
// closes once the save is written, and play goes on. Loading asks first, warns about a save of another version and
// refuses a damaged one; a confirmed load closes every menu while the load
// request proceeds.
//
//   menuStack.ShowMenu(MENU_SAVE);
//
// The file work belongs to the game's save games (saveGames). Main thread only.
#pragma once

#include "framework/str.h"
#include "game/menu/menu.h"
#include "game/save/saveGame.h"  // MAX_SAVE_GAMES

// The slot rows and back button, the summaries and the drawing of both pages.
class zavMenuSaveSlots : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuSaveSlots);

public:
    zavMenuSaveSlots() = default;
    // Slot buttons 0..15 and the back button 16.
    void Init() override;
    void Draw() override;

    // Rereads the 16 summaries: labels get the hub names, "$str_083" when
    // a slot has none.
    void RefreshSummaries();

    zavStr descriptions[MAX_SAVE_GAMES];

protected:
    // The slot buttons' callback.
    virtual zavMenuCallback SlotCallback() const { return nullptr; }
    // Title key, title box colour, body box colour.
    virtual const char *Title() const { return ""; }
    virtual void TitleColour(int &r, int &g, int &b) const { r = g = b = 0; }
    virtual void BodyColour(int &r, int &g, int &b) const { r = g = b = 0; }
};

class zavMenuSave : public zavMenuSaveSlots {
    ZAV_CLASS_PROTOTYPE(zavMenuSave);

public:
    zavMenuSave();
    // The summaries are reread on the next tick.
    void Show() override;
    void Tick() override;

    // A free slot saves at once; an occupied one asks to overwrite.
    static void OnSlot(zavMenuObject *button);
    // Yes to the overwrite question.
    static void OnOverwrite(zavMenuObject *button);
    static int PendingSlot();
    static bool RefreshPending();

protected:
    zavMenuCallback SlotCallback() const override { return OnSlot; }
    const char *Title() const override { return "$str_086"; }
    void TitleColour(int &r, int &g, int &b) const override { r = 50, g = 10, b = 50; }
    void BodyColour(int &r, int &g, int &b) const override { r = 50, g = 30, b = 30; }
};

class zavMenuLoad : public zavMenuSaveSlots {
    ZAV_CLASS_PROTOTYPE(zavMenuLoad);

public:
    zavMenuLoad();
    // Forgets the pending slot and rereads the summaries at once.
    void Show() override;
    void Tick() override { TickWithItems(); }

    static void OnSlot(zavMenuObject *button);
    // Yes to the load question.
    static void OnLoad(zavMenuObject *button);
    static int PendingSlot();

protected:
    zavMenuCallback SlotCallback() const override { return OnSlot; }
    const char *Title() const override { return "$str_089"; }
    void TitleColour(int &r, int &g, int &b) const override { r = 10, g = 10, b = 50; }
    void BodyColour(int &r, int &g, int &b) const override { r = 30, g = 30, b = 50; }
};
