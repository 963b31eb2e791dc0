// The play loop: level start and end, the order of a play tick and its
// settling ticks, the game speed's tick counter, the pause menu key, the
// credits' end, the frame, and what it does with what the level's rules
// report (their own cases are in tests/game/view/levelRules_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/actors/noiseEvents.h"
#include "game/ai/ai.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/flow/gameCommands.h"
#include "game/flow/hubManager.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/playLoopFixture.h"
#include "game/player/player.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "renderer/fakeRHI.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "support/cameraAccess.h"
#include "support/playerAccess.h"

namespace {

// An actor that logs its level callbacks.
class LevelActor : public zavActor {
public:
    void OnBeginLevel() override { PlayLog().push_back("begin level"); }
    void OnPostBeginLevel() override { PlayLog().push_back("post begin level"); }
    void OnEndLevel() override { PlayLog().push_back("end level"); }
    void OnRestore() override { PlayLog().push_back("restore"); }
};

// An actor that logs its ticks.
class TickingActor : public zavActor {
public:
    void Tick() override { PlayLog().push_back("actor tick"); }
};

// Whether one of the HUD's message lines holds the text.
bool HudShowsText(const char *text) {
    for (int i = 0; i < zavHud::NUM_LINES; i++) {
        const zavHudLine &l = GameHud().Line(i);
        if (l.state != zavHudLine::FREE && std::string(l.text.c_str()) == text) {
            return true;
        }
    }
    return false;
}

class PlayLoopTest : public PlayLevelFixture {};

// The camera's overlay lays out in the window, the HUD in its own virtual
// screens (the HUD's draws show through its state): a draw under the
// window's projection is the overlay. The window is wider than any of the
// HUD's screens.
class OverlayRHI : public FakeRHI {
public:
    OverlayRHI() {
        windowWidth = 1280;
        windowHeight = 720;
    }
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int comps, int stride,
                      int indexSize) override {
        FakeRHI::DrawElements(bLines, v, i, nv, ni, comps, stride, indexSize);
        if (std::fabs(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION).m[0] * windowWidth - 2.0f) < 1e-4f) {
            PlayLog().push_back("camera draw");
        }
    }
};

// Frames of the level, drawn on a recording render interface.
class PlayLoopDrawTest : public PlayLoopTest {
protected:
    void SetUp() override {
        PlayLoopTest::SetUp();
        rhiMatrixStack.Init();
        renderResources.Init();
    }
    void TearDown() override {
        renderResources.Release();
        PlayLoopTest::TearDown();
    }
    OverlayRHI rhi;
};

// --- Start ---

TEST_F(PlayLoopTest, StartRunsTheLevelStartInOrder) {
    ASSERT_TRUE(Load(SampleMap()));
    (new LevelActor)->CallSpawn();
    SpawnPawn();
    runState.GameVariables().SetValue("g_newgame", "1");
    PlayerFields().currentWeapon = 5;  // no such slot: only the new game's weapon can come up
    inputSys->grabWanted = false;
    session.ShowCursor(true);
    hud.AddMessage("before", 100);  // the HUD's start takes it away
    PlayLog().clear();

    runState.SetPendingState(GS_LEVEL);
    game.Tick();

    const std::vector<std::string> expected = {
        "begin level",      "player new game", "player level start",  "hud start",        "lives slide",
        "life force slide", "scene setup",     "map script 0 pawn 0", "post begin level",
    };
    std::vector<std::string> seen;
    for (const std::string &l : PlayLog()) {
        for (const std::string &e : expected) {
            if (l == e) {
                seen.push_back(l);
            }
        }
    }
    EXPECT_EQ(seen, expected);
    // The level start raised the weapon the new game had put in hand.
    ASSERT_NE(gamePlayer.Weapon(0), nullptr);
    EXPECT_EQ(gamePlayer.Weapon(0)->Flags() & AF_HIDDEN, 0u);
    zavStr value;
    runState.GameVariables().GetString("g_newgame", value);
    EXPECT_STREQ(value.c_str(), "0");
    runState.GameVariables().GetString("g_resetboss", value);
    EXPECT_STREQ(value.c_str(), "0");
    EXPECT_TRUE(inputSys->grabWanted);
    EXPECT_FALSE(session.CursorShown());
    EXPECT_TRUE(session.m_bResetTiming);
    EXPECT_EQ(levelState.Ticks(), 0);
    EXPECT_EQ(camera.CinematicState(), CINSTATE_FADEIN_GAME) << "the level fades in";
}

