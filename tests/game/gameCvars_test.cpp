// The gameplay console variables and commands: what is registered, and what
// each command does through the game's command link and the menu link.
#include "game/gameCvars.h"

#include <gtest/gtest.h>

#include "support/gameFakes.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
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
#include "game/gameCommands.h"
#include "game/menu/menu.h"
#include "game/sound/soundShaderPlay.h"
#include "game/translation.h"
#include "platform/input.h"
#include "platform/system.h"

namespace {

// ---------------------------------------------------------------------------
// Fakes

std::string &Printed() {
    static std::string text;
    return text;
}

class PrintCapture {
public:
    PrintCapture() {
        Printed().clear();
        m_previous = zavSetConsoleCapture([](uint32_t, const char *text) { Printed() += text; });
    }
    ~PrintCapture() { zavSetConsoleCapture(m_previous); }
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

private:
    zavConsoleCapture m_previous;
};

// Records what the commands ask of the game; answers from its fields.
class FakeGame : public zavFakeCommandLink {
public:
    int GameState() override { return state; }
    bool HasPlayer() override { return player; }
    bool Paused() override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    void SetGameSpeed(float s) override { speeds.push_back(s); }
    uint32_t CheatFlags() override { return cheatFlags; }
    void SetCheatFlags(uint32_t f) override { cheatFlags = f; }
    bool CheatsUsed() override { return cheatsUsed; }
    void SetCheatsUsed(bool u) override { cheatsUsed = u; }
    const zavDefManager *AmmoDefs() override { return ammoDefs; }
    const zavDefManager *WeaponDefs() override { return weaponDefs; }
    const zavDefManager *ActorDefs() override { return actorDefs; }
    zavDict *GameVariables() override { return vars; }
    const zavDict *MapDef(int i) override { return Find(mapDefs, i); }
    const zavDict *BossWarpDef(int i) override { return Find(bossDefs, i); }
    int HubCount() override { return hubs; }
    void SetHubKeys(int hub, int32_t bits, int32_t remaining) override {
        Log("keys " + std::to_string(hub) + " " + std::to_string(bits) + " " + std::to_string(remaining));
    }
    void PlayLoopChangeMap(const char *m) override { Log(std::string("changemap ") + m); }
    void RequestMap(const char *m) override { Log(std::string("requestmap ") + m); }
    void WarpToMap(int id, int tid) override { Log("warp " + std::to_string(id) + " " + std::to_string(tid)); }
    void WarpToBoss(int hub, int map, int tid) override {
        Log("warpboss " + std::to_string(hub) + " " + std::to_string(map) + " " + std::to_string(tid));
    }
    void StartCredits(const char *m) override { Log(std::string("credits ") + m); }
    int SectorCount() override { return sectors; }
    void MovePlayer(const float o[3], int sector, float yaw, float pitch, float roll) override {
        moves++;
        for (int i = 0; i < 3; i++) {
            origin[i] = o[i];
        }
        movedSector = sector;
        angles[0] = yaw;
        angles[1] = pitch;
        angles[2] = roll;
    }
    bool ToggleNoClip() override { return noclip = !noclip; }
    bool ToggleGod() override { return god = !god; }
    int WeaponCount() override { return static_cast<int>(owned.size()); }
    void GiveWeapon(int w, int ammo) override { Log("give " + std::to_string(w) + " " + std::to_string(ammo)); }
    bool OwnsWeapon(int w) override { return owned[static_cast<size_t>(w)]; }
    int CurrentWeapon() override { return current; }
    void SwitchWeapon(int w) override { Log("switch " + std::to_string(w)); }
    zavAmmoRef WeaponAmmo(int w, bool alt) override {
        auto it = ammo.find(w * 2 + (alt ? 1 : 0));
        return it != ammo.end() ? it->second : zavAmmoRef();
    }
    bool HasBackpack() override { return backpack; }
    void HudMessage(const char *t, int ticks) override { Log(std::string("hud ") + t + std::to_string(ticks)); }
    void RefreshKeyDisplay() override { Log("refreshkeys"); }
    bool CameraNormal() override { return cameraNormal; }
    void ToggleAutomap() override { Log("automap"); }
    void SaveGame(int slot) override { Log("save " + std::to_string(slot)); }
    void LoadGame(int slot) override { Log("load " + std::to_string(slot)); }

