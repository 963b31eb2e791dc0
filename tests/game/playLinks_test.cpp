// The play loop's own links, reached by the pieces they serve in a loaded
// world: the sound shaders' obstruction fade and cheat pitches, the built-in
// cinematics' room probe, blend settle and victory end, a particle effect
// that flies through the actor that fired it, and a decaying enemy's squash
// reaching its render model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/aiAccess.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/player/player.h"
#include "game/sound/soundShader.h"
#include "game/sound/soundShaderPlay.h"
#include "game/world/objectManager.h"
#include "playLoopFixture.h"
#include "renderer/renderModel.h"
#include "renderer/rendererFixtures.h"
#include "support/cameraAccess.h"
#include "support/playerAccess.h"
#include "writers/modelWriter.h"

namespace {

// The sources the shaders play on: the volume and pitch last sent to each.
class SourceSound : public RecordingPlaySound {
public:
    struct Source {
        bool inUse = false;
        float volume = 0.0f;
        float pitch = 1.0f;
    };
    int PlaySound(const zavStr &, const float *, float volume, bool, bool, bool) override {
        for (int i = 0; i < SOURCES; i++) {
            if (!src[i].inUse) {
                src[i] = Source();
                src[i].inUse = true;
                src[i].volume = volume;
                return i;
            }
        }
        return -1;
    }
    void StopSound(int i) override {
        if (i >= 0 && i < SOURCES) {
            src[i] = Source();
        }
    }
    bool SoundPlaying(int i) override { return i >= 0 && i < SOURCES && src[i].inUse; }
    uint32_t GetSourceSerial(int i) override { return i >= 0 && i < SOURCES ? 1u : 0u; }
    void SetSourceVolume(int i, float v) override {
        if (i >= 0 && i < SOURCES) {
            src[i].volume = v;
        }
    }
    void SetSourcePitch(int i, float p) override {
        if (i >= 0 && i < SOURCES) {
            src[i].pitch = p;
        }
    }
    static constexpr int SOURCES = 8;
    Source src[SOURCES];
};

class PlayLinks : public PlayFixture {
protected:
    void TearDown() override {
        SoundShader_StopAllShaderSounds();
        SoundShader_InitShaderSounds();
        fxManager.Shutdown();
        PlayFixture::TearDown();
        zavPakFile::Shutdown();
    }

    // A plain solid actor standing at p.
    zavActor *SolidActor(const zavVec3 &p) {
        auto *a = static_cast<zavActor *>(objectManager.ConstructObject("zavActor"));
        a->CallSpawn();
        a->RaiseFlags(AF_SOLID);
        a->SetRadius(32.0f);
        a->SetHeight(64.0f);
        a->SetBBox(zavBBox(zavVec3(-32, -32, 0), zavVec3(32, 32, 64)));
        a->SetPosition(p);
        return a;
    }

    // The sample map without its water; with wall, the two halves share a
    // solid wall along their diagonal instead of an opening.
    static writtenMap_s Rooms(bool wall) {
        writtenMap_s m = SampleMap();
        m.areas[1].flags = 0;
        if (wall) {
            m.sectors[0].link[0] = -1;
            m.sectors[1].link[1] = -1;
        }
        return m;
    }

    // The level starts and its opening fade is over.
    void EnterQuietLevel(const writtenMap_s &m) {
        ASSERT_TRUE(Load(m));
        SpawnPawn();
        runState.SetPendingState(GS_LEVEL);
        game.Tick();
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        camera.Reset();
        builtinCinematic = zavCinematic{};
    }

