// Cinematics: the fade state machine in the camera's tick, the start flags,
// the overlay (fade quad, letterbox bars), the six built-in cinematics with a
// stand-in player, and the testcinematic command.
#include "game/view/cinematic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "game/actors/actor.h"
#include "game/hud/credits.h"
#include "game/view/camera.h"
#include "game/world/sector.h"
#include "renderer/fakeRHI.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "support/cameraFakes.h"
#include "support/worldFakes.h"

namespace {

constexpr uint32_t kScript = CINF_SCRIPTDEFAULT;  // 12

// The player stand-in: counts the looping-sound stops and the sounds played.
class TestPuppet : public zavActor {
public:
    void StopLoopingSounds() override { loopStops++; }
    void PlaySound(const zavStr &shader) override { sounds.push_back(shader.c_str()); }
    int loopStops = 0;
    std::vector<std::string> sounds;
};

// What the hooks saw.
struct Calls {
    bool levelPlaying = true;
    zavActor *player = nullptr;
    bool displayFlag = false;
    std::vector<bool> displaySets;
    std::vector<bool> locks;
    int changeMaps = 0;
    int removeEffects = 0;
    std::vector<float> roomProbes;
    float failHeight = 0.0f;  // the room probe at this height fails (0: none)
    bool probeFinds = false;
    zavVec3 probePoint;
    std::vector<float> probes;
    int deaths = 0;
    int keyStarts = 0;
    zavActor *keyPlayer = nullptr;
    int keyWarps = 0;
    int checkKeys = 0;
    int settles = 0;
    int victoryWarps = 0;
    bool victoryWarpStarts = false;
    int victoryEnds = 0;
    std::vector<std::string> bigTexts;
};
Calls g;

// Gameplay as the cinematics see it, answering and recording through g.
class RecordingCinematicGame : public zavFakeCinematicGame {
public:
    bool LevelPlaying() override { return g.levelPlaying; }
    zavActor *Player() override { return g.player; }
    bool DisplayFlag() override { return g.displayFlag; }
    void SetDisplayFlag(bool on) override {
        g.displaySets.push_back(on);
        g.displayFlag = on;
    }
    void SetCinematicLock(bool on) override { g.locks.push_back(on); }
    void ChangeMap() override { g.changeMaps++; }
    void RemoveAllEffects() override { g.removeEffects++; }
    bool RoomClear(zavActor *, float h) override {
        g.roomProbes.push_back(h);
        return h != g.failHeight;
    }
    bool Probe(zavActor *, float d, zavVec3 &point) override {
        g.probes.push_back(d);
        point = g.probePoint;
        return g.probeFinds;
    }
    void DeathHandling(zavCamera &) override { g.deaths++; }
    void KeyPickupStart(zavActor *p) override {
        g.keyStarts++;
        g.keyPlayer = p;
    }
    void KeyPickupWarp() override { g.keyWarps++; }
    void CheckKeys() override { g.checkKeys++; }
    void SettleBlends() override { g.settles++; }
    bool StartVictoryWarp() override {
        g.victoryWarps++;
        return g.victoryWarpStarts;
    }
    void VictoryEnd() override { g.victoryEnds++; }
    void DrawBigText(const char *text, float, float, float, bool, uint32_t, uint32_t) override {
        g.bigTexts.push_back(text);
    }
};

class CinematicTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_worldFakes.Install();
        g = Calls{};
        g.player = &m_player;
        rhiMatrixStack->Init();
        renderResourcesLocal.Init();
        SetCinematicGame(&m_game);
        builtinCinematic = zavCinematic{};
        m_player.m_vOrigin = zavVec3(100.0f, 200.0f, 30.0f);
        m_player.Flags() |= AF_NODRAW;
        cam = std::make_unique<zavCamera>();
    }
    void TearDown() override {
        cam->ClearLookAtActor();
        cam.reset();
        camera.Reset();
        builtinCinematic = zavCinematic{};
        SetCinematicGame(nullptr);
        renderResourcesLocal.Release();
        zavWorldFakes::Uninstall();
    }
    zavWorldFakes m_worldFakes;
    void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            cam->Tick();
        }
    }
    // Ticks until the state changes; the number of ticks it took.
    int TicksToLeave(int state, int limit = 2000) {
        for (int n = 1; n <= limit; n++) {
            cam->Tick();
            if (cam->state != state) {
                return n;
            }
        }
        return -1;
    }
    // From idle through the fade to black and in to the running shot.
    void RunTo3(uint32_t flags) {
        cam->StartCinematic(flags);
        ASSERT_GT(TicksToLeave(1), 0);
        ASSERT_GT(TicksToLeave(2), 0);
        ASSERT_EQ(cam->state, 3);
    }
    void PlayTo3(int mode, uint32_t flags = kScript) {
        cam->PlayCinematic(mode, flags);
        ASSERT_GT(TicksToLeave(1), 0);
        ASSERT_GT(TicksToLeave(2), 0);
        ASSERT_EQ(cam->state, 3);
    }

    FakeRHI rhi;
    TestPuppet m_player;  // outlives the camera's reference
    std::unique_ptr<zavCamera> cam;
    RecordingCinematicGame m_game;
};