TEST_F(PlayLoopTest, StartWithoutAPawnFallsBackToNoLevel) {
    ASSERT_TRUE(Load(SampleMap()));
    runState.SetPendingState(GS_LEVEL);
    game.Tick();
    EXPECT_EQ(runState.PendingState(), GS_NONE);
    EXPECT_FALSE(PlayLogged("player level start"));
    EXPECT_FALSE(PlayLogged("scene setup"));
    game.Tick();
    EXPECT_EQ(runState.GameState(), GS_NONE);
    EXPECT_EQ(game.CurrentLoop(), game.NullLoop());
}

TEST_F(PlayLoopTest, StartLoadsTheHubsLevelScriptOfTheCurrentMap) {
    PlayParseMapDefs(
        "hub 0 { title \"hub\" map_1 \"test.map\" script_1 \"scripts/one.txt\" mapid_1 7\n"
        "map_2 \"other.map\" script_2 \"scripts/two.txt\" mapid_2 8 }\n"
        "other 1 { title \"other\" map_1 \"x.map\" mapid_1 1 }\n");
    hubTable.Build();
    // The map load's hub lookup: "test.map" is map id 7 (the file is not there).
    hubTable.ChangeMap("test.map");
    hubManager.LoadNewMap();
    ASSERT_EQ(hubTable.CurrentMapId(), 7);
    ASSERT_TRUE(Load(SampleMap()));
    PlayLog().clear();
    SpawnPawn();
    runState.SetPendingState(GS_LEVEL);
    game.Tick();
    EXPECT_TRUE(PlayLogged("level script scripts/one.txt"));
    EXPECT_FALSE(PlayLogged("level script scripts/two.txt"));
}

// --- Tick ---

TEST_F(PlayLoopTest, TheFirstTicksOnlyCountAndTheWorldMovesOnTheSeventh) {
    EnterLevel();
    std::vector<int> counts;
    int firstThink = 0;
    for (int t = 1; t <= 8; t++) {
        PlayLog().clear();
        PlayTick();
        counts.push_back(levelState.Ticks());
        if (firstThink == 0 && PlayLogged("player think")) {
            firstThink = t;
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(firstThink, 7);
    EXPECT_FLOAT_EQ(playLoop.TickTime(), 7.0f);
}

TEST_F(PlayLoopTest, SeveralScheduledTicksAllOnlyCount) {
    EnterLevel();
    session.m_ticksThisFrame = 3;
    for (int expected : {1, 2, 3}) {
        session.m_bResetTiming = false;
        playLoop.Tick();
        EXPECT_EQ(levelState.Ticks(), expected);
        EXPECT_TRUE(session.m_bResetTiming);
    }
    EXPECT_EQ(playLoop.TickTime(), 0.0f);
}

TEST_F(PlayLoopTest, AWorldStepRunsItsPartsInOrder) {
    EnterLevel();
    for (int t = 0; t < 6; t++) {
        PlayTick();
    }
    hud.AddMessage("step", 100);  // the HUD's tick moves it on
    PlayLog().clear();
    PlayTick();
    const std::vector<std::string> expected = {"player think", "hud tick", "script threads"};
    std::vector<std::string> seen;
    for (const std::string &l : PlayLog()) {
        if (l == "player think" || l == "hud tick" || l == "script threads") {
            seen.push_back(l);
        }
    }
    EXPECT_EQ(seen, expected);

    // Objects frozen by the command: only the pawn ticks, no camera tick
    // (but for a stopped shot's fade back) and no script threads. A locked cinematic (death, a key, the credits)
    // freezes nothing: the world's objects tick on and its camera and threads
    // run, so a cinematic that never unlocks cannot leave the world still.
    (new TickingActor)->CallSpawn();
    struct Case {
        bool command;
        bool lock;
        bool worldTicks;
    };
    const Case cases[] = {{true, false, false}, {false, true, true}, {true, true, false}};
    for (const Case &c : cases) {
        runState.FreezeObjects(c.command);
        camera.LockGame(c.lock);
        PlayLog().clear();
        PlayTick();
        EXPECT_TRUE(PlayLogged("player think"));
        EXPECT_EQ(PlayLogged("actor tick"), c.worldTicks) << "command " << c.command << " lock " << c.lock;
        EXPECT_EQ(PlayLogged("script threads"), c.worldTicks) << "command " << c.command << " lock " << c.lock;
        runState.FreezeObjects(false);
        camera.LockGame(false);
    }

    // pausegame: no world step at all, the counter still runs.
    playLoop.SetWorldPaused(true);
    const int before = levelState.Ticks();
    PlayLog().clear();
    PlayTick();
    EXPECT_FALSE(PlayLogged("player think"));
    EXPECT_EQ(levelState.Ticks(), before + 1);
}

TEST_F(PlayLoopTest, HalfSpeedCountsEverySecondTickAndClearsNoiseOnMultiplesOfFour) {
    EnterLevel();
    for (int t = 0; t < 5; t++) {
        PlayTick();  // the settling tick, then the counter at 4
    }
    ASSERT_EQ(levelState.Ticks(), 4);
    runState.SetCurrentGameSpeed(0.5f);
    struct Row {
        int ticks;
        bool cleared;
    };
    // tickTime 4.5 .. 9: the counter stays at 4 and at 8 for two ticks, and
    // the noise events go on both.
    const Row rows[] = {{4, true},  {5, false}, {5, false}, {6, false}, {6, false},
                        {7, false}, {7, false}, {8, true},  {8, true},  {9, false}};
    for (const Row &r : rows) {
        noiseEvents.Add(AINOISE_LOUD, zavVec3(), 0);
        PlayTick();
        EXPECT_EQ(levelState.Ticks(), r.ticks);
        EXPECT_EQ(noiseEvents.Num() == 0, r.cleared) << r.ticks;
    }
    noiseEvents.Clear();
}

// The roll tells the play loop it is over; a second later a line asks for
// a key, and the next press leaves the level for the title menu.
TEST_F(PlayLoopTest, TheCreditsEndAtAPressOnceTheRollHasBeenOverASecond) {
    EnterLevel();
    camera.Reset();
    camera.StartCinematic(CINF_CREDITS | CINF_SCRIPTDEFAULT);
    for (int t = 0; t < 60 && camera.CinematicState() != CINSTATE_RUNNING; t++) {
        PlayTick();
    }
    ASSERT_EQ(camera.CinematicState(), CINSTATE_RUNNING);
    playLoop.CreditsFinished();
    EXPECT_TRUE(playLoop.CreditsDone());

    gameEvent_s press = {};
    press.type = ev_keydown;
    press.data1 = 'x';
    PlayLog().clear();
    for (int t = 0; t < 59; t++) {
        PlayTick();
    }
    playLoop.ProcessInput(&press);
    EXPECT_TRUE(playLoop.CreditsDone()) << "not before a second has passed";
    EXPECT_FALSE(PlayLogged("title menu"));
    EXPECT_EQ(camera.CinematicState(), CINSTATE_RUNNING);

    EXPECT_FALSE(HudShowsText("text 42")) << "no prompt while a key does nothing";

    PlayTick();
    PlayTick();
    EXPECT_TRUE(HudShowsText("text 42")) << "the screen asks for a key once one works";
    gameEvent_s release = press;
    release.type = ev_keyup;
    EXPECT_FALSE(playLoop.ProcessInput(&release)) << "a release is no press";
    EXPECT_TRUE(playLoop.ProcessInput(&press));
    EXPECT_FALSE(playLoop.CreditsDone());
    // The level is left for the title, as at start-up: not the title drawn
    // over a level that goes on behind it.
    EXPECT_EQ(runState.PendingState(), GS_NONE);
    game.Tick();
    EXPECT_NE(runState.GameState(), GS_LEVEL);
    EXPECT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_MAIN));
    EXPECT_TRUE(PlayLogged("title menu"));
    menuStack.CloseMenu(true);
}