    // Ticks the play loop until the camera reaches state (or limit ticks);
    // the ticks it took, -1 when it never did.
    int PlayUntil(int state, int limit = 1000) {
        for (int t = 1; t <= limit; t++) {
            PlayTick();
            if (camera.CinematicState() == state) {
                return t;
            }
        }
        return -1;
    }
};

// --- Sound shaders ---

// The fade of an obstructed source asks the world's line of sight from the
// source to the player's pawn: through a wall it fades, in the open it stays;
// the cheat pitches read the actor's tiny-enemies flag and head tracking.
TEST_F(PlayLinks, SoundShadersFadeBehindAWallAndPitchByTheActorsCheats) {
    MountedPak pak({{"sounds/shaders/links_hum.zsnd", "sounds [1] = { { bFadeIfObstructed = 1 bLoop = 1 } }\n"},
                    {"sounds/shaders/links_call.zsnd", "sounds [1] = { { pitch_envelope = { max = 1.2 } } }\n"}});
    ASSERT_TRUE(pak.ok);
    SourceSound sources;
    zavSound *const levelSound = soundSystem;
    soundSystem = &sources;
    struct Case {
        bool wall;
        bool faded;
    };
    for (const Case &c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.wall ? "behind a wall" : "in the open");
        EnterQuietLevel(Rooms(c.wall));
        zavActor *hum = SolidActor(zavVec3(200, 700, 0));  // across the diagonal from the pawn
        SoundShader_InitShaderSounds();
        SoundShader_PlayShader(zavStr("sounds/shaders/links_hum.zsnd"), 0.8f, hum, &hum->Origin().x, false, false);
        ASSERT_TRUE(sources.src[0].inUse);
        for (int t = 0; t < 40; t++) {
            PlayTick();
            game.UpdateSoundListener();
        }
        if (c.faded) {
            EXPECT_LT(SoundShader_ObstructionFade(), 0.8f);
            EXPECT_LT(sources.src[0].volume, 0.8f * 0.8f);
        } else {
            EXPECT_FLOAT_EQ(SoundShader_ObstructionFade(), 1.0f);
            EXPECT_FLOAT_EQ(sources.src[0].volume, 0.8f);
        }
        SoundShader_StopAllShaderSounds();
        runState.SetPendingState(GS_NONE);
        game.Tick();
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        world.UnloadMap();
    }

    EnterQuietLevel(Rooms(false));
    zavActor *tiny = SolidActor(zavVec3(600, 300, 0));
    tiny->RaiseFlags(AF_ALLOWTINYENEMYCHEAT);
    zavActor *headed = SolidActor(zavVec3(800, 300, 0));
    headTrackInfo_s head;
    headed->UseHeadTrack(&head);
    const float up = std::pow(2.0f, 1000.0f / 1200.0f);
    const float down = std::pow(2.0f, -1000.0f / 1200.0f);
    struct Pitch {
        uint32_t cheats;
        zavActor *source;
        float factor;
    };
    const Pitch pitches[] = {
        {0, tiny, 1.0f},
        {GCF_TINYENEMIES, tiny, up},
        {GCF_TINYENEMIES, headed, 1.0f},
        {GCF_BIGHEADS, headed, down},
        {GCF_BIGHEADS, tiny, 1.0f},
    };
    for (const Pitch &p : pitches) {
        runState.SetCheatFlags(p.cheats);
        SoundShader_InitShaderSounds();
        SoundShader_PlayShader(zavStr("sounds/shaders/links_call.zsnd"), 1.0f, p.source, &p.source->Origin().x, false,
                               false);
        ASSERT_TRUE(sources.src[0].inUse);
        EXPECT_NEAR(sources.src[0].pitch, 1.2f * p.factor, 1e-4) << "cheats " << p.cheats;
        SoundShader_StopAllShaderSounds();
    }
    headed->UseHeadTrack(nullptr);
    runState.SetCheatFlags(0);
    soundSystem = levelSound;
}

// --- Cinematics ---

