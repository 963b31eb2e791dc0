// The game's console commands and cheats as the player meets them, run
// against the real game object, player object, pawn and play loop: what each
// changes (cheat word, pawn flags and place, weapons and ammunition, hub keys,
// warps, map requests, save files, the menu stack), what it shows on the
// heads-up display, what it prints on the console and when it counts as a
// cheat.
#include "game/flow/gameCommands.h"
#include "game/actors/puppet.h"
#include "game/base/levelPawn.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/console.h"
#include "framework/dict.h"
#include "framework/keys.h"
#include "framework/session.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/demoWeaponSlots.h"
#include "game/game.h"
#include "game/gameLocal.h"
#include "game/hud/automap.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/playLoopFixture.h"
#include "game/player/playerFixture.h"
#include "game/save/saveGame.h"
#include "game/view/levelRules.h"
#include "platform/system.h"
#include "support/fakeInput.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"
#include "support/scratchBasePath.h"

namespace {

using Strings = std::vector<std::string>;

// Run() returns everything printed, and the tests compare it as a whole, so the trailing newline
// belongs to the expected text. The warning comes only while runState.CheatsUsed() is false. A
// test that wants to see it twice must call runState.SetCheatsUsed(false) in between.
const char CHEAT_WARNING[] = "Cheats have been enabled. All achievements will be disabled.\n";

// One console print with its colour.
struct commandLine_t {
    uint32_t colour;
    std::string text;
};

// The lambda given to the console captures nothing, so it needs storage it can reach through a
// plain function call. The list is one for the whole program and holds the prints of the latest
// PrintCapture only.
std::vector<commandLine_t> &CommandLines() {
    static std::vector<commandLine_t> lines;
    return lines;
}

// Redirects console prints into CommandLines() for as long as the object lives. A capture created
// inside another one empties the shared list, so the outer one would lose what it had gathered.
// Copying is ruled out because each copy would restore the previous capture again when it goes.
class PrintCapture {
public:
    PrintCapture() {
        // Emptied before the capture is installed, so a run never sees lines of the run before it.
        CommandLines().clear();
        m_previous = zavSetConsoleCapture([](uint32_t colour, const char *text) {
            CommandLines().push_back({colour, text});
        });
    }
    // Only the previous capture is put back; the gathered lines stay. The listing test depends on
    // this: it calls Run(), whose capture is gone by then, and afterwards reads the colours from
    // CommandLines().
    ~PrintCapture() { zavSetConsoleCapture(m_previous); }
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

private:
    zavConsoleCapture m_previous;
};

// Colours and the borders between prints are lost here: "a\n" followed by "b\n" gives the same
// result as a single "a\nb\n". A test that cares about either must look at CommandLines() itself.
std::string Joined() {
    std::string all;
    for (const commandLine_t &l : CommandLines()) {
        all += l.text;
    }
    return all;
}

// Three hubs: the first (maps 10 and 11, two keys) is the one being played;
// entry 2 names a map id but no warp point.
const char HUBS[] =
    "first 0 { title \"First\" map_1 \"maps/a.map\" mapid_1 10 map_2 \"maps/b.map\" mapid_2 11 keys 2 }\n"
    "second 1 { title \"Second\" mapid_1 20 mapid_2 21 mapid_3 22 }\n"
    "third 2 { mapid_1 40 }\n";

// The player object's fixture (the pawn's map, three weapons) with the game
// object's hubs and its real menu stack, a translation of "$str_N" keys and
// the way into a level.
class Commands : public PlayerTest {
protected:
    // The base fixture must come first, since the pawn spawned below needs its map. The globals
    // replaced here are saved so that TearDown() can put them back. The test starts outside a
    // level with a pawn already set, which is the "pawn left over" situation several tests rely
    // on.
    void SetUp() override {
        PlayerTest::SetUp();
        m_savedTranslation = translation;
        translation = &texts;
        m_savedInput = inputSys;
        // The global now points to a member of this fixture, so it must be restored in TearDown()
        // before the fixture is destroyed. The same holds for the translation above.
        inputSys = &input;
        m_bDrawCursor = session.CursorShown();
        // The command flags, the cheat word and the game variables are global and would otherwise
        // carry over from one test to the next.
        gameCommandFlags = zavGameCommandFlags();
        runState.SetCheatsUsed(false);
        runState.SetCheatFlags(0);
        runState.GameVariables().Empty();
        PlayerParseDefs(gameDefs.MapDefs(), HUBS);
        // The hub table is made from the definitions parsed just above, so the order matters.
        // Changing MapDefs() later does not alter the table until Build() runs again; the
        // warpcheat test makes use of that.
        hubTable.Build();
        hubTable.EnterHubOf("maps/a.map");
        // Many expectations below use fixed hub indices and map ids. If the definitions did not
        // give three hubs with the first one current, those failures would be hard to read, so the
        // test stops here.
        ASSERT_EQ(hubTable.HubInfoList().Length(), 3u);
        ASSERT_EQ(hubTable.CurrentHub(), &hubTable.HubInfoList()[0]);
        // This position lies in sector 0 of the test map. Tests that put the pawn in sector 1 by
        // hand and expect GetSector(0) afterwards count on it.
        pawn = Spawn(zavVec3(600.0f, 200.0f, 0.0f));
        levelPawn.Set(pawn);
        Seen();
    }
    void TearDown() override {
        // A test may end in the level with the level pawn taken away. The pawn is put back first,
        // and one tick then carries out the switch out of the level, so the next test starts
        // outside again.
        if (runState.GameState() == GS_LEVEL) {
            levelPawn.Set(pawn);
            runState.SetPendingState(GS_NONE);
            game.Tick();
        }
        runState.SetPendingState(0);
        levelPawn.Set(nullptr);
        runState.SetCheatsUsed(false);
        runState.SetCheatFlags(0);
        runState.GameVariables().Empty();
        // The definitions are global too. They are cleared only after the level has been left, so
        // the tick above still runs with the hubs the test used.
        gameDefs.MapDefs().Clear();
        gameDefs.BossWarpDefs().Clear();
        gameCommandFlags = zavGameCommandFlags();
        // An open menu shows the cursor; give it back.
        menuStack.CloseMenu(true);
        menuStack.SetMenuFlags(0);
        session.ShowCursor(m_bDrawCursor);
        translation = m_savedTranslation;
        inputSys = m_savedInput;
        PlayerTest::TearDown();
    }

    // Runs text; returns what reached the console.
    std::string Run(const char *text) {
        // The result is built from the list before this object is destroyed, so the capture covers
        // the whole command, including several commands separated by semicolons.
        PrintCapture capture;
        Cmd_Execute(text);
        return Joined();
    }
    // The switch into the level with the pawn (or none: a level whose pawn
    // is not there yet); no cinematic runs.
    void EnterLevel(bool withPawn = true) {
        // The pawn is set even when the caller wants a level without one: the switch itself is
        // made with a pawn, and only afterwards is it taken away. Tests with withPawn false
        // therefore see a running level whose pawn is null.
        levelPawn.Set(pawn);
        runState.SetPendingState(GS_LEVEL);
        game.Tick();
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // outside the level.
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        // The automap command refuses to open while a cinematic runs, so any camera state left by
        // the switch is dropped.
        camera.Reset();
        if (!withPawn) {
            levelPawn.Set(nullptr);
        }
        // Lines shown by the switch itself must not turn up in the first Hud() of the test.
        Seen();
    }
    // Out of the level: the title.
    void LeaveLevel() {
        // Like TearDown(), the way out needs the pawn in place for the tick that performs the
        // switch.
        levelPawn.Set(pawn);
        runState.SetPendingState(GS_NONE);
        game.Tick();
        ASSERT_EQ(runState.GameState(), GS_NONE);
        menuStack.CloseMenu(true);
        Seen();
    }
    // The heads-up display's lines added since the last look, "text /ticks".
    Strings Hud() {
        hud.TakeEvents();  // as the HUD's next tick or draw does
        Strings out;
        // The display's lines form a ring, so the walk wraps at NUM_LINES and stops at the next
        // free place. If exactly NUM_LINES lines were added since the last look, both indices
        // would be equal and nothing would be returned. Call Hud() or Seen() before that many have
        // gathered.
        for (int i = m_hudSeen; i != hud.NextLine(); i = (i + 1) % zavHud::NUM_LINES) {
            const zavHudLine &l = hud.Line(i);
            // The line's own newline, if it has one, stays in front of the time. "FLY MODE ON\n"
            // shown for 120 ticks becomes "FLY MODE ON\n /120", while the god mode line, which has
            // no newline, becomes "GOD MODE ON /120".
            out.push_back(std::string(l.text.c_str()) + " /" + std::to_string(l.time));
        }
        m_hudSeen = hud.NextLine();
        return out;
    }
    // Skips the lines already in the ring without returning them. Unlike Hud() it does not take
    // waiting events first, so an event still waiting shows up in the next Hud().
    void Seen() { m_hudSeen = hud.NextLine(); }
    // No warp in progress, the display's lines gone.
    void ClearWarp() {
        playLoop.Init();
        Seen();
    }
    // Reads the fixture's own pointer, not levelPawn, so it still works in tests that have set the
    // level pawn to null.
    bool PawnFlag(uint32_t flag) const { return (PawnFields(pawn).m_playerFlags & flag) != 0; }

