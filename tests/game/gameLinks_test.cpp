// The game's links: once installed, the pieces reach each other through the
// real implementations (HUD, player object, save games, menus, cinematics),
// and the game object's Init keeps whatever hooks are in place.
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
#include "game/gameExports.h"
#include "game/gameFlow.h"
#include "game/gameLocal.h"
#include "game/hud/hud.h"
#include "game/menu/menuCheats.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/runState.h"
#include "game/saveGame.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/world.h"
#include "support/fatalCapture.h"
#include "support/gameFakes.h"
#include "support/scratchBasePath.h"

namespace {

class GameLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty()) << "no scratch folder for the base path";
        // Init mounts game.zpf: an empty zip will do.
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        Game_KeepClasses();
        gameScripts.Install(&m_noScripts);
    }
    void TearDown() override {
        gameScripts.Install(nullptr);
        runState.SetCheatsUsed(false);
    }

    zavScratchBasePath m_base{"zavlinks"};
    const std::string &m_dir = m_base.dir;
    zavFakeGameScripts m_noScripts;
};

// The rooms below the play loop and the hub manager call up through
// gameFlow; an entry left empty would stop the first caller.
TEST_F(GameLinksTest, EveryCallUpToTheFlowIsFilledAtStartUp) {
    // The calls the lower rooms make, named here apart from the table.
    const std::vector<std::string> expected = {"changeMapThroughFade",
                                               "handlePlayerDeath",
                                               "creditsFinished",
                                               "startWarp",
                                               "addMessage",
                                               "restart",
                                               "startNewGame",
                                               "startTraining",
                                               "showConfirmMenu",
                                               "showMessageBox",
                                               "openSaveMenu",
                                               "zoomAutomap",
                                               "setAutomapOpen",
                                               "setCinematicLock",
                                               "keyPickupStart",
                                               "keyPickupWarp",
                                               "checkKeys",
                                               "showHudMessage",
                                               "flashDamage",
                                               "flashArmor",
                                               "flashPickup",
                                               "showLivesSlide",
                                               "showLifeForceSlide",
                                               "turnWeaponWheel",
                                               "clearGameOver",
                                               "playDeathCinematic",
                                               "playFallDeathCinematic",
                                               "playKeyPickupCinematic",
                                               "playVictoryCinematic"};
    std::vector<std::string> listed;
    for (const zavFlowEntry *entry : gameFlow.Entries().at) {
        listed.push_back(entry->Name());
        EXPECT_TRUE(entry->Filled()) << "gameFlow." << entry->Name() << " is empty";
    }
    EXPECT_EQ(listed, expected);

    // An entry nobody filled stops with its name rather than jumping to null.
    zavFlowCall<void(int)> unfilled{"probe"};
    EXPECT_EQ(zavCatchFatal([&] { unfilled(1); }), "Game flow: call through the empty entry gameFlow.probe");

    // And they reach the game's own play loop: the credits' end is the one
    // the loop then waits on for a key.
    playLoop.Init();
    ASSERT_FALSE(playLoop.CreditsDone());
    gameFlow.creditsFinished();
    EXPECT_TRUE(playLoop.CreditsDone());
    playLoop.Init();
}

// The cinematics close the loop's automap and open it again, the player's
// buttons zoom it, and a shot's lock is the loop's and the player's: each
// through its entry of the game flow.
TEST_F(GameLinksTest, TheLoopsEntriesReachItsAutomapAndLock) {
    zavAutomap &automap = playLoop.Automap();
    automap.SetOpen(false);
    EXPECT_FALSE(gameFlow.setAutomapOpen(true)) << "answers that it was closed";
    EXPECT_TRUE(automap.IsOpen());
    EXPECT_TRUE(gameFlow.setAutomapOpen(true)) << "answers that it was open";

    const float height = automap.Height();
    ASSERT_LT(height, zavAutomap::MAX_HEIGHT);
    gameFlow.zoomAutomap(BC_MAPZOOMOUT);
    EXPECT_FLOAT_EQ(automap.Height(), height + zavAutomap::ZOOM_STEP);
    gameFlow.zoomAutomap(BC_MAPZOOMIN);
    EXPECT_FLOAT_EQ(automap.Height(), height);

    EXPECT_TRUE(gameFlow.setAutomapOpen(false));
    EXPECT_FALSE(automap.IsOpen());

    for (const bool on : {true, false}) {
        gameFlow.setCinematicLock(on);
        EXPECT_EQ(playLoop.CinematicLock(), on);
        EXPECT_EQ(gamePlayer.Locked(), on);
    }
}