// The death shot's camera keys come from a trial move up through the pawn's
// room: a low ceiling keeps the camera close, an open room swings it overhead.
TEST_F(PlayLinks, TheDeathShotProbesTheRealRoomAboveThePawn) {
    struct Case {
        const char *name;
        float ceiling;
        float angle, distance;
    };
    const Case cases[] = {
        {"open room", 1024.0f, 3.141f, 0.0f},
        {"low ceiling", 100.0f, 4.712f, 102.4f},  // below the first probe, 122.88 up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = Rooms(false);
        for (writtenVertex3_s &v : m.vertices) {
            v.ceilingZ = c.ceiling;
        }
        for (writtenSector_s &sector : m.sectors) {
            sector.flags |= AAF_CEILING;
        }
        EnterQuietLevel(m);
        camera.PlayCinematic(CINEMATIC_DEATH, CINF_SCRIPTDEFAULT);
        ASSERT_GT(PlayUntil(CINSTATE_FADEIN_SHOT, 60), 0);
        EXPECT_FLOAT_EQ(camera.TrackAt(0).rotationKeys[0], c.angle);
        EXPECT_FLOAT_EQ(camera.TrackAt(0).rotationKeys[2], c.distance);
        camera.Reset();
        builtinCinematic = zavCinematic{};
        runState.SetPendingState(GS_NONE);
        game.Tick();
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        world.UnloadMap();
    }
}

// The play loop's own shot ends by settling its blends: the lives and
// life-force counters slide in on the HUD, as at a level's start.
TEST_F(PlayLinks, ThePlayLoopShotEndsWithTheHudCountersSlidingIn) {
    EnterQuietLevel(Rooms(false));
    // The counters of the level's start go first.
    for (int t = 0; t < 400 && (hud.LivesSlide().active || hud.LifeForceSlide().active); t++) {
        PlayTick();
    }
    ASSERT_FALSE(hud.LivesSlide().active || hud.LifeForceSlide().active);
    camera.PlayCinematic(CINEMATIC_PLAYLOOP, CINF_SCRIPTDEFAULT | CINF_BEGINBLACK);
    ASSERT_GT(PlayUntil(CINSTATE_RUNNING, 60), 0);
    PlayLog().clear();
    zavCameraTestAccess::Fields(camera).userInterrupted = true;
    ASSERT_GT(PlayUntil(CINSTATE_IDLE, 200), 0);
    EXPECT_TRUE(PlayLogged("lives slide"));
    EXPECT_TRUE(PlayLogged("life force slide"));
    EXPECT_FALSE(builtinCinematic.running);
}

// Victory without a stored warp: at five seconds the player object starts no
// warp, the shot fades out and its end takes the game-over picture away.
TEST_F(PlayLinks, VictoryWithoutAWarpFadesOutAndEndsTheGameOverPicture) {
    EnterQuietLevel(Rooms(false));
    PlayerFields().bVictoryWarp = false;
    hudEvents.Add(HUDEV_GAME_OVER, 1);
    hud.TakeEvents();
    camera.PlayCinematic(CINEMATIC_VICTORY, 0x8c);
    ASSERT_GT(PlayUntil(CINSTATE_FADEIN_SHOT, 60), 0);
    EXPECT_EQ(levelPawn.Puppet()->ModelVariation(), 2);
    // The shot's five seconds run from its start at full black.
    const int shot = PlayUntil(CINSTATE_FADEOUT_SHOT, 400);
    EXPECT_NEAR(shot, 300, 2);
    EXPECT_TRUE(hud.GameOver()) << "the picture stays while the shot fades";
    ASSERT_GT(PlayUntil(CINSTATE_IDLE, 200), 0);
    EXPECT_FALSE(hud.GameOver());
}

// --- Particle effects ---