// --- the state machine ---

TEST_F(CinematicTest, FullWalkThroughTheStates) {
    cam->StartCinematic(kScript);
    EXPECT_EQ(cam->state, 1);
    EXPECT_FLOAT_EQ(cam->fade, 0.0f);
    EXPECT_FALSE(cam->active);
    // The fade first exceeds 1 at 25/24.
    EXPECT_EQ(TicksToLeave(1), 25);
    EXPECT_EQ(cam->state, 2);
    EXPECT_FLOAT_EQ(cam->fade, 1.0f);
    EXPECT_TRUE(cam->active);
    EXPECT_EQ(TicksToLeave(2), 25);
    EXPECT_EQ(cam->state, 3);
    EXPECT_FLOAT_EQ(cam->fade, 0.0f);
    Ticks(100);
    EXPECT_EQ(cam->state, 3) << "a running shot waits for its end";
    cam->StopCinematic();
    EXPECT_EQ(cam->state, 4);
    EXPECT_EQ(TicksToLeave(4), 25);
    EXPECT_EQ(cam->state, 5);
    EXPECT_FLOAT_EQ(cam->fade, 1.0f);
    EXPECT_FALSE(cam->active);
    EXPECT_EQ(TicksToLeave(5), 25);
    EXPECT_EQ(cam->state, 6);
    EXPECT_FLOAT_EQ(cam->fade, 0.0f);
    EXPECT_EQ(TicksToLeave(6), 1);
    EXPECT_EQ(cam->state, 0);
    Ticks(10);
    EXPECT_EQ(cam->state, 0);
    EXPECT_FLOAT_EQ(cam->fade, 0.0f);
}

TEST_F(CinematicTest, FadeRisesAndFallsByOneTwentyFourth) {
    cam->StartCinematic(kScript);
    Ticks(12);
    EXPECT_NEAR(cam->fade, 0.5f, 1e-5f);
    TicksToLeave(1);
    Ticks(6);
    EXPECT_NEAR(cam->fade, 0.75f, 1e-5f);
}

TEST_F(CinematicTest, StartFlagsChooseTheFirstState) {
    struct Case {
        uint32_t flags;
        int state;
        float fade;
        bool active;
    };
    const Case cases[] = {
        {kScript, 1, 0.0f, false},           {CINF_BEGINBLACK, 2, 1.0f, true},
        {CINF_FADEBACKONLY, 5, 1.0f, false}, {CINF_BEGINBLACK | CINF_FADEBACKONLY, 5, 1.0f, false},
        {CINF_CHANGEMAP, 1, 0.0f, false},  // not running: a new fade
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        cam->Reset();
        cam->StartCinematic(c.flags);
        EXPECT_EQ(cam->state, c.state);
        EXPECT_FLOAT_EQ(cam->fade, c.fade);
        EXPECT_EQ(cam->active, c.active);
        EXPECT_EQ(cam->flags, c.flags);
    }
}

