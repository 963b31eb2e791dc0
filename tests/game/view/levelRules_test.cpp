// The level's rules as a state machine: what they do with the shots'
// reports and with the requests of the rooms below, taken by their Tick
// after a step as the play loop takes them, over the sample map with the
// game's pawn, the HUD and the player object.
#include "game/view/levelRules.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "../freshGameHud.h"
#include "../playLoopFixture.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "renderer/rendererFixtures.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

// What the other rooms read of the rules cannot be written through: the
// accessors that hand out a reference hand out a const one (the others hand
// out values, which nothing writes through).
template <typename T>
constexpr bool READ_ONLY = !std::is_assignable_v<T, std::remove_cv_t<std::remove_reference_t<T>>>;
static_assert(READ_ONLY<decltype((levelRules.PendingMap()))>);
static_assert(READ_ONLY<decltype((levelRules.FreeWarp()))>);

class LevelRulesTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        {
            MountedPak defs({{"defs/mapInfo.txt",
                              "a 0 { title \"Courtyard\" map_1 \"maps/a.map\" mapid_1 7 keys 3 }\n"
                              "b 1 { title \"Hall\" map_1 \"maps/b.map\" mapid_1 8 keys 2 }\n"}});
            gameDefs.MapDefs().LoadFile("defs/mapInfo.txt");
        }
        hubTable.Build();
        hubTable.EnterHubOf("maps/a.map");
        ASSERT_TRUE(Load(SampleMap()));
        pawn = SpawnPawn();
        levelRules.Reset();
        runState.SetPendingState(0);
        PlayerFields().lives = 3;
        PlayerFields().currentCheckpointMap = -1;
    }
    void TearDown() override {
        levelRules.Reset();
        camera.LockGame(false);
        PlayFixture::TearDown();
    }
    static zavHubInfo &Hub(unsigned i) { return zavHubTableTestAccess::Hubs(hubTable)[i]; }

    zavPuppet *pawn = nullptr;
};

