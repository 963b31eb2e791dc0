/*
 * Lets the player change key bindings: a hub menu opens one of four list pages, and a page shows
 * its commands with the keys bound to them. A page's Init hands a row table to SetPage and then
 * runs the manager's Init, which makes the row buttons first, so that a button's index is its row.
 * Activating a row sets captureEntry and captureTicks; from then on ProcessInput passes events to
 * CaptureInput, which toggles the binding, while Tick counts the capture down. Draw looks the key
 * names up afresh, so a change shows in the next frame.
 */
#include "game/menu/menuBinding.h"

#include <algorithm>

#include "framework/cvar.h"
#include "framework/keys.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/base/translation.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "platform/eventQueue.h"
#include "platform/system.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"

// The common base of the list pages has no slot of its own in the menu table, hence the different
// macro; the classes after it are pages.
ZAV_LISTED_CLASS_DECLARATION(zavMenu, zavMenuBindingMgr)
ZAV_MENU_PAGE(zavMenuBindingMgr, zavMenuActionBindings)
ZAV_MENU_PAGE(zavMenuBindingMgr, zavMenuWeaponBindings)
ZAV_MENU_PAGE(zavMenuBindingMgr, zavMenuAutomapBindings)
ZAV_MENU_PAGE(zavMenuBindingMgr, zavMenuMenuBindings)
ZAV_MENU_PAGE(zavMenu, zavMenuBindings)

const zavMenuBindingEntry g_actionBindingEntries[9] = {
    {"Attack", 0, "attack"},          {"Jump", 1, "jump"},
    {"Forward", 2, "forward"},        {"Backward", 3, "backward"},
    {"Strafe Left", 4, "strafeleft"}, {"Strafe Right", 5, "straferight"},
    {"Next Weapon", -1, "+weapnext"}, {"Prev Weapon", -1, "+weapprev"},
    {"Screenshot", -1, "screenshot"},
};

// The row count is written out here, in the header and in the SetPage call, so a row added here
// has to be counted in all three.
const zavMenuBindingEntry g_automapBindingEntries[3] = {
    {"Toggle Map", -1, "automap"},
    {"Zoom In", -1, "mapzoomin"},
    {"Zoom Out", -1, "mapzoomout"},
};

// The command text is used unchanged to look up, test and bind keys, so one spelling has to serve
// all three.
const zavMenuBindingEntry g_menuBindingEntries[7] = {
    {"Activate", -1, "menu_activate"}, {"Up", -1, "menu_up"},       {"Down", -1, "menu_down"},
    {"Left", -1, "menu_left"},         {"Right", -1, "menu_right"}, {"Select", -1, "*menu_select"},
    {"Back", -1, "menu_back"},
};

namespace {

// The list is laid out in a 240-high space and drawn in the 448-high one.
constexpr float LIST_TO_WIDGETS = 1.8666666746139526f;

// Top of the list panel of a page with rows rows, in 320 x 240 units.
float ListTop(unsigned rows) { return ((240.0f - static_cast<float>(rows) * 11.0f) + 32.0f) * 0.5f; }

void OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

// The 4:3-corrected bounds of a 320 x 240 space, as SetOrtho2D would make
// them, without changing the remembered virtual size (the mouse test uses it).
void SetOrtho320x240() {
    const float W = 320.0f;
    const float H = 240.0f;
    float xo = 0.0f;
    float yo = 0.0f;
    // The ratio is fixed point with 65536 standing for 1.0, which is why it is divided below. At
    // exactly 4:3 both margins stay zero.
    const int ratio = zavRenderUtils::AspectRatio();
    if (ratio > zavRenderUtils::ASPECT_4_3) {
        const float s = static_cast<float>(4.0 / (3.0 * (static_cast<double>(ratio) / 65536.0)));
        xo = (W - s * W) * 0.5f;
    } else if (ratio < zavRenderUtils::ASPECT_4_3) {
        const float s = static_cast<float>(3.0 / (4.0 * (static_cast<double>(ratio) / 65536.0)));
        yo = (H - s * W) * 0.5f;
    }
    zavRenderUtils::SetOrtho(-xo, -yo, W + xo, H + yo);
}

}  // namespace

// ---------------------------------------------------------------------------
// zavMenuBindingMgr

void zavMenuBindingMgr::SetPage(const char *pageTitle, const zavMenuBindingEntry *table, unsigned int count) {
    title = pageTitle;
    entries = table;
    // A null table counts as empty, so the loops over entryCount do not touch entries. Table and
    // title are kept by pointer and have to outlive their use by the page.
    entryCount = table != nullptr ? count : 0;
}