    void InLevel() {
        state = GS_LEVEL;
        player = true;
    }
    void Log(const std::string &s) { calls.push_back(s); }
    static const zavDict *Find(std::map<int, zavDict> &m, int i) {
        auto it = m.find(i);
        return it != m.end() ? &it->second : nullptr;
    }

    int state = GS_NONE;
    bool player = false;
    bool paused = false;
    uint32_t cheatFlags = 0;
    bool cheatsUsed = false;
    std::vector<float> speeds;
    const zavDefManager *ammoDefs = nullptr;
    const zavDefManager *weaponDefs = nullptr;
    const zavDefManager *actorDefs = nullptr;
    zavDict *vars = nullptr;
    std::map<int, zavDict> mapDefs;
    std::map<int, zavDict> bossDefs;
    int hubs = 0;
    int sectors = 0;
    int moves = 0;
    float origin[3] = {};
    int movedSector = -2;
    float angles[3] = {};
    bool noclip = false;
    bool god = false;
    std::vector<bool> owned;
    int current = -1;
    std::map<int, zavAmmoRef> ammo;
    bool backpack = false;
    bool cameraNormal = true;
    std::vector<std::string> calls;
};

class GameCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Game_SetCommandLink(&game);
        m_drawCursor = session->m_bDrawCursor;
        m_grabWanted = inputSys->grabWanted;
        gameCommandFlags = zavGameCommandFlags();
    }
    void TearDown() override {
        Game_SetCommandLink(nullptr);
        gameObject.CloseMenu(true);
        gameObject.SetMenuFlags(0);
        session->m_bDrawCursor = m_drawCursor;
        inputSys->grabWanted = m_grabWanted;
        gameCommandFlags = zavGameCommandFlags();
    }
    // Runs text and returns what it printed.
    std::string Run(const char *text) {
        PrintCapture capture;
        Cmd_Execute(text);
        return Printed();
    }

    FakeGame game;
    // The menus' game: its real menu stack and flag word.
    zavGameLocal &gameObject = zavGame::cLocal;

private:
    bool m_drawCursor = false;
    bool m_grabWanted = false;
};

const char kCheatWarning[] = "Cheats have been enabled. All achievements will be disabled.\n";

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Registration

struct CvarCase {
    zavCvar *record;
    const char *name;
    const char *value;
    uint32_t flags;
    float min;
    float max;
    const char *description;  // null: not checked (the record still lives elsewhere)
};