TEST_F(CinematicTest, StartClearsInterruptTremorAndTakesThePlayersSector) {
    zavSector sector{};
    m_player.m_pSector = &sector;
    cam->userInterrupted = true;
    cam->Tremor() = zavVec3(1.0f, 2.0f, 3.0f);
    cam->StartCinematic(kScript);
    EXPECT_FALSE(cam->userInterrupted);
    EXPECT_FLOAT_EQ(cam->tremor.x, 0.0f);
    EXPECT_FLOAT_EQ(cam->tremor.z, 0.0f);
    EXPECT_EQ(cam->drawDistanceSource, &sector);
    m_player.m_pSector = nullptr;
    g.player = nullptr;
    cam->StartCinematic(kScript);
    EXPECT_EQ(cam->drawDistanceSource, nullptr);
}

TEST_F(CinematicTest, ChangeMapWhileRunningOnlyFadesOut) {
    RunTo3(kScript);
    cam->SetRotationTrack(1, 1, 2, 3, 4);
    cam->SetFinalView(1);
    cam->Tremor() = zavVec3(0.5f, 0.0f, 0.0f);
    g.displaySets.clear();
    g.locks.clear();
    cam->StartCinematic(CINF_CHANGEMAP);
    EXPECT_EQ(cam->state, 4);
    EXPECT_EQ(cam->flags, static_cast<uint32_t>(CINF_CHANGEMAP));
    EXPECT_FLOAT_EQ(cam->tracks[1].rotationKeys[3], 4.0f) << "tracks kept";
    EXPECT_EQ(cam->CurrentView(), &cam->tracks[1]);
    EXPECT_FLOAT_EQ(cam->tremor.x, 0.5f);
    EXPECT_TRUE(g.displaySets.empty());
    EXPECT_TRUE(g.locks.empty());
    EXPECT_EQ(g.changeMaps, 0);
    // At full black the screen is cleared and the map changes, once.
    TicksToLeave(4);
    EXPECT_EQ(g.changeMaps, 1);
    EXPECT_EQ(cam->state, 5);
}

TEST_F(CinematicTest, ChangeMapFlagAtTheFirstFullBlack) {
    cam->StartCinematic(CINF_CHANGEMAP);
    TicksToLeave(1);
    EXPECT_EQ(g.changeMaps, 1);
    TicksToLeave(2);
    cam->StopCinematic();
    TicksToLeave(4);
    EXPECT_EQ(g.changeMaps, 2);
}

TEST_F(CinematicTest, LockAndDisplayFlagAcrossTheCinematic) {
    struct Case {
        uint32_t flags;
        bool displayBefore;
        std::vector<bool> locks;
        bool displayAfter;
        int loopStops;
    };
    const Case cases[] = {
        {CINF_LOCKGAME | CINF_UNLOCKATEND, true, {true, false}, true, 1},
        {CINF_LOCKGAME | CINF_UNLOCKATEND, false, {true, false}, false, 1},
        {CINF_LOCKGAME, true, {true}, false, 1},  // left locked, flag not back
        {CINF_UNLOCKATEND, true, {false}, true, 0},
        {0, true, {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " display " << c.displayBefore);
        cam->Reset();
        g.locks.clear();
        g.displayFlag = c.displayBefore;
        m_player.loopStops = 0;
        RunTo3(c.flags);
        EXPECT_FALSE(g.displayFlag) << "cleared while the cinematic runs";
        EXPECT_EQ(cam->savedFlag, c.displayBefore);
        cam->StopCinematic();
        TicksToLeave(4);
        EXPECT_EQ(g.locks, c.locks);
        EXPECT_EQ(g.displayFlag, c.displayAfter);
        EXPECT_EQ(m_player.loopStops, c.loopStops);
    }
}

TEST_F(CinematicTest, EndReleasesLookAtActorAndEffectsGoAtFirstBlack) {
    cam->StartCinematic(kScript);
    cam->SetLookAtActor(&m_player);
    EXPECT_EQ(m_player.RefCount(), 1);
    TicksToLeave(1);
    EXPECT_EQ(g.removeEffects, 1);
    TicksToLeave(2);
    cam->StopCinematic();
    TicksToLeave(4);
    EXPECT_EQ(cam->LookAtActor(), nullptr);
    EXPECT_EQ(m_player.RefCount(), 0);
    EXPECT_EQ(g.removeEffects, 1);
}

TEST_F(CinematicTest, CreditsRunOnlyInTheRunningState) {
    cam->StartCinematic(CINF_CREDITS);
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f);
    TicksToLeave(1);
    TicksToLeave(2);
    EXPECT_FLOAT_EQ(credits.LineY(0), 240.0f) << "no scrolling while fading";
    Ticks(4);
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.0f);
    cam->StopCinematic();
    Ticks(3);
    EXPECT_FLOAT_EQ(credits.LineY(0), 239.0f);
}

