// The cheat keypad and the cheat selection: entering, deleting and checking
// codes, what each code unlocks, the selection's locked entries, its labels
// from the cheat flags and the commands it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/base/runState.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "game/menu/menuCheats.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "support/translationFakes.h"

namespace {

// The cheat commands as the test sees them: each run is recorded, and the
// toggles flip their flag like the game's commands do.
std::vector<std::string> g_commands;

// Pairs a command's text with the cheat flag it flips.
struct ToggleCommand {
    const char *name;
    uint32_t bit;
};
// Commands that act once, such as "giveweapons", are not listed, so running them leaves the flags
// alone.
const ToggleCommand TOGGLES[] = {
    {"invincibility", GCF_INVINCIBLE},
    {"spiritmode", GCF_SPIRITMODE},
    {"infiniteammo", GCF_INFINITEAMMO},
    {"infinitelives", GCF_INFINITELIVES},
    {"mapall", GCF_MAPALL},
    {"bigheads", GCF_BIGHEADS},
    {"tinyenemies", GCF_TINYENEMIES},
    {"purdycolors", GCF_PURDYCOLORS},
    {"discomode", GCF_DISCO},
    {"fly", GCF_FLY},
    {"showenemies", GCF_SHOWENEMIES},
};

// Notes the command before anything else, known or not. The exclusive or turns a flag on at the
// first run and off at the second, and the whole text must match, so "warpcheat 1" flips nothing.
void RecordCommand(const char *text) {
    g_commands.push_back(text);
    for (const ToggleCommand &t : TOGGLES) {
        if (std::strcmp(t.name, text) == 0)
            runState.SetCheatFlags(runState.CheatFlags() ^ t.bit);
    }
}

class CheatMenus : public MenuFixture {
protected:
    // The entered code, the unlocks and the cheat flags live outside the fixture and keep their
    // values from test to test, so they are reset here.
    void SetUp() override {
        InitMenus();
        MenuFixture::SetUp();
        saved = translation;
        translation = &keys;
        // Fills the bytes with -1, the mark of an empty place; 0 would not do, as it is the index
        // of the first letter.
        std::memset(Cheat_EnteredCode(), -1, CHEAT_MAX_CODE);
        int n = 0;
        // The call returns the unlock table and writes its length into n.
        std::memset(Cheat_Unlocks(n), 0, CHEAT_NUM_ENTRIES);
        runState.SetCheatFlags(0);
        g_commands.clear();
        // From here on the selection's commands end up in RecordCommand instead of the game.
        Menu_SetCheatCommandRunner(RecordCommand);
    }
    // The translation is put back because keys belongs to the fixture and goes away with it.
    void TearDown() override {
        Menu_SetCheatCommandRunner(nullptr);
        translation = saved;
        runState.SetCheatFlags(0);
        MenuFixture::TearDown();
    }
    zavMenuCheatCode *Keypad() { return static_cast<zavMenuCheatCode *>(zavMenu::Get(MENU_CHEATCODE)); }
    zavMenuCheatSelect *Selection() { return static_cast<zavMenuCheatSelect *>(zavMenu::Get(MENU_CHEATSELECT)); }
    // Letters are keypad indexes from 0 to 15, the same numbers as the code table holds. They go
    // in through the buttons' own handler, so the limit on the length applies here too.
    void Type(const int8_t *letters, int n) {
        for (int i = 0; i < n; i++)
            zavMenuCheatCode::AddLetter(Keypad()->Widget(letters[i]));
    }
    // Counts up to the first empty place, which works because letters fill the entry from the left
    // without gaps. The bound is tested before the read, so a full entry gives CHEAT_MAX_CODE.
    int Filled() {
        int n = 0;
        while (n < CHEAT_MAX_CODE && Cheat_EnteredCode()[n] >= 0)
            n++;
        return n;
    }
    // Gathers the indexes of the unlocked entries in a set, so that one comparison finds missing
    // entries as well as extra ones.
    std::set<int> Unlocked() {
        int n = 0;
        uint8_t *u = Cheat_Unlocks(n);
        std::set<int> out;
        for (int i = 0; i < n; i++) {
            if (u[i])
                out.insert(i);
        }
        return out;
    }
    // Widget 17 is the "enter" button; 16 before it deletes and 18 after it leaves. OnCommand
    // tells them apart by the widget it is given.
    void Enter() { zavMenuCheatCode::OnCommand(Keypad()->Widget(17)); }