// The HUD's calls up land on the game's HUD, each on its own tint,
// counter or line.
TEST_F(GameLinksTest, TheHudsCallsUpReachTheGamesHud) {
    zavHud &hud = GameHud();
    hud.Start();
    struct Flash {
        const zavFlowCall<void(int)> &call;
        int (zavHud::*read)() const;
    };
    const Flash flashes[] = {{gameFlow.flashDamage, &zavHud::DamageFlash},
                             {gameFlow.flashArmor, &zavHud::ArmorFlash},
                             {gameFlow.flashPickup, &zavHud::PickupFlash}};
    for (const Flash &f : flashes) {
        SCOPED_TRACE(f.call.Name());
        hud.SetDamageFlash(0);
        hud.SetArmorFlash(0);
        hud.SetPickupFlash(0);
        f.call(77);
        EXPECT_EQ((hud.*f.read)(), 77);
        EXPECT_EQ(hud.DamageFlash() + hud.ArmorFlash() + hud.PickupFlash(), 77) << "one tint only";
    }

    gameFlow.showHudMessage("Got the key", 120);
    EXPECT_STREQ(hud.Line(0).text.c_str(), "Got the key");
    EXPECT_EQ(hud.Line(0).time, 120);

    hud.LivesSlide() = zavHudSlide();
    hud.LifeForceSlide() = zavHudSlide();
    gameFlow.showLivesSlide();
    EXPECT_EQ(hud.LivesSlide().state, zavHudSlide::MOVING_IN);
    EXPECT_EQ(hud.LifeForceSlide().state, zavHudSlide::IDLE);
    gameFlow.showLifeForceSlide();
    EXPECT_EQ(hud.LifeForceSlide().state, zavHudSlide::MOVING_IN);

    hud.WeaponWheel().direction = 1;
    gameFlow.turnWeaponWheel(0);
    EXPECT_EQ(hud.WeaponWheel().direction, 0);
    gameFlow.turnWeaponWheel(1);
    EXPECT_EQ(hud.WeaponWheel().direction, 1);

    hud.SetGameOver(true);
    gameFlow.clearGameOver();
    EXPECT_FALSE(hud.GameOver());
    hud.Start();
}

// The camera's calls up start their own built-in shot, locking the game
// and unlocking it at the end (the victory's also culls).
TEST_F(GameLinksTest, TheCamerasCallsUpPlayTheirShots) {
    struct Shot {
        const char *name;
        void (*play)();
        int mode;
        uint32_t flags;
    };
    const Shot shots[] = {
        {"death", [] { gameFlow.playDeathCinematic(false); }, CINEMATIC_DEATH, CINF_LOCKGAME | CINF_UNLOCKATEND},
        {"death in water", [] { gameFlow.playDeathCinematic(true); }, CINEMATIC_DEATH2,
         CINF_LOCKGAME | CINF_UNLOCKATEND},
        {"fall", [] { gameFlow.playFallDeathCinematic(); }, CINEMATIC_FALLDEATH, CINF_LOCKGAME | CINF_UNLOCKATEND},
        {"key", [] { gameFlow.playKeyPickupCinematic(); }, CINEMATIC_KEYPICKUP, CINF_LOCKGAME | CINF_UNLOCKATEND},
        {"victory", [] { gameFlow.playVictoryCinematic(); }, CINEMATIC_VICTORY,
         CINF_LOCKGAME | CINF_UNLOCKATEND | CINF_CULL},
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        shot.play();
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[shot.mode]);
        EXPECT_EQ(camera.flags, shot.flags);
        EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
    }
    camera.Reset();
    builtinCinematic = zavCinematic{};
    playLoop.SetCinematicLock(false);
}

TEST_F(GameLinksTest, StatisticsCommandsSetTheFlagsTheGameReads) {
    gameLocal.Init();
    const bool before = playLoop.StatsShown();
    Cmd_Execute("statplayloop");
    EXPECT_NE(playLoop.StatsShown(), before);
    playLoop.ToggleStats();
    EXPECT_EQ(playLoop.StatsShown(), before);
    const bool sound = gameCommandFlags.statSound;
    Cmd_Execute("statsound");
    EXPECT_NE(gameCommandFlags.statSound, sound);
    Cmd_Execute("statsound");
}

TEST_F(GameLinksTest, MenusReachTheGame) {
    gameLocal.Init();
    // The save games see the saves folder Init made: no save in the slot
    // (without the folder: -1, no save games at all).
    EXPECT_EQ(saveGames.SaveGameExists(3), 0);
    EXPECT_EQ(saveGames.SaveGameExists(99), -1);
}

}  // namespace
