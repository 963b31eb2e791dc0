// Cinematics: the fade state machine in the camera's tick, the start flags,
// the overlay (fade quad, letterbox bars), the six built-in cinematics and
// the testcinematic command, run on the game's camera over a small map with
// the game's pawn, the play loop, the HUD and the player object.
#include "game/view/cinematic.h"
#include "game/base/levelPawn.h"
#include "game/hud/automap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../playLoopFixture.h"
#include "framework/cmd.h"
#include "game/actors/pickup.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/credits.h"
#include "game/view/levelRules.h"
#include "game/view/tallFont.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/cameraAccess.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"
#include "support/shaderSoundFakes.h"

namespace {

constexpr uint32_t SCRIPT = CINF_SCRIPTDEFAULT;  // 12
constexpr const char *FALL_SOUND = "sounds/shaders/generic_25_halvo_fall_to_death.zsnd";
constexpr const char *LOOP_SOUND = "sounds/shaders/test_loop.zsnd";

// The sample map with every ceiling at this height (floors at 0), solid
// to what moves up into it.
writtenMap_s RoomMap(float ceiling) {
    writtenMap_s m = SampleMap();
    for (writtenVertex3_s &v : m.vertices) {
        v.ceilingZ = ceiling;
    }
    for (writtenSector_s &s : m.sectors) {
        s.flags |= AAF_CEILING;
    }
    return m;
}

// An effect on the manager's draw list, as a spawn leaves it; removing
// every effect marks it stale.
struct LiveEffect {
    LiveEffect() { fx.m_drawLink.AddToFront(fxManager.DrawList()); }
    zavFx fx;
};

// The yaw whose facing is +y (0) or +x (a quarter turn).
constexpr float FACING_Y = 0.0f;
constexpr float FACING_X = zavMath::pi * 0.5f;

class CinematicTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        rhiMatrixStack.Init();
        renderResources.Init();
        sounds.Install();
        sounds.Mount({FALL_SOUND});
        sounds.Mount(LOOP_SOUND, true);
        int count = 0;
        uint8_t *unlocks = Cheat_Unlocks(count);
        m_savedUnlocks.assign(unlocks, unlocks + count);
        m_savedSmall = gameText.SmallFont();
        m_savedBig = gameText.BigFont();
        EnterRoom(400.0f);
    }
    void TearDown() override {
        camera.ClearLookAtActor();
        camera.LockGame(false);
        automap.SetOpen(false);
        PlayerFields().bVictoryWarp = false;
        gameText.SetFonts(m_savedSmall, m_savedBig);
        int count = 0;
        std::copy(m_savedUnlocks.begin(), m_savedUnlocks.end(), Cheat_Unlocks(count));
        if (pawn != nullptr) {
            pawn->SetTarget(nullptr);
        }
        sounds.Uninstall();
        PlayFixture::TearDown();
        zavFont::PurgeAll();
        renderResources.Release();
    }

    // A fresh pawn at (700, 200) on the floor, facing +y and hidden as in
    // first person, in the sample map under ceilings at this height. It
    // clips as the player's definition makes it: edges, floors, its height.
    void EnterRoom(float ceiling) {
        camera.ClearLookAtActor();
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        w.UnloadMap();
        ASSERT_TRUE(Load(RoomMap(ceiling)));
        pawn = SpawnPawn();
        pawn->SetYaw(FACING_Y);
        pawn->RaiseFlags(AF_NODRAW);
        pawn->RaiseClipFlags(CF_CLIPEDGES | CF_COLLIDEFLOORS | CF_COLLIDEHEIGHT);
    }
    // One camera step and what the level's rules take of its reports, as
    // the play loop runs them.
    void Step() {
        cam.Tick();
        levelRules.TakeRequests();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            Step();
        }
    }
    // Ticks until the state changes; the number of ticks it took.
    int TicksToLeave(int state, int limit = 2000) {
        for (int n = 1; n <= limit; n++) {
            Step();
            if (cam.CinematicState() != state) {
                return n;
            }
        }
        return -1;
    }
    // From idle through the fade to black and in to the running shot.
    void RunTo3(uint32_t flags) {
        cam.StartCinematic(flags);
        ASSERT_GT(TicksToLeave(1), 0);
        ASSERT_GT(TicksToLeave(2), 0);
        ASSERT_EQ(cam.CinematicState(), 3);
    }
    void PlayTo3(int mode, uint32_t flags = SCRIPT) {
        cam.PlayCinematic(mode, flags);
        ASSERT_GT(TicksToLeave(1), 0);
        ASSERT_GT(TicksToLeave(2), 0);
        ASSERT_EQ(cam.CinematicState(), 3);
    }
    // Whether the death handling ran: the pawn is to be reborn.
    static bool DeathHandled() { return levelRules.PlayerReborn(); }
    // The game object's map change requested at full black.
    bool MapChangeRequested() const { return runState.PendingState() == GS_LOADMAP; }
    void ForgetMapChange() { runState.SetPendingState(0); }

    FakeRHI rhi;
    zavRecordingShaderSounds sounds;
    zavCamera &cam = camera;
    zavPuppet *pawn = nullptr;