    zavUntranslated keys;
    zavTranslation *saved = nullptr;
};

TEST_F(CheatMenus, KeypadHasSixteenLetterButtonsAndItsControls) {
    zavMenuCheatCode *k = Keypad();
    ASSERT_EQ(k->NumWidgets(), 19);
    // The order matters: a letter's place in this string is its number in the codes. There are no
    // vowels, so 'b' is 0, 'f' is 3 and 't' is 15.
    const char *letters = "bcdfghjklmnpqrst";
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        zavMenuObject *b = k->Widget(i);
        EXPECT_EQ(k->keypad[i], b);
        EXPECT_EQ(std::string(b->label.c_str()), std::string(1, letters[i]));
        // Four columns, filled row by row. Button 6 is in column 2 of row 1, at x = 112 + 48 = 160
        // and y = 133 + 20 = 153.
        EXPECT_FLOAT_EQ(b->rect.x1, 112.0f + 24.0f * (i % 4));
        EXPECT_FLOAT_EQ(b->rect.y1, 133.0f + 20.0f * (i / 4));
        EXPECT_FLOAT_EQ(b->rect.x2, b->rect.x1 + 24.0f);
        EXPECT_FLOAT_EQ(b->rect.y2, b->rect.y1 + 18.0f);
        EXPECT_EQ(b->align, 1);
    }
    const char *const commands[3] = {"delete", "enter", "exit"};
    for (int i = 0; i < 3; i++) {
        // The three controls follow the sixteen letters, at widgets 16 to 18.
        zavMenuObject *b = k->Widget(16 + i);
        EXPECT_STREQ(b->label.c_str(), commands[i]);
        EXPECT_FLOAT_EQ(b->rect.x1, 40.0f);
        EXPECT_FLOAT_EQ(b->rect.y1, 213.0f + 20.0f * i);
        EXPECT_FLOAT_EQ(b->rect.x2, 280.0f);
    }
}

// Checks the table itself: its lengths, letters that have a keypad button, and no two rows that
// could be mistaken for each other.
TEST_F(CheatMenus, CodeTableShape) {
    const int lengths[CHEAT_NUM_CODES] = {10, 9,  11, 11, 16, 12, 15, 14, 9, 7, 5, 7, 9, 10, 9, 9, 7,
                                          14, 15, 8,  6,  7,  15, 6,  9,  6, 6, 5, 5, 6, 7,  6, 16};
    const zavCheatCodeEntry *table = Cheat_CodeTable();
    for (int r = 0; r < CHEAT_NUM_CODES; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(table[r].length, lengths[r]);
        for (int i = 0; i < table[r].length; i++) {
            EXPECT_GE(table[r].letters[i], 0);
            EXPECT_LT(table[r].letters[i], 16);
        }
        // No code starts with an earlier one (it could never be accepted).
        for (int e = 0; e < r; e++) {
            // Compares over the shorter of the two lengths, so a row that begins with another is
            // found whichever of them comes first. Lengths 5 and 9 are compared over 5 letters.
            const int n = std::min(table[e].length, table[r].length);
            EXPECT_NE(std::memcmp(table[e].letters, table[r].letters, n), 0) << "row " << e;
        }
    }
}