TEST(GameCvars, EveryVariableIsRegisteredOnceWithItsDefaults) {
    const CvarCase cases[] = {
        {&g_showintromovie, "g_showintromovie", "1", 0x11, 0, 1, "Play intro movies on startup"},
        {&g_showgameintros, "g_showgameintros", "1", 0x11, 0, 1, "Play game intro cinematic on startup"},
        {&g_showplayerdeath, "g_showplayerdeath", "1", 0x11, 0, 1, "Show player death cinematics"},
        {&g_autoswitchnewweapon, "g_autoswitchnewweapon", "1", 0x11, 0, 1,
         "Automatically switch to the weapon that was picked up"},
        {&g_environmentsounds, "g_environmentsounds", "1", 0x11, 0, 1, "Play random environment sfx throughout level"},
        {&g_perpolyparticlecollision, "g_perpolyparticlecollision", "0", 0x11, 0, 1,
         "Allow certain projectile particles to perform per-polygon collision detection"},
        {&g_extendeddrawdistance, "g_extendeddrawdistance", "0", 0x11, 0, 1,
         "Extends the world draw distance by amount defined by the world's map definition"},
        {&g_headbob, "g_headbob", "1", 0x11, 0, 1, "Enables head bobbing"},
        {&g_turnbob, "g_turnbob", "1", 0x11, 0, 1, "Enables bobbing while turning"},
        {&g_viewgroundtrack, "g_viewgroundtrack", "1", 0x11, 0, 1, "Align view pitch to ground slopes"},
        {&g_underwaterbob, "g_underwaterbob", "1", 0x11, 0, 1, "Enables underwater head bobbing"},
        {&g_violencelevel, "g_violencelevel", "0", 0x12, 0, 2, "Violence level for blood effects and deaths"},
        {&hud_opacity, "hud_opacity", "255", 0x12, 0, 255, "Controls HUD translucency"},
        {&g_language, "g_language", "0", 0x12, 0, 4, "Language Localization"},
        {&cl_msensitivityx, "cl_msensitivityx", "5", 0x14, 1, 10, "Mouse-X sensitivity"},
        {&cl_msensitivityy, "cl_msensitivityy", "5", 0x14, 1, 10, "Mouse-Y sensitivity"},
        {&cl_mlookinvert, "cl_mlookinvert", "0", 0x11, 0, 1, "Invert mouse-look"},
        {&cvarJoyInvertLook, "cvarJoyInvertLook", "0", 0x11, 0, 1, "Invert joystick look"},
        {&cl_mousesmooth, "cl_mousesmooth", "4", 0x12, 1, 4, "Set smooth mouse threshold"},
        {&cl_joylooksensitivity_x, "cl_joylooksensitivity_x", "0.5", 0x14, 0.1f, 1,
         "Joystick Look sensitivity (x-axis)"},
        {&cl_joylooksensitivity_y, "cl_joylooksensitivity_y", "0.25", 0x14, 0.1f, 1,
         "Joystick Look sensitivity (y-axis)"},
        {&cl_joymovesensitivity, "cl_joymovesensitivity", "1", 0x14, 0.1f, 5, "Joystick Move sensitivity"},
        {&cl_joystickthreshold, "cl_joystickthreshold", "4000", 0x14, 500, 10000, " "},
        {&g_showcrosshair, "g_showcrosshair", "0", 0x11, 0, 1, "Displays crosshair"},
        {&g_drawhud, "g_drawhud", "1", 0x11, 0, 1, "Displays game hud"},
        {&g_weaponbobbing, "g_weaponbobbing", "0", 0x11, 0, 1,
         "Enable weapon bobbing instead of walking/running animations"},
    };
    ASSERT_EQ(std::size(cases), 26u);
    for (const CvarCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->GetName(), c.name);
        EXPECT_EQ(Cvar_Find(c.name), c.record);
        EXPECT_STREQ(c.record->GetDefault(), c.value);
        EXPECT_EQ(c.record->GetFlags(), c.flags);
        EXPECT_EQ(c.record->GetMin(), c.min);  // single-precision bounds, exactly
        EXPECT_EQ(c.record->GetMax(), c.max);
        if (c.description != nullptr) {
            EXPECT_STREQ(c.record->GetDescription(), c.description);
        }
        int records = 0;
        for (zavCvar *cv = Cvar_First(); cv != nullptr; cv = cv->Next()) {
            records += std::strcmp(cv->GetName(), c.name) == 0 ? 1 : 0;
        }
        EXPECT_EQ(records, 1);
    }
}

TEST(GameCvars, NamesAreFoundIgnoringCase) {
    EXPECT_EQ(Cvar_Find("HUD_OPACITY"), &hud_opacity);
    // The joystick invert switch keeps its odd name: no "cl_" prefix.
    EXPECT_EQ(Cvar_Find("cl_joyinvertlook"), nullptr);
    EXPECT_EQ(Cvar_Find("CVARJOYINVERTLOOK"), &cvarJoyInvertLook);
}

