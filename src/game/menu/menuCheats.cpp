/*
 * Runs the two cheat menus: one takes letter codes from a keypad or the keyboard, the other lists
 * the cheats and runs their console commands. Letters collect in s_entered as keypad indexes;
 * CheckCode compares them with the code table and, on a match, sets the unlock bytes named by the
 * code's mask. The select menu reads those bytes in its Tick and disables the rows still locked.
 * One numbering ties this together: bit i of a mask, unlock byte i, row i of ENTRIES and widget i
 * all mean the same cheat.
 */
#include "game/menu/menuCheats.h"

#include <cstring>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "framework/str.h"
#include "game/base/gameCvars.h"
#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuPage.h"
#include "game/menu/menuStack.h"
#include "platform/eventQueue.h"
#include "renderer/renderUtils.h"

// The page classes are tied to their base here; their slots and names come from the menu table.
ZAV_MENU_PAGE(zavMenu, zavMenuCheatCode)
ZAV_MENU_PAGE(zavMenu, zavMenuCheatSelect)

namespace {

// The position of a letter is its number in the codes, in s_entered and among the widgets, so
// reordering the letters changes what the codes spell. Each string is one lower-case character,
// since ProcessInput compares its first character with the key.
const char *const KEYPAD[CHEAT_KEYPAD_LETTERS] = {"b", "c", "d", "f", "g", "h", "j", "k",
                                                  "l", "m", "n", "p", "q", "r", "s", "t"};

// Filled from the front without gaps; a negative value marks a free slot. It lives outside the
// menu object, and Show leaves it alone, so letters typed earlier are still there when the page is
// shown again.
int8_t s_entered[CHEAT_MAX_CODE];
const char *s_lastAccepted = nullptr;
void ExecuteCommand(const char *text) { Cmd_Execute(text); }
// Kept non-null by Menu_SetCheatCommandRunner, so OnEntry calls it without a test.
zavCheatCommandRunner s_runCommand = ExecuteCommand;

// Static storage starts as zeros, and zero is a valid letter index, so without this the buffer
// would count as full before the menu's Init has run.
struct enteredInit_s {
    enteredInit_s() { std::memset(s_entered, -1, sizeof(s_entered)); }
} s_enteredInit;

// The codes, as keypad indexes only.
const int8_t CODE00[] = {13, 14, 8, 0, 7, 7, 8, 5, 5, 10};
const int8_t CODE01[] = {14, 8, 1, 4, 4, 12, 7, 4, 9};
const int8_t CODE02[] = {15, 6, 5, 2, 11, 15, 1, 4, 2, 3, 7};
const int8_t CODE03[] = {4, 15, 9, 6, 0, 6, 0, 8, 0, 14, 3};
const int8_t CODE04[] = {4, 1, 8, 2, 9, 2, 3, 13, 4, 12, 7, 4, 0, 9, 3, 0};
const int8_t CODE05[] = {5, 10, 0, 15, 12, 0, 8, 7, 9, 10, 2, 6};
const int8_t CODE06[] = {7, 4, 13, 10, 11, 5, 13, 15, 1, 1, 11, 8, 8, 7, 9};
const int8_t CODE07[] = {4, 4, 9, 5, 7, 3, 1, 14, 11, 5, 7, 9, 9, 10};
const int8_t CODE08[] = {11, 9, 12, 3, 0, 2, 10, 4, 14};
const int8_t CODE09[] = {0, 6, 8, 10, 0, 4, 15};
const int8_t CODE10[] = {10, 6, 8, 2, 11};
const int8_t CODE11[] = {15, 7, 11, 8, 12, 13, 9};
const int8_t CODE12[] = {13, 3, 2, 6, 9, 11, 10, 6, 9};
const int8_t CODE13[] = {14, 2, 15, 6, 10, 12, 10, 14, 0, 0};
const int8_t CODE14[] = {9, 10, 7, 1, 11, 6, 13, 4, 3};
const int8_t CODE15[] = {3, 1, 14, 3, 8, 4, 11, 1, 10};
const int8_t CODE16[] = {5, 11, 9, 0, 2, 7, 6};
const int8_t CODE17[] = {13, 3, 13, 9, 1, 13, 2, 3, 0, 7, 11, 3, 8, 2};
const int8_t CODE18[] = {3, 13, 2, 6, 4, 7, 12, 2, 0, 8, 5, 0, 2, 6, 15};
const int8_t CODE19[] = {0, 14, 15, 0, 10, 10, 9, 5};
const int8_t CODE20[] = {10, 4, 9, 15, 7, 5};
const int8_t CODE21[] = {14, 10, 1, 12, 12, 11, 11};
const int8_t CODE22[] = {14, 1, 8, 10, 12, 7, 3, 10, 9, 1, 13, 9, 2, 6, 14};
const int8_t CODE23[] = {1, 9, 15, 2, 9, 8};
const int8_t CODE24[] = {9, 13, 14, 11, 12, 3, 8, 8, 0};
const int8_t CODE25[] = {12, 4, 11, 10, 13, 2};
const int8_t CODE26[] = {3, 10, 8, 13, 11, 15};
const int8_t CODE27[] = {11, 8, 11, 15, 13};
const int8_t CODE28[] = {10, 7, 5, 1, 15};
const int8_t CODE29[] = {6, 13, 13, 11, 14, 15};
const int8_t CODE30[] = {11, 6, 5, 13, 13, 9, 6};
const int8_t CODE31[] = {6, 3, 6, 8, 10, 2};
const int8_t CODE32[] = {1, 15, 11, 7, 4, 9, 9, 13, 5, 13, 13, 5, 6, 2, 11, 2};

// Shifts a 32-bit one, so i has to stay below 32; that also limits how many unlock bytes CheckCode
// can handle.
constexpr uint32_t Bit(int i) { return 1u << i; }

// The length comes from sizeof, which works because a letter takes one byte and the argument is a
// real array; a pointer would give the pointer's size instead.
#define CODE(name, letters, mask) \
    { name, static_cast<int>(sizeof(letters)), letters, mask }

// Searched from the top, and the first match wins. The order of the codes is independent of the
// bits: "big heads" stands fifth but unlocks row 7. A mask may name several cheats, as "party
// colors" does with rows 9 and 10. No code may be longer than CHEAT_MAX_CODE, since CheckCode
// reads that many slots of s_entered.
const zavCheatCodeEntry CODES[CHEAT_NUM_CODES] = {
    CODE("invincibility", CODE00, Bit(0)),
    CODE("spirit mode", CODE01, Bit(1)),
    CODE("all weapons", CODE02, Bit(2)),
    CODE("unlimited ammo", CODE03, Bit(3)),
    CODE("big heads", CODE04, Bit(7)),
    CODE("all map", CODE05, Bit(6)),
    CODE("tiny enemy mode", CODE06, Bit(8)),
    CODE("purdy colors", CODE07, Bit(9)),
    CODE("level warp 1", CODE08, Bit(11)),
    CODE("level warp 2", CODE09, Bit(12)),
    CODE("level warp 3", CODE10, Bit(13)),
    CODE("level warp 4", CODE11, Bit(14)),
    CODE("level warp 5", CODE12, Bit(15)),
    CODE("level warp 6", CODE13, Bit(16)),
    CODE("level warp 7", CODE14, Bit(17)),
    CODE("level warp 8", CODE15, Bit(18)),
    CODE("show credits", CODE16, Bit(23)),
    CODE("infinite lives", CODE17, Bit(4)),
    CODE("all keys", CODE18, Bit(5)),
    CODE("boss warp 1", CODE19, Bit(19)),
    CODE("boss warp 2", CODE20, Bit(20)),
    CODE("boss warp 3", CODE21, Bit(21)),
    CODE("boss warp 4", CODE22, Bit(22)),
    CODE("fly mode", CODE23, Bit(24)),
    CODE("show enemies", CODE24, Bit(25)),
    CODE("disco mode", CODE25, Bit(10)),
    CODE("arsenal", CODE26, Bit(2) | Bit(3) | Bit(7) | Bit(23)),
    CODE("small fry", CODE27, Bit(8) | Bit(23)),
    CODE("party colors", CODE28, Bit(9) | Bit(10)),
    CODE("party time", CODE29, Bit(9) | Bit(10)),
    CODE("power trip", CODE30, Bit(0) | Bit(2) | Bit(3) | Bit(7) | Bit(23)),
    CODE("tank", CODE31, Bit(0) | Bit(2) | Bit(3) | Bit(23)),
    CODE("the big cheat", CODE32,
         Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(6) | Bit(7) | Bit(11) | Bit(12) | Bit(13) | Bit(14) |
             Bit(15) | Bit(16) | Bit(17) | Bit(18) | Bit(19) | Bit(20) | Bit(21) | Bit(22)),
};

#undef CODE

// One row of the select menu: the console command it runs, its labels and the cheat flag that
// tells whether it is on.
struct selectEntry_s {
    const char *command;
    const char *offLabel;
    const char *onLabel;  // null: one label, no state
    uint32_t stateBit;    // 0: none
};

// The row number is also the unlock bit and the index tested in OnEntry, so inserting a row in the
// middle means changing the masks in CODES and the numbers there as well.
const selectEntry_s ENTRIES[CHEAT_NUM_ENTRIES] = {
    {"invincibility", "invincibility off", "invincibility on", GCF_INVINCIBLE},
    {"spiritmode", "spirit mode off", "spirit mode on", GCF_SPIRITMODE},
    {"giveweapons", "all weapons", nullptr, 0},
    {"infiniteammo", "unlimited ammo off", "unlimited ammo on", GCF_INFINITEAMMO},
    {"infinitelives", "infinite lives off", "infinite lives on", GCF_INFINITELIVES},
    {"allkeys", "all keys", nullptr, 0},
    {"mapall", "all map off", "all map on", GCF_MAPALL},
    {"bigheads", "big head sesh off", "big head sesh on", GCF_BIGHEADS},
    {"tinyenemies", "tiny enemy mode off", "tiny enemy mode on", GCF_TINYENEMIES},
    {"purdycolors", "purdy colors off", "purdy colors on", GCF_PURDYCOLORS},
    {"discomode", "disco mode off", "disco mode on", GCF_DISCO},
    {"warpcheat 1", "warp level 1", nullptr, 0},
    {"warpcheat 2", "warp level 2", nullptr, 0},
    {"warpcheat 3", "warp level 3", nullptr, 0},
    {"warpcheat 4", "warp level 4", nullptr, 0},
    {"warpcheat 5", "warp level 5", nullptr, 0},
    {"warpcheat 6", "warp level 6", nullptr, 0},
    {"warpcheat 7", "warp level 7", nullptr, 0},
    {"warpcheat 8", "warp level 8", nullptr, 0},
    // The boss warps' labels are ours to choose: text keys, so they read in
    // the player's language.
    {"warpboss 0", "$str_111", nullptr, 0},
    {"warpboss 1", "$str_112", nullptr, 0},
    {"warpboss 2", "$str_113", nullptr, 0},
    {"warpboss 3", "$str_114", nullptr, 0},
    {"showcredits", "show credits", nullptr, 0},
    {"fly", "fly mode off", "fly mode on", GCF_FLY},
    {"showenemies", "show enemies off", "show enemies on", GCF_SHOWENEMIES},
};

// Counts up to the first free slot, which is also where the next letter goes; a full buffer gives
// CHEAT_MAX_CODE.
int FilledSlots() {
    int n = 0;
    while (n < CHEAT_MAX_CODE && s_entered[n] >= 0) {
        n++;
    }
    return n;
}

// Accepts null, so the result of Widget can be passed straight in when nothing is selected.
bool IsButton(const zavMenuObject *w) { return w != nullptr && w->InstanceOf(&zavMenuObjectButton::Type); }

void OnBack(zavMenuObject * /*button*/) { menuStack.CloseMenu(false); }

}  // namespace

