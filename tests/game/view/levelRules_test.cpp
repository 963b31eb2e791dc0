// The level's rules as a state machine: what they do with the shots'
// reports and with the requests of the rooms below, taken after a step as
// the play loop takes them, over the sample map with the game's pawn, the
// HUD and the player object; then in a running level, their clock as the
// play loop hands them its ticks: death, game over and its wait and
// restart, the hub's keys, map changes and warps with their fades.
#include "game/view/levelRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "../freshGameHud.h"
#include "../playLoopFixture.h"
#include "../saveWriter.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/player/player.h"
#include "game/save/saveGame.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "renderer/rendererFixtures.h"
#include "support/cameraAccess.h"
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
        levelRules.TakeRequests();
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
            levelRules.TakeRequests();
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
        levelRules.TakeRequests();
        EXPECT_EQ(Hub(static_cast<unsigned>(c.hub)).keyBits, 0x8) << "the key's own hub does not hold it";
        EXPECT_EQ(Hub(0).remainingKeys, 2) << "the hub being played did not count the key";
        EXPECT_EQ(Hub(1).remainingKeys, 2) << "a hub not played counted the key";
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_KEYPICKUP]);

        camera.ReportShot(CINEMATIC_KEYPICKUP, SHOTPHASE_STARTED);
        levelRules.TakeRequests();
        EXPECT_EQ(HudMessages(), std::vector<std::string>{std::string("text 7 text 6 ") + c.title + " 240"});
        EXPECT_EQ(PawnFields(pawn).m_moveState, PMS_SURFACESWIM) << "the pawn does not float for the shot";

        levelRules.EndLevel();
        hud.ClearMessages();
        camera.ReportShot(CINEMATIC_KEYPICKUP, SHOTPHASE_STARTED);
        levelRules.TakeRequests();
        EXPECT_TRUE(HudMessages().empty()) << "a key of a level that ended was shown again";
        PawnFields(pawn).m_moveState = PMS_GROUND;
    }
}