void zavMenuBindingMgr::Init() {
    fade = 0.0f;
    // Two rows beyond the entries leave room for the back button. With nine entries rows is 11,
    // ListTop gives (240 - 121 + 32) / 2 = 75.5, and the first button starts at (75.5 + 8) *
    // 1.8667, about 155.9.
    const unsigned rows = entryCount + 2;
    float y = (ListTop(rows) + 8.0f) * LIST_TO_WIDGETS;
    for (unsigned i = 0; i < entryCount; i++) {
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(32.0f, y, 480.0f, y + 18.0f);
        b->label = entries[i].label;
        b->align = 0;
        zavMenuObject::SetColour(b->color1, 150, 150, 150, 255);
        zavMenuObject::SetColour(b->color2, 150, 0, 150, 255);
        b->callback = OnEntrySelected;
        y += 20.0f;
    }
    // Measured from the panel's bottom edge, not from y. With nine entries this is (121 + 75.5 -
    // 16) * 1.8667, about 336.9, just under the last row, which ends at about 333.9.
    const float backY = (static_cast<float>(rows) * 11.0f + ListTop(rows) - 16.0f) * LIST_TO_WIDGETS;
    zavMenuObject *back = AllocateMenuObject("zavMenuObjectButton", this);
    back->SetRect(32.0f, backY, 480.0f, backY + 18.0f);
    back->label = "$str_026";
    back->align = 1;
    back->callback = OnBack;
}

// A callback gets a bare widget, so the owner's type is tested before the cast. An index outside
// the entries, or a capture already running, changes nothing.
void zavMenuBindingMgr::OnEntrySelected(zavMenuObject *button) {
    if (button == nullptr || button->owner == nullptr || !button->owner->InstanceOf(&zavMenuBindingMgr::Type)) {
        return;
    }
    auto *page = static_cast<zavMenuBindingMgr *>(button->owner);
    if (button->index < 0 || static_cast<unsigned>(button->index) >= page->entryCount ||
        page->captureEntry != nullptr) {
        return;
    }
    // These two fields are set together and cleared together: ProcessInput and Draw go by
    // captureEntry, Tick goes by captureTicks, and both must agree on whether a capture runs.
    page->captureEntry = &page->entries[button->index];
    page->captureTicks = CAPTURE_TICKS;
}

// Turns one event into a key code and toggles that key on the captured row. An event that yields
// no code leaves -1, and the capture goes on waiting until Tick's countdown ends it.
bool zavMenuBindingMgr::CaptureInput(const gameEvent_s *ev) {
    if (ev == nullptr || captureEntry == nullptr) {
        return false;
    }
    int code = -1;
    switch (ev->type) {
        case ev_keyup:
            code = Key_GetKeyboardCode(ev->data1);
            break;
        case ev_mousedown:
            // The wheel sends no release: it binds on the step itself.
            if (ev->data1 == 4 || ev->data1 == 5) {
                code = Key_GetMouseCode(ev->data1);
            }
            break;
        case ev_mouseup:
            code = Key_GetMouseCode(ev->data1);
            break;
        case ev_joybtnup:
            code = Key_GetJoystickCode(ev->data1);
            break;
        default:
            break;
    }
    if (code == -1) {
        return false;
    }
    // Action rows are bound by this text too, although RowKeysText finds their keys by action
    // index, so both fields of a row must mean the same input.
    const char *command = captureEntry->command;
    if (Key_IsBoundTo(code, command)) {
        Key_Unbind(code, command);
    } else {
        Key_Bind(code, command);
    }
    // What the captured key's press set (say "menu_back") must not act now.
    menuStack.SetMenuFlags(0);
    captureEntry = nullptr;
    captureTicks = 0;
    return true;
}

void zavMenuBindingMgr::Tick() {
    zavMenu::Tick();
    // Sampled before the countdown, so the tick that ends a capture by timeout still keeps the
    // widgets idle; they tick again from the next one. The fade runs on in either case.
    const bool capturing = captureTicks > 0;
    if (capturing) {
        captureTicks--;
        if (captureTicks == 0) {
            captureEntry = nullptr;
        }
    }
    if (!capturing) {
        TickItems();
    }
}

bool zavMenuBindingMgr::ProcessInput(const gameEvent_s *ev) {
    // Comes before the flag test so that a key bound to back or activate can itself be captured
    // instead of closing the page.
    if (captureEntry != nullptr) {
        return CaptureInput(ev);
    }
    if (menuStack.MenuFlags() & (MCF_BACK | MCF_ACTIVATE)) {
        // The flag word belongs to the menu stack, so a bit left set here could also act on the
        // menu underneath.
        menuStack.SetMenuFlags(0);
        menuStack.CloseMenu(false);
        return true;
    }
    return NavigateItems(ev);
}