// An effect fired from behind its source flies on through it, moved by its
// own tick through the collision model and the game's link, and is stopped
// by the next actor; one that nobody fired stops at the first actor.
TEST_F(PlayLinks, AnEffectFliesThroughTheActorThatFiredItAndStopsAtTheNext) {
    MountedPak pak({{"fx/links.zfx",
                     "fx [1] = {\n{ instances = 1 scale = 1 lifeTime = 60 translation = { 1 0 0 } "
                     "forwardSpeed = 600 onCollideActor = 1 }\n}\n"}});
    ASSERT_TRUE(pak.ok);
    ASSERT_TRUE(fxManager.Load("fx/links.zfx")->bLoaded);
    EnterQuietLevel(Rooms(false));
    zavActor *shooter = SolidActor(zavVec3(400, 100, 0));
    zavActor *next = SolidActor(zavVec3(700, 100, 0));
    struct Case {
        const char *name;
        zavActor *source;
        float stopBefore;  // the effect ends short of this x
        float passed;      // ... and beyond this one
    };
    const Case cases[] = {
        {"fired by the first actor", shooter, 700.0f - 32.0f, 400.0f + 32.0f},
        {"fired by nobody", nullptr, 400.0f - 32.0f, 300.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zavQuat identity(0.0f, 0.0f, 0.0f, 1.0f);
        zavFx *fx = fxManager.Spawn(zavStr("fx/links.zfx"), c.source, zavVec3(0, 0, 0), zavVec3(300, 100, 16), identity,
                                    world.GetSector(0), nullptr, true);
        ASSERT_NE(fx, nullptr);
        fx->AddRef();  // kept readable after its removal
        for (int t = 0; t < 60 && !fx->IsStale(); t++) {
            objectManager.UpdateGameObjects();
        }
        EXPECT_TRUE(fx->IsStale());
        EXPECT_LT(fx->Origin().x, c.stopBefore);
        EXPECT_GT(fx->Origin().x, c.passed);
        fx->RemoveRef();
        objectManager.UpdateGameObjects();
    }
    EXPECT_FALSE(shooter->IsStale());
    EXPECT_FALSE(next->IsStale());
}

// --- Enemies ---

// A dead enemy that will rise again decays in its own think, and its render
// model, posed as the scene poses it, flattens by the decay.
TEST_F(PlayLinks, ADecayingEnemysSquashReachesItsRenderModel) {
    writtenModel_s model;
    model.nodes.resize(1);
    model.nodes[0].objects.push_back({{TriangleSurface("models/links/skin")}});
    MountedPak pak({{"models/links/enemy.bin", WriteModel(model)}});
    ASSERT_TRUE(pak.ok);
    EnterQuietLevel(Rooms(false));
    auto *ai = static_cast<zavAI *>(objectManager.ConstructObject("zavAI"));
    ai->SetOrigin(zavVec3(300, 100, 0));
    ai->CallSpawn();
    ai->SetPosition(zavVec3(300, 100, 0));
    ai->SetModel(zavStr("models/links/enemy.bin"), zavStr(""));
    ASSERT_NE(ai->RenderModel(), nullptr);
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).regenerate = 1;
    ai->SetSpawnFlags1(0x400000);
    zavAITestAccess::Fields(ai).deadThreshold = 0.0f;
    zavRenderModel *rm = ai->RenderModel();
    auto rowLength = [](const zavMatrix &m, int row) {
        return std::sqrt(m.m[row * 4] * m.m[row * 4] + m.m[row * 4 + 1] * m.m[row * 4 + 1] +
                         m.m[row * 4 + 2] * m.m[row * 4 + 2]);
    };
    // 120 thinks: a decay of 30, t = 0.5: wider by 1.125, a quarter lower.
    for (int t = 0; t < 120; t++) {
        objectManager.UpdateGameObjects();
    }
    EXPECT_FLOAT_EQ(ai->DecayTime(), 30.0f);
    rm->UpdateNodeTransforms();
    EXPECT_NEAR(rowLength(rm->Node(0).matrix, 0), 1.125f, 1e-4f);
    EXPECT_NEAR(rowLength(rm->Node(0).matrix, 1), 1.125f, 1e-4f);
    EXPECT_NEAR(rowLength(rm->Node(0).matrix, 2), 0.75f, 1e-4f);
}

}  // namespace
