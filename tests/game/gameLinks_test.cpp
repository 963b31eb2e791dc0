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
#include "game/base/flowEvents.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/flow/gameCommands.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/hud/automap.h"
#include "game/hud/hud.h"
#include "game/menu/menuCheats.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "support/fatalCapture.h"
#include "support/gameFakes.h"
#include "support/playerAccess.h"
#include "support/scratchBasePath.h"

namespace {

class GameLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty()) << "no scratch folder for the base path";
        // Init mounts game.zpf: an empty zip will do.
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        Game_RegisterClasses();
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

// What the actors and the player ask of the level's rules waits for the
// rules' take (the play loop's, after each step), then acts in the order
// asked: the later request's fade is the one the camera keeps.
TEST_F(GameLinksTest, TheLevelsRequestsWaitForTheTakeAndActInTheOrderAsked) {
    struct Order {
        const char *name;
        bool shotFirst;
        uint32_t flags;  // the camera's, from the last request taken
    };
    const Order orders[] = {
        {"key shot, then a death", true, CINF_CHANGEMAP | CINF_NOBARS},
        {"a death, then the key shot", false, CINF_LOCKGAME | CINF_UNLOCKATEND},
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        levelRules.Reset();
        levelRequests.Clear();
        if (order.shotFirst) {
            levelRequests.Shot(LEVELSHOT_KEY);
        }
        levelRequests.PlayerDeath(false);
        if (!order.shotFirst) {
            levelRequests.Shot(LEVELSHOT_KEY);
        }
        ASSERT_EQ(levelRequests.Num(), 2);
        EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE) << "a request acted before it was taken";
        EXPECT_FALSE(levelRules.PlayerReborn()) << "a request acted before it was taken";

        playLoop.TakeRequests();
        EXPECT_EQ(levelRequests.Num(), 0) << "the take left requests behind";
        EXPECT_TRUE(levelRules.PlayerReborn()) << "the death was not taken";
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_KEYPICKUP]) << "the key shot was not taken";
        EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
        EXPECT_EQ(camera.CinematicFlags(), order.flags) << "the requests were not taken in the order asked";
    }
    camera.Reset();
    builtinCinematic = zavCinematic{};
    camera.LockGame(false);
    levelRules.Reset();
}

// The credits' end the roll reports reaches the loop, which then waits on a
// key; once taken it is not taken again.
TEST_F(GameLinksTest, TheCreditsEndReachesTheLoop) {
    playLoop.Init();
    flowRequests.Clear();
    ASSERT_FALSE(playLoop.CreditsDone());
    flowRequests.creditsFinished = true;
    playLoop.TakeRequests();
    EXPECT_TRUE(playLoop.CreditsDone());
    EXPECT_FALSE(flowRequests.creditsFinished) << "the request stays after it was taken";
    playLoop.Init();
}

// The zoom buttons reach the automap as the HUD's events, and only an open
// automap zooms; a shot's lock is the camera's and the player's.
TEST_F(GameLinksTest, TheZoomReachesTheAutomapThroughTheHudAndTheLockIsThePlayers) {
    zavHud &hud = GameHud();
    hud.Start();
    automap.SetOpen(true);
    const float height = automap.Height();
    ASSERT_LT(height, zavAutomap::MAX_HEIGHT);
    hudEvents.Add(HUDEV_AUTOMAP_ZOOM, BC_MAPZOOMOUT);
    hud.Tick();
    EXPECT_FLOAT_EQ(automap.Height(), height + zavAutomap::ZOOM_STEP);
    hudEvents.Add(HUDEV_AUTOMAP_ZOOM, BC_MAPZOOMIN);
    hud.Tick();
    EXPECT_FLOAT_EQ(automap.Height(), height);
    automap.SetOpen(false);
    hudEvents.Add(HUDEV_AUTOMAP_ZOOM, BC_MAPZOOMOUT);
    hud.Tick();
    EXPECT_FLOAT_EQ(automap.Height(), height) << "a closed automap zoomed";

    for (const bool on : {true, false}) {
        camera.LockGame(on);
        EXPECT_EQ(camera.GameLocked(), on);
        EXPECT_EQ(gamePlayer.Locked(), on);
    }
}