// The play loop's tick as the rules' clock runs it: what ran, and what the
// rules showed while the world stepped.
class RecordingTick final : public zavLevelTick {
public:
    bool BeginTick() override {
        log.push_back("begin");
        return begins;
    }
    bool WorldMayStep() const override { return mayStep; }
    void StepWorld() override {
        log.push_back("world at fade " + std::to_string(static_cast<int>(levelRules.WarpFade())) +
                      (levelRules.WarpArrived() ? ", arrived" : ""));
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    bool begins = true;
    bool mayStep = true;
};

// The game-over wait is the rules' own: it counts before anything of the
// level, a tick of TICK_SECONDS at a time, and its last tick runs nothing
// of the level but reports the restart, game over ended. A tick the level
// ends early still counts; a key press ends it only after its first second,
// and not while a shot fades.
TEST_F(LevelRulesTest, TheGameOverWaitCountsBeforeTheLevelAndEndsInTheRestart) {
    // Ticks of the wait until it reaches the seconds, in its float steps.
    const auto ticksTo = [](float seconds) {
        int n = 0;
        for (float t = 0.0f; t < seconds; t += TICK_SECONDS) {
            n++;
        }
        return n;
    };
    const int expected = ticksTo(zavLevelRules::GAME_OVER_RESTART);
    const int keyWait = ticksTo(zavLevelRules::GAME_OVER_KEY_WAIT);
    ASSERT_NEAR(expected, 240, 1) << "the wait is four seconds of 60 Hz ticks";
    ASSERT_NEAR(keyWait, 60, 1) << "a key waits a second";
    RecordingTick level;
    levelRules.GameOver();
    level.begins = false;
    EXPECT_EQ(levelRules.Tick(level), RULESTICK_ENDED);
    EXPECT_FLOAT_EQ(levelRules.GameOverTime(), TICK_SECONDS) << "a tick the level ended early did not count";
    level.begins = true;
    int ticks = 1;
    zavRulesTick last = RULESTICK_PLAYED;
    while (last == RULESTICK_PLAYED && ticks < 1000) {
        level.log.clear();
        last = levelRules.Tick(level);
        ticks++;
    }
    EXPECT_EQ(last, RULESTICK_RESTART);
    EXPECT_EQ(ticks, expected);
    EXPECT_TRUE(level.log.empty()) << "the restart's tick ran the level: " << level.log.front();
    EXPECT_FALSE(levelRules.IsGameOver()) << "the restart left game over on";

    struct Press {
        const char *name;
        int waitTicks;
        int cinematicState;
        zavRulesPress press;
        bool gameOverAfter;
    };
    const Press presses[] = {
        {"in the first second", keyWait - 1, CINSTATE_IDLE, RULESPRESS_NONE, true},
        {"after it", keyWait, CINSTATE_IDLE, RULESPRESS_RESTART, false},
        {"during a shot", keyWait, CINSTATE_RUNNING, RULESPRESS_RESTART, false},
        {"while a shot fades in", keyWait, CINSTATE_FADEIN_SHOT, RULESPRESS_HELD, true},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        levelRules.Reset();
        camera.Reset();
        levelRules.GameOver();
        for (int t = 0; t < p.waitTicks; t++) {
            levelRules.Tick(level);
        }
        zavCameraTestAccess::Fields(camera).state = p.cinematicState;
        EXPECT_EQ(levelRules.GameOverPress(), p.press);
        EXPECT_EQ(levelRules.IsGameOver(), p.gameOverAfter);
        zavCameraTestAccess::Fields(camera).state = CINSTATE_IDLE;
    }
    levelRules.Reset();
    EXPECT_EQ(levelRules.GameOverPress(), RULESPRESS_NONE) << "a press without game over";
}

// The game-over picture is the HUD's, told by the rules alone: it shows at
// the play loop's take after the step that ended the game (as when the flow
// showed it), once; the victory shot's end, reported, takes it away; a
// level that starts before the take never shows it.
TEST_F(LevelRulesTest, TheGameOverPictureComesAndGoesThroughTheRules) {
    levelRules.GameOver();
    hud.TakeEvents();
    EXPECT_FALSE(hud.GameOver()) << "the picture came before the take";
    playLoop.TakeRequests();
    EXPECT_TRUE(hud.GameOver()) << "no picture at the take after the step";
    EXPECT_FALSE(levelRules.TellGameOver()) << "the picture told twice";

    camera.ReportShot(CINEMATIC_VICTORY, SHOTPHASE_OVER);
    levelRules.TakeRequests();
    hud.TakeEvents();
    EXPECT_TRUE(hud.GameOver()) << "the victory's fade-out took the picture away";
    camera.ReportShot(CINEMATIC_VICTORY, SHOTPHASE_ENDED);
    hud.TakeEvents();
    EXPECT_TRUE(hud.GameOver()) << "the shot's end acted before the rules took it";
    levelRules.TakeRequests();
    hud.TakeEvents();
    EXPECT_FALSE(hud.GameOver()) << "the victory's end left the picture";

    levelRules.Reset();
    levelRules.GameOver();
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_NEW);
    playLoop.TakeRequests();
    hud.TakeEvents();
    EXPECT_FALSE(hud.GameOver()) << "a level that began after the game over showed its picture";
}

// The help text that ends the game restarts it when it goes: the HUD asks,
// the rules decide at their take, the flow restarts.
TEST_F(LevelRulesTest, TheEndOfTheGamesLastHelpTextRestartsTheGame) {
    flowRequests.Clear();
    levelRequests.EndGame();
    EXPECT_FALSE(flowRequests.restart) << "the request acted before it was taken";
    levelRules.TakeRequests();
    EXPECT_TRUE(flowRequests.restart) << "the game's end did not restart it";
    flowRequests.Clear();
}

