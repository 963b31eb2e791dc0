// The game's console commands and cheats as the player meets them: what each
// asks of the game (through the command link), what it shows on the heads-up
// display, what it prints on the console and when it counts as a cheat.
#include "game/gameCommands.h"

#include <gtest/gtest.h>

#include "support/gameFakes.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/session.h"
#include "game/game.h"
#include "game/menu/menu.h"
#include "platform/input.h"
#include "platform/system.h"

namespace {

using Strings = std::vector<std::string>;

// Run's result is compared with this whole string, so a warning printed twice, or other text
// beside it, fails a test as surely as a missing warning.
const char kCheatWarning[] = "Cheats have been enabled. All achievements will be disabled.\n";

// One console print with its colour.
struct printLine_t {
    uint32_t colour;
    std::string text;
};

// A function's static rather than a member of PrintCapture, so the capture callback can reach it
// without capturing anything and a test can still read the prints, colours included, after Run has
// returned.
std::vector<printLine_t> &Lines() {
    static std::vector<printLine_t> lines;
    return lines;
}

// Diverts the console into Lines() for the length of a scope. The destructor puts the earlier
// capture back but leaves the lines, which stay until the next PrintCapture clears them.
class PrintCapture {
public:
    PrintCapture() {
        Lines().clear();
        m_previous = zavSetConsoleCapture([](uint32_t colour, const char *text) { Lines().push_back({colour, text}); });
    }
    ~PrintCapture() { zavSetConsoleCapture(m_previous); }
    // A copy's destructor would put the earlier capture back a second time, perhaps while another
    // capture is in use.
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

private:
    zavConsoleCapture m_previous;
};

// Joins the prints with nothing between them and drops their colours, so the newlines in an
// expected text have to come from the commands. Tests that care about colour or about the split
// into prints read Lines() instead.
std::string Joined() {
    std::string all;
    for (const printLine_t &l : Lines()) {
        all += l.text;
    }
    return all;
}

// Answers from its fields and logs every request of the commands in order.
class FakeGame : public zavFakeCommandLink {
public:
    int GameState() override { return state; }
    // Independent of GameState(): a level without a pawn is a case of its own, and several
    // commands behave differently there.
    bool HasPlayer() override { return pawn; }
    bool Paused() override { return paused; }
    // Sets the field without a log entry, so tests check the pause through paused and not through
    // calls.
    void SetPaused(bool p) override { paused = p; }
    // std::to_string writes a float with six decimals, so 0.5 is logged as "speed 0.500000".
    void SetGameSpeed(float s) override { Log("speed " + std::to_string(s)); }
    void ResetGameSpeed() override { Log("speed reset"); }
    uint32_t CheatFlags() override { return cheatFlags; }
    void SetCheatFlags(uint32_t f) override { cheatFlags = f; }
    bool CheatsUsed() override { return cheatsUsed; }
    void SetCheatsUsed(bool u) override { cheatsUsed = u; }
    const zavDefManager *AmmoDefs() override { return ammoDefs; }
    zavDict *GameVariables() override { return &vars; }
    const zavDict *MapDef(int i) override { return Find(mapDefs, i); }
    const zavDict *BossWarpDef(int i) override { return Find(bossDefs, i); }
    int HubCount() override { return hubs; }
    // The key bits are logged in decimal: sixteen set bits, 0xFFFF, read as 65535 in the expected
    // calls.
    void SetHubKeys(int hub, int32_t bits, int32_t remaining) override {
        Log("keys " + std::to_string(hub) + " " + std::to_string(bits) + " " + std::to_string(remaining));
    }
    void ClearMapPersistence(int hub, int map) override {
        Log("forget " + std::to_string(hub) + " " + std::to_string(map));
    }
    void PlayLoopChangeMap(const char *m) override { Log(std::string("changemap ") + m); }
    void RequestMap(const char *m) override { Log(std::string("requestmap ") + m); }
    void WarpToMap(int id, int tid) override { Log("warp " + std::to_string(id) + " " + std::to_string(tid)); }
    void WarpToBoss(int hub, int map, int tid) override {
        Log("warpboss " + std::to_string(hub) + " " + std::to_string(map) + " " + std::to_string(tid));
    }
    void StartCredits(const char *m) override { Log(std::string("credits ") + m); }
    int SectorCount() override { return 8; }
    // Only the sector goes into the log. The angles are floats that come out of a calculation, so
    // they are kept in fields where a test can compare them with a tolerance.
    void MovePlayer(const float o[3], int sector, float yaw, float pitch, float roll) override {
        Log("move " + std::to_string(sector));
        for (int i = 0; i < 3; i++) {
            origin[i] = o[i];
        }
        angles[0] = yaw;
        angles[1] = pitch;
        angles[2] = roll;
    }
    // The assignment flips the flag and yields its new value, which is what the command needs to
    // choose between the ON and OFF message.
    bool ToggleNoClip() override { return noclip = !noclip; }
    bool ToggleGod() override { return god = !god; }
    void SetPlayerFly(bool on) override { Log(on ? "pawn fly" : "pawn walk"); }
    void SetPlayerGod(bool on) override { Log(on ? "pawn god" : "pawn mortal"); }
    void SetPlayerShowEnemies(bool on) override { Log(on ? "showenemies 1" : "showenemies 0"); }
    void SetPlayerMapAll(bool on) override { Log(on ? "mapall 1" : "mapall 0"); }
    bool PlayerInSpiritMode() override { return inSpirit; }
    void ClearPlayerSpiritMode() override { Log("spirit cleared"); }
    void SetStaticMeshDebugColors(bool on) override { Log(on ? "colours 1" : "colours 0"); }
    // The size of owned is the number of weapons, so a test arms the player by filling that
    // vector. The lookups below index by slot with no bounds check.
    int WeaponCount() override { return static_cast<int>(owned.size()); }
    bool OwnsWeapon(int w) override { return owned[static_cast<size_t>(w)]; }
    int CurrentWeapon() override { return current; }
    void SwitchWeapon(int w) override { Log("switch " + std::to_string(w)); }
    // The alternate ammo is an empty reference for any weapon. The main one is read from ammo by
    // the same slot number as owned, so a test that has ammo handed out must fill both vectors.
    zavAmmoRef WeaponAmmo(int w, bool alt) override { return alt ? zavAmmoRef() : ammo[static_cast<size_t>(w)]; }
    bool HasBackpack() override { return backpack; }
    // The text is logged as it came, its newline included, and the duration follows: "fly" gives
    // "hud FLY MODE ON\n /120".
    void HudMessage(const char *t, int ticks) override { Log(std::string("hud ") + t + " /" + std::to_string(ticks)); }
    void RefreshKeyDisplay() override { Log("refreshkeys"); }
    bool CameraNormal() override { return cameraNormal; }
    void ToggleAutomap() override { Log("automap"); }