private:
    std::vector<uint8_t> m_savedUnlocks;
    zavFont *m_savedSmall = nullptr;
    zavFont *m_savedBig = nullptr;
};

// --- the state machine ---

TEST_F(CinematicTest, FullWalkThroughTheStates) {
    cam.StartCinematic(SCRIPT);
    EXPECT_EQ(cam.CinematicState(), 1);
    EXPECT_FLOAT_EQ(cam.Fade(), 0.0f);
    EXPECT_FALSE(cam.Active());
    // The fade first exceeds 1 at 25/24.
    EXPECT_EQ(TicksToLeave(1), 25);
    EXPECT_EQ(cam.CinematicState(), 2);
    EXPECT_FLOAT_EQ(cam.Fade(), 1.0f);
    EXPECT_TRUE(cam.Active());
    EXPECT_EQ(TicksToLeave(2), 25);
    EXPECT_EQ(cam.CinematicState(), 3);
    EXPECT_FLOAT_EQ(cam.Fade(), 0.0f);
    Ticks(100);
    EXPECT_EQ(cam.CinematicState(), 3) << "a running shot waits for its end";
    cam.StopCinematic();
    EXPECT_EQ(cam.CinematicState(), 4);
    EXPECT_EQ(TicksToLeave(4), 25);
    EXPECT_EQ(cam.CinematicState(), 5);
    EXPECT_FLOAT_EQ(cam.Fade(), 1.0f);
    EXPECT_FALSE(cam.Active());
    EXPECT_EQ(TicksToLeave(5), 25);
    EXPECT_EQ(cam.CinematicState(), 6);
    EXPECT_FLOAT_EQ(cam.Fade(), 0.0f);
    EXPECT_EQ(TicksToLeave(6), 1);
    EXPECT_EQ(cam.CinematicState(), 0);
    Ticks(10);
    EXPECT_EQ(cam.CinematicState(), 0);
    EXPECT_FLOAT_EQ(cam.Fade(), 0.0f);
}

// The minds below the camera see its state through levelState: the game's
// camera puts every state there as it takes it, a reset puts idle, and
// another camera leaves the record alone.
TEST_F(CinematicTest, TheLevelRecordFollowsTheGameCamerasState) {
    std::vector<int> seen;
    const auto follow = [&](const char *step) {
        EXPECT_EQ(levelState.CinematicState(), cam.CinematicState()) << step;
        if (seen.empty() || seen.back() != cam.CinematicState()) {
            seen.push_back(cam.CinematicState());
        }
    };
    cam.StartCinematic(SCRIPT);
    follow("start");
    for (int i = 0; i < 60; i++) {
        Step();
        follow("fading in");
    }
    cam.StopCinematic();
    follow("stop");
    for (int i = 0; i < 60; i++) {
        Step();
        follow("fading out");
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 0}));

    RunTo3(SCRIPT);
    cam.StartCinematic(CINF_CHANGEMAP);
    follow("map change while running");
    EXPECT_EQ(levelState.CinematicState(), CINSTATE_FADEOUT_SHOT);
    cam.Reset();
    follow("reset");
    EXPECT_EQ(levelState.CinematicState(), CINSTATE_IDLE);

    zavCamera other;
    other.StartCinematic(CINF_BEGINBLACK | CINF_NOBARS);
    ASSERT_EQ(other.CinematicState(), CINSTATE_FADEIN_SHOT);
    EXPECT_EQ(levelState.CinematicState(), CINSTATE_IDLE) << "only the game's camera keeps the record";
    other.Reset();
}

TEST_F(CinematicTest, FadeRisesAndFallsByOneTwentyFourth) {
    cam.StartCinematic(SCRIPT);
    Ticks(12);
    EXPECT_NEAR(cam.Fade(), 0.5f, 1e-5f);
    TicksToLeave(1);
    Ticks(6);
    EXPECT_NEAR(cam.Fade(), 0.75f, 1e-5f);
}

TEST_F(CinematicTest, StartFlagsChooseTheFirstState) {
    struct Case {
        uint32_t flags;
        int state;
        float fade;
        bool active;
    };
    const Case cases[] = {
        {SCRIPT, 1, 0.0f, false},
        {CINF_BEGINBLACK, 2, 1.0f, true},
        {CINF_FADEBACKONLY, 5, 1.0f, false},
        {CINF_BEGINBLACK | CINF_FADEBACKONLY, 5, 1.0f, false},
        {CINF_CHANGEMAP, 1, 0.0f, false},  // not running: a new fade
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        cam.Reset();
        cam.StartCinematic(c.flags);
        EXPECT_EQ(cam.CinematicState(), c.state);
        EXPECT_FLOAT_EQ(cam.Fade(), c.fade);
        EXPECT_EQ(cam.Active(), c.active);
        EXPECT_EQ(cam.CinematicFlags(), c.flags);
    }
}