// A warp holds the world through its fade out, two steps a tick to full
// (where the pawn is placed); the next tick the world steps with the pawn
// arrived and the fade full, and only then the fade goes back, two steps a
// tick. A world that may not step (settling, paused) does not fade back.
TEST_F(LevelRulesTest, AWarpHoldsTheWorldThroughItsFadeAndFadesBackAfterItsStep) {
    const int fadeTicks = static_cast<int>(zavLevelRules::WARP_FADE_FULL / zavLevelRules::WARP_FADE_STEP);
    ASSERT_EQ(fadeTicks, 30);
    RecordingTick level;
    levelRules.Tick(level);
    EXPECT_EQ(level.TakeLog(), (std::vector<std::string>{"begin", "world at fade 0"}));

    const uint16_t map = hubTable.CurrentMapId();
    levelRules.StartFreeWarp(pawn, zavVec3(900, 100, 0), 0.0f, 0, map);
    for (int t = 1; t <= fadeTicks; t++) {
        EXPECT_EQ(levelRules.Tick(level), RULESTICK_PLAYED);
        EXPECT_EQ(level.TakeLog(), std::vector<std::string>{"begin"}) << "the world stepped in the fade, tick " << t;
        EXPECT_FLOAT_EQ(levelRules.WarpFade(), zavLevelRules::WARP_FADE_STEP * static_cast<float>(t));
    }
    EXPECT_EQ(pawn->Origin(), zavVec3(900, 100, 0)) << "not placed at full";
    EXPECT_FALSE(levelRules.WarpActive());

    level.mayStep = false;
    levelRules.Tick(level);
    EXPECT_EQ(level.TakeLog(), std::vector<std::string>{"begin"});
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), zavLevelRules::WARP_FADE_FULL) << "faded back without the world's step";
    level.mayStep = true;

    levelRules.Tick(level);
    EXPECT_EQ(level.TakeLog(), (std::vector<std::string>{"begin", "world at fade 60, arrived"}));
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), zavLevelRules::WARP_FADE_FULL - zavLevelRules::WARP_FADE_STEP);
    EXPECT_FALSE(levelRules.WarpArrived());
    for (int t = 1; t < fadeTicks; t++) {
        levelRules.Tick(level);
    }
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
}

// How the pawn comes into a level is the rules' to say, once: reborn after
// a death, by a warp's map change (placed at its destination once the
// level has begun), else afresh.
TEST_F(LevelRulesTest, ALevelStartIsARebirthAWarpsArrivalOrAfresh) {
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_NEW);

    levelRules.HandlePlayerDeath(true);
    ASSERT_TRUE(levelRules.PlayerReborn());
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_REBORN);
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_NEW) << "a rebirth told twice";
    camera.Reset();
    runState.SetPendingState(0);

    // A free warp to hall's map: at full fade its map loads.
    RecordingTick level;
    levelRules.StartFreeWarp(pawn, zavVec3(900, 100, 0), 0.5f, 0, 8);
    for (int t = 0; t < 30; t++) {
        levelRules.Tick(level);
    }
    ASSERT_EQ(runState.PendingState(), GS_LOADMAP);
    ASSERT_STREQ(hubTable.PendingMapName().c_str(), "maps/b.map");
    runState.SetPendingState(0);
    hubTable.EnterHubOf("maps/b.map");
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_WARP);
    EXPECT_NE(pawn->Origin(), zavVec3(900, 100, 0)) << "placed before the level began";
    levelRules.LevelBegun();
    EXPECT_EQ(pawn->Origin(), zavVec3(900, 100, 0));
    EXPECT_TRUE(levelRules.WarpArrived());
    EXPECT_FALSE(levelRules.WarpMapChange());
    EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_NEW);
}

// --- In a running level ---

// A level entered through the game object, the play loop's ticks handed to
// the rules.
class LevelRulesInPlay : public PlayLevelFixture {};

// --- Death and game over ---