// The joined keys are alternatives, not a chord: "w" and "up" give "W + UP". A row outside the
// page gives an empty string.
zavStr zavMenuBindingMgr::RowKeysText(unsigned row) const {
    if (row >= entryCount) {
        return zavStr();
    }
    const zavMenuBindingEntry &entry = entries[row];
    zavArray<zavStr> names;
    if (entry.action >= 0) {
        Key_GetActionKeys(entry.action, names);
    } else {
        Key_GetCommandKeys(entry.command, names);
    }
    zavStr joined;
    for (unsigned i = 0; i < names.Length(); i++) {
        if (i != 0) {
            joined += " + ";
        }
        joined += names[i];
    }
    if (names.Length() == 0) {
        joined = zavMenuPage::Translated("$str_040");
    }
    // Done last so that the translated no-key text is capitalised as well.
    joined.ToUpper();
    return joined;
}

// Panels use 320 x 240 units, buttons 512 x 448. The second SetOrtho2D has to stay the last one
// here, because the mouse test reads the size it remembers.
void zavMenuBindingMgr::Draw() {
    const unsigned rows = entryCount + 2;
    const float t = ListTop(rows);
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);

    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(20.0f, t - 30.0f, 300.0f, t - 2.0f, 50, 10, 50, 220, 1.0f, false);
    gameText.DrawBigText(title != nullptr ? title : "", 160.0f, t - 24.0f, 0.5f, true, alpha | 0x32FF32u,
                         alpha | 0x32FFFFu);
    DrawBevelBox(20.0f, t, 300.0f, t + static_cast<float>(rows) * 11.0f, 50, 30, 30, 200, 1.0f, false);

    zavRenderUtils::SetOrtho2D(false, 512.0f, 448.0f);
    // The glow is drawn before the labels so that the text lies on top of it.
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        DrawHighlight(32.0f, w->rect.y1 - 4.0f, 448.0f, 24.0f);
    }
    for (unsigned i = 0; i < entryCount && i < widgets.Length(); i++) {
        widgets[i]->DrawLabel(RowKeysText(i), 2, true);
    }
    DrawItems();

    if (captureEntry != nullptr && gameText.BigFont() != nullptr) {
        DrawPrompt();
    }
}

// Needs a running capture and a loaded big font, both of which Draw tests before the call.
void zavMenuBindingMgr::DrawPrompt() {
    zavFont *font = gameText.BigFont();
    const zavStr line1 = zavStr::Format("%s%s", zavMenuPage::Translated("$str_041"), captureEntry->label);
    // The first pointer leads into line1, which therefore has to live until the last line is
    // drawn.
    const char *lines[3] = {line1.c_str(), zavMenuPage::Translated("$str_210"), zavMenuPage::Translated("$str_043")};
    float w = 0.0f;
    for (const char *line : lines) {
        w = std::max(w, font->StringWidth(line, 0.25f, 0));
    }
    // The box is centred on (160, 120). A widest line of 100 and a text height of 15 give w = 105,
    // step = 20 and h = 60, so the box starts at (107.5, 90) and the lines at y 92.5, 112.5 and
    // 132.5.
    w += 5.0f;
    const float step = font->StringHeight(lines[0], 0.25f) + 5.0f;
    const float h = step * 3.0f;
    const float x1 = 160.0f - w * 0.5f;
    const float y1 = 120.0f - h * 0.5f;

    SetOrtho320x240();
    DrawBevelBox(x1, y1, x1 + w, y1 + h, 50, 50, 30, 200, 1.0f, false);
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);
    for (int i = 0; i < 3; i++) {
        gameText.DrawBigText(lines[i], 160.0f, y1 + 2.5f + step * static_cast<float>(i), 0.25f, true, alpha | 0x32FF32u,
                             alpha | 0x32FFFFu);
    }
}

// ---------------------------------------------------------------------------
// The four pages

zavMenuActionBindings::zavMenuActionBindings() = default;
// SetPage has to come first, because the manager's Init makes its buttons from the entries set
// there.
void zavMenuActionBindings::Init() {
    SetPage("action bindings", g_actionBindingEntries, 9);
    zavMenuBindingMgr::Init();
}

zavMenuWeaponBindings::zavMenuWeaponBindings() = default;
void zavMenuWeaponBindings::Init() {
    ReadWeapons();
    // Without weapons there is no first element to point at, so null is passed and the page holds
    // just its back button.
    SetPage("weapon bindings", m_rows.Length() > 0 ? &m_rows[0] : nullptr, m_rows.Length());
    zavMenuBindingMgr::Init();
}