TEST_F(CinematicTest, StartClearsInterruptTremorAndTakesThePawnsSector) {
    ASSERT_NE(pawn->Sector(), nullptr);
    zavCameraTestAccess::Fields(cam).userInterrupted = true;
    zavCameraTestAccess::Fields(cam).tremor = zavVec3(1.0f, 2.0f, 3.0f);
    cam.StartCinematic(SCRIPT);
    EXPECT_FALSE(cam.UserInterrupted());
    EXPECT_FLOAT_EQ(cam.Tremor().x, 0.0f);
    EXPECT_FLOAT_EQ(cam.Tremor().z, 0.0f);
    EXPECT_EQ(cam.DrawDistanceSource(), pawn->Sector());
    levelPawn.Set(nullptr);
    cam.StartCinematic(SCRIPT);
    EXPECT_EQ(cam.DrawDistanceSource(), nullptr);
}

// The play loop's map change during a shot: no new fade, the shot only
// fades out, and at full black the game changes map.
TEST_F(CinematicTest, ChangeMapWhileRunningOnlyFadesOut) {
    RunTo3(SCRIPT);
    cam.SetRotationTrack(1, 1, 2, 3, 4);
    cam.SetFinalView(1);
    zavCameraTestAccess::Fields(cam).tremor = zavVec3(0.5f, 0.0f, 0.0f);
    // What a new fade would change: the automap's flag and its saved copy.
    automap.SetOpen(true);
    zavCameraTestAccess::Fields(cam).savedFlag = false;
    levelRules.ChangeMap("maps/next.map");
    EXPECT_EQ(cam.CinematicState(), 4);
    EXPECT_EQ(cam.CinematicFlags(), static_cast<uint32_t>(CINF_CHANGEMAP));
    EXPECT_FLOAT_EQ(cam.TrackAt(1).rotationKeys[3], 4.0f) << "tracks kept";
    EXPECT_EQ(cam.CurrentView(), &cam.TrackAt(1));
    EXPECT_FLOAT_EQ(cam.Tremor().x, 0.5f);
    EXPECT_TRUE(automap.IsOpen());
    EXPECT_FALSE(cam.SavedFlag());
    EXPECT_TRUE(camera.GameLocked()) << "the shot's lock stays";
    EXPECT_FALSE(MapChangeRequested());
    // At full black the screen is cleared and the map changes, once.
    TicksToLeave(4);
    EXPECT_TRUE(MapChangeRequested());
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/next.map");
    EXPECT_EQ(cam.CinematicState(), 5);
    ForgetMapChange();
    TicksToLeave(5);
    TicksToLeave(6);
    EXPECT_EQ(cam.CinematicState(), 0);
    EXPECT_FALSE(MapChangeRequested());
}

TEST_F(CinematicTest, ChangeMapFlagAtTheFirstFullBlack) {
    cam.StartCinematic(CINF_CHANGEMAP);
    TicksToLeave(1);
    EXPECT_TRUE(MapChangeRequested());
    ForgetMapChange();
    TicksToLeave(2);
    EXPECT_FALSE(MapChangeRequested());
    cam.StopCinematic();
    TicksToLeave(4);
    EXPECT_TRUE(MapChangeRequested());
}

// The play loop's lock and the automap across a shot: the lock set at the
// start, cleared at the end, the automap closed while the shot runs and
// opened again after it when it was open before.
TEST_F(CinematicTest, LockAndAutomapAcrossTheCinematic) {
    struct Case {
        uint32_t flags;
        bool lockBefore;
        bool automapBefore;
        bool lockWhileRunning;
        bool lockAfter;
        bool automapAfter;
        size_t loopStops;
    };
    const Case cases[] = {
        {CINF_LOCKGAME | CINF_UNLOCKATEND, false, true, true, false, true, 1},
        {CINF_LOCKGAME | CINF_UNLOCKATEND, false, false, true, false, false, 1},
        {CINF_LOCKGAME, false, true, true, true, false, 1},  // left locked, automap not back
        {CINF_UNLOCKATEND, true, true, true, false, true, 0},
        {0, true, true, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " automap " << c.automapBefore);
        cam.Reset();
        camera.LockGame(c.lockBefore);
        automap.SetOpen(c.automapBefore);
        sounds.Clear();
        pawn->PlaySound(zavStr(LOOP_SOUND));
        RunTo3(c.flags);
        EXPECT_FALSE(automap.IsOpen()) << "closed while the cinematic runs";
        EXPECT_EQ(cam.SavedFlag(), c.automapBefore);
        EXPECT_EQ(camera.GameLocked(), c.lockWhileRunning);
        EXPECT_EQ(sounds.stopped.size(), c.loopStops) << "the pawn's looping sounds";
        cam.StopCinematic();
        TicksToLeave(4);
        EXPECT_EQ(camera.GameLocked(), c.lockAfter);
        EXPECT_EQ(automap.IsOpen(), c.automapAfter);
        pawn->StopLoopingSounds();
    }
}