TEST_F(LevelRulesInPlay, DeathTakesALifeAndReloadsTheCheckpointMapOnce) {
    PlayParseMapDefs(
        "hub 0 { title \"hub\" map_1 \"test.map\" mapid_1 7 map_2 \"check.map\" mapid_2 9 }\n"
        "other 1 { title \"other\" map_1 \"x.map\" mapid_1 1 }\n");
    hubTable.Build();
    EnterLevel();
    // The level played is test.map, whatever an earlier test left.
    hubTable.EnterHubOf("test.map");
    hubTable.SetCurrentMapName("test.map");
    struct Case {
        uint32_t cheats;
        int checkpointMap;
        int livesAfter;
        const char *map;
    };
    const Case cases[] = {
        {0, 9, 2, "check.map"},
        {GCF_INFINITELIVES, 9, 3, "check.map"},
        {0, -1, 2, "test.map"},  // no checkpoint: the current map
    };
    for (const Case &c : cases) {
        playLoop.Init();
        camera.Reset();
        PlayerFields().lives = 3;
        PlayerFields().currentCheckpointMap = c.checkpointMap;
        runState.SetCheatFlags(c.cheats);
        levelRules.HandlePlayerDeath(true);
        EXPECT_EQ(gamePlayer.Lives(), c.livesAfter);
        EXPECT_TRUE(levelRules.PlayerReborn());
        EXPECT_STREQ(levelRules.PendingMap().c_str(), c.map);
        EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
        // A second death before the reload does nothing.
        levelRules.HandlePlayerDeath(true);
        EXPECT_EQ(gamePlayer.Lives(), c.livesAfter);
    }
    // The out-of-bounds form keeps the life.
    playLoop.Init();
    PlayerFields().lives = 0;
    runState.SetCheatFlags(0);
    levelRules.HandlePlayerDeath(false);
    EXPECT_EQ(gamePlayer.Lives(), 0);
    EXPECT_FALSE(levelRules.IsGameOver());
}

// The lives counter shows the lives left besides the one played: a player
// who reads 2 dies twice more at the checkpoint and plays on, reading 1 and
// then 0; the death after the one the counter shows as 0 is game over, with
// the game-over picture and no rebirth.
TEST_F(LevelRulesInPlay, EachLifeOnTheCounterIsOneMoreDeathBeforeGameOver) {
    PlayParseMapDefs(
        "hub 0 { title \"hub\" map_1 \"test.map\" mapid_1 7 map_2 \"check.map\" mapid_2 9 }\n"
        "other 1 { title \"other\" map_1 \"x.map\" mapid_1 1 }\n");
    hubTable.Build();
    EnterLevel();
    playLoop.Init();
    camera.Reset();
    runState.SetCheatFlags(0);
    PlayerFields().lives = 2;
    PlayerFields().currentCheckpointMap = 9;
    for (const int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        levelRules.HandlePlayerDeath(true);
        playLoop.TakeRequests();
        EXPECT_EQ(gamePlayer.Lives(), shown);
        EXPECT_FALSE(levelRules.IsGameOver()) << "game over with " << shown << " on the counter";
        EXPECT_FALSE(hud.GameOver());
        EXPECT_TRUE(levelRules.PlayerReborn()) << "not back at the checkpoint";
        EXPECT_STREQ(levelRules.PendingMap().c_str(), "check.map");
        // The checkpoint map has loaded: the next death counts.
        EXPECT_EQ(levelRules.BeginLevel(), zavLevelRules::ENTRY_REBORN);
        camera.Reset();
    }
    levelRules.HandlePlayerDeath(true);
    playLoop.TakeRequests();
    EXPECT_TRUE(levelRules.IsGameOver()) << "no game over after the life the counter showed as 0";
    EXPECT_TRUE(hud.GameOver());
    EXPECT_FALSE(levelRules.PlayerReborn());
    playLoop.Init();
}

