// The game's links: once installed, the pieces reach each other through the
// real implementations (HUD, player object, console commands, save
// games, menus, cinematics), and the game object's Init keeps whatever hooks
// are in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/actors/puppet.h"
#include "game/gameCommands.h"
#include "game/gameLinks.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/menu/menuCheats.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/saveGame.h"
#include "game/view/cinematic.h"
#include "game/world/world.h"
#include "support/gameFakes.h"

namespace {

bool HudShows(const char *text) {
    for (int i = 0; i < zavHud::NUM_LINES; i++) {
        if (std::strcmp(GameHud().Line(i).text.c_str(), text) == 0) {
            return true;
        }
    }
    return false;
}

class GameLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zavlinksXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_oldBase = zf_basepath.GetString();
        zf_basepath.Set(m_dir.c_str());
        // Init mounts game.zpf: an empty zip will do.
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        Game_InstallLinks();
        gameScripts.Install(&m_noScripts);
    }
    void TearDown() override {
        gameScripts.Install(nullptr);
        zavGame::cLocal.SetCheatsUsed(false);
        Game_SetCommandLink(nullptr);
        zf_basepath.Set(m_oldBase.c_str());
        EXPECT_EQ(std::system(("rm -rf '" + m_dir + "'").c_str()), 0);
    }

    std::string m_dir;
    std::string m_oldBase;
    zavFakeGameScripts m_noScripts;
};

TEST_F(GameLinksTest, CommandsReachThePlayerTheHudAndTheGame) {
    zavGame::cLocal.Init();
    zavGameCommandLink &link = Game_CommandLink();

    gamePlayer.bBackpack = true;
    EXPECT_TRUE(link.HasBackpack());
    gamePlayer.bBackpack = false;
    EXPECT_FALSE(link.HasBackpack());

    gamePlayer.bInSpiritMode = true;
    gamePlayer.spiritualTime = 5.0f;
    EXPECT_TRUE(link.PlayerInSpiritMode());
    link.ClearPlayerSpiritMode();
    EXPECT_FALSE(gamePlayer.bInSpiritMode);
    EXPECT_EQ(gamePlayer.spiritualTime, 0.0f);

    // Cheat toggles show on the game's HUD; the cheat word is the game's.
    link.HudMessage("GOD MODE ON", CHEAT_MESSAGE_TICKS);
    EXPECT_TRUE(HudShows("GOD MODE ON"));
    link.SetCheatFlags(GCF_BIGHEADS);
    EXPECT_EQ(zavGame::cLocal.m_cheatFlags, static_cast<uint32_t>(GCF_BIGHEADS));
    link.SetCheatFlags(0);

    // One cheats-used bit for the commands and the game object.
    EXPECT_FALSE(zavGame::cLocal.CheatsUsed());
    Game_UseCheat();
    EXPECT_TRUE(zavGame::cLocal.CheatsUsed());
    EXPECT_TRUE(link.CheatsUsed());

    // Game variables and map requests go to the game object.
    EXPECT_EQ(link.GameVariables(), &zavGame::cLocal.GameVariables());
    link.RequestMap("maps/next.map");
    EXPECT_EQ(zavGame::cLocal.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(zavGame::cLocal.PendingMapName().c_str(), "maps/next.map");
    zavGame::cLocal.SetPendingState(0);

    // Out-of-range hubs and boss maps do nothing: no warp starts and no
    // other hub's persistent record is touched.
    std::vector<zavHubInfo> &hubs = zavGame::cLocal.HubInfoList();
    hubs.clear();
    hubs.emplace_back();
    zavHubInfo &hub = hubs.back();
    hub.mapIds.Push(7);
    hub.numPersistData = 2;
    hub.persistData.reset(new zavWorldPersistentMasks[2]);
    for (unsigned i = 0; i < 2; i++) {
        hub.persistData[i].actorMask.Create(16, &g_heapStatic);
        hub.persistData[i].actorMask.Clear();
        hub.persistData[i].actorMask.Set(3);
        hub.persistData[i].sectorMask.Create(16, &g_heapStatic);
        hub.persistData[i].sectorMask.Clear();
        hub.persistData[i].sectorMask.Set(5);
    }
    ASSERT_EQ(link.HubCount(), 1);
    for (int hubId : {-1, 1}) {
        link.WarpToBoss(hubId, 0, 1);
        EXPECT_FALSE(playLoop.WarpActive()) << hubId;
    }
    link.WarpToBoss(0, 1, 1);  // map number past the hub's list
    EXPECT_FALSE(playLoop.WarpActive());
    for (int mapNum : {-1, 2}) {
        link.ClearMapPersistence(0, mapNum);
    }
    link.ClearMapPersistence(1, 0);
    for (unsigned i = 0; i < 2; i++) {
        EXPECT_TRUE(hub.persistData[i].actorMask.Check(3)) << i;
        EXPECT_TRUE(hub.persistData[i].sectorMask.Check(5)) << i;
    }
    // In range, only that map's record is cleared.
    link.ClearMapPersistence(0, 1);
    EXPECT_TRUE(hub.persistData[0].actorMask.Check(3));
    EXPECT_TRUE(hub.persistData[0].sectorMask.Check(5));
    EXPECT_FALSE(hub.persistData[1].actorMask.Check(3));
    EXPECT_FALSE(hub.persistData[1].sectorMask.Check(5));
    hubs.clear();
}

TEST_F(GameLinksTest, StatisticsCommandsSetTheFlagsTheGameReads) {
    zavGame::cLocal.Init();
    const bool before = gameCommandFlags.statPlayLoop;
    Cmd_Execute("statplayloop");
    EXPECT_NE(gameCommandFlags.statPlayLoop, before);
    EXPECT_EQ(playLoop.StatsShown(), gameCommandFlags.statPlayLoop);
    playLoop.ToggleStats();
    EXPECT_EQ(gameCommandFlags.statPlayLoop, before);
}

TEST_F(GameLinksTest, MenusReachTheGame) {
    zavGame::cLocal.Init();
    // The save games see the saves folder Init made: no save in the slot
    // (without the folder: -1, no save games at all).
    EXPECT_EQ(saveGames->SaveGameExists(3), 0);
    EXPECT_EQ(saveGames->SaveGameExists(99), -1);
}

}  // namespace