TEST_F(CinematicTest, EndReleasesLookAtActorAndEffectsGoAtFirstBlack) {
    auto before = std::make_unique<LiveEffect>();
    cam.StartCinematic(SCRIPT);
    cam.SetLookAtActor(pawn);
    const int refs = pawn->RefCount();
    TicksToLeave(1);
    EXPECT_TRUE(before->fx.IsStale());
    auto during = std::make_unique<LiveEffect>();
    TicksToLeave(2);
    cam.StopCinematic();
    TicksToLeave(4);
    EXPECT_EQ(cam.LookAtActor(), nullptr);
    EXPECT_EQ(pawn->RefCount(), refs - 1);
    EXPECT_FALSE(during->fx.IsStale()) << "a script's shot removes effects only at its start";
}

TEST_F(CinematicTest, CreditsRunOnlyInTheRunningState) {
    cam.StartCinematic(CINF_CREDITS);
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f);
    TicksToLeave(1);
    TicksToLeave(2);
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f) << "no scrolling while fading";
    Ticks(4);
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.0f);
    cam.StopCinematic();
    Ticks(3);
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.0f);
}

// Without a pawn the built-ins run only their clock: the death shot ends at
// 6 s through the death handling's map change.
TEST_F(CinematicTest, WorksWithoutAPawn) {
    levelPawn.Set(nullptr);
    cam.PlayCinematic(CINEMATIC_DEATH, SCRIPT);
    EXPECT_GT(TicksToLeave(1), 0);
    EXPECT_GT(TicksToLeave(2), 0);
    EXPECT_GT(TicksToLeave(3), 300);
    EXPECT_EQ(cam.CinematicState(), 4);
    EXPECT_TRUE(DeathHandled());
    TicksToLeave(4);
    TicksToLeave(5);
    TicksToLeave(6);
    EXPECT_EQ(cam.CinematicState(), 0);
    EXPECT_FALSE(builtinCinematic.running);
}

// --- drawing ---

struct Quad {
    float x0, y0, x1, y1;
    uint8_t r, g, b, a;
};

Quad QuadOf(const FakeDraw &d) {
    Quad q{1e9f, 1e9f, -1e9f, -1e9f, 0, 0, 0, 0};
    for (const zavBatchVertex &v : d.vertices) {
        q.x0 = std::min(q.x0, v.x);
        q.y0 = std::min(q.y0, v.y);
        q.x1 = std::max(q.x1, v.x);
        q.y1 = std::max(q.y1, v.y);
        q.r = v.r;
        q.g = v.g;
        q.b = v.b;
        q.a = v.a;
    }
    return q;
}

TEST_F(CinematicTest, DrawFadeQuadAndBars) {
    struct Case {
        const char *what;
        uint32_t flags;
        bool active;
        float fade;
        size_t draws;
        uint8_t alpha;
    };
    const Case cases[] = {
        {"idle", 0, false, 0.0f, 1, 0},         {"half faded, bars", 0, true, 0.5f, 3, 127},
        {"black, bars", 0, true, 1.0f, 3, 255}, {"no bars", CINF_NOBARS, true, 0.25f, 1, 63},
        {"inactive", 0, false, 0.75f, 1, 191},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rhi.draws.clear();
        zavCameraTestAccess::Fields(cam).flags = c.flags;
        zavCameraTestAccess::Fields(cam).active = c.active;
        zavCameraTestAccess::Fields(cam).fade = c.fade;
        cam.Draw();
        ASSERT_EQ(rhi.draws.size(), c.draws);
        EXPECT_TRUE(rhi.blend);
        const Quad fadeQuad = QuadOf(rhi.draws[0]);
        EXPECT_FLOAT_EQ(fadeQuad.x0, 0.0f);
        EXPECT_FLOAT_EQ(fadeQuad.y0, 0.0f);
        EXPECT_FLOAT_EQ(fadeQuad.x1, 640.0f);
        EXPECT_FLOAT_EQ(fadeQuad.y1, 480.0f);
        EXPECT_EQ(fadeQuad.r + fadeQuad.g + fadeQuad.b, 0);
        EXPECT_EQ(fadeQuad.a, c.alpha);
        EXPECT_EQ(rhi.draws[0].boundTexture, renderResources.whiteTexture->RHITexture());
        if (c.draws == 3) {
            const Quad top = QuadOf(rhi.draws[1]);
            const Quad bottom = QuadOf(rhi.draws[2]);
            EXPECT_FLOAT_EQ(top.y0, 0.0f);
            EXPECT_FLOAT_EQ(top.y1, 96.0f);
            EXPECT_FLOAT_EQ(top.x1, 640.0f);
            EXPECT_FLOAT_EQ(bottom.y0, 384.0f);
            EXPECT_FLOAT_EQ(bottom.y1, 480.0f);
            EXPECT_EQ(top.a, 255);
            EXPECT_EQ(bottom.a, 255);
            EXPECT_EQ(top.r + top.g + top.b, 0);
        }
    }
}