// Points at static data of CHEAT_NUM_CODES entries, which the caller does not own.
const zavCheatCodeEntry *Cheat_CodeTable() { return CODES; }

// An index outside the keypad gives an empty string, not null.
const char *Cheat_KeypadLetter(int index) { return index >= 0 && index < CHEAT_KEYPAD_LETTERS ? KEYPAD[index] : ""; }

// Null brings back the default runner.
void Menu_SetCheatCommandRunner(zavCheatCommandRunner runner) {
    s_runCommand = runner != nullptr ? runner : ExecuteCommand;
}

// Hands out the live buffer, not a copy. Whoever writes to it has to keep the letters packed at
// the front and the rest at -1.
int8_t *Cheat_EnteredCode() { return s_entered; }

// Null until a code is accepted, and again after the page is shown or another check fails.
const char *Cheat_LastAccepted() { return s_lastAccepted; }

// ---------------------------------------------------------------------------
// zavMenuCheatCode

zavMenuCheatCode::zavMenuCheatCode() = default;

// The order of creation fixes the indexes: 0 to 15 are the letters, 16 is delete, 17 enter and 18
// exit, and the callbacks rely on these numbers.
void zavMenuCheatCode::Init() {
    fade = 0.0f;
    std::memset(s_entered, -1, sizeof(s_entered));
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            // Row 2, column 1 is letter 9, "m", placed at x 136 and y 173. The four columns span
            // 112 to 208, which centres them on 160.
            const float x1 = 112.0f + 24.0f * static_cast<float>(col);
            const float y1 = 133.0f + 20.0f * static_cast<float>(row);
            zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
            b->SetRect(x1, y1, x1 + 24.0f, y1 + 18.0f);
            b->label = KEYPAD[row * 4 + col];
            b->align = 1;
            b->callback = AddLetter;
            keypad[row * 4 + col] = b;
        }
    }
    static const char *const labels[3] = {"delete", "enter", "exit"};
    for (int i = 0; i < 3; i++) {
        const float y1 = 213.0f + 20.0f * static_cast<float>(i);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        b->SetRect(40.0f, y1, 280.0f, y1 + 18.0f);
        b->label = labels[i];
        b->align = 1;
        b->callback = i == 0 ? DeleteLetter : OnCommand;
    }
}

