// Ways out of a level that cannot be played, through the real game object,
// play loop, title, pause, confirm, message box and load menus and save
// games: a map that fails to load from any request, a map without a player
// start, the pause menu's restart with no restart map named, training with no
// training map, and loading a save from the title. The player always ends in
// a level or on the title, never on a screen without a menu. A restart of the
// level gives back what the player had when the level began.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/gameClasses.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/save/saveGame.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "playLoopFixture.h"
#include "support/gameFakes.h"
#include "support/playerAccess.h"
#include "support/scratchDir.h"

namespace {

const char *const ROOM = "maps/room.map";
const char *const NO_START = "maps/nostart.map";

// Runs a button's callback as a select release on it does.
void Click(int menu, int button) {
    zavMenuObject *w = zavMenu::Get(menu)->Widget(button);
    w->callback(w);
}

// The map's player start (type 0) becomes the pawn; other records nothing.
class PawnSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &record, const char *, const char *) override {
        if (record.type != 0) {
            return false;
        }
        auto *p = new zavPuppet;
        p->CallSpawn();
        p->SetPosition(zavVec3(record.origin[0], record.origin[1], record.origin[2]));
        levelPawn.Set(p);
        return true;
    }
};

class LevelFailures : public PlayFixture {
protected:
    void SetUp() override {
        zavMenu::InitAll();
        PlayFixture::SetUp();
        ASSERT_TRUE(m_scratch.Made());
        m_dir = m_scratch.Path();
        ASSERT_EQ(mkdir((m_dir + "/maps").c_str(), 0755), 0);
        writtenMap_s room = SampleMap();
        room.actors[0].type = 0;  // the player start
        Write(ROOM, WriteMap(room));
        Write(NO_START, WriteMap(SampleMap()));
        ASSERT_TRUE(Cvar_Set("zf_basepath", m_dir.c_str()));
        ASSERT_TRUE(Cvar_Set("developer", "1"));

        const std::string hubs =
            std::string("hub 1 { title \"Rooms\" map_1 \"") + ROOM + "\" mapid_1 1 script_1 \"maps/room.txt\" }\n";
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(hubs.size()) + 1, &g_heapStatic));
        std::memcpy(buf, hubs.c_str(), hubs.size() + 1);
        gameDefs.MapDefs().Parse(zavParser::OpenBuffer("defs/mapInfo.txt", buf, static_cast<int>(hubs.size())));
        zavParser::Close();
        hubTable.Build();

        world.SetActorSpawner(&spawner);
        Game_RegisterClasses();
        saveGames.CreateSaveDirectory();
        runState.GameVariables().Add("g_trainingmap", "none");
        runState.GameVariables().SetValue("g_restartmap", "none");
        runState.GameVariables().SetValue("g_startmap", ROOM);
    }
    void TearDown() override {
        PlayFixture::TearDown();
        world.UnloadMap();
        Cvar_Set("developer", "0");
        Cvar_Set("zf_basepath", "");
    }

    void Write(const char *name, const std::string &bytes) {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
    }
    // Game ticks until nothing is pending and no fade is under way (at most
    // limit ticks).
    void Settle(int limit = 600) {
        for (int i = 0; i < limit; i++) {
            session.m_ticksThisFrame = 1;
            game.Tick();
            if (runState.PendingState() == 0 && camera.CinematicState() < 1 && i > 2) {
                return;
            }
        }
    }
    // A button of the menu the player sees.
    void Press(int menu, int button) {
        zavMenu *m = zavMenu::Get(menu);
        ASSERT_EQ(menuStack.CurrentMenu(), m) << "menu " << menu << " is not the one shown";
        ASSERT_NE(m->Widget(button), nullptr);
        ASSERT_NE(m->Widget(button)->callback, nullptr);
        Click(menu, button);
        // As the game's tick takes what the button asked for.
        hubManager.TakeRequests();
    }
    // Into the room through the title's new game.
    void StartRoom() {
        menuStack.ShowMenu(MENU_MAIN);
        Press(MENU_MAIN, 0);
        Settle();
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        ASSERT_NE(levelPawn.Puppet(), nullptr);
        ASSERT_STREQ(hubTable.CurrentMapName().c_str(), ROOM);
    }
    // Out of a level on the title, the failure box over it; its button
    // leaves the title live.
    void ExpectTitleWithFailureBox() {
        EXPECT_NE(runState.GameState(), GS_LEVEL);
        EXPECT_EQ(runState.PendingState(), 0);
        ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_MESSAGEBOX));
        EXPECT_EQ(menuStack.MenuDepth(), 2);
        Press(MENU_MESSAGEBOX, 0);
        EXPECT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_MAIN));
        EXPECT_EQ(menuStack.MenuDepth(), 1);
    }

    PawnSpawner spawner;
    zavScratchDir m_scratch{"zavlevel"};
    std::string m_dir;
};

