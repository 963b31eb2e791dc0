// The cheat keypad (menu 4) and the cheat selection (menu 24).
//
// The keypad has sixteen consonant letters; the player spells a code and
// presses "enter". A recognised code unlocks entries of the selection, a list
// of 26 cheats of which only unlocked entries can be activated; activating
// one runs its console command, and toggle entries show "on" or "off" from
// the game's cheat flags. Unlocks last for the run and are never saved; the
// credits roll at the end of the game unlocks some too (Cheat_Unlocks, game/view/credits.h).
//
//   menuStack.ShowMenu(MENU_CHEATCODE);
//   int n; uint8_t *unlocks = Cheat_Unlocks(n);    // n == 26
//
// Typing works too: the keypad letters on the keyboard, Backspace deletes.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/menu/menu.h"
#include "game/view/credits.h"

constexpr int CHEAT_KEYPAD_LETTERS = 16;
constexpr int CHEAT_MAX_CODE = 16;
constexpr int CHEAT_NUM_CODES = 33;

// One secret code: its letters as keypad indexes.
struct zavCheatCodeEntry {
    const char *name;       // shown when the code is accepted
    int length;             // 5 to 16
    const int8_t *letters;  // length keypad indexes
    uint32_t unlockMask;    // bit i: unlock selection entry i
};

// The code table, CHEAT_NUM_CODES rows.
const zavCheatCodeEntry *Cheat_CodeTable();
// The keypad letter of index 0..15 ("b" .. "t" without vowels), else "".
const char *Cheat_KeypadLetter(int index);

// Runs a selection entry's console command text; Cmd_Execute by default.
using zavCheatCommandRunner = void (*)(const char *text);
// Installs a runner; null puts Cmd_Execute back.
void Menu_SetCheatCommandRunner(zavCheatCommandRunner runner);

// The entered letters (CHEAT_MAX_CODE slots, -1 empty, filled from the front).
int8_t *Cheat_EnteredCode();
// The name of the code last accepted, or null.
const char *Cheat_LastAccepted();

class zavMenuCheatCode : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuCheatCode);

public:
    zavMenuCheatCode();
    // Clears the entry; sixteen keypad buttons, then delete, enter, exit.
    void Init() override;
    void Draw() override;
    // Forgets the last accepted code; the entered letters stay.
    void Show() override;
    void Tick() override { TickWithItems(); }
    // Keyboard letters and Backspace; back and activate close the keypad.
    bool ProcessInput(const gameEvent_s *ev) override;

    static void AddLetter(zavMenuObject *keypadButton);
    static void DeleteLetter(zavMenuObject *button = nullptr);
    // 17 "enter" checks the code, 18 "exit" closes the keypad.
    static void OnCommand(zavMenuObject *button);
    // Unlocks the entries of the first code the entry starts with and
    // clears the entry; no match shows the message box and keeps it.
    static void CheckCode();

    zavMenuObject *keypad[CHEAT_KEYPAD_LETTERS] = {};
};

class zavMenuCheatSelect : public zavMenu {
    ZAV_CLASS_PROTOTYPE(zavMenuCheatSelect);

public:
    zavMenuCheatSelect();
    // 26 entries and a back button.
    void Init() override;
    void Draw() override;
    // Labels every entry from the cheat flags.
    void Show() override;
    // Locked entries are disabled.
    void Tick() override;

    // The entry's bit in the game's cheat flags; false for one-shot entries.
    static bool IsCheatOn(int entry);
    // The entry's console command, or null.
    static const char *Command(int entry);
    // The label the entry shows for that state.
    static const char *Label(int entry, bool on);
    static void OnEntry(zavMenuObject *button);
};