TEST(GameCommandsRegistration, AllCommandsOnceInTableOrder) {
    // Links the localisation's and the sound shaders' commands in too.
    (void)translation;
    (void)&Snd_PlayShader;
    const Strings expected = {
        "statsound",     "statobject",    "freezeobjects", "listammodefs",  "listweapondefs",
        "listactordefs", "listgamevars",  "bugitgo",       "map",           "noclip",
        "god",           "fly",           "giveweapons",   "giveammo",      "gamespeed",
        "weapon",        "bigheads",      "tinyenemies",   "infiniteammo",  "purdycolors",
        "spiritmode",    "invincibility", "discomode",     "infinitelives", "showenemies",
        "warpcheat",     "warpboss",      "showcredits",   "allkeys",       "mapall",
        "automap",       "pausegame",     "savegame",      "loadgame",      "showmenu",
        "menu_up",       "menu_right",    "menu_down",     "menu_left",     "menu_select",
        "menu_cancel",   "menu_back",     "menu_activate", "statplayloop",
    };
    Strings listed;
    int localised = 0;
    int soundShader = 0;
    for (zavCmd *cmd = Cmd_First(); cmd != nullptr; cmd = cmd->Next()) {
        const std::string name = cmd->GetName();
        localised += name == "dumplocalizedtext" ? 1 : 0;
        soundShader += name == "testsoundshader" ? 1 : 0;
        for (const std::string &e : expected) {
            if (e == name) {
                listed.push_back(name);
            }
        }
    }
    EXPECT_EQ(listed, expected);  // each once, in order
    EXPECT_EQ(localised, 1);
    EXPECT_EQ(soundShader, 1);
    EXPECT_EQ(expected.size() + 2, 46u);
}

// ---------------------------------------------------------------------------
// Cheats

TEST_F(GameCommands, FirstCheatWarnsOnceThenOnlyItsOwnText) {
    EXPECT_EQ(Run("bigheads"), kCheatWarning);
    EXPECT_TRUE(game.cheatsUsed);
    EXPECT_EQ(Run("tinyenemies"), "");
    EXPECT_EQ(Run("bigheads"), "");
    EXPECT_EQ(game.calls, (Strings{"hud big heads on\n120", "hud tiny enemy on\n120", "hud big heads off\n120"}));
    EXPECT_EQ(game.cheatFlags, 0x2u);
}

TEST_F(GameCommands, ToggleCheatsFlipTheirBitAndPrint) {
    struct Case {
        const char *command;
        uint32_t bit;
        bool cheat;
        bool needsLevel;
        const char *on;
        const char *off;
    };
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
        {"mapall", 0x200, true, true, "", ""},
        {"showenemies", 0x400, true, false, "show enemies on\n", "show enemies off\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        game = FakeGame();
        game.cheatFlags = 0x8000;  // other bits stay
        if (c.needsLevel) {
            EXPECT_EQ(Run(c.command), "");
            EXPECT_EQ(game.cheatFlags, 0x8000u);
            EXPECT_FALSE(game.cheatsUsed);
            game.InLevel();
        }
        // The state shows on the heads-up display; the console gets the warning only.
        const std::string warning = c.cheat ? kCheatWarning : "";
        EXPECT_EQ(Run(c.command), warning);
        EXPECT_EQ(game.cheatFlags, 0x8000u | c.bit);
        EXPECT_EQ(game.cheatsUsed, c.cheat);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(game.cheatFlags, 0x8000u);
        const Strings shown = *c.on != '\0'
                                  ? Strings{std::string("hud ") + c.on + "120", std::string("hud ") + c.off + "120"}
                                  : Strings{};
        EXPECT_EQ(game.calls, shown);
    }
}

TEST_F(GameCommands, AllKeysFillsEveryHub) {
    game.hubs = 2;
    zavDict vars;
    vars.Add("g_hubmapid", "3");
    vars.Add("g_hubwarptid", "9");
    game.vars = &vars;
    game.state = GS_LEVEL;
    EXPECT_EQ(Run("allkeys"), kCheatWarning);
    EXPECT_EQ(game.calls, (Strings{"keys 0 65535 0", "keys 1 65535 0", "refreshkeys"}));
}

TEST_F(GameCommands, PlayerCheatsNeedALevelWithAPlayer) {
    const char *commands[] = {"noclip",   "god",         "giveweapons", "giveammo",  "bugitgo 1 2 3 0 0 0 0",
                              "weapon 0", "warpcheat 1", "warpboss 0",  "savegame 3"};
    game.owned = {true, true};
    game.mapDefs[1].Add("mapid_1", "5");
    game.mapDefs[1].Add("warptid", "7");
    for (const char *c : commands) {
        SCOPED_TRACE(c);
        game.state = GS_LEVEL;  // a level but no player yet
        game.player = false;
        EXPECT_EQ(Run(c), "");
        game.state = GS_NONE;  // a player left over, but no level
        game.player = true;
        EXPECT_EQ(Run(c), "");
    }
    EXPECT_TRUE(game.calls.empty());
    EXPECT_FALSE(game.cheatsUsed);
    EXPECT_EQ(game.moves, 0);
}