TEST_F(LevelRulesInPlay, TheLastLifeEndsInGameOverAndARestart) {
    EnterLevel();
    PlayTick();
    PlayerFields().lives = 0;
    levelRules.HandlePlayerDeath(true);
    EXPECT_TRUE(levelRules.IsGameOver());
    playLoop.TakeRequests();  // as after the tick's step
    EXPECT_TRUE(hud.GameOver());
    EXPECT_FALSE(levelRules.PlayerReborn());

    // A key in the first second is ignored; after it a key restarts.
    gameEvent_s key = {ev_keydown, 'a', 0, 0, 0};
    for (int t = 0; t < 59; t++) {
        PlayTick();
    }
    EXPECT_LT(levelRules.GameOverTime(), 1.0f);
    EXPECT_FALSE(playLoop.ProcessInput(&key));
    PlayTick();
    PlayTick();
    gameEvent_s up = {ev_keyup, 'a', 0, 0, 0};
    EXPECT_FALSE(playLoop.ProcessInput(&up)) << "only presses restart";
    EXPECT_TRUE(playLoop.ProcessInput(&key));
    EXPECT_FALSE(levelRules.IsGameOver());
    EXPECT_TRUE(PlayLogged("script void newgame(void)"));
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/restart.map");
}

TEST_F(LevelRulesInPlay, GameOverRestartsByItselfAfterFourSeconds) {
    EnterLevel();
    PlayTick();
    levelRules.GameOver();
    // The wait adds 1/60 s a tick in float steps until 4 s.
    int expected = 0;
    for (float t = 0.0f; t < 4.0f; t += 0.016666668f) {
        expected++;
    }
    int ticks = 0;
    while (levelRules.IsGameOver() && ticks < 1000) {
        PlayTick();
        ticks++;
    }
    EXPECT_EQ(ticks, expected);
    EXPECT_GE(ticks, 239);
    EXPECT_LE(ticks, 241);
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/restart.map");
}

// The death with no life left, and the game-over picture's wait.
void LoseTheLastLife() {
    PlayerFields().lives = 0;
    levelRules.HandlePlayerDeath(true);
    ASSERT_TRUE(levelRules.IsGameOver());
    for (int t = 0; t < 300 && levelRules.IsGameOver(); t++) {
        session.m_ticksThisFrame = 1;
        playLoop.Tick();
    }
    ASSERT_FALSE(levelRules.IsGameOver());
}