// The second death shot moves the pawn to where the game's probe along its
// facing ends: the full length in the open, short of the wall otherwise.
TEST_F(PlayLoopTest, TheSecondDeathShotMovesThePawnAlongItsProbe) {
    EnterLevel();
    zavPuppet *pawn = levelPawn.Puppet();
    struct Case {
        float yaw;
        float minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        {0.0f, 699.9f, 700.1f, 558.3f, 558.5f},                 // 358.4 along +y, in the open
        {zavMath::pi * 0.5f, 900.0f, 1024.0f, 199.9f, 200.1f},  // along +x, stopped by the wall
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaw);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        pawn->SetPosition(zavVec3(700, 200, 0));
        pawn->SetYaw(c.yaw);
        camera.PlayCinematic(CINEMATIC_DEATH2, CINF_SCRIPTDEFAULT);
        for (int t = 0; t < 60 && camera.CinematicState() < CINSTATE_FADEIN_SHOT; t++) {
            PlayTick();
        }
        ASSERT_EQ(camera.CinematicState(), CINSTATE_FADEIN_SHOT);
        EXPECT_GE(pawn->Origin().x, c.minX);
        EXPECT_LE(pawn->Origin().x, c.maxX);
        EXPECT_GE(pawn->Origin().y, c.minY);
        EXPECT_LE(pawn->Origin().y, c.maxY);
        EXPECT_EQ(pawn->Sector(), world.GetSector(0));
    }
    camera.Reset();
    builtinCinematic = zavCinematic{};
}