// The title offers loading, so the command works there too.
TEST_F(GameCommands, LoadGameRunsInAndOutOfALevel) {
    for (int state : {0, static_cast<int>(GS_NONE), static_cast<int>(GS_LEVEL)}) {
        SCOPED_TRACE(state);
        game.calls.clear();
        game.state = state;
        game.player = state == GS_LEVEL;
        EXPECT_EQ(Run("loadgame 3"), "");
        EXPECT_EQ(game.calls, Strings{"load 3"});
    }
}

TEST_F(GameCommands, NoClipAndGodPrintTheirState) {
    game.InLevel();
    EXPECT_EQ(Run("noclip"), kCheatWarning);
    EXPECT_EQ(Run("noclip"), "");
    EXPECT_EQ(Run("god"), "");
    EXPECT_EQ(Run("god"), "");
    EXPECT_EQ(game.calls, (Strings{"hud NO CLIPPING ON\n120", "hud NO CLIPPING OFF\n120", "hud GOD MODE ON120",
                                   "hud GOD MODE OFF120"}));
}

TEST_F(GameCommands, GiveWeaponsGivesEveryWeaponWithAHudLine) {
    game.InLevel();
    game.owned = {false, false, false};
    Run("giveweapons");
    EXPECT_EQ(game.calls, (Strings{"give 0 100", "give 1 100", "give 2 100", "hud GOT ALL WEAPONS\n120"}));
    EXPECT_TRUE(game.cheatsUsed);
}

TEST_F(GameCommands, GiveAmmoAddsAHundredUpToTheLimit) {
    struct Case {
        int32_t amount;
        int32_t max;
        int32_t maxBackpack;
        bool backpack;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 200, 400, false, 100},   {150, 200, 400, false, 200}, {150, 200, 400, true, 250},
        {380, 200, 400, true, 400},  {50, 100, 400, false, 100},  {INT_MAX - 10, INT_MAX, INT_MAX, false, INT_MAX},
        {-500, 50, 50, false, -400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        game = FakeGame();
        game.InLevel();
        game.owned = {false, false};
        game.backpack = c.backpack;
        int32_t primary = c.amount;
        int32_t alternate = 7;
        game.ammo[0] = {&primary, c.max, c.maxBackpack};  // weapon 0 ammo; no alternate
        game.ammo[3] = {&alternate, 10, 20};              // weapon 1 alternate only
        EXPECT_EQ(Run("giveammo"), kCheatWarning);
        EXPECT_EQ(game.calls, Strings{"hud GOT AMMO\n120"});
        EXPECT_EQ(primary, c.expected);
        EXPECT_EQ(alternate, c.backpack ? 20 : 10);
    }
}