using zavTest::TallFont;

// The credits are drawn in the game's big text (shadow and text) over the
// fade and under the bars.
TEST_F(CinematicTest, DrawShowsCreditsBetweenFadeAndBars) {
    MountedPak pak({{"fonts/tall.zfont", TallFont()}, {"fonts/credits.tga", SolidTGA(8, 8, 32, 255, 255, 255)}});
    zavFont *font = zavFont::Load("tall");
    ASSERT_TRUE(font->IsLoaded());
    gameText.SetFonts(nullptr, font);
    RunTo3(CINF_CREDITS);
    Ticks(40);  // the first lines are up
    rhi.draws.clear();
    cam.Draw();
    ASSERT_EQ(rhi.draws.size(), 5u) << "fade, line 0 with its shadow, two bars";
    const size_t chars = std::strlen(zavCredits::Line(0).text);
    EXPECT_EQ(rhi.draws[1].vertices.size(), 4 * chars);
    EXPECT_EQ(rhi.draws[2].vertices.size(), 4 * chars);
    EXPECT_FLOAT_EQ(QuadOf(rhi.draws[3]).y0, 0.0f) << "the top bar over the text";
    zavCameraTestAccess::Fields(cam).flags = 0;
    rhi.draws.clear();
    cam.Draw();
    EXPECT_EQ(rhi.draws.size(), 3u) << "no credits without the flag";
}

// --- built-in cinematics ---

TEST_F(CinematicTest, PlayCinematicSetsTheRecordAndView) {
    cam.PlayCinematic(CINEMATIC_VICTORY, 0x8c);
    EXPECT_TRUE(builtinCinematic.running);
    EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_VICTORY]);
    EXPECT_EQ(builtinCinematic.done, 0);
    EXPECT_FLOAT_EQ(builtinCinematic.time, 0.0f);
    EXPECT_EQ(cam.CurrentView(), &cam.TrackAt(0));
    EXPECT_EQ(cam.CinematicFlags(), 0x8cu);
    EXPECT_EQ(cam.CinematicState(), 1);
}

TEST_F(CinematicTest, PlayCinematicRefusesUnknownModes) {
    PrintLog log;
    for (int mode : {-1, 6, 1000}) {
        cam.PlayCinematic(mode, SCRIPT);
        EXPECT_FALSE(builtinCinematic.running) << mode;
        EXPECT_EQ(cam.CinematicState(), 0) << mode;
    }
    EXPECT_TRUE(log.Contains("no cinematic 6"));
}

// The death shot's camera keys follow the room above the pawn: in the open
// the camera circles high and wide; under a ceiling that stops the pawn
// rising 122.88 units it stays low and close. The first probe decides: a
// rise the ceiling stops is stopped at any greater height too, so under a
// lower ceiling the keys are the same.
TEST_F(CinematicTest, DeathStartChoosesKeysByTheRoomAbove) {
    struct Case {
        float ceiling;
        float keys[8];
    };
    const Case cases[] = {
        {400.0f, {3.141f, 0.0f, 0.0f, 0.0f, 204.8f, 102.4f, 0.0f, 0.0f}},
        {280.0f, {4.712f, 1.309f, 102.4f, 92.16f, 204.8f, 51.2f, 0.0f, 0.0f}},
        {120.0f, {4.712f, 1.309f, 102.4f, 92.16f, 204.8f, 51.2f, 0.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ceiling " << c.ceiling);
        EnterRoom(c.ceiling);
        cam.Reset();
        cam.PlayCinematic(CINEMATIC_DEATH, SCRIPT);
        EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[4], 0.0f) << "the start waits for full black";
        TicksToLeave(1);
        for (int i = 0; i < 8; i++) {
            EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[i], c.keys[i]) << i;
        }
    }
}

// Without a pawn there is no room to probe: the shot takes the open-room
// keys instead of asking about a room above nobody.
TEST_F(CinematicTest, DeathStartWithoutAPawnProbesNoRoom) {
    EnterRoom(120.0f);
    levelPawn.Set(nullptr);
    cam.PlayCinematic(CINEMATIC_DEATH, SCRIPT);
    TicksToLeave(1);
    EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[0], 3.141f);
}