    void Log(const std::string &s) { calls.push_back(s); }
    // Looks up with find, since operator[] would insert an empty definition for a missing number
    // and the null case could not be tested. The pointer leads into the map, so it is good only
    // while that entry exists.
    static const zavDict *Find(std::map<int, zavDict> &m, int i) {
        auto it = m.find(i);
        return it != m.end() ? &it->second : nullptr;
    }

    // The defaults describe the main menu: no level, no pawn, no cheat used yet. Assigning a fresh
    // FakeGame therefore brings the next cheat's warning back.
    int state = GS_NONE;
    bool pawn = false;
    bool paused = false;
    uint32_t cheatFlags = 0;
    bool cheatsUsed = false;
    // Not owned: the manager a test points this at has to outlive the commands that read it.
    const zavDefManager *ammoDefs = nullptr;
    zavDict vars;
    std::map<int, zavDict> mapDefs;
    std::map<int, zavDict> bossDefs;
    int hubs = 0;
    float origin[3] = {};
    float angles[3] = {};
    bool noclip = false;
    bool god = false;
    bool inSpirit = false;
    std::vector<bool> owned;
    std::vector<zavAmmoRef> ammo;
    int current = -1;
    bool backpack = false;
    bool cameraNormal = true;
    // Holds just what went through Log, in order. Pause, the cheat flags, noclip and god change
    // fields instead, so an empty list does not prove that those stayed as they were.
    Strings calls;
};

// Runs real console commands against the fake link, while the menu commands work on the real menu
// stack. That stack, the cursor and the mouse grab outlive a test, so they are put back after each
// one.
class GameCheats : public ::testing::Test {
protected:
    void SetUp() override {
        Game_SetCommandLink(&game);
        m_drawCursor = session->m_bDrawCursor;
        m_grabWanted = inputSys->grabWanted;
    }
    void TearDown() override {
        // The link points at the fixture's own member, so it has to be taken away before the
        // fixture is destroyed.
        Game_SetCommandLink(nullptr);
        gameObject.CloseMenu(true);
        gameObject.SetMenuFlags(0);
        // Restored after CloseMenu, so that whatever closing a menu does to the cursor or the grab
        // does not reach the next test.
        session->m_bDrawCursor = m_drawCursor;
        inputSys->grabWanted = m_grabWanted;
    }
    // Runs text; returns what reached the console.
    std::string Run(const char *text) {
        // The return value is built before capture is destroyed, so the console is diverted for
        // this one command text only.
        PrintCapture capture;
        Cmd_Execute(text);
        return Joined();
    }
    // Sets the state and the pawn but leaves the call log alone; tests that ran commands before it
    // clear calls themselves.
    void EnterLevel(bool withPawn = true) {
        game.state = GS_LEVEL;
        game.pawn = withPawn;
    }