    zavGameLocal &game = gameLocal;
    zavPuppet *pawn = nullptr;
    FakeTranslation texts;
    zavFakeInput input;

private:
    // Index into the display's ring of the first line not yet returned by Hud(); it is not a
    // count.
    int m_hudSeen = 0;
    bool m_bDrawCursor = false;
    zavTranslation *m_savedTranslation = nullptr;
    zavInput *m_savedInput = nullptr;
};

// ---------------------------------------------------------------------------
// Cheat toggles: a bit each, their state on the HUD for 120 ticks

TEST_F(Commands, TogglesFlipTheirBitAndShowTheirStateOnTheHudNotTheConsole) {
    // One row for each toggle: the bit it flips in the cheat word, whether it counts as a cheat,
    // whether it needs a level, and the two display lines it gives. Empty strings mean that no
    // line at all may appear.
    struct Case {
        const char *command;
        uint32_t bit;
        bool cheat;
        bool needsLevel;
        const char *on;  // "": silent
        const char *off;
    };
    // The row that needs a level stands last on purpose. The loop enters the level for it and
    // never leaves, so all the rows before it are checked outside a level.
    const Case cases[] = {
        {"bigheads", 0x001, true, false, "big heads on\n", "big heads off\n"},
        {"tinyenemies", 0x002, true, false, "tiny enemy on\n", "tiny enemy off\n"},
        {"infiniteammo", 0x004, true, false, "unlimited ammo on\n", "unlimited ammo off\n"},
        {"purdycolors", 0x008, false, false, "purdy colors on\n", "purdy colors off\n"},
        {"spiritmode", 0x010, true, false, "spirit mode on\n", "spirit mode off\n"},
        {"invincibility", 0x020, true, false, "invincibility on\n", "invincibility off\n"},
        {"fly", 0x040, true, false, "FLY MODE ON\n", "FLY MODE OFF\n"},
        {"discomode", 0x080, true, false, "disco mode on\n", "disco mode off\n"},
        {"infinitelives", 0x100, true, false, "infinite lives on\n", "infinite lives off\n"},
        {"showenemies", 0x400, true, false, "show enemies on\n", "show enemies off\n"},
        {"mapall", 0x200, true, true, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        runState.SetCheatsUsed(false);
        runState.SetCheatFlags(0x80008000u);  // other bits stay
        // Outside the level the command must leave no trace: no print, no bit, no cheat mark. Then
        // the level is entered without a pawn, and the cheat word is set again so that the
        // comparison below starts from a known value.
        if (c.needsLevel && runState.GameState() != GS_LEVEL) {
            EXPECT_EQ(Run(c.command), "");
            EXPECT_EQ(runState.CheatFlags(), 0x80008000u);
            EXPECT_FALSE(runState.CheatsUsed());
            EnterLevel(false);
            runState.SetCheatFlags(0x80008000u);
        }
        // The first run sets the bit and the second removes it. For "fly" the word goes from
        // 0x80008000 to 0x80008040 and back. The warning is expected from the first run only,
        // because the second finds the cheat mark already set.
        EXPECT_EQ(Run(c.command), c.cheat ? CHEAT_WARNING : "");
        EXPECT_EQ(runState.CheatFlags(), 0x80008000u | c.bit);
        EXPECT_EQ(runState.CheatsUsed(), c.cheat);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(runState.CheatFlags(), 0x80008000u);
        // Hud() is read once after both runs, so the two lines are expected together and in order.
        // For a silent command the expected list is empty.
        const Strings shown =
            *c.on != '\0' ? Strings{std::string(c.on) + " /120", std::string(c.off) + " /120"} : Strings{};
        EXPECT_EQ(Hud(), shown);
    }
}

// The cheat mark is shared by all the commands: once "bigheads" has given the warning, neither
// another cheat nor switching one off repeats it. The word follows the bits: 0x1 on, 0x2 on, 0x1
// off leaves 0x2, and the four commands on one line bring it to 0x5C2.
TEST_F(Commands, TheWarningComesOnceForAllCheats) {
    EXPECT_EQ(Run("bigheads"), CHEAT_WARNING);
    EXPECT_TRUE(runState.CheatsUsed());
    EXPECT_EQ(Run("tinyenemies"), "");
    EXPECT_EQ(Run("bigheads"), "");
    EXPECT_EQ(Hud(), (Strings{"big heads on\n /120", "tiny enemy on\n /120", "big heads off\n /120"}));
    EXPECT_EQ(runState.CheatFlags(), 0x2u);
    EXPECT_EQ(Run("discomode; infinitelives; fly; showenemies"), "");
    EXPECT_EQ(runState.CheatFlags(), 0x002u | 0x080u | 0x100u | 0x040u | 0x400u);
}

TEST_F(Commands, FlyWorksOutsideALevelAndMovesThePawnInOne) {
    // The main menu with a pawn left over: only the bit.
    EXPECT_EQ(Run("fly"), CHEAT_WARNING);
    // The bit and the pawn's flag are two separate things. The bit flips anywhere, while PF_FLY
    // follows only in a level that has its pawn.
    EXPECT_EQ(runState.CheatFlags(), 0x40u);
    EXPECT_FALSE(PawnFlag(PF_FLY));
    EXPECT_EQ(Hud(), Strings{"FLY MODE ON\n /120"});
    EXPECT_EQ(Run("fly"), "");
    EXPECT_EQ(runState.CheatFlags(), 0u);

    EnterLevel();
    // A velocity that is not zero, so the check below proves that the command stops the pawn and
    // not merely that it stood still.
    pawn->SetVelocity(zavVec3(1.0f, 2.0f, 3.0f));
    Run("fly");
    EXPECT_TRUE(PawnFlag(PF_FLY));
    EXPECT_EQ(pawn->Velocity(), zavVec3());
    pawn->SetSector(1);  // off: the pawn finds its sector again
    Run("fly");
    EXPECT_FALSE(PawnFlag(PF_FLY));
    EXPECT_EQ(pawn->Sector(), world.GetSector(0));
    EXPECT_EQ(Hud(), (Strings{"FLY MODE ON\n /120", "FLY MODE OFF\n /120"}));

    // The pawn object still exists and is read through the fixture's pointer; only the level no
    // longer knows it. The bit goes on, but PF_FLY has to stay off.
    levelPawn.Set(nullptr);  // a level without a pawn yet: the bit only
    Run("fly");
    EXPECT_EQ(runState.CheatFlags(), 0x40u);
    EXPECT_FALSE(PawnFlag(PF_FLY));
    EXPECT_EQ(Hud(), Strings{"FLY MODE ON\n /120"});
}

// The bit set outside the level survives the switch into it. The first "invincibility" in the
// level therefore turns it off, and the second turns it on together with PF_GOD.
TEST_F(Commands, InvincibilityGivesThePawnGodModeToMatch) {
    Run("invincibility");  // no level: the bit only
    EXPECT_EQ(runState.CheatFlags(), 0x20u);
    EXPECT_FALSE(PawnFlag(PF_GOD));
    EXPECT_EQ(Hud(), Strings{"invincibility on\n /120"});
    EnterLevel();
    Run("invincibility");
    EXPECT_FALSE(PawnFlag(PF_GOD));
    Run("invincibility");
    EXPECT_TRUE(PawnFlag(PF_GOD));
    EXPECT_EQ(Hud(), (Strings{"invincibility off\n /120", "invincibility on\n /120"}));
    // It sets the flag to match the bit, whatever "god" left.
    Run("god");
    EXPECT_FALSE(PawnFlag(PF_GOD));
    // Here the bit goes off while "god" has already cleared the flag. A command that flipped the
    // flag would turn it on, but copying the bit leaves it off. The next line checks the other
    // direction: "god" turns the flag on, the bit goes on, and the flag stays on.
    Run("invincibility");
    EXPECT_FALSE(PawnFlag(PF_GOD));
    Run("god; invincibility");
    EXPECT_TRUE(PawnFlag(PF_GOD));
}

TEST_F(Commands, PurdyColorsIsNoCheat) {
    EXPECT_EQ(Run("purdycolors"), "");
    EXPECT_FALSE(runState.CheatsUsed());
    EXPECT_EQ(Hud(), Strings{"purdy colors on\n /120"});
    EnterLevel(false);  // the meshes are there without a pawn
    EXPECT_EQ(Run("purdycolors"), "");
    EXPECT_EQ(Hud(), Strings{"purdy colors off\n /120"});
    EXPECT_FALSE(runState.CheatsUsed());
    EXPECT_EQ(runState.CheatFlags(), 0u);
}

// Works without entering a level. The automap keeps its own copy of the state, so both positions
// of the toggle are checked there.
TEST_F(Commands, ShowEnemiesCopiesItsStateToTheAutomap) {
    Run("showenemies");
    EXPECT_TRUE(automap.ShowEnemies());
    Run("showenemies");
    EXPECT_FALSE(automap.ShowEnemies());
    EXPECT_EQ(Hud(), (Strings{"show enemies on\n /120", "show enemies off\n /120"}));
}

// Refusal must be complete outside the level: no warning, no bit and no change in the automap. In
// the level the state reaches the automap even without a pawn, and nothing is written on the
// heads-up display.
TEST_F(Commands, MapAllNeedsALevelButNoPawnAndIsSilent) {
    EXPECT_EQ(Run("mapall"), "");
    EXPECT_FALSE(runState.CheatsUsed());
    EXPECT_EQ(runState.CheatFlags(), 0u);
    EXPECT_FALSE(automap.MapAll());
    EnterLevel(false);
    EXPECT_EQ(Run("mapall"), CHEAT_WARNING);
    EXPECT_TRUE(automap.MapAll());
    EXPECT_EQ(Run("mapall"), "");
    EXPECT_FALSE(automap.MapAll());
    EXPECT_EQ(runState.CheatFlags(), 0u);
    EXPECT_TRUE(Hud().empty());
}

// Only switching the cheat off in a level touches the player. Outside a level everything stays. In
// a level the player's spirit timers are cleared in either case, but the game speed is reset only
// if spirit mode was really in progress.
TEST_F(Commands, SpiritModeOffEndsASpiritModeInProgress) {
    struct Case {
        bool level;
        bool inSpirit;
        bool speedReset;  // the slow motion blends back to full speed
        bool cleared;     // the player's spirit mode ends
    };
    // The first row runs outside the level; the second enters it and the third stays there, so a
    // row for the outside has to come before the others.
    const Case cases[] = {
        {false, true, false, false},
        {true, true, true, true},
        {true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + std::to_string(c.inSpirit));
        if (c.level && runState.GameState() != GS_LEVEL) {
            EnterLevel(false);  // the level state is enough
        }
        runState.SetCheatFlags(0);
        // Stands for a slow motion under way. When it is ended, the target goes from 0.25 to 1 and
        // the blend from 4 to 1; when it is left alone, both keep these values, which differ from
        // the reset ones.
        runState.SetGameSpeed(0.25f, 4.0f);
        PlayerFields().bInSpiritMode = c.inSpirit;
        PlayerFields().spiritualTime = 5.0f;
        PlayerFields().spiritualTimeBlendOut = 2.0f;
        Run("spiritmode");
        // Turning it on touches no player.
        EXPECT_EQ(Hud(), Strings{"spirit mode on\n /120"});
        EXPECT_EQ(gamePlayer.InSpiritMode(), c.inSpirit);
        EXPECT_EQ(gamePlayer.SpiritTime(), 5.0f);
        EXPECT_EQ(runState.TargetGameSpeed(), 0.25f);
        Run("spiritmode");
        EXPECT_EQ(Hud(), Strings{"spirit mode off\n /120"});
        EXPECT_EQ(runState.CheatFlags(), 0u);
        EXPECT_EQ(runState.TargetGameSpeed(), c.speedReset ? 1.0f : 0.25f);
        EXPECT_EQ(runState.GameSpeedBlend(), c.speedReset ? 1.0f : 4.0f);
        EXPECT_EQ(gamePlayer.InSpiritMode(), c.cleared ? false : c.inSpirit);
        EXPECT_EQ(gamePlayer.SpiritTime(), c.cleared ? 0.0f : 5.0f);
        EXPECT_EQ(gamePlayer.SpiritBlendOut(), c.cleared ? 0.0f : 2.0f);
    }
}

// Two runs bring the objects back to moving, so the frozen state does not reach the next test.
TEST_F(Commands, FreezeObjectsIsACheatToggle) {
    EXPECT_EQ(Run("freezeobjects"), CHEAT_WARNING);
    EXPECT_TRUE(runState.ObjectsFrozen());
    EXPECT_EQ(Run("freezeobjects"), "");
    EXPECT_FALSE(runState.ObjectsFrozen());
}

TEST_F(Commands, StatisticsTogglesAreNoCheats) {
    // Each state lives in a different place, so a row carries a small function that reads it. The
    // lambdas capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char *command;
        bool (*shown)();
    };
    const Case cases[] = {{"statsound", [] { return gameCommandFlags.statSound; }},
                          {"statobject", [] { return gameCommandFlags.statObject; }},
                          {"statplayloop", [] { return playLoop.StatsShown(); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_TRUE(c.shown());
        Run(c.command);
        EXPECT_FALSE(c.shown());
    }
    EXPECT_FALSE(runState.CheatsUsed());
}

// ---------------------------------------------------------------------------
// Player cheats need a level with a player

TEST_F(Commands, PlayerCheatsNeedALevelWithAPlayer) {
    zavScratchBasePath base;
    saveGames.CreateSaveDirectory();
    // Gives hub entry 2 a warp destination. Without it "warpcheat 2" would be refused for a reason
    // of its own, and the test would not show that the absent level or pawn is what stops it.
    gameDefs.MapDefs().GetEntry(2)->Add("warptid", "7");
    const char *commands[] = {"noclip",   "god",         "giveweapons", "giveammo",  "bugitgo 1 2 3 0 0 0 0",
                              "weapon 2", "warpcheat 2", "warpboss 0",  "savegame 3"};
    // Weapon 2 is owned, so "weapon 2" would switch if it were allowed to run. Weapon 1 stays
    // unowned and so reveals whether "giveweapons" did anything.
    PlayerFields().weaponOwned[2] = 1;
    const zavVec3 origin = pawn->Origin();
    const uint32_t flags = PawnFields(pawn).m_playerFlags;
    const int pending = gamePlayer.PendingWeapon();
    const int32_t shells = Ammo("shells")->amount;
    // Holds the state from before all the commands against the present one, after each command.
    // Every command in the list has something here that it would change if it ran, for example the
    // origin for "bugitgo" or the shells for "giveammo".
    auto nothingHappened = [&](const char *c) {
        EXPECT_TRUE(Hud().empty()) << c;
        EXPECT_FALSE(runState.CheatsUsed()) << c;
        EXPECT_EQ(pawn->Origin(), origin) << c;
        EXPECT_EQ(PawnFields(pawn).m_playerFlags, flags) << c;
        EXPECT_EQ(PlayerFields().weaponOwned[1], 0) << c;
        EXPECT_EQ(gamePlayer.PendingWeapon(), pending) << c;
        EXPECT_EQ(Ammo("shells")->amount, shells) << c;
        EXPECT_FALSE(levelRules.WarpActive()) << c;
        EXPECT_NE(saveGames.SaveGameExists(3), 1) << c;
    };
    // The warps say why they did nothing; the others are silent.
    auto said = [](const char *c) {
        // The word up to the first space. For a command without arguments find() returns npos, and
        // substr() then gives the whole text.
        const std::string word = std::string(c).substr(0, std::string(c).find(' '));
        return word == "warpcheat" || word == "warpboss" ? word + ": only in a level, with the player in it\n"
                                                         : std::string();
    };
    for (const char *c : commands) {
        // A pawn left over, but no level.
        EXPECT_EQ(Run(c), said(c)) << c;
        nothingHappened(c);
    }
    // The second pass has the level state but a null level pawn. Both conditions are thus tested
    // apart from each other, and with the same expectations.
    EnterLevel(false);  // a level but no pawn yet
    for (const char *c : commands) {
        EXPECT_EQ(Run(c), said(c)) << c;
        nothingHappened(c);
    }
}

TEST_F(Commands, NoClipAndGodShowTheirStateOnTheHud) {
    EXPECT_EQ(Run("noclip; god"), "");  // no level: nothing, not even the warning
    EXPECT_TRUE(Hud().empty());
    EnterLevel();
    // The refused commands above must not have set the cheat mark, or this warning would be
    // missing.
    EXPECT_EQ(Run("noclip"), CHEAT_WARNING);
    EXPECT_TRUE(PawnFlag(PF_NOCLIP));
    EXPECT_EQ(Run("noclip; god"), "");
    EXPECT_FALSE(PawnFlag(PF_NOCLIP));
    EXPECT_TRUE(PawnFlag(PF_GOD));
    EXPECT_EQ(Run("god"), "");
    EXPECT_FALSE(PawnFlag(PF_GOD));
    // The display texts are compared exactly: the clipping lines end in a newline and the god mode
    // lines do not.
    EXPECT_EQ(Hud(),
              (Strings{"NO CLIPPING ON\n /120", "NO CLIPPING OFF\n /120", "GOD MODE ON /120", "GOD MODE OFF /120"}));
}

// Both commands do the same thing to the pawn. Switching on sets its velocity to zero; switching
// off looks up the sector under its origin again, so the wrong sector 1 set by hand becomes sector
// 0.
TEST_F(Commands, NoClipAndGodStopThePawnAndOffFindsItsSectorAgain) {
    EnterLevel();
    for (const char *command : {"noclip", "god"}) {
        SCOPED_TRACE(command);
        const uint32_t flag = std::string(command) == "god" ? PF_GOD : PF_NOCLIP;
        pawn->SetVelocity(zavVec3(1.0f, 2.0f, 3.0f));
        Run(command);
        EXPECT_TRUE(PawnFlag(flag));
        EXPECT_EQ(pawn->Velocity(), zavVec3());
        pawn->SetSector(1);
        Run(command);
        EXPECT_FALSE(PawnFlag(flag));
        EXPECT_EQ(pawn->Sector(), world.GetSector(0));
    }
}

TEST_F(Commands, NoClipEndsOnlyAClimbAndOnlyThenRaisesTheWeapon) {
    // A row gives the pawn's movement state before "noclip", the state expected afterwards, and
    // whether the weapon is expected to come up again.
    struct Case {
        int moveState;
        int stateAfter;
        bool raised;
    };
    const Case cases[] = {
        {PMS_CLIMB, PMS_GROUND, true},
        {PMS_GROUND, PMS_GROUND, false},
        {PMS_JUMP, PMS_JUMP, false},
        {PMS_SURFACESWIM, PMS_SURFACESWIM, false},
    };
    EnterLevel();
    // The loop writes through this pointer, so the test must stop here if the knife has no actor.
    ASSERT_NE(WeaponActor(KNIFE), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moveState);
        // Cleared for each row, so that the first run is always the one that turns the flag on.
        PawnFields(pawn).m_playerFlags &= ~PF_NOCLIP;
        PawnFields(pawn).m_moveState = c.moveState;
        WeaponActor(KNIFE)->m_fireState = PWS_IDLE;
        Run("noclip");
        EXPECT_TRUE(PawnFlag(PF_NOCLIP));
        EXPECT_EQ(PawnFields(pawn).m_moveState, c.stateAfter);
        EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, c.raised ? PWS_RAISING : PWS_IDLE);

        // Off again: nothing about climbing or the weapon either.
        PawnFields(pawn).m_moveState = c.moveState;
        WeaponActor(KNIFE)->m_fireState = PWS_IDLE;
        Run("noclip");
        EXPECT_FALSE(PawnFlag(PF_NOCLIP));
        EXPECT_EQ(PawnFields(pawn).m_moveState, c.moveState);
        EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, PWS_IDLE);
    }
}