// Every request of a map that is not there: from the title's buttons, the
// console's map command and -runmap (a request before any level), a warp's
// map id in a level.
TEST_F(LevelFailures, AMissingMapLeavesThePlayerOnTheTitle) {
    const struct {
        const char *name;
        bool inLevel;
        void (*request)(zavGameLocal &);
    } cases[] = {
        {"training with no training map", false, [](zavGameLocal &) { Click(MENU_MAIN, 1); }},
        {"new game at a missing map", false,
         [](zavGameLocal &) {
             runState.GameVariables().SetValue("g_startmap", "maps/gone.map");
             Click(MENU_MAIN, 0);
         }},
        {"request before any level", false,
         [](zavGameLocal &) {
             menuStack.CloseMenu(true);
             hubTable.ChangeMap("maps/gone.map");
         }},
        {"map command in a level", true, [](zavGameLocal &) { Cmd_Execute("map maps/gone.map"); }},
        {"new game in a level", true,
         [](zavGameLocal &) {
             runState.GameVariables().SetValue("g_startmap", "maps/gone.map");
             hubManager.StartNewGame();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runState.GameVariables().SetValue("g_startmap", ROOM);
        if (c.inLevel) {
            StartRoom();
        } else {
            menuStack.ShowMenu(MENU_MAIN);
        }
        c.request(game);
        Settle();
        ExpectTitleWithFailureBox();
        menuStack.CloseMenu(true);
    }
}

TEST_F(LevelFailures, AMapWithoutAPlayerStartLeavesThePlayerOnTheTitle) {
    runState.GameVariables().SetValue("g_startmap", NO_START);
    menuStack.ShowMenu(MENU_MAIN);
    Press(MENU_MAIN, 0);
    Settle();
    ExpectTitleWithFailureBox();
    // The title still starts a game.
    runState.GameVariables().SetValue("g_startmap", ROOM);
    Press(MENU_MAIN, 0);
    Settle();
    EXPECT_EQ(runState.GameState(), GS_LEVEL);
}

// "Restart level" with no restart map named starts the level being played
// again; a named one wins.
TEST_F(LevelFailures, PauseMenuRestartStartsALevel) {
    const struct {
        const char *restartMap;
        bool levelAfter;
    } cases[] = {{"none", true}, {"", true}, {ROOM, true}, {"maps/gone.map", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.restartMap);
        StartRoom();
        runState.GameVariables().SetValue("g_restartmap", c.restartMap);
        menuStack.ShowMenu(MENU_PAUSE);
        Press(MENU_PAUSE, 4);
        Press(MENU_CONFIRM, 0);
        EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
        Settle();
        if (c.levelAfter) {
            EXPECT_EQ(runState.GameState(), GS_LEVEL);
            EXPECT_STREQ(hubTable.CurrentMapName().c_str(), ROOM);
            EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
        } else {
            ExpectTitleWithFailureBox();
        }
        menuStack.CloseMenu(true);
        runState.SetPendingState(GS_NONE);
        Settle();
        menuStack.CloseMenu(true);
    }
}

// The scripts may come from a mod: a newgame() that fails (an exception, a
// loop cut off by its budget) leaves the player on the title, wherever the
// new game was asked for, and the title still starts a game afterwards.
TEST_F(LevelFailures, ANewGameWhoseScriptFailsLeavesThePlayerOnTheTitle) {
    for (bool inLevel : {false, true}) {
        SCOPED_TRACE(inLevel ? "new game in a level" : "new game from the title");
        if (inLevel) {
            StartRoom();
        } else {
            menuStack.ShowMenu(MENU_MAIN);
        }
        scripts.callsFinish = false;
        if (inLevel) {
            hubManager.StartNewGame();
        } else {
            Press(MENU_MAIN, 0);
        }
        Settle();
        ExpectTitleWithFailureBox();
        zavStr value;
        runState.GameVariables().GetString("g_newgame", value);
        EXPECT_STREQ(value.c_str(), "0");
        scripts.callsFinish = true;
        Press(MENU_MAIN, 0);
        Settle();
        EXPECT_EQ(runState.GameState(), GS_LEVEL);
        runState.SetPendingState(GS_NONE);
        Settle();
        menuStack.CloseMenu(true);
    }
}

// A hub whose level script is refused (the script manager's warning names the
// file) plays without it: the level starts, its map scripts run nothing.
TEST_F(LevelFailures, AHubWhoseScriptDoesNotBuildPlaysWithoutIt) {
    scripts.levelScriptBuilds = false;
    menuStack.ShowMenu(MENU_MAIN);
    PlayLog().clear();
    Press(MENU_MAIN, 0);
    Settle();
    EXPECT_TRUE(PlayLogged("level script maps/room.txt"));
    EXPECT_EQ(runState.GameState(), GS_LEVEL);
    EXPECT_NE(levelPawn.Puppet(), nullptr);
    scripts.levelScriptBuilds = true;
}

// A save made in the room loads from the title: the load page, its slot, yes.
TEST_F(LevelFailures, LoadFromTheTitleEntersTheSavedLevel) {
    StartRoom();
    ASSERT_TRUE(saveGames.SaveGame(2));
    runState.SetPendingState(GS_NONE);
    Settle();
    ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_MAIN)) << "out of a level the title shows";
    EXPECT_EQ(menuStack.MenuDepth(), 1);

    Press(MENU_MAIN, 2);
    Press(MENU_LOAD, 2);
    Press(MENU_CONFIRM, 0);
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    Settle();
    EXPECT_EQ(runState.GameState(), GS_LEVEL);
    EXPECT_STREQ(hubTable.CurrentMapName().c_str(), ROOM);
    EXPECT_FALSE(saveGames.LoadRequested());

    // The console's loadgame also works from the title.
    runState.SetPendingState(GS_NONE);
    Settle();
    Cmd_Execute("loadgame 2");
    Settle();
    EXPECT_EQ(runState.GameState(), GS_LEVEL);
}