TEST_F(GameCommands, GameSpeedClampsItsArgument) {
    struct Case {
        const char *text;
        float speed;
    };
    const Case cases[] = {{"gamespeed 2", 1.0f},   {"gamespeed -1", 0.0f},  {"gamespeed 0.25", 0.25f},
                          {"gamespeed abc", 0.0f}, {"gamespeed nan", 0.0f}, {"gamespeed inf", 1.0f},
                          {"gamespeed 1", 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        game.speeds.clear();
        EXPECT_EQ(Run(c.text).find("gamespeed <"), std::string::npos);
        ASSERT_EQ(game.speeds.size(), 1u);
        EXPECT_EQ(game.speeds[0], c.speed);
    }
    game = FakeGame();
    EXPECT_EQ(Run("gamespeed"), "gamespeed <speed (0.0 - 1.0)>\n");
    EXPECT_EQ(Run("gamespeed 1 2"), "gamespeed <speed (0.0 - 1.0)>\n");
    EXPECT_TRUE(game.speeds.empty());
    EXPECT_FALSE(game.cheatsUsed);
}

TEST_F(GameCommands, FreezeObjectsIsACheatToggle) {
    EXPECT_EQ(Run("freezeobjects"), kCheatWarning);
    EXPECT_TRUE(gameCommandFlags.freezeObjects);
    EXPECT_EQ(Run("freezeobjects"), "");
    EXPECT_FALSE(gameCommandFlags.freezeObjects);
}

TEST_F(GameCommands, StatisticsTogglesAreNoCheats) {
    struct Case {
        const char *command;
        bool zavGameCommandFlags::*flag;
    };
    const Case cases[] = {{"statsound", &zavGameCommandFlags::statSound},
                          {"statobject", &zavGameCommandFlags::statObject},
                          {"statplayloop", &zavGameCommandFlags::statPlayLoop}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_TRUE(gameCommandFlags.*c.flag);
        Run(c.command);
        EXPECT_FALSE(gameCommandFlags.*c.flag);
    }
    EXPECT_FALSE(game.cheatsUsed);
}

// ---------------------------------------------------------------------------
// Maps, warps, credits

TEST_F(GameCommands, MapClosesMenusAndRequestsTheMap) {
    gameObject.ShowMenu(MENU_MAIN);
    gameObject.ShowMenu(MENU_OPTIONS);
    EXPECT_EQ(Run("map"), "map <filename>\n");
    EXPECT_EQ(gameObject.MenuDepth(), 2);
    EXPECT_EQ(Run("map maps/map02.map"), kCheatWarning);
    EXPECT_EQ(gameObject.MenuDepth(), 0);
    game.state = GS_LEVEL;  // the play loop fades out in a level
    Run("map maps/map03.map");
    EXPECT_EQ(game.calls, (Strings{"requestmap maps/map02.map", "changemap maps/map03.map"}));
}

TEST_F(GameCommands, WarpCheatUsesTheMapEntrysKeys) {
    game.InLevel();
    game.mapDefs[3].Add("mapid_1", "12");
    game.mapDefs[3].Add("warptid", "440");
    game.mapDefs[4].Add("warptid", "1");  // no map id: no warp
    Run("warpcheat 3");
    Run("warpcheat 4");
    Run("warpcheat 9");
    Run("warpcheat");
    EXPECT_EQ(game.calls, Strings{"warp 12 440"});
    EXPECT_TRUE(game.cheatsUsed);
}

TEST_F(GameCommands, WarpBossChecksTheHubAndResetsTheBoss) {
    game.InLevel();
    game.hubs = 3;
    zavDict vars;
    vars.Add("g_resetboss", "0");
    game.vars = &vars;
    struct Case {
        const char *hub;
        const char *map;
        const char *expected;  // null: no warp
    };
    const Case cases[] = {{"2", "1", "warpboss 2 1 77"},
                          {"3", "1", nullptr},
                          {"-1", "0", nullptr},
                          {"0", "-2", nullptr},
                          {"0", "0", "warpboss 0 0 77"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hub);
        game.calls.clear();
        vars.SetValue("g_resetboss", "0");
        game.bossDefs[1] = zavDict();
        game.bossDefs[1].Add("hubid", c.hub);
        game.bossDefs[1].Add("mapnum", c.map);
        game.bossDefs[1].Add("warptid", "77");
        Run("warpboss 1");
        EXPECT_EQ(game.calls, c.expected ? Strings{c.expected} : Strings{});
        EXPECT_STREQ(vars.Find("g_resetboss")->value.c_str(), c.expected ? "1" : "0");
    }
}

TEST_F(GameCommands, ShowCreditsStartsTheCreditsMap) {
    EXPECT_EQ(Run("showcredits"), "");  // no game variables yet
    zavDict vars;
    vars.Add("g_creditsmap", "none");
    game.vars = &vars;
    Run("showcredits");
    EXPECT_TRUE(game.calls.empty());
    vars.SetValue("g_creditsmap", "maps/credits.map");
    game.state = GS_LEVEL;  // with the camera's fade
    Run("showcredits");
    EXPECT_EQ(game.calls, Strings{"credits maps/credits.map"});
    EXPECT_FALSE(game.cheatsUsed);
}

// ---------------------------------------------------------------------------
// Player commands

TEST_F(GameCommands, BugItGoMovesThePlayer) {
    game.InLevel();
    game.sectors = 10;
    struct Case {
        const char *text;
        int sector;  // -1 kept
        float yaw;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"bugitgo 1 2 3 4 0.5 0.25 0.125", 4, 0.5f},
        {"bugitgo 1 2 3 10 0.5 0.25 0.125", -1, 0.5f},
        {"bugitgo 1 2 3 -1 0.5 0.25 0.125", -1, 0.5f},
        {"bugitgo 1 2 3 9 4.0 0.25 0.125", 9, 4.0f - 2 * pi},
        {"bugitgo 1 2 3 9 -4.0 0.25 0.125", 9, -4.0f + 2 * pi},
        {"bugitgo 1 2 3 9 20 0.25 0.125", 9, 20.0f - 6 * pi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(game.origin[0], 1.0f);
        EXPECT_EQ(game.origin[1], 2.0f);
        EXPECT_EQ(game.origin[2], 3.0f);
        EXPECT_EQ(game.movedSector, c.sector);
        EXPECT_NEAR(game.angles[0], c.yaw, 1e-5f);
        EXPECT_GE(game.angles[0], -pi - 1e-6f);
        EXPECT_LE(game.angles[0], pi + 1e-6f);
        EXPECT_EQ(game.angles[1], 0.25f);
        EXPECT_EQ(game.angles[2], 0.125f);
    }
    EXPECT_EQ(game.moves, 6);
    const char *refused[] = {"bugitgo",
                             "bugitgo 1 2 3 4 0 0",
                             "bugitgo 1 2 3 4 0 0 0 0",
                             "bugitgo nan 2 3 4 0 0 0",
                             "bugitgo 1 2 3 4 inf 0 0",
                             "bugitgo 1 2 3 4 0 0 1e99"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Run(text), "bugitgo <x y z sector yaw pitch roll>\n");
    }
    EXPECT_EQ(game.moves, 6);
}