TEST_F(Commands, GiveWeaponsGivesEveryWeaponAHundredRoundsWithAHudLine) {
    EnterLevel();
    // Ammunition and two of the three weapons are taken away first, so what is found afterwards
    // can only have come from the command.
    Ammo("bullets")->amount = 0;
    Ammo("shells")->amount = 0;
    PlayerFields().weaponOwned[PISTOL] = 0;
    PlayerFields().weaponOwned[SHOTGUN] = 0;
    EXPECT_EQ(Run("giveweapons"), CHEAT_WARNING);
    for (int w : {KNIFE, PISTOL, SHOTGUN}) {
        EXPECT_TRUE(gamePlayer.HasWeapon(w)) << w;
    }
    // A hundred each, up to the limits (50 and 20).
    EXPECT_EQ(Ammo("bullets")->amount, 50);
    EXPECT_EQ(Ammo("shells")->amount, 20);
    EXPECT_EQ(Hud(), Strings{"GOT ALL WEAPONS\n /120"});
    EXPECT_TRUE(runState.CheatsUsed());
}

TEST_F(Commands, GiveAmmoAddsAHundredUpToTheLimitAndLeavesCountsAtOrAboveIt) {
    // A gun on bullets and a bow with arrows as its alternate only.
    PlayerParseDefs(gameDefs.AmmoDefs(), "bullets { max 200 maxBackpack 400 } arrows { max 10 maxBackpack 20 }");
    // The ammunition table has to be rebuilt after its definitions change and before the weapons
    // are set up, because both weapons name their ammunition by these entries. All of it is done
    // before the level is entered.
    gameDefs.BuildAmmoTable();
    PlayerParseDefs(gameDefs.WeaponDefs(), "gun 0 { ammo \"bullets\" }\nbow 1 { altAmmo \"arrows\" }\n");
    gamePlayer.SetupWeapons(2);
    EnterLevel();
    // The fields max and maxBackpack are the limits without and with the backpack. Only the one
    // chosen by the backpack field counts for a row.
    struct Case {
        int32_t amount;
        int32_t max;
        int32_t maxBackpack;
        bool backpack;
        int32_t expected;
    };
    // The rule is amount + 100, cut at the limit, but never below what was there. 150 with limit
    // 200 gives 200, and with limit 400 gives 250; 450 is above either limit and stays. The row
    // near INT_MAX would overflow in a plain 32-bit sum and must end at INT_MAX. A negative count
    // is simply raised, from -500 to -400.
    const Case cases[] = {
        {0, 200, 400, false, 100},
        {150, 200, 400, false, 200},
        {199, 200, 400, false, 200},
        {200, 200, 400, false, 200},
        {350, 200, 400, false, 350},  // from an earlier backpack: kept, not cut back
        {150, 200, 400, true, 250},
        {350, 200, 400, true, 400},
        {380, 200, 400, true, 400},
        {400, 200, 400, true, 400},
        {450, 200, 400, true, 450},
        {50, 100, 400, false, 100},
        {INT_MAX - 10, INT_MAX, INT_MAX, false, INT_MAX},
        {-500, 50, 50, false, -400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + (c.backpack ? " backpack" : ""));
        runState.SetCheatsUsed(false);
        ammoInfo_s *bullets = Ammo("bullets");
        bullets->amount = c.amount;
        bullets->max = c.max;
        bullets->maxBackpack = c.maxBackpack;
        // The arrows belong to a weapon's alternate fire only, and must be filled too: 7 + 100 is
        // cut to 10, or to 20 with the backpack.
        Ammo("arrows")->amount = 7;
        PlayerFields().bBackpack = c.backpack;
        EXPECT_EQ(Run("giveammo"), CHEAT_WARNING);
        EXPECT_EQ(Hud(), Strings{"GOT AMMO\n /120"});
        EXPECT_EQ(bullets->amount, c.expected);
        EXPECT_EQ(Ammo("arrows")->amount, c.backpack ? 20 : 10);
    }
}