void zavMenuCheatCode::Show() {
    zavMenu::Show();
    // The message about an accepted code belongs to one visit and does not come back with the
    // page.
    s_lastAccepted = nullptr;
}

// The widget's index is the letter itself. The range test keeps out the three buttons below the
// keypad, and a letter typed into a full buffer is dropped.
void zavMenuCheatCode::AddLetter(zavMenuObject *keypadButton) {
    if (keypadButton == nullptr || keypadButton->index < 0 || keypadButton->index >= CHEAT_KEYPAD_LETTERS) {
        return;
    }
    const int n = FilledSlots();
    if (n < CHEAT_MAX_CODE) {
        s_entered[n] = static_cast<int8_t>(keypadButton->index);
    }
}

// Frees the last filled slot, which keeps the letters packed; an empty buffer stays as it is.
void zavMenuCheatCode::DeleteLetter(zavMenuObject * /*button*/) {
    const int n = FilledSlots();
    if (n > 0) {
        s_entered[n - 1] = -1;
    }
}

// Serves both enter and exit, telling them apart by their index from Init.
void zavMenuCheatCode::OnCommand(zavMenuObject *button) {
    if (button == nullptr) {
        return;
    }
    if (button->index == 17) {
        if (button->owner != nullptr && button->owner->InstanceOf(&zavMenuCheatCode::Type)) {
            CheckCode();
        }
    } else if (button->index == 18) {
        menuStack.CloseMenu(false);
    }
}