void zavMenuWeaponBindings::ReadWeapons() {
    // The rows hold pointers into the other two arrays, so all three are rebuilt together.
    m_rows.Reset();
    m_labels.Reset();
    m_commands.Reset();
    // The player has one weapon slot per definition, numbered from 0; the
    // block of each number names its weapon (a later block of a number hides
    // an earlier one).
    const zavIndexDefManager &defs = gameDefs.WeaponDefs();
    const zavArray<zavStr> &names = defs.GetNames();
    const int slots = static_cast<int>(names.Length());
    // Maps a slot back to the position of its name; -1 marks a slot that no name leads to.
    zavArray<int> nameOfSlot;
    nameOfSlot.Resize(names.Length());
    for (int slot = 0; slot < slots; slot++) {
        nameOfSlot[static_cast<unsigned>(slot)] = -1;
    }
    for (unsigned i = 0; i < names.Length(); i++) {
        const int slot = defs.GetEntries().GetIndex(names[i].c_str());
        if (slot >= 0 && slot < slots) {
            nameOfSlot[static_cast<unsigned>(slot)] = static_cast<int>(i);
        }
    }
    for (int slot = 0; slot < slots; slot++) {
        const int name = nameOfSlot[static_cast<unsigned>(slot)];
        // Skipped slots leave no gap in the list, so a row number is not a slot number. If slot 1
        // of three is skipped, the two rows bind "weapon 0" and "weapon 2".
        if (name < 0 || defs.GetEntry(slot) == nullptr) {
            continue;
        }
        // With 16 rows the panel runs from 37 to 235 of the 240 units; a 17th would push its end
        // to 240.5.
        if (static_cast<int>(m_labels.Length()) == MAX_WEAPON_ROWS) {
            sys->Warning("%s: the weapon bindings page shows the first %d of the %d weapons\n", WEAPON_DEFINITIONS,
                         MAX_WEAPON_ROWS, slots);
            break;
        }
        // A copy, so capitalising "pistol" to "Pistol" leaves the definition's name alone.
        zavStr label = names[static_cast<unsigned>(name)];
        if (label.Length() > 0 && label[0] >= 'a' && label[0] <= 'z') {
            label[0] = static_cast<char>(label[0] - 'a' + 'A');
        }
        m_labels.Push(label);
        m_commands.Push(zavStr::Format("weapon %i", slot));
    }
    // The rows point into the strings, which no longer move.
    for (unsigned i = 0; i < m_labels.Length(); i++) {
        m_rows.Push(zavMenuBindingEntry{m_labels[i].c_str(), -1, m_commands[i].c_str()});
    }
}

zavMenuAutomapBindings::zavMenuAutomapBindings() = default;
void zavMenuAutomapBindings::Init() {
    SetPage("automap bindings", g_automapBindingEntries, 3);
    zavMenuBindingMgr::Init();
}

zavMenuMenuBindings::zavMenuMenuBindings() = default;
void zavMenuMenuBindings::Init() {
    SetPage("menu bindings", g_menuBindingEntries, 7);
    zavMenuBindingMgr::Init();
}

// ---------------------------------------------------------------------------
// zavMenuBindings

zavMenuBindings::zavMenuBindings() = default;

// The buttons use 320 x 320 units but sit on a panel drawn in 320 x 240. Scaled by 0.75 they span
// 99 to 172.5, inside the panel's 91 to 181.
void zavMenuBindings::Init() {
    fade = 0.0f;
    static const char *const labels[5] = {"$str_036", "$str_037", "$str_038", "$str_039", "$str_026"};
    for (int i = 0; i < 5; i++) {
        const float y = 132.0f + 20.0f * static_cast<float>(i);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(80.0f, y, 240.0f, y + 18.0f);
        b->label = labels[i];
        b->align = 1;
        b->callback = OnButton;
    }
}

void zavMenuBindings::OnButton(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    if (button->index >= 0 && button->index <= 3) {
        // Relies on the four pages having consecutive slots in the same order as the labels in
        // Init.
        menuStack.ShowMenu(MENU_ACTIONBINDINGS + button->index);
    } else if (button->index == 4) {
        menuStack.CloseMenu(false);
    }
}

void zavMenuBindings::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(80.0f, 61.0f, 240.0f, 89.0f, 0, 0, 0, 220, 1.0f, false);
    zavMenuPage::DrawTitle("$str_033", 160.0f, 67.0f, g_language.GetInt() == 2 ? 0.45f : 0.5f, fade);
    DrawBevelBox(80.0f, 91.0f, 240.0f, 181.0f, 0, 0, 0, 200, 1.0f, false);
    // Set last so that the mouse test works in the units of the buttons.
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        DrawHighlight(80.0f, w->rect.y1 - 4.0f, 160.0f, 24.0f);
    }
    DrawItems();
}