TEST_F(CinematicTest, DeathShotShowsThePawnThenHandsOverAtSixSeconds) {
    pawn->SetPitch(0.3f);
    pawn->SetRoll(0.2f);
    const zavVec3 at = pawn->Origin();
    zavCameraTestAccess::Fields(cam).fov = 90.0f;
    const int lives = gamePlayer.Lives();
    cam.PlayCinematic(CINEMATIC_DEATH, SCRIPT);
    TicksToLeave(1);
    EXPECT_FLOAT_EQ(cam.Fov(), 74.0f);
    EXPECT_FLOAT_EQ(pawn->Pitch(), 0.0f);
    EXPECT_FLOAT_EQ(pawn->Roll(), 0.0f);
    EXPECT_EQ(cam.LookAtActor(), pawn);
    EXPECT_EQ(pawn->Flags() & AF_NODRAW, 0u);
    auto effect = std::make_unique<LiveEffect>();
    // The view circles down about the pawn: height 204.8 toward 102.4.
    int ticks = 0;
    while (!DeathHandled() && ticks < 1000) {
        Step();
        ticks++;
        if (ticks == 1) {
            EXPECT_EQ(cam.CinematicState(), 2);
            EXPECT_NEAR(cam.TrackAt(0).eye.z, at.z + 204.8f, 1e-3f);
        }
    }
    EXPECT_TRUE(DeathHandled());
    EXPECT_NEAR(ticks, 360, 1);
    EXPECT_NEAR(cam.TrackAt(0).eye.z, at.z + 102.4f, 0.5f);
    EXPECT_NEAR(cam.TrackAt(0).eye.x, at.x, 1e-3f);
    EXPECT_EQ(gamePlayer.Lives(), lives - 1);
    // The death handling's map change fades the shot out; at black the game
    // changes map and the end hides the pawn again.
    EXPECT_EQ(cam.CinematicState(), 4);
    EXPECT_FALSE(MapChangeRequested());
    TicksToLeave(4);
    EXPECT_TRUE(MapChangeRequested());
    EXPECT_NE(pawn->Flags() & AF_NODRAW, 0u);
    EXPECT_TRUE(effect->fx.IsStale());
    EXPECT_FALSE(builtinCinematic.running);
    EXPECT_EQ(builtinCinematic.entry, nullptr);
    Ticks(100);
    EXPECT_EQ(gamePlayer.Lives(), lives - 1) << "one life, once";
}

TEST_F(CinematicTest, DeathShotEndsEarlyOnInterrupt) {
    const int lives = gamePlayer.Lives();
    PlayTo3(CINEMATIC_DEATH2);
    Ticks(10);
    EXPECT_FALSE(DeathHandled());
    zavCameraTestAccess::Fields(cam).userInterrupted = true;
    Step();
    EXPECT_TRUE(DeathHandled());
    Ticks(5);
    EXPECT_EQ(gamePlayer.Lives(), lives - 1);
}

// The second death shot moves the pawn to where its probe along its facing
// ends: the full length in the open, short of a wall in its way.
TEST_F(CinematicTest, SecondDeathKeysAndProbe) {
    PlayTo3(CINEMATIC_DEATH2);
    const float keys[8] = {0.0f, 6.28f, 102.4f, 10.24f, 102.4f, 153.6f, 0.0f, 0.0f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[i], keys[i]) << i;
    }
    EXPECT_NEAR(pawn->Origin().y, 200.0f + 358.4f, 0.1f) << "the open room: the full length along +y";
    EXPECT_NEAR(pawn->Origin().x, 700.0f, 0.1f);
    EXPECT_EQ(pawn->Sector(), w.FindSector(nullptr, pawn->Origin()));
    // Facing the wall at x = 1024: the pawn stops short of it.
    cam.Reset();
    builtinCinematic = zavCinematic{};
    pawn->SetYaw(FACING_X);
    const float y = pawn->Origin().y;
    PlayTo3(CINEMATIC_DEATH2);
    EXPECT_GT(pawn->Origin().x, 900.0f);
    EXPECT_LT(pawn->Origin().x, 1024.0f - pawn->Radius() * 0.5f);
    EXPECT_FLOAT_EQ(pawn->Origin().y, y);
}

TEST_F(CinematicTest, FallToDeath) {
    PlayTo3(CINEMATIC_FALLDEATH);
    EXPECT_EQ(sounds.played, std::vector<std::string>{FALL_SOUND});
    ASSERT_EQ(sounds.sources.size(), 1u);
    EXPECT_EQ(sounds.sources[0], pawn);
    EXPECT_NEAR(pawn->Origin().y, 200.0f + 358.4f, 0.1f) << "moved to the edge along its facing";
    EXPECT_FLOAT_EQ(pawn->Velocity().z, -9.216f);
    const float yaw = pawn->Yaw();
    Step();
    EXPECT_NEAR(zavAngle::Wrap(pawn->Yaw() - yaw), zavMath::Deg2Rad(2.0f), 1e-5f);
    // The focus follows the pawn.
    pawn->SetOrigin(zavVec3(pawn->Origin().x, pawn->Origin().y, -500.0f));
    Step();
    EXPECT_FLOAT_EQ(cam.GetFocusView().z, -500.0f);
    int ticks = 0;
    while (!DeathHandled() && ticks < 1000) {
        Step();
        ticks++;
    }
    EXPECT_TRUE(DeathHandled());
    EXPECT_LT(ticks, 240);
}