// Compares as many letters as each code has. Free slots hold -1, which equals no letter index, so
// an entry shorter than the code cannot match it.
void zavMenuCheatCode::CheckCode() {
    s_lastAccepted = nullptr;
    for (const zavCheatCodeEntry &code : CODES) {
        bool match = true;
        for (int i = 0; i < code.length && match; i++) {
            match = s_entered[i] == code.letters[i];
        }
        if (!match) {
            continue;
        }
        s_lastAccepted = code.name;
        int count = 0;
        uint8_t *unlocks = Cheat_Unlocks(count);
        for (int i = 0; i < count; i++) {
            // Bytes are set and not cleared here, so codes add to what is already unlocked, and
            // entering one twice changes nothing.
            if (code.unlockMask & Bit(i)) {
                unlocks[i] = 1;
            }
        }
        // An accepted code empties the entry. A refused one stays, so the player can correct it
        // with delete.
        std::memset(s_entered, -1, sizeof(s_entered));
        return;
    }
    menuStack.ShowMessageBox("$str_014", "$str_013");
}

// Typed letters and backspace are handled before the flag word, so a letter key that is also bound
// to a menu command still enters its letter.
bool zavMenuCheatCode::ProcessInput(const gameEvent_s *ev) {
    if (ev != nullptr && ev->type == ev_keydown) {
        for (int i = 0; i < CHEAT_KEYPAD_LETTERS; i++) {
            if (ev->data1 == KEYPAD[i][0]) {
                // Both ways lead to the widget with index i, which AddLetter turns back into the
                // letter.
                zavMenuObject *b = keypad[i] != nullptr ? keypad[i] : Widget(i);
                if (b != nullptr) {
                    AddLetter(b);
                }
                return true;
            }
        }
        // 8 is the ASCII code of backspace.
        if (ev->data1 == 8) {
            DeleteLetter();
            return true;
        }
    }
    if (menuStack.MenuFlags() & (MCF_BACK | MCF_ACTIVATE)) {
        // Cleared before closing because the word is shared through the menu stack, and the next
        // menu could act on the same bits.
        menuStack.SetMenuFlags(0);
        menuStack.CloseMenu(false);
        return true;
    }
    return NavigateItems(ev);
}