TEST_F(Commands, WeaponSwitchesToAnOwnedOtherWeaponTurningTheWheelForwardsFirst) {
    EnterLevel();
    PlayerFields().weaponOwned[KNIFE] = 1;
    PlayerFields().weaponOwned[PISTOL] = 0;
    PlayerFields().weaponOwned[SHOTGUN] = 1;
    // Knife in hand, nothing pending (-1). The pistol is not owned and the shotgun is, so every
    // answer of the command can be reached with three weapons.
    PlayerFields().currentWeapon = KNIFE;
    PlayerFields().pendingWeapon = -1;
    zavHudWeaponWheel &wheel = hud.WeaponWheel();
    // The wheel is left in the middle of a turn, each field with a value that differs from the one
    // expected after the switch.
    wheel.currentAngle = 0.25f;
    wheel.targetAngle = 2.0f;
    wheel.direction = 0;
    wheel.selectedPosition = 1;
    wheel.currentPosition = 0;
    wheel.turnStep = 0.5f;
    wheel.accumulatedTurn = 0.75f;
    // The current one (nothing to say), one not owned, past the list, no number: each of
    // the others says why nothing changed.
    const struct {
        const char *text;
        const char *said;
    } refused[] = {
        {"weapon 0", ""},
        {"weapon 1", "weapon: weapon 1 is not owned\n"},
        {"weapon 3", "weapon: there is no weapon 3 (defs/weaponInfo.txt numbers 0 to 2)\n"},
        {"weapon -1", "weapon: there is no weapon -1 (defs/weaponInfo.txt numbers 0 to 2)\n"},
        {"weapon two", "weapon <weapon num>\n"},
        {"weapon 2x", "weapon <weapon num>\n"},
    };
    // The pending weapon and the wheel's turnStep stand for "nothing was touched". A refused
    // command must not disturb a turn in progress either.
    for (const auto &c : refused) {
        EXPECT_EQ(Run(c.text), c.said) << c.text;
        EXPECT_EQ(gamePlayer.PendingWeapon(), -1) << c.text;
        EXPECT_EQ(wheel.turnStep, 0.5f) << c.text;
    }
    Run("weapon 2");
    EXPECT_EQ(gamePlayer.PendingWeapon(), SHOTGUN);
    // The unfinished turn is brought to its end first: currentAngle jumps from 0.25 to the old
    // target 2.0, and currentPosition becomes 1, the value selectedPosition held. The new turn
    // then starts forwards with its step and its accumulated part at zero.
    EXPECT_EQ(wheel.currentAngle, 2.0f);
    EXPECT_EQ(wheel.direction, 1);
    EXPECT_EQ(wheel.currentPosition, 1);
    EXPECT_EQ(wheel.turnStep, 0.0f);
    EXPECT_EQ(wheel.accumulatedTurn, 0.0f);
    EXPECT_EQ(Run("weapon"), "weapon <weapon num>\n");
    EXPECT_FALSE(runState.CheatsUsed());
}