TEST_F(CinematicTest, FallZoomSlowsOnceThePawnIsFarBelow) {
    const float floorZ = pawn->Origin().z;
    PlayTo3(CINEMATIC_FALLDEATH);
    // The eye's target is the probe's point behind the pawn, at its height.
    struct Case {
        float pawnZ;
        float factor;
    };
    for (const Case &c : {Case{floorZ, 0.125f}, Case{floorZ - 200.0f, 0.03125f}}) {
        SCOPED_TRACE(c.pawnZ);
        zavCameraTestAccess::Fields(cam).tracks[0].eye = zavVec3(100.0f, 200.0f, 50.0f);
        pawn->SetOrigin(zavVec3(pawn->Origin().x, pawn->Origin().y, c.pawnZ));
        const float before = cam.TrackAt(0).eye.z;
        Step();
        EXPECT_NEAR(cam.TrackAt(0).eye.z, before + (floorZ - before) * c.factor * 0.25f, 1e-4f);
    }
}

// The reborn pawn's shot: two shots about the pawn; at its end the lives
// and life-force counters slide in and the effects go.
TEST_F(CinematicTest, PlayLoopCinematicRunsTwoShots) {
    auto effect = std::make_unique<LiveEffect>();
    PlayTo3(CINEMATIC_PLAYLOOP, 13);
    EXPECT_FALSE(effect->fx.IsStale()) << "begun black: only the end removes them";
    const float shot1[8] = {0.0f, 12.56f, 122.88f, 97.28f, 30.72f, 112.64f, 5.12f, 102.4f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[i], shot1[i]) << i;
    }
    int ticks = 25;
    while (builtinCinematic.done == 0 && ticks < 2000) {
        Step();
        ticks++;
    }
    EXPECT_NEAR(ticks, 480, 1);
    const float shot2[8] = {12.56f, 12.56f, 97.28f, 112.64f, 112.64f, 56.32f, 102.4f, 46.08f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[i], shot2[i]) << i;
    }
    EXPECT_EQ(cam.CinematicState(), 3);
    zavCameraTestAccess::Fields(cam).userInterrupted = true;  // ignored in the second shot
    EXPECT_NEAR(TicksToLeave(3), 180, 1);
    EXPECT_EQ(cam.CinematicState(), 4);
    EXPECT_FALSE(hud.LivesSlide().active);
    EXPECT_FALSE(hud.LifeForceSlide().active);
    TicksToLeave(4);
    hud.TakeEvents();
    EXPECT_TRUE(hud.LivesSlide().active);
    EXPECT_TRUE(hud.LifeForceSlide().active);
    EXPECT_TRUE(effect->fx.IsStale());
}

TEST_F(CinematicTest, PlayLoopCinematicInterruptedInTheFirstShot) {
    PlayTo3(CINEMATIC_PLAYLOOP, 13);
    Ticks(30);
    zavCameraTestAccess::Fields(cam).userInterrupted = true;
    Step();
    EXPECT_EQ(cam.CinematicState(), 4);
}

// The pawn shows the key it picked up: the message names the key's hub;
// after four seconds the key's exit warp starts, when it has one for this
// map, and the shot fades out whether or not a warp started (a warp in the
// same map leaves the game running the shot otherwise); at the end the hub's
// key status shows. The key comes as the pickup asks for it, in its request.
TEST_F(CinematicTest, KeyPickupShowsTheKeyThenWarpsAndFades) {
    MountedPak defs({{"defs/mapInfo.txt",
                      "a 0 { title \"Courtyard\" map_1 \"maps/a.map\" mapid_1 7 keys 3 }\n"
                      "b 1 { title \"Hall\" map_1 \"maps/b.map\" mapid_1 8 }\n"}});
    gameDefs.MapDefs().LoadFile("defs/mapInfo.txt");
    hubTable.Build();
    hubTable.EnterHubOf("maps/a.map");
    ASSERT_NE(hubTable.CurrentHub(), nullptr);
    struct Case {
        int fromMap;  // -1: any
        bool warps;
    };
    for (const Case &c : {Case{-1, true}, Case{7, true}, Case{8, false}}) {
        SCOPED_TRACE(c.fromMap);
        cam.Reset();
        builtinCinematic = zavCinematic{};
        playLoop.Init();
        hud.ClearMessages();
        zavHubTableTestAccess::CurrentHub(hubTable)->remainingKeys = 2;
        zavHubTableTestAccess::CurrentHub(hubTable)->keyBits = 0;
        levelKey_s key;
        key.hub = 0;  // block "a" of the map definitions
        key.bit = 0x4;
        key.exitWarp = true;
        key.exitWarpFromMap = c.fromMap;
        key.exitWarpTID = 12;
        key.exitWarpToMap = 7;
        PawnFields(pawn).m_moveState = PMS_GROUND;
        pawn->RaiseFlags(AF_NODRAW);
        levelRequests.KeyPickup(key);
        levelRules.TakeRequests();
        EXPECT_EQ(hubTable.CurrentHub()->keyBits, 0x4);
        EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_KEYPICKUP]);
        ASSERT_GT(TicksToLeave(1), 0);
        ASSERT_GT(TicksToLeave(2), 0);
        ASSERT_EQ(cam.CinematicState(), 3);
        EXPECT_EQ(pawn->GetTarget(), nullptr) << "the key is no target of the pawn's";
        EXPECT_EQ(cam.LookAtActor(), nullptr);
        EXPECT_EQ(pawn->Flags() & AF_NODRAW, 0u);
        EXPECT_EQ(PawnFields(pawn).m_moveState, PMS_SURFACESWIM);
        EXPECT_EQ(HudMessages(), std::vector<std::string>{"text 7 text 6 Courtyard 240"});
        int ticks = 25;
        while (cam.CinematicState() == 3 && ticks < 1000) {
            Step();
            ticks++;
        }
        EXPECT_NEAR(ticks, 240, 1);
        EXPECT_EQ(cam.CinematicState(), 4);
        EXPECT_EQ(levelRules.WarpActive(), c.warps);
        if (c.warps) {
            EXPECT_EQ(levelRules.WarpTag(), 12);
            EXPECT_EQ(levelRules.WarpMapID(), 7);
        }
        hud.ClearMessages();
        TicksToLeave(4);
        EXPECT_EQ(HudMessages(), (std::vector<std::string>{"text 3 480", "text 2 480"})) << "one key left";
    }
    playLoop.Init();
}