    FakeGame game;
    // The menus' game: its real menu stack and flag word.
    zavGameLocal &gameObject = zavGame::cLocal;

private:
    bool m_drawCursor = false;
    bool m_grabWanted = false;
};

// ---------------------------------------------------------------------------
// Cheat toggles: a bit each, their state on the HUD for 120 ticks

TEST_F(GameCheats, TogglesShowTheirStateOnTheHudNotTheConsole) {
    struct Case {
        const char *command;
        uint32_t bit;
        const char *on;
        const char *off;
    };
    const Case cases[] = {
        {"bigheads", 0x001, "big heads on\n", "big heads off\n"},
        {"tinyenemies", 0x002, "tiny enemy on\n", "tiny enemy off\n"},
        {"infiniteammo", 0x004, "unlimited ammo on\n", "unlimited ammo off\n"},
        {"discomode", 0x080, "disco mode on\n", "disco mode off\n"},
        {"infinitelives", 0x100, "infinite lives on\n", "infinite lives off\n"},
        {"spiritmode", 0x010, "spirit mode on\n", "spirit mode off\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Assigned in place, so the command link set in SetUp still points at the right object,
        // and cheatsUsed is false again for this row's warning.
        game = FakeGame();
        game.cheatFlags = 0x80000000u;  // other bits stay
        EXPECT_EQ(Run(c.command), kCheatWarning);
        EXPECT_EQ(game.cheatFlags, 0x80000000u | c.bit);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(game.cheatFlags, 0x80000000u);
        EXPECT_EQ(game.calls, (Strings{std::string("hud ") + c.on + " /120", std::string("hud ") + c.off + " /120"}));
        EXPECT_TRUE(game.cheatsUsed);
    }
}

TEST_F(GameCheats, TheWarningComesOnceForAllCheats) {
    EXPECT_EQ(Run("discomode"), kCheatWarning);
    // One text with four commands split at the semicolons. The first Run has already marked cheats
    // as used, so none of them warns, and their bits join the 0x080 it left.
    EXPECT_EQ(Run("tinyenemies; infinitelives; fly; showenemies"), "");
    EXPECT_EQ(game.cheatFlags, 0x080u | 0x002u | 0x100u | 0x040u | 0x400u);
}

TEST_F(GameCheats, FlyWorksOutsideALevelAndMovesThePawnInOne) {
    EXPECT_EQ(Run("fly"), kCheatWarning);  // main menu: only the bit
    EXPECT_EQ(game.cheatFlags, 0x40u);
    EXPECT_EQ(game.calls, Strings{"hud FLY MODE ON\n /120"});
    game.calls.clear();
    EXPECT_EQ(Run("fly"), "");
    EXPECT_EQ(game.cheatFlags, 0u);

    EnterLevel();
    game.calls.clear();
    // The bit is clear again after the two runs in the menu, so this run turns flying on and the
    // next turns it off. In a level with a pawn the message comes first, then the change to the
    // pawn.
    Run("fly");
    Run("fly");
    EXPECT_EQ(game.calls, (Strings{"hud FLY MODE ON\n /120", "pawn fly", "hud FLY MODE OFF\n /120", "pawn walk"}));

    EnterLevel(false);  // a level without a pawn yet: the bit only
    game.calls.clear();
    Run("fly");
    EXPECT_EQ(game.calls, Strings{"hud FLY MODE ON\n /120"});
}

TEST_F(GameCheats, InvincibilityGivesThePawnGodModeToMatch) {
    // Run without a pawn, this sets only the bit. The bit survives into the level, so the first
    // toggle there turns it off and makes the pawn mortal, and the second makes it a god.
    Run("invincibility");
    EXPECT_EQ(game.cheatFlags, 0x20u);
    EXPECT_EQ(game.calls, Strings{"hud invincibility on\n /120"});
    EnterLevel();
    game.calls.clear();
    Run("invincibility");
    Run("invincibility");
    EXPECT_EQ(game.calls,
              (Strings{"hud invincibility off\n /120", "pawn mortal", "hud invincibility on\n /120", "pawn god"}));
}

// The state is no cheat bit, as cheatFlags stays 0 throughout. The first run, outside a level,
// shows just the message; the second, in a level, also reaches the meshes. Two runs leave the
// toggle off, as the test needs to find it.
TEST_F(GameCheats, PurdyColorsIsNoCheatAndRecoloursALoadedLevel) {
    EXPECT_EQ(Run("purdycolors"), "");
    EXPECT_FALSE(game.cheatsUsed);
    EXPECT_EQ(game.calls, Strings{"hud purdy colors on\n /120"});
    EnterLevel(false);  // the meshes are there without a pawn
    game.calls.clear();
    EXPECT_EQ(Run("purdycolors"), "");
    EXPECT_EQ(game.calls, (Strings{"hud purdy colors off\n /120", "colours 0"}));
    EXPECT_FALSE(game.cheatsUsed);
    EXPECT_EQ(game.cheatFlags, 0u);
}

TEST_F(GameCheats, ShowEnemiesCopiesItsStateToThePlayer) {
    // No EnterLevel here: the state is passed to the player's flag outside a level as well, unlike
    // the pawn changes of fly and invincibility.
    Run("showenemies");
    Run("showenemies");
    EXPECT_EQ(game.calls,
              (Strings{"hud show enemies on\n /120", "showenemies 1", "hud show enemies off\n /120", "showenemies 0"}));
}

TEST_F(GameCheats, MapAllNeedsALevelButNoPawnAndIsSilent) {
    EXPECT_EQ(Run("mapall"), "");
    EXPECT_FALSE(game.cheatsUsed);
    EXPECT_EQ(game.cheatFlags, 0u);
    EnterLevel(false);
    EXPECT_EQ(Run("mapall"), kCheatWarning);
    EXPECT_EQ(Run("mapall"), "");
    // The cheat counts and warns, yet sets no bit in the flag word, so its on and off show only in
    // the calls.
    EXPECT_EQ(game.cheatFlags, 0u);
    EXPECT_EQ(game.calls, (Strings{"mapall 1", "mapall 0"}));
}

TEST_F(GameCheats, SpiritModeOffEndsASpiritModeInProgress) {
    struct Case {
        int state;
        bool inSpirit;
        Strings afterOff;  // after the off message
    };
    // No row has a pawn, so the level state alone decides. In a level the mode is cleared whether
    // or not it was running, the speed is reset only if it was, and outside a level neither
    // happens.
    const Case cases[] = {
        {GS_LEVEL, true, {"speed reset", "spirit cleared"}},
        {GS_LEVEL, false, {"spirit cleared"}},
        {GS_NONE, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state * 10 + c.inSpirit);
        game = FakeGame();
        game.state = c.state;
        game.inSpirit = c.inSpirit;
        Run("spiritmode");
        EXPECT_EQ(game.calls, Strings{"hud spirit mode on\n /120"});  // turning on touches no player
        game.calls.clear();
        Run("spiritmode");
        Strings expected{"hud spirit mode off\n /120"};
        expected.insert(expected.end(), c.afterOff.begin(), c.afterOff.end());
        EXPECT_EQ(game.calls, expected);
        EXPECT_EQ(game.cheatFlags, 0u);
    }
}

// ---------------------------------------------------------------------------
// Player cheats in a level

TEST_F(GameCheats, NoClipAndGodShowTheirStateOnTheHud) {
    EXPECT_EQ(Run("noclip; god"), "");  // no level: nothing, not even the warning
    EXPECT_TRUE(game.calls.empty());
    EnterLevel();
    EXPECT_EQ(Run("noclip"), kCheatWarning);
    EXPECT_EQ(Run("noclip; god; god"), "");
    // The god messages carry no newline while the noclip ones do, and the comparison is exact.
    EXPECT_EQ(game.calls, (Strings{"hud NO CLIPPING ON\n /120", "hud NO CLIPPING OFF\n /120", "hud GOD MODE ON /120",
                                   "hud GOD MODE OFF /120"}));
}

TEST_F(GameCheats, GiveAmmoLeavesCountsAtOrAboveTheLimit) {
    struct Case {
        int32_t amount;
        bool backpack;
        int32_t expected;  // max 200, backpack 400
    };
    // The command adds 100 and stops at the limit: 0 becomes 100, while 150 would reach 250 and
    // stops at 200. A count already at or over the limit stays, so 350 is kept without the
    // backpack but rises to 400 with it.
    const Case cases[] = {
        {0, false, 100},   {150, false, 200}, {199, false, 200},
        {200, false, 200}, {350, false, 350},  // from an earlier backpack: kept, not cut back
        {350, true, 400},  {400, true, 400},  {450, true, 450},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + (c.backpack ? " backpack" : ""));
        game = FakeGame();
        EnterLevel();
        // The command writes through the pointer in zavAmmoRef, so this local is where the result
        // appears. It lives for one row, and the next row's fresh FakeGame drops the reference to
        // it.
        int32_t count = c.amount;
        game.owned = {true};
        game.ammo = {zavAmmoRef{&count, 200, 400}};
        game.backpack = c.backpack;
        EXPECT_EQ(Run("giveammo"), kCheatWarning);
        EXPECT_EQ(count, c.expected);
        EXPECT_EQ(game.calls, Strings{"hud GOT AMMO\n /120"});
    }
}

TEST_F(GameCheats, WeaponNamingTheCurrentOneDoesNothing) {
    EnterLevel();
    // Both slots are owned, so the current slot is the only reason for "weapon 1" to be ignored.
    game.owned = {true, true};
    game.current = 1;
    EXPECT_EQ(Run("weapon 1"), "");
    EXPECT_TRUE(game.calls.empty());
    Run("weapon 0");
    EXPECT_EQ(game.calls, Strings{"switch 0"});
    EXPECT_FALSE(game.cheatsUsed);
}

TEST_F(GameCheats, BugItGoWrapsEveryAngleIntoHalfATurn) {
    EnterLevel();
    struct Case {
        const char *text;
        float yaw, pitch, roll;
    };
    // The arguments are x, y, z, sector, yaw, pitch and roll. An angle outside half a turn is
    // moved by whole turns: 7.0 - 6.2831853 = 0.7168147, and 13.5 needs two turns. The last row is
    // within range and stays as it is.
    const Case cases[] = {
        {"bugitgo 10 20 30 2 7.0 0 0", 0.7168147f, 0.0f, 0.0f},  // one 2 pi step
        {"bugitgo 10 20 30 2 0 -7.0 0", 0.0f, -0.7168147f, 0.0f},
        {"bugitgo 10 20 30 2 0 0 13.5", 0.0f, 0.0f, 13.5f - 4.0f * 3.14159265f},
        {"bugitgo 10 20 30 2 3 -3 1", 3.0f, -3.0f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        game.calls.clear();
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(game.calls, Strings{"move 2"});
        EXPECT_NEAR(game.angles[0], c.yaw, 1e-5f);
        EXPECT_NEAR(game.angles[1], c.pitch, 1e-5f);
        EXPECT_NEAR(game.angles[2], c.roll, 1e-5f);
    }
    // A huge angle ends in range instead of stepping forever.
    Run("bugitgo 0 0 0 2 1e30 -1e30 3e38");
    // At 1e30 neighbouring floats lie far more than a turn apart, so subtracting 2 pi changes
    // nothing and a loop of such steps would not end. The exact angle has no meaning at that size,
    // so only finiteness and range are checked.
    for (float a : game.angles) {
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_LE(std::fabs(a), 3.1415927f);
    }
    EXPECT_FALSE(game.cheatsUsed);  // a bug report's line, not a cheat
}

// ---------------------------------------------------------------------------
// Game speed, maps, credits

TEST_F(GameCheats, GameSpeedClampsToZeroToOne) {
    struct Case {
        const char *text;
        const char *call;
    };
    // One value above the range, one below it and one inside, which has to pass through unchanged.
    const Case cases[] = {
        {"gamespeed 2", "speed 1.000000"}, {"gamespeed -1", "speed 0.000000"}, {"gamespeed 0.5", "speed 0.500000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        game.calls.clear();
        Run(c.text);
        EXPECT_EQ(game.calls, Strings{c.call});
    }
}

TEST_F(GameCheats, MapWithoutAnArgumentIsNoCheat) {
    gameObject.ShowMenu(MENU_MAIN);
    EXPECT_EQ(Run("map"), "map <filename>\n");
    EXPECT_FALSE(game.cheatsUsed);
    // The menu opened above is still there: without a file name the command prints its usage and
    // must not close the menus as if a map were about to load.
    EXPECT_EQ(gameObject.MenuDepth(), 1);
    EXPECT_TRUE(game.calls.empty());
}

TEST_F(GameCheats, ShowCreditsGoesToTheCreditsMapWithoutTheWarning) {
    game.vars.Add("g_creditsmap", "maps/credits.map");
    EXPECT_EQ(Run("showcredits"), "");  // main menu: the map directly
    EnterLevel();
    EXPECT_EQ(Run("showcredits"), "");  // a level: through the camera's fade
    // One entry for each run: the map request made outside a level, then the credits call made in
    // one.
    EXPECT_EQ(game.calls, (Strings{"requestmap maps/credits.map", "credits maps/credits.map"}));
    EXPECT_FALSE(game.cheatsUsed);
}

// ---------------------------------------------------------------------------
// Warps and keys

TEST_F(GameCheats, WarpCheatCountsOnlyAWarpThatHappens) {
    EnterLevel();
    // operator[] creates definition 2. Number 5 is never added, so "warpcheat 5" gets null from
    // MapDef, while "warpcheat 2" finds a definition that lacks warptid.
    game.mapDefs[2].Add("mapid_1", "40");  // no warp point
    EXPECT_EQ(Run("warpcheat 2; warpcheat 5"), "");
    EXPECT_FALSE(game.cheatsUsed);
    game.mapDefs[2].Add("warptid", "12");
    EXPECT_EQ(Run("warpcheat 2"), kCheatWarning);
    EXPECT_EQ(game.calls, Strings{"warp 40 12"});
}

TEST_F(GameCheats, WarpBossForgetsTheArenaAndResetsTheBoss) {
    EnterLevel();
    game.hubs = 4;
    game.vars.Add("g_resetboss", "0");
    struct Case {
        const char *hub;  // null: key missing
        const char *map;
        const char *tid;
        Strings calls;
    };
    // The map and the warp point are required, and only the hub may be left out, which then counts
    // as 0. With four hubs the valid numbers are 0 to 3, so "4" is refused and nothing is
    // forgotten or warped.
    const Case cases[] = {
        {"3", "2", "55", {"forget 3 2", "warpboss 3 2 55"}},
        {nullptr, "1", "6", {"forget 0 1", "warpboss 0 1 6"}},  // no hub key: the first hub
        {"1", nullptr, "6", {}},
        {"1", "1", nullptr, {}},
        {"4", "0", "6", {}},  // past the hubs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calls.empty() ? "none" : c.calls[1]);
        game.calls.clear();
        game.cheatsUsed = false;
        // Put back for each row, as a row that warps leaves "1" here and would hide a refused row
        // that sets it wrongly.
        game.vars.SetValue("g_resetboss", "0");
        zavDict &def = game.bossDefs[7];
        // The entry for boss 7 is reused, so it is emptied first; otherwise a key from the row
        // before would stand in for one this row leaves out.
        def = zavDict();
        if (c.hub)
            def.Add("hubid", c.hub);
        if (c.map)
            def.Add("mapnum", c.map);
        if (c.tid)
            def.Add("warptid", c.tid);
        Run("warpboss 7");
        EXPECT_EQ(game.calls, c.calls);
        EXPECT_EQ(game.cheatsUsed, !c.calls.empty());
        EXPECT_STREQ(game.vars.Find("g_resetboss")->value.c_str(), c.calls.empty() ? "0" : "1");
    }
}

TEST_F(GameCheats, AllKeysNeedsTheHubWarpVariables) {
    EnterLevel();
    game.hubs = 2;
    struct Case {
        const char *mapId;  // null: missing
        const char *warpTid;
    };
    // A value of "0" counts the same as a missing variable, and either of the two is enough to
    // stop the command before it hands out keys.
    const Case nothing[] = {{"0", "5"}, {"7", "0"}, {nullptr, "5"}, {"7", nullptr}, {nullptr, nullptr}};
    for (const Case &c : nothing) {
        game.vars.Empty();
        if (c.mapId)
            game.vars.Add("g_hubmapid", c.mapId);
        if (c.warpTid)
            game.vars.Add("g_hubwarptid", c.warpTid);
        EXPECT_EQ(Run("allkeys"), "");  // not even the warning
    }
    EXPECT_TRUE(game.calls.empty());
    EXPECT_FALSE(game.cheatsUsed);

    game.vars.Empty();
    game.vars.Add("g_hubmapid", "7");
    game.vars.Add("g_hubwarptid", "5");
    EXPECT_EQ(Run("allkeys"), kCheatWarning);
    // Each of the two hubs gets its sixteen key bits with none remaining, then the display is
    // refreshed once, and the warp to map 7 at point 5 comes last.
    EXPECT_EQ(game.calls, (Strings{"keys 0 65535 0", "keys 1 65535 0", "refreshkeys", "warp 7 5"}));

    game.calls.clear();
    game.pawn = false;  // keys yes, no one to warp
    Run("allkeys");
    EXPECT_EQ(game.calls, (Strings{"keys 0 65535 0", "keys 1 65535 0", "refreshkeys"}));

    game.calls.clear();
    game.state = GS_NONE;
    Run("allkeys");
    EXPECT_TRUE(game.calls.empty());
}

// ---------------------------------------------------------------------------
// Automap and pause need the level state only

TEST_F(GameCheats, AutomapAndPauseNeedTheLevelStateOnly) {
    Run("automap; pausegame");
    EXPECT_TRUE(game.calls.empty());
    EXPECT_FALSE(game.paused);
    EnterLevel(false);
    Run("automap; pausegame");
    // Only the automap is in the log; the pause is seen in the paused field.
    EXPECT_EQ(game.calls, Strings{"automap"});
    EXPECT_TRUE(game.paused);
    game.cameraNormal = false;  // a cinematic runs
    Run("automap");
    // Still the single entry from before, so the automap request was dropped while the camera was
    // not in its normal state.
    EXPECT_EQ(game.calls, Strings{"automap"});
    EXPECT_FALSE(game.cheatsUsed);
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(GameCheats, MenuSelectWithOneSetsOnlyTheReleaseBit) {
    struct Case {
        const char *text;
        uint32_t bits;
    };
    const Case cases[] = {{"menu_select 1", 0x100}, {"menu_select 2", 0x010}, {"menu_select", 0x010}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each row, so that MenuFlags shows the bits of this one command and nothing
        // left by the row before.
        gameObject.SetMenuFlags(0);
        Run(c.text);
        EXPECT_EQ(gameObject.MenuFlags(), c.bits);
    }
}

// ---------------------------------------------------------------------------
// Listings print in their colours

TEST_F(GameCheats, ListingsPrintHeadingsAndEntriesInTheirColours) {
    zavDefManager ammo;
    const std::string text = "shells { max 50 }\n";
    // One byte more than the text for its terminator, which the copy below takes along; the length
    // given to OpenBuffer leaves it out.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.c_str(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/ammo.txt", buf, static_cast<int>(text.size()));
    ammo.Parse(lex);
    zavParser::Close();
    // The fake keeps only the pointer, and ammo is a local of this test, so the listing has to run
    // before the test body ends.
    game.ammoDefs = &ammo;

    Run("listammodefs");
    const std::vector<printLine_t> expected = {
        {0xFFFFFF00u, "\nAmmos:\n"}, {0xFF00FF00u, "shells\n"}, {0xFFFFFF00u, "\n1 defined ammo types\n"}};
    // An ASSERT, since the loop below indexes Lines() by the expected count and must not run past
    // a shorter listing.
    ASSERT_EQ(Lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(Lines()[i].colour, expected[i].colour) << i;
        EXPECT_EQ(Lines()[i].text, expected[i].text) << i;
    }

    game.vars.Add("g_difficulty", "1");
    Run("listgamevars");
    // Run cleared the ammo listing, so these two lines are the variables' own: a heading, checked
    // for its colour only, and the one entry.
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].colour, 0xFFFFFF00u);
    EXPECT_EQ(Lines()[1].colour, 0xFF00FF00u);
    EXPECT_EQ(Lines()[1].text, "g_difficulty: 1\n");
}

}  // namespace