// The number keys of the shipped default.cfg, pressed in a level with every
// weapon of the demo owned: key 1 takes the weapon of the first slot (bare
// hands), key 2 the second (the pistol), and so on as the generator's
// defs/weaponInfo.txt numbers them.
TEST_F(Commands, TheShippedNumberKeysTakeTheDemosWeaponOfTheirSlot) {
    const std::vector<demoWeapon_s> weapons = DemoWeaponSlots();
    ASSERT_FALSE(weapons.empty());
    // The key is computed from the slot below, and ten digits can serve slots 0 to 9 only.
    ASSERT_LE(weapons.size(), 10u) << "more weapons than number keys";
    // The demo's own definitions replace those of the fixture, ammunition before weapons, and
    // SetupWeapons() gets their number so that every slot exists before ownership is set.
    PlayerParseDefs(gameDefs.AmmoDefs(), DemoPakText("defs/ammoInfo.txt"));
    gameDefs.BuildAmmoTable();
    PlayerParseDefs(gameDefs.WeaponDefs(), DemoPakText("defs/weaponInfo.txt"));
    gamePlayer.SetupWeapons(static_cast<int>(weapons.size()));
    for (const demoWeapon_s &w : weapons) {
        PlayerFields().weaponOwned[static_cast<unsigned>(w.slot)] = 1;
    }
    const std::string cfg = DemoPakText("default.cfg");
    // Starts without bindings, so a key that default.cfg does not bind cannot be answered by a
    // leftover one.
    Key_UnbindAll();
    std::istringstream lines(cfg);
    for (std::string line; std::getline(lines, line);) {
        // Only lines beginning with "bind " are run. Any other command in the configuration would
        // change settings this test has no interest in.
        if (line.rfind("bind ", 0) == 0) {
            Run(line.c_str());
        }
    }
    EnterLevel();
    for (const demoWeapon_s &w : weapons) {
        // Slot 0 is key 1, slot 8 is key 9, and slot 9 is key 0, following the order of the digits
        // on the keyboard.
        const char key = w.slot < 9 ? static_cast<char>('1' + w.slot) : '0';
        // The line that binds the key, for the message.
        std::string bound = "nothing";
        std::istringstream find(cfg);
        for (std::string line; std::getline(find, line);) {
            // The space after the key keeps a longer key name starting with the same digit from
            // matching. The search runs to the end, so with several matches the last one is
            // reported, which is also the one that was run last.
            if (line.rfind(std::string("bind ") + key + " ", 0) == 0) {
                bound = "\"" + line + "\"";
            }
        }
        // "weapon" ignores the weapon already in hand, so the current one must differ from the one
        // expected: weapon 1 when slot 0 is tested, otherwise weapon 0.
        PlayerFields().currentWeapon = w.slot == 0 ? 1 : 0;
        PlayerFields().pendingWeapon = -1;
        Key_HandleEvent(0, key, false);
        Key_HandleEvent(0, key, true);
        EXPECT_EQ(gamePlayer.PendingWeapon(), w.slot)
            << "key " << key << " should take the " << w.name << " (slot " << w.slot << "); default.cfg has " << bound
            << ", which took slot " << gamePlayer.PendingWeapon();
    }
    // Bindings are global and would stay in force for later tests.
    Key_UnbindAll();
}