// With no restart map named, game over is still a new game (lives, health
// and weapons afresh, the hubs reset), at the map the game being played
// began on; "Restart level" would give the level back with no life left.
TEST_F(LevelRulesInPlay, GameOverWithoutARestartMapBeginsANewGameWhereTheGameBegan) {
    struct Case {
        const char *restartMap;
        const char *expected;
    } cases[] = {
        {"none", "maps/start.map"},
        {"", "maps/start.map"},
        {"maps/restart.map", "maps/restart.map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.restartMap);
        EnterLevel();
        PlayTick();
        // The game began at the start map, which the scripts then named otherwise.
        hubManager.StartNewGame();
        runState.GameVariables().SetValue("g_startmap", "maps/elsewhere.map");
        runState.GameVariables().SetValue("g_restartmap", c.restartMap);
        runState.GameVariables().SetValue("g_newgame", "0");
        playLoop.Init();
        camera.Reset();
        runState.SetPendingState(0);
        PlayLog().clear();

        ASSERT_NO_FATAL_FAILURE(LoseTheLastLife());
        EXPECT_TRUE(PlayLogged("script void newgame(void)"));
        int newGame = 0;
        runState.GameVariables().GetInt("g_newgame", newGame, 0);
        EXPECT_EQ(newGame, 1) << "a new game, not the level again";
        EXPECT_STREQ(levelRules.PendingMap().c_str(), c.expected);
        runState.SetPendingState(GS_NONE);
        game.Tick();
        runState.GameVariables().SetValue("g_startmap", "maps/start.map");
    }
}

// A save does not say where its game began: a loaded game counts as begun on
// the first map of the hub holding the save's map, whatever game ran before.
TEST_F(LevelRulesInPlay, GameOverAfterALoadBeginsANewGameAtTheFirstMapOfTheSavesHub) {
    PlayParseMapDefs(
        "hub 0 { title \"hub\" map_1 \"test.map\" mapid_1 7 map_2 \"check.map\" mapid_2 9 }\n"
        "other 1 { title \"other\" map_1 \"x.map\" mapid_1 1 }\n");
    hubTable.Build();
    struct Case {
        uint16_t savedId;
        const char *expected;
    } cases[] = {
        {9, "test.map"},  // check.map, the hub's second map
        {1, "x.map"},     // the first map of another hub
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.savedId);
        EnterLevel();
        PlayTick();
        // An earlier game of this run began elsewhere.
        runState.GameVariables().SetValue("g_startmap", "maps/start.map");
        hubManager.StartNewGame();
        playLoop.Init();
        camera.Reset();
        runState.SetPendingState(0);

        // A save of that map, fitting this game's weapons and hubs.
        saveWriter::Save save;
        save.mapId = c.savedId;
        save.weaponsOwned.assign(static_cast<size_t>(gamePlayer.NumWeapons()), 0);
        save.ammo.assign(2 * save.weaponsOwned.size(), 0);
        for (const zavHubInfo &hub : hubTable.HubInfoList()) {
            saveWriter::Hub h;
            h.secrets.assign(hub.secrets.Length(), 0);
            h.sectorMasks.assign(hub.numPersistData, "");
            h.actorMasks.assign(hub.numPersistData, "");
            save.hubs.push_back(h);
        }
        const std::string bytes = saveWriter::Write(save);
        ASSERT_TRUE(saveGames.LoadBuffer(reinterpret_cast<const uint8_t *>(bytes.data()),
                                         static_cast<int>(bytes.size()), "test.sav"));
        saveGames.CancelLoad();
        runState.GameVariables().SetValue("g_startmap", "maps/elsewhere.map");
        runState.GameVariables().SetValue("g_restartmap", "none");
        runState.GameVariables().SetValue("g_newgame", "0");
        playLoop.Init();
        camera.Reset();
        runState.SetPendingState(0);

        ASSERT_NO_FATAL_FAILURE(LoseTheLastLife());
        EXPECT_STREQ(levelRules.PendingMap().c_str(), c.expected);
        runState.SetPendingState(GS_NONE);
        game.Tick();
    }
}

TEST_F(LevelRulesInPlay, InputDuringALoadIsNotTaken) {
    EnterLevel();
    levelRules.GameOver();
    for (int t = 0; t < 80; t++) {
        PlayTick();
    }
    runState.SetPendingState(GS_LOADMAP);
    gameEvent_s key = {ev_keydown, 'a', 0, 0, 0};
    EXPECT_FALSE(playLoop.ProcessInput(&key));
    EXPECT_TRUE(levelRules.IsGameOver());
    runState.SetPendingState(0);
}

// --- Keys ---

TEST_F(LevelRulesInPlay, CheckKeysPostsTheHubsKeyStatus) {
    PlayParseMapDefs(
        "a 0 { title \"a\" map_1 \"test.map\" mapid_1 7 keys 3 }\n"
        "b 1 { title \"b\" map_1 \"nokeys.map\" mapid_1 8 }\n");
    hubTable.Build();
    struct Case {
        int remaining;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0, {"text 5 480", "text 4 480"}},
        {-2, {"text 5 480", "text 4 480"}},
        {1, {"text 3 480", "text 2 480"}},
        {3, {"text 1 480", "3 text 0 480"}},
    };
    hubTable.ChangeMap("test.map");
    hubManager.LoadNewMap();  // the hub lookup; the map itself does not exist
    ASSERT_NE(hubTable.CurrentHub(), nullptr);
    for (const Case &c : cases) {
        hud.ClearMessages();
        zavHubTableTestAccess::CurrentHub(hubTable)->remainingKeys = c.remaining;
        levelRules.CheckKeys();
        EXPECT_EQ(HudMessages(), c.messages) << c.remaining;
    }
    // A hub without keys posts nothing.
    hubTable.ChangeMap("nokeys.map");
    hubManager.LoadNewMap();
    hud.ClearMessages();
    levelRules.CheckKeys();
    EXPECT_TRUE(HudMessages().empty());
    runState.SetPendingState(0);
}