TEST_F(CinematicTest, WorksWithoutAnyGameplay) {
    zavFakeCinematicGame noGame;
    SetCinematicGame(&noGame);
    cam->PlayCinematic(CINEMATIC_DEATH, kScript);
    EXPECT_GT(TicksToLeave(1), 0);
    EXPECT_GT(TicksToLeave(2), 0);
    // No player, and death handling that only fades out: the shot ends at 6 s.
    EXPECT_GT(TicksToLeave(3), 300);
    EXPECT_EQ(cam->state, 4);
    TicksToLeave(4);
    TicksToLeave(5);
    TicksToLeave(6);
    EXPECT_EQ(cam->state, 0);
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
        cam->flags = c.flags;
        cam->active = c.active;
        cam->fade = c.fade;
        cam->Draw();
        ASSERT_EQ(rhi.draws.size(), c.draws);
        EXPECT_TRUE(rhi.blend);
        const Quad fadeQuad = QuadOf(rhi.draws[0]);
        EXPECT_FLOAT_EQ(fadeQuad.x0, 0.0f);
        EXPECT_FLOAT_EQ(fadeQuad.y0, 0.0f);
        EXPECT_FLOAT_EQ(fadeQuad.x1, 640.0f);
        EXPECT_FLOAT_EQ(fadeQuad.y1, 480.0f);
        EXPECT_EQ(fadeQuad.r + fadeQuad.g + fadeQuad.b, 0);
        EXPECT_EQ(fadeQuad.a, c.alpha);
        EXPECT_EQ(rhi.draws[0].boundTexture, renderResourcesLocal.whiteTexture->RHITexture());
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

TEST_F(CinematicTest, DrawShowsCreditsBetweenFadeAndBars) {
    std::vector<std::string> &texts = g.bigTexts;
    RunTo3(CINF_CREDITS);
    Ticks(40);  // the first lines are up
    rhi.draws.clear();
    cam->Draw();
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], zavCredits::Line(0).text);
    EXPECT_EQ(rhi.draws.size(), 3u) << "the big text is drawn by gameplay";
    cam->flags = 0;
    texts.clear();
    cam->Draw();
    EXPECT_TRUE(texts.empty());
}

// --- built-in cinematics ---

TEST_F(CinematicTest, PlayCinematicSetsTheRecordAndView) {
    cam->PlayCinematic(CINEMATIC_VICTORY, 0x8c);
    EXPECT_TRUE(builtinCinematic.running);
    EXPECT_EQ(builtinCinematic.entry, &cinematicTable[CINEMATIC_VICTORY]);
    EXPECT_EQ(builtinCinematic.done, 0);
    EXPECT_FLOAT_EQ(builtinCinematic.time, 0.0f);
    EXPECT_EQ(cam->CurrentView(), &cam->tracks[0]);
    EXPECT_EQ(cam->flags, 0x8cu);
    EXPECT_EQ(cam->state, 1);
}

TEST_F(CinematicTest, PlayCinematicRefusesUnknownModes) {
    PrintLog log;
    for (int mode : {-1, 6, 1000}) {
        cam->PlayCinematic(mode, kScript);
        EXPECT_FALSE(builtinCinematic.running) << mode;
        EXPECT_EQ(cam->state, 0) << mode;
    }
    EXPECT_TRUE(log.Contains("no cinematic 6"));
}