TEST_F(Commands, BugItGoPutsThePawnWhereAskedWithEveryAngleInHalfATurn) {
    EnterLevel();
    const float pi = 3.14159265f;
    // One command with the place it must lead to. The angles are what remains after whole turns
    // have been taken off.
    struct Case {
        const char *text;
        int sector;  // -1: the pawn's own kept
        float yaw, pitch, roll;
    };
    // The map's sectors end at 4, so 5 and -1 are refused as sectors while the rest of the command
    // still applies. Angles end within half a turn: 4.0 becomes about -2.283, 20 loses three turns
    // and becomes about 1.150, and 13.5 loses two and becomes about 0.934. Values already in
    // range, such as 3 and -3, stay.
    const Case cases[] = {
        {"bugitgo 1 2 3 4 0.5 0.25 0.125", 4, 0.5f, 0.25f, 0.125f},
        {"bugitgo 1 2 3 5 0.5 0.25 0.125", -1, 0.5f, 0.25f, 0.125f},  // past the map's sectors
        {"bugitgo 1 2 3 -1 0.5 0.25 0.125", -1, 0.5f, 0.25f, 0.125f},
        {"bugitgo 1 2 3 0 4.0 0.25 0.125", 0, 4.0f - 2 * pi, 0.25f, 0.125f},
        {"bugitgo 1 2 3 0 -4.0 0.25 0.125", 0, -4.0f + 2 * pi, 0.25f, 0.125f},
        {"bugitgo 1 2 3 0 20 0.25 0.125", 0, 20.0f - 6 * pi, 0.25f, 0.125f},
        {"bugitgo 1 2 3 2 7.0 0 0", 2, 0.7168147f, 0.0f, 0.0f},  // one 2 pi step
        {"bugitgo 1 2 3 2 0 -7.0 0", 2, 0.0f, -0.7168147f, 0.0f},
        {"bugitgo 1 2 3 2 0 0 13.5", 2, 0.0f, 0.0f, 13.5f - 4.0f * pi},
        {"bugitgo 1 2 3 2 3 -3 1", 2, 3.0f, -3.0f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        pawn->SetOrigin(zavVec3(600.0f, 200.0f, 0.0f));
        // Sector 1 is neither the one under the starting place nor one named in the rows, so
        // finding it afterwards means that the pawn's own sector was kept.
        pawn->SetSector(1);
        // The command turns flying on by itself; clearing the flag makes every row prove it again.
        PawnFields(pawn).m_playerFlags &= ~PF_FLY;
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(pawn->Origin(), zavVec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(pawn->Sector(), world.GetSector(c.sector < 0 ? 1 : c.sector));
        EXPECT_NEAR(static_cast<float>(pawn->Yaw()), c.yaw, 1e-5f);
        EXPECT_NEAR(static_cast<float>(pawn->Pitch()), c.pitch, 1e-5f);
        EXPECT_NEAR(static_cast<float>(pawn->Roll()), c.roll, 1e-5f);
        EXPECT_TRUE(PawnFlag(PF_FLY));
    }
    // A huge angle ends in range instead of stepping forever.
    Run("bugitgo 0 0 0 2 1e30 -1e30 3e38");
    // No exact result is expected for such values, since a float of this size cannot resolve a
    // single turn. Only that they are finite and within half a turn is checked.
    for (float a :
         {static_cast<float>(pawn->Yaw()), static_cast<float>(pawn->Pitch()), static_cast<float>(pawn->Roll())}) {
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_LE(std::fabs(a), 3.1415927f);
    }
    EXPECT_FALSE(runState.CheatsUsed());  // a bug report's line, not a cheat

    pawn->SetOrigin(zavVec3(600.0f, 200.0f, 0.0f));
    // The command wants exactly seven numbers, all finite as floats: none, six and eight are
    // refused. 1e99 is a valid number in text but too large for a float, while the 3e38 used above
    // still fits. A refused line must not move the pawn at all.
    const char *refused[] = {"bugitgo",
                             "bugitgo 1 2 3 4 0 0",
                             "bugitgo 1 2 3 4 0 0 0 0",
                             "bugitgo nan 2 3 4 0 0 0",
                             "bugitgo 1 2 3 4 inf 0 0",
                             "bugitgo 1 2 3 4 0 0 1e99"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Run(text), "bugitgo <x y z sector yaw pitch roll>\n");
        EXPECT_EQ(pawn->Origin(), zavVec3(600.0f, 200.0f, 0.0f));
    }
}

// ---------------------------------------------------------------------------
// Game speed, maps, credits

TEST_F(Commands, GameSpeedClampsItsArgumentToZeroToOne) {
    struct Case {
        const char *text;
        float speed;
    };
    // Text that is no number and "nan" both count as 0, and "inf" is cut to 1 like any value that
    // is too large. None of them is refused, so they all give the warning and set the speed.
    const Case cases[] = {{"gamespeed 2", 1.0f},   {"gamespeed -1", 0.0f},  {"gamespeed 0.25", 0.25f},
                          {"gamespeed 0.5", 0.5f}, {"gamespeed abc", 0.0f}, {"gamespeed nan", 0.0f},
                          {"gamespeed inf", 1.0f}, {"gamespeed 1", 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to values that no row expects, so both the speed and the blend of 4 have to be
        // written by the command.
        runState.SetGameSpeed(0.75f, 2.0f);
        EXPECT_EQ(Run(c.text), CHEAT_WARNING);
        // Without this only the first row would print the warning, and the others would fail.
        runState.SetCheatsUsed(false);
        EXPECT_EQ(runState.TargetGameSpeed(), c.speed);
        EXPECT_EQ(runState.GameSpeedBlend(), 4.0f);
    }
    runState.SetGameSpeed(0.75f, 2.0f);
    EXPECT_EQ(Run("gamespeed"), "gamespeed <speed (0.0 - 1.0)>\n");
    EXPECT_EQ(Run("gamespeed 1 2"), "gamespeed <speed (0.0 - 1.0)>\n");
    EXPECT_EQ(runState.TargetGameSpeed(), 0.75f);
    EXPECT_FALSE(runState.CheatsUsed());
}

TEST_F(Commands, MapClosesMenusAndRequestsTheMap) {
    // Two open menus show that a call without a file name leaves them alone, and that a valid one
    // closes the whole stack instead of just the top menu.
    menuStack.ShowMenu(MENU_MAIN);
    menuStack.ShowMenu(MENU_OPTIONS);
    EXPECT_EQ(Run("map"), "map <filename>\n");
    EXPECT_FALSE(runState.CheatsUsed());
    EXPECT_EQ(menuStack.MenuDepth(), 2);
    EXPECT_EQ(runState.PendingState(), 0);

    EXPECT_EQ(Run("map maps/map02.map"), CHEAT_WARNING);
    EXPECT_EQ(menuStack.MenuDepth(), 0);
    // Outside a level the request goes straight to the hub table and the pending state, and the
    // play loop's rules are not involved. In a level it is the other way round, as the second half
    // checks.
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/map02.map");
    EXPECT_STRNE(levelRules.PendingMap().c_str(), "maps/map02.map");
    // Withdraws the request, so the tick in EnterLevel() does not find it.
    runState.SetPendingState(0);

    // The play loop fades out in a level.
    EnterLevel();
    Run("map maps/map03.map");
    EXPECT_EQ(runState.PendingState(), 0) << "the fade asks later";
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/map03.map");
    // The hub table still has the map of the first request, which shows that the second one went
    // only to the play loop.
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/map02.map");
}

TEST_F(Commands, ShowCreditsGoesToTheCreditsMapWithoutTheWarning) {
    EXPECT_EQ(Run("showcredits"), "");  // no game variable yet
    // A missing variable and the value "none" both mean that there is no credits map, and the
    // command then does nothing.
    runState.GameVariables().Add("g_creditsmap", "none");
    EXPECT_EQ(Run("showcredits"), "");
    EXPECT_EQ(runState.PendingState(), 0);

    // The main menu: the map directly.
    runState.GameVariables().SetValue("g_creditsmap", "maps/credits.map");
    EXPECT_EQ(Run("showcredits"), "");
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/credits.map");
    EXPECT_STRNE(levelRules.PendingMap().c_str(), "maps/credits.map");
    // As in the map test, the request has to be gone before the level is entered.
    runState.SetPendingState(0);

    // A level: through the play loop's fade.
    EnterLevel();
    EXPECT_EQ(Run("showcredits"), "");
    EXPECT_EQ(runState.PendingState(), 0);
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/credits.map");
    EXPECT_FALSE(runState.CheatsUsed());
}

// ---------------------------------------------------------------------------
// Warps and keys

// warpcheat N warps to the warp destination of hub N's first map when the
// entry names one (warptid), else to that map's start (map_1); each use says
// where it goes or why it goes nowhere, and only a warp that happens counts
// as a cheat.
TEST_F(Commands, WarpCheatUsesTheMapEntrysKeysAndSaysWhatItDid) {
    EnterLevel();
    // The pawn is in its level from here on, so each refusal below is due to the argument or to
    // the hub entry.
    EXPECT_EQ(Run("warpcheat"), "warpcheat <hub entry of defs/mapInfo.txt>\n");
    // Text that is no whole number is no hub, not hub 0 (which this table has).
    const std::string pending = levelRules.PendingMap().c_str();
    // Each of these would give some number to a lenient reader: "0x1" and "1.5" begin with digits,
    // and the last one does not fit into an int. All must get the usage line and leave the pending
    // map as it was.
    for (const char *text : {"warpcheat abc", "warpcheat 0x1", "warpcheat 1.5", "warpcheat 99999999999"}) {
        EXPECT_EQ(Run(text), "warpcheat <hub entry of defs/mapInfo.txt>\n") << text;
        EXPECT_EQ(levelRules.PendingMap().c_str(), pending) << text;
        EXPECT_FALSE(levelRules.WarpActive()) << text;
        EXPECT_FALSE(runState.CheatsUsed()) << text;
    }
    EXPECT_EQ(Run("warpcheat 5"), "warpcheat: defs/mapInfo.txt has no hub 5 with a mapid_1\n");
    EXPECT_EQ(Run("warpcheat 2"), "warpcheat: hub 2 of defs/mapInfo.txt names neither a warptid nor a map_1\n");
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_FALSE(runState.CheatsUsed());
    // An entry with a warp point but no map id (the hubs stay as they were built).
    PlayerParseDefs(gameDefs.MapDefs(), std::string(HUBS) + "fourth 4 { warptid 1 }\n");
    // A warp point alone is not enough, since a warp is aimed at a map id and a destination
    // together. The new entry is found although the hub table was not rebuilt.
    EXPECT_EQ(Run("warpcheat 4"), "warpcheat: defs/mapInfo.txt has no hub 4 with a mapid_1\n");
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_FALSE(runState.CheatsUsed());
    // As the demo's hubs are: a first map and no warp point.
    EXPECT_EQ(Run("warpcheat 0"),
              std::string(CHEAT_WARNING) + "warpcheat: to the start of maps/a.map (hub 0 names no warptid)\n");
    EXPECT_TRUE(runState.CheatsUsed());
    // Going to a map's start is a map request and no warp, so WarpActive() stays false here, while
    // the next part, with a destination, is the reverse.
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/a.map");
    EXPECT_FALSE(levelRules.WarpActive());
    // Needed so that the second successful warp prints the warning again.
    runState.SetCheatsUsed(false);
    // The same hub entry that was refused above for want of a destination now has one. Its mapid_1
    // is 40, so the warp goes to destination 12 of map id 40.
    gameDefs.MapDefs().GetEntry(2)->Add("warptid", "12");
    EXPECT_EQ(Run("warpcheat 2"), std::string(CHEAT_WARNING) + "warpcheat: to warp destination 12 of map id 40\n");
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpMapID(), 40);
    EXPECT_EQ(levelRules.WarpTag(), 12);
}

TEST_F(Commands, WarpBossForgetsTheArenaResetsTheBossAndWarpsToTheHubsMap) {
    EnterLevel();
    // One definition of a boss warp and what must follow from it. In every row, counted, a valid
    // hubId and a valid warpMap go together: the command does all of its work or none of it.
    struct Case {
        const char *hub;  // null: key missing
        const char *map;
        const char *tid;
        int hubId, mapNum;  // the map whose record is forgotten; -1 none
        bool counted;       // a cheat, and the boss reset
        int warpMap;        // -1: no warp
    };
    // The map number counts from 0 within the hub: hub 1, map 2 is mapid_3 of "second", which is
    // 22. A missing hub key means hub 0, so map 1 there is id 11. The last row names an existing
    // hub, but "third" has only map 0.
    const Case cases[] = {
        {"1", "2", "55", 1, 2, true, 22},       {nullptr, "1", "6", 0, 1, true, 11},  // no hub key: the first hub
        {"0", "0", "77", 0, 0, true, 10},       {"1", nullptr, "6", -1, -1, false, -1},
        {"1", "1", nullptr, -1, -1, false, -1}, {"3", "0", "6", -1, -1, false, -1},  // past the hubs
        {"-1", "0", "6", -1, -1, false, -1},    {"0", "-2", "6", -1, -1, false, -1},
        {"2", "1", "6", -1, -1, false, -1},  // past the hub's maps: no warp, nothing forgotten
    };
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    runState.GameVariables().Add("g_resetboss", "0");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hub ? c.hub : "-") + " " + (c.map ? c.map : "-") + " " + (c.tid ? c.tid : "-"));
        // The row before may have left a warp running, which would make the WarpActive() check
        // meaningless.
        ClearWarp();
        runState.SetCheatsUsed(false);
        runState.GameVariables().SetValue("g_resetboss", "0");
        // Marks the record of every map of every hub with one actor bit and one sector bit. After
        // the command the marks must be missing in exactly one record, or in none if it was
        // refused.
        for (zavHubInfo &hub : hubs) {
            for (unsigned i = 0; i < hub.numPersistData; i++) {
                hub.persistData[i].actorMask.Create(16, &g_heapStatic);
                hub.persistData[i].actorMask.Clear();
                hub.persistData[i].actorMask.Set(3);
                hub.persistData[i].sectorMask.Create(16, &g_heapStatic);
                hub.persistData[i].sectorMask.Clear();
                hub.persistData[i].sectorMask.Set(5);
            }
        }
        // A null field leaves its key out altogether, which is not the same as giving it the value
        // 0. The first row becomes "boss 7 { hubid 1 mapnum 2 warptid 55 }".
        std::string def = "boss 7 {";
        def += c.hub ? std::string(" hubid ") + c.hub : "";
        def += c.map ? std::string(" mapnum ") + c.map : "";
        def += c.tid ? std::string(" warptid ") + c.tid : "";
        PlayerParseDefs(gameDefs.BossWarpDefs(), def + " }\n");

        // A warp says where to, a refusal why (a line of its own).
        const std::string said = Run("warpboss 7");
        if (c.counted) {
            EXPECT_EQ(said, std::string(CHEAT_WARNING) + "warpboss: to warp destination " + c.tid + " of map id " +
                                std::to_string(c.warpMap) + "\n");
        } else {
            // rfind with position 0 tests the beginning only. It leaves the wording of the reason
            // open, yet proves that no cheat warning was printed in front of it.
            EXPECT_EQ(said.rfind("warpboss: entry 7 of defs/bossWarps.txt ", 0), 0u) << said;
        }
        EXPECT_EQ(runState.CheatsUsed(), c.counted);
        EXPECT_STREQ(runState.GameVariables().Find("g_resetboss")->value.c_str(), c.counted ? "1" : "0");
        EXPECT_EQ(levelRules.WarpActive(), c.warpMap >= 0);
        if (c.warpMap >= 0) {
            EXPECT_EQ(levelRules.WarpMapID(), c.warpMap);
            // A row with a warp always has a destination, so c.tid is not null here.
            EXPECT_EQ(levelRules.WarpTag(), std::atoi(c.tid));
        }
        // Only that map's record is cleared.
        for (int h = 0; h < static_cast<int>(hubs.Length()); h++) {
            // Refused rows carry -1 for hub and map, which no index equals, so every mark is then
            // expected to be still there.
            for (int i = 0; i < static_cast<int>(hubs[h].numPersistData); i++) {
                const bool forgotten = h == c.hubId && i == c.mapNum;
                EXPECT_EQ(hubs[h].persistData[i].actorMask.Check(3), !forgotten) << h << " " << i;
                EXPECT_EQ(hubs[h].persistData[i].sectorMask.Check(5), !forgotten) << h << " " << i;
            }
        }
    }
    // Text that is no whole number names no entry.
    EXPECT_EQ(Run("warpboss seven"), "warpboss <entry of defs/bossWarps.txt>\n");
}