// Each row's code, typed and entered, unlocks exactly its entries.
TEST_F(CheatMenus, EveryCodeUnlocksItsEntries) {
    // Indexed by the row of the code table. Rows 0 to 25 unlock one entry each and the rest
    // several; rows 28 and 29 are two codes for the same pair.
    const std::vector<std::set<int>> unlocks = {{0},
                                                {1},
                                                {2},
                                                {3},
                                                {7},
                                                {6},
                                                {8},
                                                {9},
                                                {11},
                                                {12},
                                                {13},
                                                {14},
                                                {15},
                                                {16},
                                                {17},
                                                {18},
                                                {23},
                                                {4},
                                                {5},
                                                {19},
                                                {20},
                                                {21},
                                                {22},
                                                {24},
                                                {25},
                                                {10},
                                                {2, 3, 7, 23},
                                                {8, 23},
                                                {9, 10},
                                                {9, 10},
                                                {0, 2, 3, 7, 23},
                                                {0, 2, 3, 23},
                                                {0, 1, 2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}};
    const zavCheatCodeEntry *table = Cheat_CodeTable();
    for (int r = 0; r < CHEAT_NUM_CODES; r++) {
        SCOPED_TRACE(r);
        int n = 0;
        // Unlocks of earlier rows are wiped, so that the set compared below comes from this row's
        // code alone.
        std::memset(Cheat_Unlocks(n), 0, CHEAT_NUM_ENTRIES);
        Type(table[r].letters, table[r].length);
        Enter();
        EXPECT_EQ(Unlocked(), unlocks[r]);
        EXPECT_STREQ(Cheat_LastAccepted(), table[r].name);
        // An accepted code empties the entry. The next row depends on that, since its letters have
        // to start at the first place.
        EXPECT_EQ(Filled(), 0);
    }
    // No message box was opened in the whole run, so none of the codes was refused.
    EXPECT_TRUE(Opened().empty());
}

TEST_F(CheatMenus, BigCheatLeavesSomeLocked) {
    // The last row, whose set above holds 19 entries.
    const zavCheatCodeEntry &big = Cheat_CodeTable()[32];
    Type(big.letters, big.length);
    Enter();
    for (int i = 0; i < CHEAT_NUM_ENTRIES; i++) {
        // The entries that are missing from that set; these seven still need codes of their own.
        const bool locked = i == 5 || i == 8 || i == 9 || i == 10 || i == 23 || i == 24 || i == 25;
        EXPECT_EQ(Unlocked().count(i) == 0, locked) << i;
    }
}

TEST_F(CheatMenus, LongerEntryStartingWithACodeIsThatCode) {
    const zavCheatCodeEntry &c = Cheat_CodeTable()[10];  // length 5
    Type(c.letters, c.length);
    // Three more letters after a complete code, 5 + 3 = 8 in all. The code is matched against the
    // beginning of the entry, so what follows it does not matter.
    const int8_t extra[3] = {0, 0, 0};
    Type(extra, 3);
    Enter();
    EXPECT_STREQ(Cheat_LastAccepted(), c.name);
    EXPECT_EQ(Unlocked(), std::set<int>{13});
}

// A refused code opens the message box and leaves the four letters in place, so the player can
// correct them. Nothing is unlocked and no name is noted as accepted.
TEST_F(CheatMenus, WrongCodeShowsMessageAndKeepsLetters) {
    const int8_t wrong[4] = {0, 0, 0, 0};
    Type(wrong, 4);
    Enter();
    EXPECT_EQ(Opened(), std::vector<int>{MENU_MESSAGEBOX});
    auto *box = static_cast<zavMenuMessageBox *>(zavMenu::Get(MENU_MESSAGEBOX));
    EXPECT_STREQ(box->line1.c_str(), "$str_014");
    EXPECT_STREQ(box->line2.c_str(), "$str_013");
    EXPECT_EQ(Filled(), 4);
    EXPECT_EQ(Cheat_LastAccepted(), nullptr);
    EXPECT_TRUE(Unlocked().empty());
}

// With no letters the entry is refused like a wrong code. A comparison that ran just over the
// letters typed would match the first row here.
TEST_F(CheatMenus, EmptyEntryMatchesNothing) {
    Enter();
    EXPECT_EQ(Opened(), std::vector<int>{MENU_MESSAGEBOX});
}

TEST_F(CheatMenus, DeleteAndFullEntry) {
    zavMenuCheatCode::DeleteLetter();  // nothing to delete
    EXPECT_EQ(Filled(), 0);
    const int8_t some[3] = {4, 5, 6};
    Type(some, 3);
    // A null widget is ignored: the count of 2 below comes from the one delete that follows.
    zavMenuCheatCode::OnCommand(nullptr);
    Keypad()->Widget(16)->callback(Keypad()->Widget(16));  // "delete"
    EXPECT_EQ(Filled(), 2);
    // Deleting takes the last letter: 4, 5, 6 becomes 4, 5.
    EXPECT_EQ(Cheat_EnteredCode()[1], 5);
    // Twenty letters for fourteen free places. The entry holds 2 already, so those with i from 0
    // to 13 fit and the other six are dropped.
    for (int i = 0; i < 20; i++)
        zavMenuCheatCode::AddLetter(Keypad()->Widget(i % 16));
    EXPECT_EQ(Filled(), 16);
    EXPECT_EQ(Cheat_EnteredCode()[15], 13);  // the 14th added letter
}