// --- Map changes and warps ---

TEST_F(LevelRulesInPlay, ChangeMapFadesThroughTheCamera) {
    EnterLevel();
    levelRules.ChangeMap("maps/a.map");
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/a.map");
    EXPECT_EQ(camera.CinematicFlags(), static_cast<uint32_t>(CINF_CHANGEMAP | CINF_NOBARS));
    // A second request before the fade's end wins.
    levelRules.ChangeMap("maps/b.map");
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/b.map");
    // The fade's end asks the game object for the map (the rules, told by
    // the camera, right after its step).
    int ticks = 0;
    while (runState.PendingState() != GS_LOADMAP && ticks < 200) {
        camera.Tick();
        levelRules.TakeRequests();
        ticks++;
    }
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/b.map");
    // While the load is pending a change is ignored.
    levelRules.ChangeMap("maps/c.map");
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/b.map");
}

TEST_F(LevelRulesInPlay, AWarpInsideTheMapFadesPlacesAndFadesBack) {
    EnterLevel();
    // The destination: an actor of type 4000 with tag 5.
    zavSpawnRecord record;
    std::memset(&record, 0, sizeof(record));
    record.type = zavLevelRules::WARP_DESTINATION_TYPE;
    record.shorts[2] = 5;
    auto *dest = new zavActor;
    dest->AttachSpawnRecord(&record);
    dest->CallSpawn();
    dest->SetActorType(zavLevelRules::WARP_DESTINATION_TYPE);
    dest->SetPosition(zavVec3(900, 100, 0));
    for (int t = 0; t < 6; t++) {
        PlayTick();
    }
    zavPuppet *pawn = levelPawn.Puppet();
    levelRules.StartWarp(pawn, 5, hubTable.CurrentMapId());
    EXPECT_TRUE(levelRules.WarpActive());
    // The same tag again while it runs is not restarted.
    for (int t = 0; t < 10; t++) {
        PlayTick();
    }
    levelRules.StartWarp(pawn, 5, hubTable.CurrentMapId());
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), 20.0f);

    PlayLog().clear();
    for (int t = 0; t < 20; t++) {
        PlayTick();
    }
    EXPECT_FALSE(PlayLogged("player think")) << "the world stands still during the fade-out";
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_EQ(pawn->Origin(), zavVec3(900, 100, 0));
    EXPECT_TRUE(levelRules.WarpArrived());
    EXPECT_EQ(levelRules.WarpTag(), -1);

    PlayTick();
    EXPECT_FALSE(levelRules.WarpArrived());
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), 58.0f);
    for (int t = 0; t < 29; t++) {
        PlayTick();
    }
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
    objectManager.RemoveAllObjects();
    levelPawn.Set(nullptr);
}

TEST_F(LevelRulesInPlay, AWarpToAnUnlistedMapEndsWithoutALoad) {
    EnterLevel();
    levelRules.StartFreeWarp(levelPawn.Puppet(), zavVec3(10, 10, 0), 0.0f, 0, 42);
    for (int t = 0; t < 31; t++) {
        PlayTick();
    }
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_FALSE(levelRules.WarpMapChange());
    EXPECT_EQ(runState.PendingState(), 0);
    EXPECT_EQ(levelRules.WarpMapID(), -1);
}

}  // namespace