TEST_F(Commands, AllKeysFillsEveryHubShowsTheKeysAndWarpsToTheHubMap) {
    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    auto keysUntouched = [&] {
        for (const zavHubInfo &hub : hubs) {
            if (hub.keyBits != 0x10000 || hub.remainingKeys != 5) {
                return false;
            }
        }
        return true;
    };
    // The key bits start with one bit above the lower sixteen, and the remaining count is not
    // zero. That tells adding keys from overwriting them: 0x10000 with 0xFFFF added is 0x1FFFF.
    for (zavHubInfo &hub : hubs) {
        hub.keyBits = 0x10000;
        hub.remainingKeys = 5;
    }
    runState.GameVariables().Add("g_hubmapid", "7");
    runState.GameVariables().Add("g_hubwarptid", "5");
    EXPECT_EQ(Run("allkeys"), "");  // the level state is needed
    EXPECT_TRUE(keysUntouched());

    EnterLevel();
    struct Case {
        const char *mapId;  // null: missing
        const char *warpTid;
    };
    // Both variables are needed, and a value of 0 counts as missing. In all of these cases no keys
    // are given either, so the command checks its destination before it changes any hub.
    const Case nothing[] = {{"0", "5"}, {"7", "0"}, {nullptr, "5"}, {"7", nullptr}, {nullptr, nullptr}};
    for (const Case &c : nothing) {
        // Emptied for each row, as a variable left from the previous one would fill in for a
        // missing one.
        runState.GameVariables().Empty();
        if (c.mapId)
            runState.GameVariables().Add("g_hubmapid", c.mapId);
        if (c.warpTid)
            runState.GameVariables().Add("g_hubwarptid", c.warpTid);
        EXPECT_EQ(Run("allkeys"), "");  // not even the warning
    }
    EXPECT_TRUE(keysUntouched());
    EXPECT_TRUE(Hud().empty());
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_FALSE(runState.CheatsUsed());

    runState.GameVariables().Empty();
    runState.GameVariables().Add("g_hubmapid", "7");
    runState.GameVariables().Add("g_hubwarptid", "5");
    EXPECT_EQ(Run("allkeys"), CHEAT_WARNING);
    for (const zavHubInfo &hub : hubs) {
        EXPECT_EQ(hub.keyBits, 0x1FFFF);  // added to what the hub had
        EXPECT_EQ(hub.remainingKeys, 0);
    }
    // The current hub's key lines: no key left.
    EXPECT_EQ(Hud(), (Strings{"text 5 /480", "text 4 /480"}));
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpMapID(), 7);
    EXPECT_EQ(levelRules.WarpTag(), 5);

    // Keys yes, no one to warp.
    ClearWarp();
    // The keys belong to the hubs and the warp needs a pawn. Without one the first part still
    // happens, and the display lines come again.
    levelPawn.Set(nullptr);
    Run("allkeys");
    EXPECT_EQ(Hud(), (Strings{"text 5 /480", "text 4 /480"}));
    EXPECT_FALSE(levelRules.WarpActive());
}

// ---------------------------------------------------------------------------
// Automap and pause need the level state only

TEST_F(Commands, AutomapAndPauseNeedTheLevelStateOnly) {
    Run("automap; pausegame");
    EXPECT_FALSE(automap.IsOpen());
    EXPECT_FALSE(playLoop.WorldPaused());
    EnterLevel(false);
    // No pawn is set, so the level state alone must be enough for both commands. They are toggles,
    // and the second pair of calls has to undo the first.
    Run("automap; pausegame");
    EXPECT_TRUE(automap.IsOpen());
    EXPECT_TRUE(playLoop.WorldPaused());
    Run("automap; pausegame");
    EXPECT_FALSE(automap.IsOpen());
    EXPECT_FALSE(playLoop.WorldPaused());
    // A cinematic keeps the automap shut even in a level. The state is put back below so that it
    // does not last beyond this check.
    camera.SetCinematicState(1);  // a cinematic runs
    Run("automap");
    EXPECT_FALSE(automap.IsOpen());
    camera.SetCinematicState(0);
    EXPECT_FALSE(runState.CheatsUsed());
}

// ---------------------------------------------------------------------------
// Save games