// The accepted name and the entered letters are separate state: showing the keypad again clears
// the first and keeps the second.
TEST_F(CheatMenus, ShowForgetsAcceptedButKeepsLetters) {
    const zavCheatCodeEntry &c = Cheat_CodeTable()[0];
    Type(c.letters, c.length);
    Enter();
    ASSERT_NE(Cheat_LastAccepted(), nullptr);
    // The accepted code has emptied the entry, so these two are the letters counted at the end.
    const int8_t some[2] = {1, 2};
    Type(some, 2);
    Keypad()->Show();
    EXPECT_EQ(Cheat_LastAccepted(), nullptr);
    EXPECT_EQ(Filled(), 2);
}

TEST_F(CheatMenus, ExitClosesTheKeypad) {
    zavMenuCheatCode::OnCommand(Keypad()->Widget(18));
    EXPECT_EQ(Closed(), 1);
}

// Only the lower-case keypad letters type; Backspace deletes.
TEST_F(CheatMenus, OnlyKeypadLettersTypeAndBackspaceDeletes) {
    // Covers the first, the last and a middle letter of the keypad, vowels and other letters
    // without a button, and two capitals, which must not be folded to lower case.
    const struct {
        int key;
        int index;  // -1: not a keypad letter
    } cases[] = {{'b', 0},  {'t', 15}, {'m', 9},  {'a', -1}, {'e', -1}, {'i', -1},
                 {'o', -1}, {'u', -1}, {'v', -1}, {'z', -1}, {'B', -1}, {'T', -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Starts each case from an empty entry, so that an accepted letter lands in place 0.
        std::memset(Cheat_EnteredCode(), -1, CHEAT_MAX_CODE);
        gameEvent_s ev = KeyDown(c.key);
        const bool used = Keypad()->ProcessInput(&ev);
        if (c.index >= 0) {
            EXPECT_TRUE(used);
            EXPECT_EQ(Cheat_EnteredCode()[0], c.index);
        } else {
            // For other keys the test asks just that no letter was added and leaves the return
            // value open.
            EXPECT_EQ(Filled(), 0);
        }
    }
    // The last case above added nothing, so the entry is empty here: two letters and one Backspace
    // leave 1.
    gameEvent_s b = KeyDown('b');
    Keypad()->ProcessInput(&b);
    Keypad()->ProcessInput(&b);
    // 8 is the character code of Backspace.
    gameEvent_s bs = KeyDown(8);
    EXPECT_TRUE(Keypad()->ProcessInput(&bs));
    EXPECT_EQ(Filled(), 1);
    // The release of a keypad letter must not type it, or one keystroke would enter the letter
    // twice.
    gameEvent_s up{ev_keyup, 'c', 0, 0, 0};
    Keypad()->ProcessInput(&up);
    EXPECT_EQ(Filled(), 1);

    // A pending "back" is handled even when the event itself holds nothing. It closes the keypad
    // and is cleared, so that the menu below does not act on it too.
    menuStack.SetMenuFlags(MCF_BACK);
    gameEvent_s none = NoEvent();
    EXPECT_TRUE(Keypad()->ProcessInput(&none));
    EXPECT_EQ(Closed(), 1);
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
}

TEST_F(CheatMenus, EnteredLettersDrawnAndLastOneBlinks) {
    UseFonts();
    const int8_t some[3] = {0, 1, 2};
    Type(some, 3);
    // Set by hand to full strength, which saves the ticks of fading in.
    Keypad()->fade = 1.0f;
    // Bit 4 of the tick counter drives the blinking: at 4 three letters are drawn, at 0 the last
    // one is left out.
    for (int ticks : {4, 0}) {
        SCOPED_TRACE(ticks);
        session.m_ticks = ticks;
        screen.texts.clear();
        Keypad()->Draw();
        std::vector<DrawnText> letters;
        for (const DrawnText &t : screen.texts) {
            // The letters are told from the other texts by their height on the screen.
            if (t.y == 50.0f)
                letters.push_back(t);
        }
        ASSERT_EQ(letters.size(), ticks & 4 ? 3u : 2u);
        EXPECT_EQ(letters[0].text, "b");
        // The row starts at 160 - 3 x 11 / 2 = 143.5 and the second letter stands 12 further on,
        // at 155.5. The last letter counts towards the width even while it is hidden, so the
        // others do not jump as it blinks.
        EXPECT_FLOAT_EQ(letters[0].x, 160.0f - 3 * 11 * 0.5f);
        EXPECT_FLOAT_EQ(letters[1].x, 12.0f + 160.0f - 3 * 11 * 0.5f);
    }
    // The session is shared with other tests, so its counter is put back to 0.
    session.m_ticks = 0;
}

TEST_F(CheatMenus, AcceptedTextShrinksWhenLong) {
    UseFonts();
    Keypad()->fade = 1.0f;
    const struct {
        int row;
        float scale;
    } cases[] = {{23, 0.5f}, {6, 0.35f}};  // "$str_016fly mode" 16, "$str_016tiny enemy mode" 23
    // The first code's letters are gone once it is accepted, so the second can be typed on the
    // same keypad.
    for (const auto &c : cases) {
        const zavCheatCodeEntry &e = Cheat_CodeTable()[c.row];
        Type(e.letters, e.length);
        Enter();
        screen.texts.clear();
        Keypad()->Draw();
        bool found = false;
        for (const DrawnText &t : screen.texts) {
            // The text is looked up by its height, and found makes sure that it was drawn at all;
            // without it a missing text would pass.
            if (t.y == 70.0f) {
                EXPECT_EQ(t.text, std::string("$str_016") + e.name);
                EXPECT_FLOAT_EQ(t.scale, c.scale);
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.row;
    }
}

// ---- selection ----

TEST_F(CheatMenus, SelectionListsEveryCheatInOneColumn) {
    zavMenuCheatSelect *s = Selection();
    // 26 cheats and the exit button, which comes last at widget 26.
    ASSERT_EQ(s->NumWidgets(), 27);
    for (int i = 0; i < 27; i++) {
        zavMenuObject *b = s->Widget(i);
        EXPECT_FLOAT_EQ(b->rect.x1, 116.25f);
        EXPECT_FLOAT_EQ(b->rect.x2, 503.75f);
        // One column from 31 down in steps of 20, so the exit button stands at 31 + 520 = 551.
        EXPECT_FLOAT_EQ(b->rect.y1, 31.0f + 20.0f * i);
        EXPECT_EQ(zavMenuObject::PackColour(b->color1), 0xFFF0F0F0u);
        EXPECT_EQ(zavMenuObject::PackColour(b->color2), 0xFF8C8C8Cu);
    }
    EXPECT_STREQ(s->Widget(0)->label.c_str(), "invincibility off");
    EXPECT_STREQ(s->Widget(26)->label.c_str(), "$str_059");
    s->Widget(26)->callback(s->Widget(26));
    EXPECT_EQ(Closed(), 1);
}

TEST_F(CheatMenus, LockedEntriesAreDisabled) {
    int n = 0;
    // Unlocks a single entry directly in the table. The buttons take this over at the next Tick,
    // which sets their disabled marks.
    Cheat_Unlocks(n)[3] = 1;
    Selection()->Tick();
    for (int i = 0; i < CHEAT_NUM_ENTRIES; i++)
        EXPECT_EQ(Selection()->Widget(i)->disabled, i != 3) << i;
    // The exit button has no unlock of its own and must stay usable.
    EXPECT_FALSE(Selection()->Widget(26)->disabled);
}

TEST_F(CheatMenus, LockedEntryOnlyPlaysTheDisabledSound) {
    // SetUp has locked all the entries, so whichever cheat the menu selects on opening is a
    // disabled one.
    zavMenuCheatSelect *s = Selection();
    s->DeselectItems();
    s->Show();
    for (int i = 0; i < 20; i++)
        s->Tick();
    // Opening the menu may have played sounds; just those of the activation below are to count.
    sounds.Clear();
    menuStack.SetMenuFlags(MCF_SELECT_RELEASED);
    s->Tick();
    menuStack.SetMenuFlags(0);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(sounds.played, std::vector<std::string>{MENU_SOUND_DISABLED});
}

// The flags are set here without running a command, so the labels have to come from the flags when
// the menu is shown. An entry that acts once, such as "all weapons", gets neither "on" nor "off".
TEST_F(CheatMenus, ShowLabelsFromTheCheatFlags) {
    runState.SetCheatFlags(GCF_FLY | GCF_BIGHEADS);
    Selection()->Show();
    EXPECT_STREQ(Selection()->Widget(24)->label.c_str(), "fly mode on");
    EXPECT_STREQ(Selection()->Widget(7)->label.c_str(), "big head sesh on");
    EXPECT_STREQ(Selection()->Widget(0)->label.c_str(), "invincibility off");
    EXPECT_STREQ(Selection()->Widget(2)->label.c_str(), "all weapons");
}

// Activation runs the command; toggles relabel, one-shot entries keep their
// label, and those that move the player close every menu first.
TEST_F(CheatMenus, EntriesRunTheirCommands) {
    const struct {
        int entry;
        const char *command;
        const char *labelAfter;
        bool closesAll;
    } cases[] = {
        {0, "invincibility", "invincibility on", false},
        {1, "spiritmode", "spirit mode on", false},
        {2, "giveweapons", "all weapons", false},
        {5, "allkeys", "all keys", true},
        {10, "discomode", "disco mode on", false},
        {11, "warpcheat 1", "warp level 1", true},
        {18, "warpcheat 8", "warp level 8", true},
        {19, "warpboss 0", "$str_111", true},
        {22, "warpboss 3", "$str_114", true},
        {23, "showcredits", "show credits", true},
        {25, "showenemies", "show enemies on", false},
    };
    // The cheat flags carry over from case to case. No toggle comes twice in the list, so each one
    // reads "on" after its run.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        g_commands.clear();
        // An earlier case may have closed the whole stack, and the depth below is compared with
        // the root menus.
        OpenRoot();
        zavMenuObject *b = Selection()->Widget(c.entry);
        // Runs although nothing is unlocked: the callback does not look at the unlocks itself.
        // What holds a locked entry back is its button's disabled mark, set by Tick.
        zavMenuCheatSelect::OnEntry(b);
        EXPECT_EQ(g_commands, std::vector<std::string>{c.command});
        EXPECT_STREQ(b->label.c_str(), c.labelAfter);
        // A depth of 0 means that every menu was closed; otherwise the stack must be just as
        // OpenRoot left it.
        EXPECT_EQ(menuStack.MenuDepth(), c.closesAll ? 0 : static_cast<int>(rootMenus.size()));
    }
    // A second activation flips the toggle back.
    zavMenuCheatSelect::OnEntry(Selection()->Widget(0));
    EXPECT_STREQ(Selection()->Widget(0)->label.c_str(), "invincibility off");
}

// Ties each toggle to one bit from both sides: with that bit alone it is on, and with all the
// others but not that one it is off.
TEST_F(CheatMenus, IsCheatOnFollowsTheFlagBits) {
    const struct {
        int entry;
        uint32_t bit;
    } cases[] = {{0, 0x20}, {1, 0x10}, {3, 0x4},   {4, 0x100}, {6, 0x200}, {7, 0x1},
                 {8, 0x2},  {9, 0x8},  {10, 0x80}, {24, 0x40}, {25, 0x400}};
    for (const auto &c : cases) {
        runState.SetCheatFlags(c.bit);
        EXPECT_TRUE(zavMenuCheatSelect::IsCheatOn(c.entry)) << c.entry;
        runState.SetCheatFlags(~c.bit);
        EXPECT_FALSE(zavMenuCheatSelect::IsCheatOn(c.entry)) << c.entry;
    }
    // With all bits set, entries that are no toggles must still read as off, and so must the
    // indexes -1 and 26 just outside the cheats.
    runState.SetCheatFlags(0xFFFFFFFFu);
    for (int e : {2, 5, 11, 19, 23, -1, 26})
        EXPECT_FALSE(zavMenuCheatSelect::IsCheatOn(e)) << e;
}

}  // namespace