// The victory shot: the pawn on its floor in its victory look; at five
// seconds the player object's victory warp starts and the shot fades out;
// at its end the game-over picture goes.
TEST_F(CinematicTest, VictoryShowsThePawnThenWarpsAndEndsInGameOver) {
    pawn->SetOrigin(zavVec3(pawn->Origin().x, pawn->Origin().y, 20.0f));
    pawn->SetFloorHeight(12.0f);
    PlayerFields().bVictoryWarp = true;
    PlayerFields().victoryWarpTID = 5;
    PlayerFields().victoryWarpMapID = 7;
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    hud.TakeEvents();
    PlayTo3(CINEMATIC_VICTORY, 0x8c);
    EXPECT_FLOAT_EQ(pawn->Origin().z, 12.0f);
    EXPECT_EQ(pawn->ModelVariation(), 2);
    EXPECT_EQ(cam.LookAtActor(), pawn);
    EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[0], 0.7854f);
    EXPECT_FLOAT_EQ(cam.TrackAt(0).rotationKeys[7], 38.912f);
    int ticks = 25;
    while (!levelRules.WarpActive() && ticks < 1000) {
        Step();
        levelRules.TakeRequests();  // as the play loop after the camera's step
        ticks++;
    }
    EXPECT_NEAR(ticks, 300, 1);
    EXPECT_EQ(levelRules.WarpTag(), 5);
    // The ease has reached its end: angle 0 relative to the pawn's yaw.
    EXPECT_NEAR(cam.TrackAt(0).angle, static_cast<float>(pawn->Yaw()), 1e-3f);
    EXPECT_EQ(cam.CinematicState(), 4) << "the shot fades out";
    EXPECT_TRUE(hud.GameOver());
    TicksToLeave(4);
    levelRules.TakeRequests();  // the shot's end, reported
    hud.TakeEvents();
    EXPECT_FALSE(hud.GameOver());
    playLoop.Init();
}

// --- testcinematic ---

TEST_F(CinematicTest, TestCinematicCommand) {
    struct Case {
        const char *command;
        bool usage;
        bool runs;
    };
    // Outside a level the command does nothing.
    {
        PrintLog log;
        Cmd_Execute("testcinematic 3");
        EXPECT_FALSE(log.Contains("testcinematic <mode"));
        EXPECT_FALSE(builtinCinematic.running);
    }
    runState.SetPendingState(GS_LEVEL);
    game.Tick();
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    const Case cases[] = {
        {"testcinematic 3", false, true},   {"testcinematic 0", false, true},
        {"testcinematic 5", false, true},   {"testcinematic 05", false, true},
        {"testcinematic 6", true, false},   {"testcinematic 4294967299", true, false},
        {"testcinematic -1", true, false},  {"testcinematic abc", true, false},
        {"testcinematic 2x", true, false},  {"testcinematic", true, false},
        {"testcinematic 1 2", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        PrintLog log;
        Cmd_Execute(c.command);
        EXPECT_EQ(log.Contains("testcinematic <mode (0 - 5)>\n"), c.usage);
        EXPECT_EQ(builtinCinematic.running, c.runs);
        if (c.runs) {
            EXPECT_EQ(camera.CinematicFlags(), SCRIPT);
            EXPECT_EQ(camera.CinematicState(), 1);
        }
    }
    camera.Reset();
    Cmd_Execute("testcinematic 4");
    EXPECT_EQ(builtinCinematic.entry, &cinematicTable[4]);
}

}  // namespace