TEST_F(Commands, SaveAndLoadTakeASlotNumber) {
    zavScratchBasePath base;
    saveGames.CreateSaveDirectory();
    // Lists the slots that have a save in rising order, each followed by a space: slots 0 and 3
    // give "0 3 ". Comparing the whole list shows a write to a wrong slot as well as one that is
    // missing.
    auto saved = [] {
        std::string slots;
        for (int i = 0; i < 16; i++) {
            slots += saveGames.SaveGameExists(i) == 1 ? std::to_string(i) + " " : "";
        }
        return slots;
    };
    // The main menu: nothing, not even the usage.
    EXPECT_EQ(Run("savegame 3"), "");
    EXPECT_EQ(Run("savegame"), "");
    EXPECT_EQ(saved(), "");

    EnterLevel();
    struct Case {
        const char *text;
        const char *printed;
        const char *savedAfter;
    };
    // The rows build on each other: savedAfter includes the slots written by earlier rows, so
    // their order matters. Text that is no int, or a wrong number of arguments, gives the usage
    // line. A whole number outside 0 to 15 is ignored without a word, and loading an empty slot
    // names the file that is missing.
    const Case cases[] = {
        {"savegame x", "savegame <slot>\n", ""},  // no stray overwrite of slot 0
        {"savegame 3x", "savegame <slot>\n", ""},
        {"savegame", "savegame <slot>\n", ""},
        {"savegame 1 2", "savegame <slot>\n", ""},
        {"savegame 16", "", ""},
        {"savegame -1", "", ""},
        {"savegame 3", "", "3 "},
        {"savegame 0", "", "0 3 "},
        {"savegame 15", "", "0 3 15 "},
        {"loadgame 99999999999", "loadgame <slot>\n", "0 3 15 "},
        {"loadgame", "loadgame <slot>\n", "0 3 15 "},
        {"loadgame 16", "", "0 3 15 "},
        {"loadgame 7",
         "zavSaveGames::LoadGame: saves/save_07.sav can't be loaded: there is no such file, or it cannot be read\n",
         "0 3 15 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.printed);
        EXPECT_EQ(saved(), c.savedAfter);
    }
    // None of the refused loads above may have left a request behind, since the next expectation
    // is about the first valid one.
    EXPECT_FALSE(saveGames.LoadRequested());
    EXPECT_FALSE(runState.CheatsUsed());

    // A saved slot is read and its map asked for.
    EXPECT_EQ(Run("loadgame 3"), "");
    EXPECT_TRUE(saveGames.LoadRequested());
    // Withdraws the request and the state change it asked for, so that the tick in TearDown()
    // leaves the level instead of starting a load.
    saveGames.CancelLoad();
    runState.SetPendingState(0);
}

// The title offers loading, so the command works there too.
TEST_F(Commands, LoadGameRunsInAndOutOfALevel) {
    zavScratchBasePath base;
    const std::string refused =
        "zavSaveGames::LoadGame: saves/save_03.sav can't be loaded: there is no such file, or it cannot be read\n";
    EXPECT_EQ(Run("loadgame 3"), refused);  // before any level
    EnterLevel();
    EXPECT_EQ(Run("loadgame 3"), refused);
    // The third call is made after a level has been played and left, which is a different state
    // from never having entered one.
    LeaveLevel();
    EXPECT_EQ(Run("loadgame 3"), refused);
}

TEST_F(Commands, OutsideALevelOnlyTheCheatWordChanges) {
    zavScratchBasePath base;
    saveGames.CreateSaveDirectory();
    // Its state goes to the heads-up display.
    EXPECT_EQ(Run("noclip; savegame 1; pausegame; purdycolors"), "");
    // Of the four commands only "purdycolors" acts outside a level, and it sets the bit 0x8. The
    // others leave neither a print nor a change.
    EXPECT_EQ(runState.CheatFlags(), 0x8u);
    EXPECT_FALSE(runState.CheatsUsed());
    EXPECT_FALSE(playLoop.WorldPaused());
    EXPECT_FALSE(PawnFlag(PF_NOCLIP));
    EXPECT_NE(saveGames.SaveGameExists(1), 1);
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(Commands, MenuCommandsSetTheirFlag) {
    struct Case {
        const char *text;
        uint32_t flag;
    };
    // A bare "menu_select" sets both the press bit 0x010 and the release bit 0x100. With an
    // argument it sets one of them: exactly "1" gives the release, while "0", "2" and the two
    // arguments "1 1" give the press.
    const Case cases[] = {
        {"menu_up", 0x001},         {"menu_right", 0x002},    {"menu_down", 0x004},     {"menu_left", 0x008},
        {"menu_select", 0x110},     {"menu_select 0", 0x010}, {"menu_select 1", 0x100}, {"menu_select 2", 0x010},
        {"menu_select 1 1", 0x010}, {"menu_cancel", 0x020},   {"menu_back", 0x040},     {"menu_activate", 0x080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The bit 0x8000 belongs to none of these commands; finding it afterwards shows that flags
        // are added to the word and not written over it.
        menuStack.SetMenuFlags(0x8000);
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(menuStack.MenuFlags(), 0x8000u | c.flag);
    }
    // "menu_select 1" sets only the release bit.
    menuStack.SetMenuFlags(0);
    Run("menu_select 1");
    EXPECT_EQ(menuStack.MenuFlags(), 0x100u);
}

// Typed at the console (open over the menus) a menu command has no key event
// to ride on: it acts on the open menu at once, and with no menu open it
// says so and sets nothing.
TEST_F(Commands, MenuCommandsTypedAtTheConsoleActOnTheOpenMenu) {
    zavConsole typed;
    zavConsole *previous = console;
    // The commands find out through this global that the console is open. It points to a local
    // object, so the previous console has to be put back before the test returns.
    console = &typed;
    typed.Open();
    menuStack.SetMenuFlags(0);
    EXPECT_EQ(Run("menu_back"), "menu_back: no menu is open\n");
    EXPECT_EQ(Run("menu_down"), "menu_down: no menu is open\n");
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
    // Two menus, so that "menu_back" has one to return to and the depth goes from 2 to 1.
    Run("showmenu 5");
    Run("showmenu 26");
    ASSERT_EQ(menuStack.MenuDepth(), 2);
    zavMenu *menu = menuStack.CurrentMenu();
    ASSERT_NE(menu, nullptr);
    // Two more rows, the menu's own from now on.
    const unsigned widgets = menu->widgets.Length();
    zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    menu->selected = static_cast<int>(widgets);
    EXPECT_EQ(Run("menu_down"), "");
    EXPECT_EQ(menu->selected, static_cast<int>(widgets) + 1);
    // The flag must be used up by the command itself. If it stayed set, the next tick could take a
    // second step.
    EXPECT_EQ(menuStack.MenuFlags() & 0x004u, 0u) << "the step was taken";
    EXPECT_EQ(Run("menu_back"), "");
    EXPECT_EQ(menuStack.MenuDepth(), 1);
    console = previous;
}

// "menu_select" typed bare chooses the highlighted item, once, as a tap of
// Enter does; "menu_select 0" alone (a "*" binding's press) only arms it.
TEST_F(Commands, MenuSelectTypedBareChoosesTheHighlightedItem) {
    zavConsole typed;
    zavConsole *previous = console;
    console = &typed;
    typed.Open();
    Run("showmenu 5");
    zavMenu *menu = menuStack.CurrentMenu();
    ASSERT_NE(menu, nullptr);
    // Static, because the callbacks below are lambdas without captures and can reach only storage
    // of this kind. The counts outlive a row and are reset in the loop.
    static int s_chosen[2];
    // Two more rows, the menu's own from now on.
    const unsigned widgets = menu->widgets.Length();
    zavMenuObject *first = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    zavMenuObject *second = zavMenu::AllocateMenuObject("zavMenuObjectButton", menu);
    first->callback = [](zavMenuObject *) { s_chosen[0]++; };
    second->callback = [](zavMenuObject *) { s_chosen[1]++; };
    menu->DeselectItems();
    // The second added row is highlighted and the first is not, so the two counters tell a choice
    // of the wrong item from a right one.
    menu->selected = menu->lastSelected = static_cast<int>(widgets) + 1;
    second->selected = true;
    menu->fade = 1.0f;
    struct Case {
        const char *text;
        int chosen;
    };
    // The bare command must choose once. The press alone, without its release, must choose
    // nothing, however many ticks follow.
    for (const Case &c : {Case{"menu_select", 1}, Case{"menu_select 0", 0}}) {
        SCOPED_TRACE(c.text);
        s_chosen[0] = s_chosen[1] = 0;
        menuStack.SetMenuFlags(0);
        EXPECT_EQ(Run(c.text), "");
        // Several ticks give a late choice time to happen and would make a repeated one count more
        // than once.
        for (int i = 0; i < 3; i++) {
            game.Tick();
        }
        EXPECT_EQ(s_chosen[1], c.chosen);
        EXPECT_EQ(s_chosen[0], 0) << "an item not highlighted was chosen";
        EXPECT_EQ(menuStack.CurrentMenu(), menu);
    }
    menuStack.CloseMenu(true);
    console = previous;
}

// The types 27 and -1 open nothing, so the depth stays at two and the stack holds 5 and 26 in the
// order they were asked for.
TEST_F(Commands, ShowMenuOpensAKnownMenu) {
    Run("showmenu 5");
    Run("showmenu 26");
    Run("showmenu 27");
    Run("showmenu -1");
    ASSERT_EQ(menuStack.MenuDepth(), 2);
    EXPECT_EQ(menuStack.MenuStack()[0], 5);
    EXPECT_EQ(menuStack.MenuStack()[1], 26);
    EXPECT_EQ(Run("showmenu"), "showmenu <type>\n");
}

// ---------------------------------------------------------------------------
// Listings print in their colours

TEST_F(Commands, ListingsPrintEveryDefinitionInTheirColours) {
    // The base fixture has definitions of its own; they are removed to show the listings with no
    // entries, where the heading and the count line still appear.
    gameDefs.AmmoDefs().Clear();
    gameDefs.WeaponDefs().Clear();
    gameDefs.ActorDefs().Clear();
    EXPECT_EQ(Run("listammodefs"), "\nAmmos:\n\n0 defined ammo types\n");
    EXPECT_EQ(Run("listweapondefs"), "\nWeapons:\n\n0 defined weapon types\n");
    EXPECT_EQ(Run("listactordefs"), "\nActors:\n\n0 defined actor types\n");
    EXPECT_EQ(Run("listgamevars"), "\nGame Variables:\n");

    // The count in the last line must match the names listed, in the order of the definitions. The
    // listing of game variables has no such line.
    PlayerParseDefs(gameDefs.AmmoDefs(), "shells { max 50 }\narrows { max 30 }\n");
    PlayerParseDefs(gameDefs.WeaponDefs(), "knife 0 { }\nbow 1 { }\n");
    PlayerParseDefs(gameDefs.ActorDefs(), "imp 0 { }\n");
    EXPECT_EQ(Run("listammodefs"), "\nAmmos:\nshells\narrows\n\n2 defined ammo types\n");
    EXPECT_EQ(Run("listweapondefs"), "\nWeapons:\nknife\nbow\n\n2 defined weapon types\n");
    EXPECT_EQ(Run("listactordefs"), "\nActors:\nimp\n\n1 defined actor types\n");

    // Parsing replaces the earlier definitions, so only one entry is expected. The lines are then
    // read from CommandLines(), since Run() gives back their text without the colours.
    PlayerParseDefs(gameDefs.AmmoDefs(), "shells { max 50 }\n");
    Run("listammodefs");
    const std::vector<commandLine_t> expected = {
        {0xFFFFFF00u, "\nAmmos:\n"}, {0xFF00FF00u, "shells\n"}, {0xFFFFFF00u, "\n1 defined ammo types\n"}};
    // The loop indexes both lists, so a different number of prints has to end the test first.
    ASSERT_EQ(CommandLines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(CommandLines()[i].colour, expected[i].colour) << i;
        EXPECT_EQ(CommandLines()[i].text, expected[i].text) << i;
    }

    runState.GameVariables().Add("g_difficulty", "2");
    EXPECT_EQ(Run("listgamevars"), "\nGame Variables:\ng_difficulty: 2\n");
    // The name and the value of a variable come in one print, so there are two prints in all: the
    // heading in its colour and the variable in the colour of the entries.
    ASSERT_EQ(CommandLines().size(), 2u);
    EXPECT_EQ(CommandLines()[0].colour, 0xFFFFFF00u);
    EXPECT_EQ(CommandLines()[1].colour, 0xFF00FF00u);
}

}  // namespace