// Each event the rooms below raise lands on the game's HUD, on its own
// tint, counter or line, in the order raised.
TEST_F(GameLinksTest, TheHudEventsReachTheGamesHud) {
    zavHud &hud = GameHud();
    hud.Start();
    struct Flash {
        const char *name;
        int32_t kind;
        int (zavHud::*read)() const;
    };
    const Flash flashes[] = {{"damage", HUDEV_DAMAGE_FLASH, &zavHud::DamageFlash},
                             {"armour", HUDEV_ARMOR_FLASH, &zavHud::ArmorFlash},
                             {"pickup", HUDEV_PICKUP_FLASH, &zavHud::PickupFlash}};
    for (const Flash &f : flashes) {
        SCOPED_TRACE(f.name);
        hud.SetDamageFlash(0);
        hud.SetArmorFlash(0);
        hud.SetPickupFlash(0);
        hudEvents.Add(f.kind, 77);
        hud.TakeEvents();
        EXPECT_EQ((hud.*f.read)(), 77);
        EXPECT_EQ(hud.DamageFlash() + hud.ArmorFlash() + hud.PickupFlash(), 77) << "one tint only";
        EXPECT_EQ(hudEvents.Num(), 0) << "taken events stay";
    }

    // A line raised below comes before the one the loop adds later.
    hudEvents.AddMessage("Got the key", 120);
    hud.AddMessage("Two keys left", 60);
    EXPECT_STREQ(hud.Line(0).text.c_str(), "Got the key");
    EXPECT_EQ(hud.Line(0).time, 120);
    EXPECT_STREQ(hud.Line(1).text.c_str(), "Two keys left");

    hud.LivesSlide() = zavHudSlide();
    hud.LifeForceSlide() = zavHudSlide();
    hudEvents.Add(HUDEV_LIVES_SLIDE);
    hud.TakeEvents();
    EXPECT_EQ(hud.LivesSlide().state, zavHudSlide::MOVING_IN);
    EXPECT_EQ(hud.LifeForceSlide().state, zavHudSlide::IDLE);
    hudEvents.Add(HUDEV_LIFEFORCE_SLIDE);
    hud.TakeEvents();
    EXPECT_EQ(hud.LifeForceSlide().state, zavHudSlide::MOVING_IN);

    hud.WeaponWheel().direction = 1;
    hudEvents.Add(HUDEV_WHEEL_TURN, 0);
    hud.TakeEvents();
    EXPECT_EQ(hud.WeaponWheel().direction, 0);
    hudEvents.Add(HUDEV_WHEEL_TURN, 1);
    hud.TakeEvents();
    EXPECT_EQ(hud.WeaponWheel().direction, 1);

    hudEvents.Add(HUDEV_GAME_OVER, 1);
    hud.TakeEvents();
    EXPECT_TRUE(hud.GameOver());
    hudEvents.Add(HUDEV_GAME_OVER, 0);
    hud.TakeEvents();
    EXPECT_FALSE(hud.GameOver());

    // Past the cap the next are dropped, not written past the record.
    for (int i = 0; i < zavHudEvents::MAX_EVENTS + 4; i++) {
        hudEvents.Add(HUDEV_LIVES_SLIDE);
    }
    EXPECT_EQ(hudEvents.Num(), zavHudEvents::MAX_EVENTS);
    hud.Start();
    EXPECT_EQ(hudEvents.Num(), 0);
}

// Each shot the rooms below ask for is the one the player is shown: it
// locks him, runs for its own length before it hands over (the deaths six
// seconds, the fall and the key four, the victory five) and only the
// deaths' and the fall's end is the pawn's death (a life lost, rebirth).
TEST_F(GameLinksTest, TheLevelsShotsPlayTheirCinematics) {
    struct Shot {
        const char *name;
        int shot;
        int seconds;  // from the fade in to the hand-over
        bool death;   // its end is the pawn's death
    };
    const Shot shots[] = {
        {"death", LEVELSHOT_DEATH, 6, true},      {"death in water", LEVELSHOT_DEATH_WATER, 6, true},
        {"fall", LEVELSHOT_FALL, 4, true},        {"key", LEVELSHOT_KEY, 4, false},
        {"victory", LEVELSHOT_VICTORY, 5, false},
    };
    const auto step = [] {
        camera.Tick();
        levelRules.TakeRequests();
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        levelRules.Reset();
        camera.LockGame(false);
        runState.SetCheatFlags(0);
        runState.SetPendingState(0);
        PlayerFields().lives = 3;
        levelRequests.Shot(shot.shot);
        levelRules.TakeRequests();
        EXPECT_TRUE(gamePlayer.Locked()) << "the player can act during the shot";
        int ticks = 0;
        for (; camera.CinematicState() == CINSTATE_FADEOUT_GAME && ticks < 100; ticks++) {
            step();
        }
        ASSERT_EQ(camera.CinematicState(), CINSTATE_FADEIN_SHOT) << "no fade to the shot";
        EXPECT_TRUE(camera.Active()) << "the shot is not shown";
        for (ticks = 0; camera.CinematicState() != CINSTATE_FADEOUT_SHOT && ticks < 1000; ticks++) {
            step();
        }
        EXPECT_NEAR(ticks, shot.seconds * 60, 1) << "the shot ran for another's time";
        EXPECT_EQ(levelRules.PlayerReborn(), shot.death);
        EXPECT_EQ(gamePlayer.Lives(), shot.death ? 2 : 3);
    }
    camera.Reset();
    builtinCinematic = zavCinematic{};
    camera.LockGame(false);
    levelRules.Reset();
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