TEST_F(PlayLoopTest, TheMenuKeyOpensThePauseMenuAndStopsTheTick) {
    EnterLevel();
    PlayTick();
    camera.Reset();  // the level's opening fade is a cinematic
    menuStack.SetMenuFlags(MCF_ACTIVATE);
    PlayLog().clear();
    const float before = playLoop.TickTime();
    PlayTick();
    ASSERT_NE(zavMenu::Get(MENU_PAUSE), nullptr);
    EXPECT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_PAUSE));
    EXPECT_EQ(playLoop.TickTime(), before) << "the tick ended there";

    // During a cinematic the key does nothing.
    menuStack.CloseMenu(true);
    zavCameraTestAccess::Fields(camera).state = CINSTATE_RUNNING;
    PlayLog().clear();
    PlayTick();
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    zavCameraTestAccess::Fields(camera).state = CINSTATE_IDLE;
    menuStack.SetMenuFlags(0);
}

// --- What the level's rules report ---

// The loop hands its tick to the rules and acts on their word: while their
// game-over wait runs the level ticks on, and on the tick it runs out the
// loop restarts the game and runs nothing else of the tick.
TEST_F(PlayLoopTest, TheTickTheGameOverWaitRunsOutOnlyRestarts) {
    EnterLevel();
    for (int t = 0; t < 6; t++) {
        PlayTick();
    }
    levelRules.GameOver();
    PlayLog().clear();
    PlayTick();
    EXPECT_TRUE(PlayLogged("player think")) << "the world stood still in the game-over wait";
    int ticks = 1;
    float before = 0.0f;
    while (levelRules.IsGameOver() && ticks < 1000) {
        before = playLoop.TickTime();
        PlayLog().clear();
        PlayTick();
        ticks++;
    }
    ASSERT_FALSE(levelRules.IsGameOver());
    EXPECT_TRUE(PlayLogged("script void newgame(void)")) << "no restart when the wait ran out";
    EXPECT_FALSE(PlayLogged("player think")) << "the restart's tick stepped the world";
    EXPECT_EQ(playLoop.TickTime(), before) << "the restart's tick counted";
}

// --- Draw and Stop ---

TEST_F(PlayLoopDrawTest, DrawSetsUpTheViewThenDrawsTheLayers) {
    EnterLevel();
    // The view the player object makes of the pawn from the loop's last one.
    zavRenderView pawnView = levelState.RenderView();
    gamePlayer.SetupView(levelPawn.Puppet(), pawnView);
    PlayLog().clear();
    playLoop.Draw();
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"scene view", "scene draw", "hud draw", "camera draw"}));
    EXPECT_EQ(levelState.RenderView().origin, pawnView.origin);
    EXPECT_EQ(levelState.RenderView().zNear, pawnView.zNear);
    EXPECT_EQ(levelState.RenderView().zFar, pawnView.zFar);
    EXPECT_EQ(levelState.RenderView().fov, pawnView.fov);

    // The camera's view during a cinematic; no overlay once it is idle.
    camera.Reset();
    zavCameraTestAccess::Fields(camera).active = true;
    zavCameraTestAccess::Fields(camera).origin = zavVec3(1, 2, 3);
    PlayLog().clear();
    playLoop.Draw();
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"scene view", "scene draw", "hud draw"}));
    EXPECT_EQ(levelState.RenderView().origin, zavVec3(1, 2, 3));
    zavCameraTestAccess::Fields(camera).active = false;
}

TEST_F(PlayLoopDrawTest, AMenuOverTheLevelHidesTheDisplay) {
    EnterLevel();
    for (int id : {MENU_PAUSE, MENU_LOAD}) {
        menuStack.ShowMenu(id);
        PlayLog().clear();
        playLoop.Draw();
        EXPECT_EQ(std::count(PlayLog().begin(), PlayLog().end(), "hud draw"), 0) << id;
        EXPECT_EQ(std::count(PlayLog().begin(), PlayLog().end(), "scene draw"), 1) << id;
    }
    menuStack.CloseMenu(true);
    PlayLog().clear();
    playLoop.Draw();
    EXPECT_EQ(std::count(PlayLog().begin(), PlayLog().end(), "hud draw"), 1);
}

TEST_F(PlayLoopTest, StopEndsTheLevel) {
    EnterLevel();
    playLoop.TagActorForBossBar(levelPawn.Puppet());
    gamePlayer.Lock();  // a cinematic's, which the end lets go
    PlayLog().clear();
    runState.SetPendingState(GS_NONE);
    game.Tick();
    const std::vector<std::string> expected = {"scene shutdown", "player level end", "player unlocked",
                                               "boss cleared",   "stop music",       "scripts clear level"};
    std::vector<std::string> seen;
    for (const std::string &l : PlayLog()) {
        for (const std::string &e : expected) {
            if (l == e) {
                seen.push_back(l);
            }
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(world.IsLoaded());

    // Leaving for another map keeps the music.
    EnterLevel();
    PlayLog().clear();
    hubTable.ChangeMap("maps/next.map");
    game.Tick();
    EXPECT_FALSE(PlayLogged("stop music"));
    runState.SetPendingState(0);
}

}  // namespace
