/*
 * Runs the save and load pages, which share slot rows, summaries and drawing through a common base
 * and differ in callback, title and colours. Choosing a slot asks saveGames for its state, then
 * acts at once, opens a question or shows a message. A question's answer arrives in a separate
 * static callback, so the chosen slot waits in a file-level variable that must be set before the
 * question opens. The save page rereads its summaries on the tick after a request, the load page
 * directly in Show.
 */
#include "game/menu/menuSave.h"

#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "renderer/renderUtils.h"

ZAV_LISTED_CLASS_DECLARATION(zavMenu, zavMenuSaveSlots)
ZAV_MENU_PAGE(zavMenuSaveSlots, zavMenuSave)
ZAV_MENU_PAGE(zavMenuSaveSlots, zavMenuLoad)

namespace {

// OnOverwrite ignores its button argument, so this is how it learns the slot; -1 means none chosen
// yet.
int s_pendingSaveSlot = -1;
// The same for OnLoad, which does nothing while this is -1.
int s_pendingLoadSlot = -1;
// Raised by Show and by each save attempt, and lowered by Tick once the rows are reread.
bool s_bRefresh = false;

const char *const EMPTY_SLOT = "$str_083";

void OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

// The page opened on its own (a save area's prompt), not over the pause menu.
bool OpenedAlone() {
    // The bottom entry of the stack tells how the menus were opened; an empty stack counts as not
    // alone, and the length test keeps stack[0] from being read then.
    const zavArray<int> &stack = menuStack.MenuStack();
    return stack.Length() > 0 && stack[0] == MENU_SAVE;
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuSaveSlots

void zavMenuSaveSlots::Init() {
    fade = 0.0f;
    // The slot buttons are allocated before the back button because a widget's index doubles as
    // its save slot. Row 15 spans 415.2 to 433.2, just above the back button.
    for (int n = 0; n < MAX_SAVE_GAMES; n++) {
        const float y = 115.2f + 20.0f * static_cast<float>(n);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(32.0f, y, 480.0f, y + 18.0f);
        b->label = EMPTY_SLOT;
        zavMenuObject::SetColour(b->color1, 150, 150, 150, 255);
        zavMenuObject::SetColour(b->color2, 150, 0, 150, 255);
        b->align = 0;
        b->callback = SlotCallback();
    }
    zavMenuObject *back = AllocateMenuObject("zavMenuObjectButton", this);
    back->SetRect(32.0f, 439.466675f, 480.0f, 457.466675f);
    back->label = "$str_026";
    back->align = 1;
    back->callback = OnBack;
}

void zavMenuSaveSlots::RefreshSummaries() {
    for (int n = 0; n < MAX_SAVE_GAMES; n++) {
        zavMenuObject *slot = Widget(n);
        if (slot == nullptr) {
            continue;
        }
        // The call fills the row's label and description in place. On failure both are reset, so a
        // row cannot keep the text of an earlier save.
        if (!saveGames.GetSaveGameInfo(n, slot->label, descriptions[n])) {
            slot->label = EMPTY_SLOT;
            descriptions[n].Clear();
        }
    }
}

void zavMenuSaveSlots::Draw() {
    int r, g, b;
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    TitleColour(r, g, b);
    DrawBevelBox(20.0f, 16.0f, 300.0f, 44.0f, r, g, b, 220, 1.0f, false);
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);
    gameText.DrawBigText(zavMenuPage::Translated(Title()), 160.0f, 22.0f, 0.5f, true, alpha | 0x32FF32u,
                         alpha | 0x32FFFFu);
    BodyColour(r, g, b);
    DrawBevelBox(20.0f, 46.0f, 300.0f, 226.0f, r, g, b, 200, 1.0f, false);

    zavRenderUtils::SetOrtho2D(false, 512.0f, 512.0f);
    // Drawn before the descriptions and items so that it lies behind their text.
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        DrawHighlight(32.0f, w->rect.y1 - 4.0f, 448.0f, 24.0f);
    }
    for (int n = 0; n < MAX_SAVE_GAMES; n++) {
        if (zavMenuObject *slot = Widget(n)) {
            const zavStr description(descriptions[n]);
            slot->DrawLabel(description, 2, true);
        }
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuSave

zavMenuSave::zavMenuSave() = default;

void zavMenuSave::Show() {
    zavMenu::Show();
    s_bRefresh = true;
}

void zavMenuSave::Tick() {
    if (s_bRefresh) {
        RefreshSummaries();
        s_bRefresh = false;
    }
    TickWithItems();
}

int zavMenuSave::PendingSlot() { return s_pendingSaveSlot; }
bool zavMenuSave::RefreshPending() { return s_bRefresh; }

void zavMenuSave::OnSlot(zavMenuObject *button) {
    if (button == nullptr || button->index < 0 || button->index >= MAX_SAVE_GAMES) {
        return;
    }
    const int n = button->index;
    // 0 is a free slot and 1 an occupied one; any other result leaves the slot untouched.
    switch (saveGames.SaveGameExists(n)) {
        case 0:
            // Raised whether or not the save succeeds, so the next tick shows what the slot really
            // holds.
            s_bRefresh = true;
            // A save area's page is for one save: once written, play goes on.
            if (saveGames.SaveGame(n) && OpenedAlone()) {
                menuStack.CloseMenu(true);
            }
            break;
        case 1:
            s_pendingSaveSlot = n;
            menuStack.ShowConfirmMenu("$str_084", "$str_085", OnOverwrite);
            break;
        default:
            break;
    }
}

void zavMenuSave::OnOverwrite(zavMenuObject * /*button*/) {
    // The range test comes first, so a pending slot of -1 never reaches SaveGame and counts as not
    // saved.
    const bool saved =
        s_pendingSaveSlot >= 0 && s_pendingSaveSlot < MAX_SAVE_GAMES && saveGames.SaveGame(s_pendingSaveSlot);
    s_bRefresh = true;
    // Back to the page, or, for a save area's page, to play.
    menuStack.CloseMenu(saved && OpenedAlone());
}

// ---------------------------------------------------------------------------
// zavMenuLoad

zavMenuLoad::zavMenuLoad() = default;

void zavMenuLoad::Show() {
    zavMenu::Show();
    s_pendingLoadSlot = -1;
    RefreshSummaries();
}

int zavMenuLoad::PendingSlot() { return s_pendingLoadSlot; }

void zavMenuLoad::OnSlot(zavMenuObject *button) {
    if (button == nullptr || button->index < 0 || button->index >= MAX_SAVE_GAMES) {
        return;
    }
    const int n = button->index;
    const int r = saveGames.SaveGameExists(n);
    // -1 gets a message, and a free slot, like anything else that is not 1, is ignored without
    // one.
    if (r == -1) {
        menuStack.ShowMessageBox("$str_087", "$str_088");
        return;
    }
    if (r != 1) {
        return;
    }
    const int c = saveGames.CheckSaveGame(n);
    if (c == -1) {
        return;
    }
    // Stored before any question opens, since OnLoad reads it when the player agrees.
    s_pendingLoadSlot = n;
    if (c == 1) {
        // Progress can be lost only while a game runs.
        menuStack.ShowConfirmMenu("$str_089", runState.GameState() == GS_LEVEL ? "$str_090" : "$str_095", OnLoad);
    } else if (c == -2) {
        menuStack.ShowMessageBox("$str_091", "$str_092");
    } else {
        menuStack.ShowConfirmMenu("$str_093", "$str_094", OnLoad);
    }
}

void zavMenuLoad::OnLoad(zavMenuObject * /*button*/) {
    if (s_pendingLoadSlot == -1) {
        return;
    }
    saveGames.LoadGame(s_pendingLoadSlot);
    menuStack.CloseMenu(true);
}