void zavMenuCheatCode::Draw() {
    const uint32_t alpha = zavMenuPage::FadeAlpha(fade);
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(40.0f, 25.0f, 280.0f, 215.0f, 0, 0, 0, 180, 1.0f, false);

    const int language = g_language.GetInt();
    const float titleScale = language == 1 ? 0.4f : (language == 4 ? 0.3f : 0.5f);
    gameText.DrawBigText(zavMenuPage::Translated("$str_015"), 160.0f, 30.0f, titleScale, true, alpha | 0xC800C8u,
                         alpha | 0x00C800u);

    const int n = FilledSlots();
    // Bit 2 of the tick count changes every four ticks, so the last letter shows for four ticks
    // and is hidden for the next four.
    const bool blinkOn = (session.m_ticks & 4) != 0;
    for (int i = 0; i < n; i++) {
        if (i == n - 1 && !blinkOn) {
            break;
        }
        // Letters are 12 units apart, and the start moves left as the entry grows. With four
        // letters it is 160 - 22 = 138, giving 138, 150, 162 and 174.
        const float x = 12.0f * static_cast<float>(i) + (160.0f - static_cast<float>(n) * 11.0f * 0.5f);
        gameText.DrawBigText(KEYPAD[s_entered[i]], x, 50.0f, 0.5f, true, alpha | 0xFFFFFFu, alpha | 0xC800C8u);
    }

    if (s_lastAccepted != nullptr) {
        const zavStr text(zavStr::Format("%s%s", zavMenuPage::Translated("$str_016"), s_lastAccepted));
        // The length includes the translated prefix, so the point where the text shrinks differs
        // between languages.
        const float scale = text.Length() >= 18 ? 0.35f : 0.5f;
        gameText.DrawBigText(text.c_str(), 160.0f, 70.0f, scale, true, alpha | 0x08C820u, alpha | 0x002000u);
    }

    // The keypad lives in 320 x 320 units; remembering them keeps the mouse
    // conversion in the same units as the buttons.
    zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
    zavMenuObject *w = Widget(selected);
    if (IsButton(w)) {
        // Takes its width from the widget, since a letter is 24 units wide and the buttons below
        // are 240.
        DrawHighlight(w->rect.x1, w->rect.y1 - 4.0f, w->rect.x2 - w->rect.x1, 24.0f);
    }
    DrawItems();
}

// ---------------------------------------------------------------------------
// zavMenuCheatSelect

zavMenuCheatSelect::zavMenuCheatSelect() = default;