// A shot reports as it runs; only some reports mean something to the game:
// the end of a death's or a fall's shot is the pawn's death, the end of the
// key's the hub's key lines, and a map change's fade at black loads the map
// the rules were asked for, whichever shot it ends.
TEST_F(LevelRulesTest, TheShotsReportsThatMeanSomethingAreActedOn) {
    struct Case {
        const char *name;
        int shot;
        int phase;
        bool death;
        bool keyLines;
        bool mapChange;
    };
    const Case cases[] = {
        {"death over", CINEMATIC_DEATH, SHOTPHASE_OVER, true, false, false},
        {"death in water over", CINEMATIC_DEATH2, SHOTPHASE_OVER, true, false, false},
        {"fall over", CINEMATIC_FALLDEATH, SHOTPHASE_OVER, true, false, false},
        {"death started", CINEMATIC_DEATH, SHOTPHASE_STARTED, false, false, false},
        {"death ended", CINEMATIC_DEATH, SHOTPHASE_ENDED, false, false, false},
        {"reborn shot over", CINEMATIC_PLAYLOOP, SHOTPHASE_OVER, false, false, false},
        {"victory over", CINEMATIC_VICTORY, SHOTPHASE_OVER, false, false, false},
        {"key ended", CINEMATIC_KEYPICKUP, SHOTPHASE_ENDED, false, true, false},
        {"key at black", CINEMATIC_KEYPICKUP, SHOTPHASE_MAP_AT_BLACK, false, false, true},
        {"no shot at black", -1, SHOTPHASE_MAP_AT_BLACK, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        levelRules.Reset();
        camera.Reset();
        runState.SetPendingState(0);
        PlayerFields().lives = 3;
        levelRules.ChangeMap("maps/b.map");
        camera.Reset();
        hubTable.ChangeMap("");
        runState.SetPendingState(0);
        hud.ClearMessages();

        camera.ReportShot(c.shot, c.phase);
        levelRules.Tick();
        EXPECT_EQ(levelRules.PlayerReborn(), c.death) << "the pawn's rebirth";
        EXPECT_EQ(gamePlayer.Lives(), c.death ? 2 : 3) << "the life lost";
        const std::vector<std::string> keyLines = {"text 1 480", "3 text 0 480"};
        EXPECT_EQ(HudMessages() == keyLines, c.keyLines) << "the hub's key lines";
        EXPECT_EQ(runState.PendingState() == GS_LOADMAP, c.mapChange) << "the map's load";
        if (c.mapChange) {
            EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/b.map");
        }
        zavShotReport left;
        EXPECT_FALSE(camera.TakeShotReport(left)) << "a report was taken twice or left behind";
    }
}

// The player asks for the death each tick his death animation has played
// out; the rules count it once: not again while the pawn is being reborn,
// nor once the game is over.
TEST_F(LevelRulesTest, ADeathAnimationThatHasPlayedOutIsOneDeath) {
    struct Case {
        int lives;
        int livesAfter;
        bool reborn;
        bool gameOver;
    };
    for (const Case &c : {Case{2, 1, true, false}, Case{0, -1, false, true}}) {
        SCOPED_TRACE(c.lives);
        levelRules.Reset();
        camera.Reset();
        runState.SetPendingState(0);
        PlayerFields().lives = c.lives;
        for (int tick = 0; tick < 5; tick++) {
            levelRequests.DeathAnimEnded();
            levelRules.Tick();
        }
        EXPECT_EQ(gamePlayer.Lives(), c.livesAfter) << "one death counted more than once";
        EXPECT_EQ(levelRules.PlayerReborn(), c.reborn);
        EXPECT_EQ(levelRules.IsGameOver(), c.gameOver);
    }
}

// The key travels in its request: the rules mark its bit in its own hub's
// record, count down the hub being played and show the key's hub by name
// when its shot starts; a key of another hub found here does the same to
// both hubs' records. The level's end forgets the key: the next key shot
// without a key shows nothing.
TEST_F(LevelRulesTest, AKeysRequestMarksTheHubsAndNamesTheKeysHub) {
    struct Case {
        const char *name;
        int hub;
        const char *title;
    };
    for (const Case &c : {Case{"this hub", 0, "Courtyard"}, Case{"other hub", 1, "Hall"}}) {
        SCOPED_TRACE(c.name);
        levelRules.Reset();
        camera.Reset();
        builtinCinematic = zavCinematic{};
        Hub(0).remainingKeys = 3;
        Hub(0).keyBits = 0;
        Hub(1).remainingKeys = 2;
        Hub(1).keyBits = 0;
        hud.ClearMessages();
        levelKey_s key;
        key.hub = c.hub;
        key.bit = 0x8;
        levelRequests.KeyPickup(key);
        levelRules.Tick();
        EXPECT_EQ(Hub(static_cast<unsigned>(c.hub)).keyBits, 0x8) << "the key's own hub does not hold it";
        EXPECT_EQ(Hub(0).remainingKeys, 2) << "the hub being played did not count the key";
        EXPECT_EQ(Hub(1).remainingKeys, 2) << "a hub not played counted the key";
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_KEYPICKUP]);

        camera.ReportShot(CINEMATIC_KEYPICKUP, SHOTPHASE_STARTED);
        levelRules.Tick();
        EXPECT_EQ(HudMessages(), std::vector<std::string>{std::string("text 7 text 6 ") + c.title + " 240"});
        EXPECT_EQ(PawnFields(pawn).m_moveState, PMS_SURFACESWIM) << "the pawn does not float for the shot";

        levelRules.EndLevel();
        hud.ClearMessages();
        camera.ReportShot(CINEMATIC_KEYPICKUP, SHOTPHASE_STARTED);
        levelRules.Tick();
        EXPECT_TRUE(HudMessages().empty()) << "a key of a level that ended was shown again";
        PawnFields(pawn).m_moveState = PMS_GROUND;
    }
}

}  // namespace