TEST_F(CinematicTest, DeathStartChoosesKeysByTheRoomAbove) {
    struct Case {
        float fails;  // 0: all clear
        float keys[8];
        std::vector<float> probes;
    };
    const Case cases[] = {
        {0.0f, {3.141f, 0.0f, 0.0f, 0.0f, 204.8f, 102.4f, 0.0f, 0.0f}, {122.88f, 81.92f, 40.96f}},
        {40.96f, {4.712f, 1.572f, 20.48f, 10.24f, 204.8f, 81.92f, 0.0f, 0.0f}, {122.88f, 81.92f, 40.96f}},
        {81.92f, {4.712f, 1.309f, 61.44f, 51.2f, 204.8f, 61.44f, 0.0f, 0.0f}, {122.88f, 81.92f}},
        {122.88f, {4.712f, 1.309f, 102.4f, 92.16f, 204.8f, 51.2f, 0.0f, 0.0f}, {122.88f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "fails at " << c.fails);
        cam->Reset();
        g.failHeight = c.fails;
        g.roomProbes.clear();
        cam->PlayCinematic(CINEMATIC_DEATH, kScript);
        EXPECT_TRUE(g.roomProbes.empty()) << "the start waits for full black";
        TicksToLeave(1);
        EXPECT_EQ(g.roomProbes, c.probes);
        for (int i = 0; i < 8; i++) {
            EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[i], c.keys[i]) << i;
        }
    }
}

// Without a player there is no room to probe: the shot takes the open-room
// keys instead of asking about a room above nobody.
TEST_F(CinematicTest, DeathStartWithoutAPlayerProbesNoRoom) {
    g.player = nullptr;
    g.failHeight = 40.96f;
    cam->PlayCinematic(CINEMATIC_DEATH, kScript);
    TicksToLeave(1);
    EXPECT_TRUE(g.roomProbes.empty());
    EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[0], 3.141f);
}

TEST_F(CinematicTest, DeathShotShowsThePlayerThenHandsOverAtSixSeconds) {
    m_player.m_pitch = 0.3f;
    m_player.m_roll = 0.2f;
    m_player.m_yaw = 0.0f;
    cam->fov = 90.0f;
    cam->PlayCinematic(CINEMATIC_DEATH, kScript);
    TicksToLeave(1);
    EXPECT_FLOAT_EQ(cam->fov, 74.0f);
    EXPECT_FLOAT_EQ(m_player.m_pitch, 0.0f);
    EXPECT_FLOAT_EQ(m_player.m_roll, 0.0f);
    EXPECT_EQ(cam->LookAtActor(), &m_player);
    EXPECT_EQ(m_player.Flags() & AF_NODRAW, 0u);
    // The view circles down about the player: height 204.8 toward 102.4.
    int ticks = 0;
    while (g.deaths == 0 && ticks < 1000) {
        cam->Tick();
        ticks++;
        if (ticks == 1) {
            EXPECT_EQ(cam->state, 2);
            EXPECT_NEAR(cam->tracks[0].eye.z, 30.0f + 204.8f, 1e-3f);
        }
    }
    EXPECT_EQ(g.deaths, 1);
    EXPECT_NEAR(ticks, 360, 1);
    EXPECT_NEAR(cam->tracks[0].eye.z, 30.0f + 102.4f, 0.5f);
    EXPECT_NEAR(cam->tracks[0].eye.x, 100.0f, 1e-3f);
    Ticks(100);
    EXPECT_EQ(g.deaths, 1) << "once";
    EXPECT_EQ(cam->state, 3) << "the death handling's map change ends the shot";
    // The play loop's map change fades out; the end hides the player again.
    cam->StartCinematic(CINF_CHANGEMAP);
    TicksToLeave(4);
    EXPECT_NE(m_player.Flags() & AF_NODRAW, 0u);
    EXPECT_EQ(g.removeEffects, 2);
    EXPECT_FALSE(builtinCinematic.running);
    EXPECT_EQ(builtinCinematic.entry, nullptr);
    EXPECT_EQ(g.changeMaps, 1);
}