TEST_F(GameCommands, WeaponSwitchesToAnOwnedOtherWeapon) {
    game.InLevel();
    game.owned = {true, false, true};
    game.current = 0;
    const char *ignored[] = {"weapon 0", "weapon 1", "weapon 3", "weapon -1"};
    for (const char *text : ignored) {
        EXPECT_EQ(Run(text), "") << text;
    }
    EXPECT_TRUE(game.calls.empty());
    Run("weapon 2");
    EXPECT_EQ(game.calls, Strings{"switch 2"});
    EXPECT_EQ(Run("weapon"), "weapon <weapon num>\n");
    EXPECT_FALSE(game.cheatsUsed);
}

TEST_F(GameCommands, AutomapOnlyWithoutACinematic) {
    game.InLevel();
    game.cameraNormal = false;
    Run("automap");
    EXPECT_TRUE(game.calls.empty());
    game.cameraNormal = true;
    Run("automap");
    EXPECT_EQ(game.calls, Strings{"automap"});
}

TEST_F(GameCommands, PauseGameToggles) {
    game.InLevel();
    Run("pausegame");
    EXPECT_TRUE(game.paused);
    Run("pausegame");
    EXPECT_FALSE(game.paused);
}

// ---------------------------------------------------------------------------
// Save games

TEST_F(GameCommands, SaveGameInTheMainMenuDoesNothing) {
    EXPECT_EQ(Run("savegame 3"), "");
    EXPECT_EQ(Run("savegame"), "");
    EXPECT_TRUE(game.calls.empty());
}