// The player object with bare hands, a pistol and a launcher on their own
// rounds.
class LevelRestart : public LevelFailures {
protected:
    void SetUp() override {
        LevelFailures::SetUp();
        ParseDefs(gameDefs.AmmoDefs(), "rounds { max 50 } shells { max 10 }");
        gameDefs.BuildAmmoTable();
        ParseDefs(gameDefs.WeaponDefs(),
                  "hands 0 { owned 1 defaultWeapon 0 }\n"
                  "pistol 1 { ammo \"rounds\" initialAmmoAmount 12 }\n"
                  "launcher 2 { ammo \"shells\" initialAmmoAmount 4 }\n");
        gamePlayer.SetupWeapons(3);
    }
    void TearDown() override {
        gamePlayer.LevelEnd();
        gamePlayer.SetupWeapons(0);
        gameDefs.WeaponDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.BuildAmmoTable();
        LevelFailures::TearDown();
    }
    static void ParseDefs(zavDefManager &defs, const std::string &text) {
        defs.Clear();
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.c_str(), text.size() + 1);
        defs.Parse(zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size())));
        zavParser::Close();
    }
    static int Rounds(int weapon) { return zavPlayerWeapon::AmmoForIndex(weapon)->amount; }
    // The pause menu's "Restart level", yes, and the level again.
    void RestartFromThePauseMenu() {
        menuStack.ShowMenu(MENU_PAUSE);
        Press(MENU_PAUSE, 4);
        Press(MENU_CONFIRM, 0);
        Settle();
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        ASSERT_STREQ(hubTable.CurrentMapName().c_str(), ROOM);
        ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
        ASSERT_NE(levelPawn.Puppet(), nullptr);
    }
};