TEST_F(CinematicTest, DeathShotEndsEarlyOnInterrupt) {
    PlayTo3(CINEMATIC_DEATH2);
    Ticks(10);
    EXPECT_EQ(g.deaths, 0);
    cam->userInterrupted = true;
    cam->Tick();
    EXPECT_EQ(g.deaths, 1);
    Ticks(5);
    EXPECT_EQ(g.deaths, 1);
}

TEST_F(CinematicTest, SecondDeathKeysAndProbe) {
    g.probeFinds = false;
    PlayTo3(CINEMATIC_DEATH2);
    const float keys[8] = {0.0f, 6.28f, 102.4f, 10.24f, 102.4f, 153.6f, 0.0f, 0.0f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[i], keys[i]) << i;
    }
    EXPECT_EQ(g.probes, std::vector<float>{358.4f});
    EXPECT_FLOAT_EQ(m_player.m_vOrigin.z, 30.0f) << "nothing found: the player stays";
    // A point outside any sector leaves the player where it is too.
    cam->Reset();
    g.probeFinds = true;
    g.probePoint = zavVec3(1.0f, 2.0f, 3.0f);
    PlayTo3(CINEMATIC_DEATH2);
    EXPECT_FLOAT_EQ(m_player.m_vOrigin.x, 100.0f);
}

TEST_F(CinematicTest, FallToDeath) {
    PlayTo3(CINEMATIC_FALLDEATH);
    ASSERT_EQ(m_player.sounds.size(), 1u);
    EXPECT_EQ(m_player.sounds[0], "sounds/shaders/generic_25_halvo_fall_to_death.zsnd");
    EXPECT_EQ(g.probes, (std::vector<float>{358.4f, -153.6f}));
    EXPECT_FLOAT_EQ(m_player.m_vVelocity.z, -9.216f);
    const float yaw = m_player.m_yaw;
    cam->Tick();
    EXPECT_NEAR(zavAngle::Wrap(m_player.m_yaw - yaw), zavMath::Deg2Rad(2.0f), 1e-5f);
    // The focus follows the player.
    m_player.m_vOrigin.z = -500.0f;
    cam->Tick();
    EXPECT_FLOAT_EQ(cam->GetFocusView().z, -500.0f);
    int ticks = 0;
    while (g.deaths == 0 && ticks < 1000) {
        cam->Tick();
        ticks++;
    }
    EXPECT_EQ(g.deaths, 1);
    EXPECT_LT(ticks, 240);
}

TEST_F(CinematicTest, FallZoomSlowsOnceThePlayerIsFarBelow) {
    PlayTo3(CINEMATIC_FALLDEATH);
    // The eye's target is where the player stands (the probe found nothing).
    struct Case {
        float playerZ;
        float factor;
    };
    for (const Case &c : {Case{0.0f, 0.125f}, Case{-200.0f, 0.03125f}}) {
        SCOPED_TRACE(c.playerZ);
        cam->tracks[0].eye = zavVec3(100.0f, 200.0f, 50.0f);
        m_player.m_vOrigin.z = c.playerZ;
        const float before = cam->tracks[0].eye.z;
        cam->Tick();
        // Target z is the player's start height, 30.
        EXPECT_NEAR(cam->tracks[0].eye.z, before + (30.0f - before) * c.factor * 0.25f, 1e-4f);
    }
}

TEST_F(CinematicTest, PlayLoopCinematicRunsTwoShots) {
    PlayTo3(CINEMATIC_PLAYLOOP, 13);
    const float shot1[8] = {0.0f, 12.56f, 122.88f, 97.28f, 30.72f, 112.64f, 5.12f, 102.4f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[i], shot1[i]) << i;
    }
    int ticks = 25;
    while (builtinCinematic.done == 0 && ticks < 2000) {
        cam->Tick();
        ticks++;
    }
    EXPECT_NEAR(ticks, 480, 1);
    const float shot2[8] = {12.56f, 12.56f, 97.28f, 112.64f, 112.64f, 56.32f, 102.4f, 46.08f};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[i], shot2[i]) << i;
    }
    EXPECT_EQ(cam->state, 3);
    cam->userInterrupted = true;  // ignored in the second shot
    EXPECT_NEAR(TicksToLeave(3), 180, 1);
    EXPECT_EQ(cam->state, 4);
    TicksToLeave(4);
    EXPECT_EQ(g.settles, 1);
    EXPECT_EQ(g.removeEffects, 1) << "begun black: only the end removes them";
}