TEST_F(GameCommands, SaveAndLoadTakeASlotNumber) {
    game.InLevel();
    struct Case {
        const char *text;
        const char *printed;
        const char *call;  // null: none
    };
    const Case cases[] = {
        {"savegame 3", "", "save 3"},
        {"savegame 0", "", "save 0"},
        {"savegame 15", "", "save 15"},
        {"savegame 16", "", nullptr},
        {"savegame -1", "", nullptr},
        {"savegame", "savegame <slot>\n", nullptr},
        {"savegame 1 2", "savegame <slot>\n", nullptr},
        {"savegame x", "savegame <slot>\n", nullptr},  // no stray overwrite of slot 0
        {"savegame 3x", "savegame <slot>\n", nullptr},
        {"loadgame 7", "", "load 7"},
        {"loadgame 99999999999", "loadgame <slot>\n", nullptr},
        {"loadgame", "loadgame <slot>\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        game.calls.clear();
        EXPECT_EQ(Run(c.text), c.printed);
        EXPECT_EQ(game.calls, c.call ? Strings{c.call} : Strings{});
    }
    EXPECT_FALSE(game.cheatsUsed);
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(GameCommands, MenuCommandsSetTheirFlag) {
    struct Case {
        const char *text;
        uint32_t flag;
    };
    const Case cases[] = {
        {"menu_up", 0x001},         {"menu_right", 0x002},    {"menu_down", 0x004},     {"menu_left", 0x008},
        {"menu_select", 0x010},     {"menu_select 0", 0x010}, {"menu_select 1", 0x100}, {"menu_select 2", 0x010},
        {"menu_select 1 1", 0x010}, {"menu_cancel", 0x020},   {"menu_back", 0x040},     {"menu_activate", 0x080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        gameObject.SetMenuFlags(0x8000);
        EXPECT_EQ(Run(c.text), "");
        EXPECT_EQ(gameObject.MenuFlags(), 0x8000u | c.flag);
    }
}

TEST_F(GameCommands, ShowMenuOpensAKnownMenu) {
    Run("showmenu 5");
    Run("showmenu 26");
    Run("showmenu 27");
    Run("showmenu -1");
    ASSERT_EQ(gameObject.MenuDepth(), 2);
    EXPECT_EQ(gameObject.MenuStack()[0], 5);
    EXPECT_EQ(gameObject.MenuStack()[1], 26);
    EXPECT_EQ(Run("showmenu"), "showmenu <type>\n");
}

// ---------------------------------------------------------------------------
// Listings

void ParseDefs(zavDefManager &m, const std::string &text) {
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

TEST_F(GameCommands, ListingsPrintEveryDefinition) {
    EXPECT_EQ(Run("listammodefs"), "\nAmmos:\n\n0 defined ammo types\n");
    EXPECT_EQ(Run("listweapondefs"), "\nWeapons:\n\n0 defined weapon types\n");
    EXPECT_EQ(Run("listactordefs"), "\nActors:\n\n0 defined actor types\n");
    EXPECT_EQ(Run("listgamevars"), "\nGame Variables:\n");

    zavDefManager ammo;
    ParseDefs(ammo, "shells { max 50 }\narrows { max 30 }\n");
    zavIndexDefManager weapons;
    ParseDefs(weapons, "knife 0 { }\nbow 1 { }\n");
    game.ammoDefs = &ammo;
    game.weaponDefs = &weapons;
    EXPECT_EQ(Run("listammodefs"), "\nAmmos:\nshells\narrows\n\n2 defined ammo types\n");
    EXPECT_EQ(Run("listweapondefs"), "\nWeapons:\nknife\nbow\n\n2 defined weapon types\n");

    zavDict vars;
    vars.Add("g_difficulty", "2");
    game.vars = &vars;
    EXPECT_EQ(Run("listgamevars"), "\nGame Variables:\ng_difficulty: 2\n");
}

// ---------------------------------------------------------------------------
// Outside a level

TEST(GameCommandsOutsideALevel, OnlyTheCheatWordChanges) {
    zavFakeCommandLink game;
    Game_SetCommandLink(&game);
    {
        PrintCapture capture;
        Cmd_Execute("noclip; savegame 1; pausegame; purdycolors");
        EXPECT_EQ(Printed(), "");  // its state goes to the heads-up display
    }
    EXPECT_EQ(game.CheatFlags(), 0x8u);
    EXPECT_FALSE(game.CheatsUsed());
    EXPECT_FALSE(game.Paused());
    Game_SetCommandLink(nullptr);
}

}  // namespace