void zavMenuCheatSelect::Init() {
    fade = 0.0f;
    // Runs one step past the table; that last round makes the back button, whose index is
    // CHEAT_NUM_ENTRIES.
    for (int i = 0; i <= CHEAT_NUM_ENTRIES; i++) {
        const float y1 = 31.0f + 20.0f * static_cast<float>(i);
        zavMenuObject *b = AllocateMenuObject("zavMenuObjectButton", this);
        // The sides match the panel that Draw makes in 320 x 240 units: 60 * 620 / 320 = 116.25
        // and 260 * 620 / 320 = 503.75.
        b->SetRect(116.25f, y1, 503.75f, y1 + 18.0f);
        b->align = 1;
        zavMenuObject::SetColour(b->color1, 240, 240, 240, 255);
        zavMenuObject::SetColour(b->color2, 140, 140, 140, 255);
        if (i < CHEAT_NUM_ENTRIES) {
            b->label = ENTRIES[i].offLabel;
            b->callback = OnEntry;
        } else {
            b->label = "$str_059";
            b->callback = OnBack;
        }
    }
}

// Rows without a state bit are one-time commands and report off.
bool zavMenuCheatSelect::IsCheatOn(int entry) {
    if (entry < 0 || entry >= CHEAT_NUM_ENTRIES || ENTRIES[entry].stateBit == 0) {
        return false;
    }
    return (runState.CheatFlags() & ENTRIES[entry].stateBit) != 0;
}

const char *zavMenuCheatSelect::Command(int entry) {
    return entry >= 0 && entry < CHEAT_NUM_ENTRIES ? ENTRIES[entry].command : nullptr;
}

// A row without an "on" label keeps its single label in both states.
const char *zavMenuCheatSelect::Label(int entry, bool on) {
    if (entry < 0 || entry >= CHEAT_NUM_ENTRIES) {
        return "";
    }
    return on && ENTRIES[entry].onLabel != nullptr ? ENTRIES[entry].onLabel : ENTRIES[entry].offLabel;
}

void zavMenuCheatSelect::Show() {
    zavMenu::Show();
    // Cheat flags may have changed while the page was closed, so the labels are read again. The
    // back button lies past the loop's end and keeps its own.
    for (int i = 0; i < CHEAT_NUM_ENTRIES; i++) {
        if (zavMenuObject *b = Widget(i)) {
            b->label = Label(i, IsCheatOn(i));
        }
    }
}

// Copies the locks to the buttons in each tick, so a code accepted on the other page needs no
// notice to this one. The unlock count must not exceed CHEAT_NUM_ENTRIES, or the back button would
// be treated as a cheat.
void zavMenuCheatSelect::Tick() {
    zavMenu::Tick();
    TickItems();
    int count = 0;
    const uint8_t *unlocks = Cheat_Unlocks(count);
    for (int i = 0; i < count; i++) {
        if (zavMenuObject *b = Widget(i)) {
            b->disabled = unlocks[i] == 0;
        }
    }
}

void zavMenuCheatSelect::OnEntry(zavMenuObject *button) {
    if (button == nullptr || button->index < 0 || button->index >= CHEAT_NUM_ENTRIES || button->owner == nullptr ||
        !button->owner->InstanceOf(&zavMenuCheatSelect::Type)) {
        return;
    }
    // Rows 5 and 11 to 23 are the keys, the level and boss warps and the credits; the others leave
    // the menu open.
    const int i = button->index;
    // One-shot cheats that move the player resume the game first.
    if (i == 5 || (i >= 11 && i <= 23)) {
        menuStack.CloseMenu(true);
    }
    s_runCommand(ENTRIES[i].command);
    // The state is read after the command, so the new label is right only if the command takes
    // effect at once.
    button->label = Label(i, IsCheatOn(i));
}

void zavMenuCheatSelect::Draw() {
    zavRenderUtils::SetOrtho2D(false, 320.0f, 240.0f);
    DrawBevelBox(60.0f, 7.0f, 260.0f, 232.0f, 0, 0, 0, 200, 1.0f, false);
    // The last size set is the one the buttons were laid out in, which keeps the mouse test in
    // step with them.
    zavRenderUtils::SetOrtho2D(false, 620.0f, 620.0f);
    if (zavMenuObject *w = zavMenuPage::SelectedWidget(*this)) {
        DrawHighlight(116.25f, w->rect.y1 - 4.0f, 387.5f, 24.0f);
    }
    DrawItems();
}