TEST_F(CinematicTest, PlayLoopCinematicInterruptedInTheFirstShot) {
    PlayTo3(CINEMATIC_PLAYLOOP, 13);
    Ticks(30);
    cam->userInterrupted = true;
    cam->Tick();
    EXPECT_EQ(cam->state, 4);
}

// After four seconds the key's warp is asked for and the shot fades out
// whether or not a warp started (a warp in the same map leaves the game
// running the shot otherwise).
TEST_F(CinematicTest, KeyPickup) {
    g.keyWarps = 0;
    m_player.Flags() |= AF_NODRAW;
    PlayTo3(CINEMATIC_KEYPICKUP);
    EXPECT_EQ(cam->LookAtActor(), nullptr);
    EXPECT_EQ(g.keyPlayer, &m_player);
    EXPECT_EQ(m_player.Flags() & AF_NODRAW, 0u);
    int ticks = 25;
    while (g.keyWarps == 0 && ticks < 1000) {
        cam->Tick();
        ticks++;
    }
    EXPECT_NEAR(ticks, 240, 1);
    EXPECT_EQ(cam->state, 4);
    Ticks(10);
    EXPECT_EQ(g.keyWarps, 1);
    TicksToLeave(4);
    EXPECT_EQ(g.checkKeys, 1);
}

TEST_F(CinematicTest, Victory) {
    m_player.m_floorHeight = 12.0f;
    PlayTo3(CINEMATIC_VICTORY, 0x8c);
    EXPECT_FLOAT_EQ(m_player.m_vOrigin.z, 12.0f);
    EXPECT_EQ(m_player.ModelVariation(), 2);
    EXPECT_EQ(cam->LookAtActor(), &m_player);
    EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[0], 0.7854f);
    EXPECT_FLOAT_EQ(cam->tracks[0].rotationKeys[7], 38.912f);
    int ticks = 25;
    while (g.victoryWarps == 0 && ticks < 1000) {
        cam->Tick();
        ticks++;
    }
    EXPECT_NEAR(ticks, 300, 1);
    // The ease has reached its end: angle 0 relative to the player's yaw.
    EXPECT_NEAR(cam->tracks[0].angle, static_cast<float>(m_player.m_yaw), 1e-3f);
    EXPECT_EQ(cam->state, 4) << "the warp did not start";
    TicksToLeave(4);
    EXPECT_EQ(g.victoryEnds, 1);
    EXPECT_EQ(g.victoryWarps, 1);
}

// --- testcinematic ---

TEST_F(CinematicTest, TestCinematicCommand) {
    struct Case {
        const char *command;
        bool playing;
        bool usage;
        bool runs;
    };
    const Case cases[] = {
        {"testcinematic 3", true, false, true},   {"testcinematic 0", true, false, true},
        {"testcinematic 5", true, false, true},   {"testcinematic 05", true, false, true},
        {"testcinematic 6", true, true, false},   {"testcinematic 4294967299", true, true, false},
        {"testcinematic -1", true, true, false},  {"testcinematic abc", true, true, false},
        {"testcinematic 2x", true, true, false},  {"testcinematic", true, true, false},
        {"testcinematic 1 2", true, true, false}, {"testcinematic 3", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        g.levelPlaying = c.playing;
        PrintLog log;
        Cmd_Execute(c.command);
        EXPECT_EQ(log.Contains("testcinematic <mode (0 - 5)>\n"), c.usage);
        EXPECT_EQ(builtinCinematic.running, c.runs);
        if (c.runs) {
            EXPECT_EQ(camera.flags, kScript);
            EXPECT_EQ(camera.state, 1);
        }
    }
    camera.Reset();
    g.levelPlaying = true;
    Cmd_Execute("testcinematic 4");
    EXPECT_EQ(builtinCinematic.entry, &cinematicTable[4]);
}

}  // namespace