TEST_F(LevelRestart, RestartGivesBackWhatThePlayerHadWhenTheLevelBegan) {
    StartRoom();
    ASSERT_FALSE(gamePlayer.HasWeapon(1));
    // The room is entered again (as through an exit) with the pistol, spent
    // rounds, armour and a wound: that is how this level begins.
    gamePlayer.GiveWeapon(1, 0);
    zavPlayerWeapon::AmmoForIndex(1)->amount = 9;
    PlayerFields().armor = 25;
    levelPawn.Puppet()->SetHealth(70);
    Settle(2);
    levelRules.ChangeMap(ROOM);
    Settle();
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    const zavVec3 start = levelPawn.Puppet()->Origin();
    const float startYaw = levelPawn.Puppet()->Yaw();

    // Play: a shot, the launcher picked up (its pickup marked taken), a
    // blow that took the armour and more health, a walk across the room.
    zavPlayerWeapon::AmmoForIndex(1)->amount = 4;
    gamePlayer.GiveWeapon(2, 3);
    zavSpawnRecord *pickup = &world.SpawnRecords()[1];
    world.MarkPersistentBit(pickup, false);
    PlayerFields().armor = 0;
    levelPawn.Puppet()->SetHealth(20);
    levelPawn.Puppet()->PlaceAt(zavVec3(700.0f, 200.0f, 0.0f), 2.0f, world.GetSector(0));
    Settle(2);
    // The map's own start moves away: the restart goes back to where this
    // level began, not to the start the map names now.
    writtenMap_s moved = SampleMap();
    moved.actors[0].type = 0;
    moved.actors[0].origin[0] = 900.0f;
    moved.actors[0].origin[1] = 300.0f;
    Write(ROOM, WriteMap(moved));

    RestartFromThePauseMenu();
    zavPuppet *pawn = levelPawn.Puppet();
    EXPECT_TRUE(gamePlayer.HasWeapon(0));
    EXPECT_TRUE(gamePlayer.HasWeapon(1)) << "the pistol the level began with";
    EXPECT_FALSE(gamePlayer.HasWeapon(2)) << "the launcher came later";
    EXPECT_EQ(Rounds(1), 9);
    EXPECT_EQ(Rounds(2), 4) << "the launcher's rounds as they were (its initial amount)";
    EXPECT_EQ(gamePlayer.Armor(), 25);
    EXPECT_EQ(pawn->Health(), 70);
    EXPECT_EQ(gamePlayer.Health(), 70);
    EXPECT_FALSE(world.IsPersistentMarked(&world.SpawnRecords()[1])) << "the launcher's pickup is back";
    EXPECT_FLOAT_EQ(pawn->Origin().x, start.x);
    EXPECT_FLOAT_EQ(pawn->Origin().y, start.y);
    EXPECT_FLOAT_EQ(pawn->Yaw(), startYaw);
    EXPECT_FALSE(saveGames.LoadRequested());

    // Twice in a row: the restarted level is the level start again.
    zavPlayerWeapon::AmmoForIndex(1)->amount = 1;
    RestartFromThePauseMenu();
    EXPECT_TRUE(gamePlayer.HasWeapon(1));
    EXPECT_EQ(Rounds(1), 9);

    // A restart map named by the scripts is a new game there: bare hands.
    runState.GameVariables().SetValue("g_restartmap", ROOM);
    RestartFromThePauseMenu();
    EXPECT_FALSE(gamePlayer.HasWeapon(1));
    EXPECT_EQ(Rounds(1), 12);
    EXPECT_EQ(gamePlayer.Armor(), 0);
}

}  // namespace
