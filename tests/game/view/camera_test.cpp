/*
 * Checks the camera's view tracks, look-at reference, cinematic state, per-tick update and render
 * view setup against values worked out by hand. A fixture gives each test a new zavCamera, a fixed
 * 640x480 screen and a counting scene hook. Tests usually set fields directly through
 * zavCameraTestAccess, run Tick or SetupView, then read the result back through the public
 * getters. The screen size, cvars, scene slot and hub table are shared outside the fixture, so
 * TearDown has to put them back before another test runs.
 */
#include "game/view/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/actor.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/gameExports.h"
#include "game/gameLocal.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/eventQueue.h"
#include "platform/system.h"
#include "renderer/fakeRHI.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "rhi/rhiMatrixStack.h"
#include "support/cameraAccess.h"
#include "support/fatalCapture.h"
#include "support/gameFakes.h"
#include "support/gameSceneFakes.h"
#include "support/hubTableAccess.h"

namespace {

constexpr float PI_F = zavMath::pi;
constexpr float TICK = 1.0f / 60.0f;

// The hook reads this at call time, so a table row can switch the collision view without
// installing another hook. SetUp resets it together with the call counter.
bool g_showCollision = false;
int g_sceneCalls = 0;

// The scene's collision view and its part of the view, counted.
class CountingCameraSceneHooks : public zavFakeGameScene {
public:
    bool ShowCollision() override { return g_showCollision; }
    void SetupView(const zavRenderView &, const zavQuat &) override { g_sceneCalls++; }
};

// Owns the camera under test, two actors it may refer to, and the scene hooks. SetUp saves the
// shared screen size before changing it, and TearDown undoes the changes in the shared objects.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_showCollision = false;
        g_sceneCalls = 0;
        // SetupView calls through this slot and fails a check when it is empty, so the hooks go in
        // before a test can use the camera.
        gameScene.Install(&m_sceneHooks);
        m_oldW = sys->m_width;
        m_oldH = sys->m_height;
        m_oldAspect = sys->m_aspect;
        // The size table expects exactly these numbers, and the projection test expects the screen
        // centre at half of them, (320, 240).
        sys->m_width = 640;
        sys->m_height = 480;
        sys->m_aspect = 640.0f / 480.0f;
        // The cvar's value is added to the far plane, so a value left by another test would shift
        // the expected distances.
        Cvar_Set("r_zfarextent", "0");
        cam = std::make_unique<zavCamera>();
    }
    void TearDown() override {
        // Drops the counted reference while camera and actor both still exist. The hooks are taken
        // out only after the camera is gone.
        cam->ClearLookAtActor();
        cam.reset();
        gameScene.Install(nullptr);
        // Within these tests a hub comes from SetExtendedDrawDistance. Rebuilding the table from
        // cleared definitions keeps that hub from leaking into later tests, and the null check in
        // that helper then builds a new one.
        if (hubTable.CurrentHub() != nullptr) {
            g_extendeddrawdistance.Set("0");
            gameDefs.MapDefs().Clear();
            hubTable.Build();
        }
        sys->m_width = m_oldW;
        sys->m_height = m_oldH;
        sys->m_aspect = m_oldAspect;
        Cvar_Set("r_zfarextent", "0");
    }

    // Runs whole ticks back to back. Track time carries over between calls, so Ticks(90) followed
    // by Ticks(60) leaves a track at 2.5 s.
    void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            cam->Tick();
        }
    }

    // Gameplay's extra draw distance as the game gives it: the current map's
    // "maxDistance" in its hub, with the option on.
    void SetExtendedDrawDistance(float distance) {
        // The hub is built on the first call of a test. Later calls, such as the rows of the far
        // plane table, only change the distance.
        if (hubTable.CurrentHub() == nullptr) {
            const std::string defs = "cam 1 { map_1 \"cam.map\" mapid_1 1 maxDistance_1 0 }";
            // One byte more than the text, so the copy takes the string's terminating zero along.
            // The length given to OpenBuffer leaves that zero out.
            char *buf = static_cast<char *>(zavMalloc(static_cast<int>(defs.size()) + 1, &g_heapStatic));
            std::memcpy(buf, defs.data(), defs.size() + 1);
            zavLexer *lex = zavParser::OpenBuffer("defs/mapInfo.txt", buf, static_cast<int>(defs.size()));
            gameDefs.MapDefs().Parse(lex);
            zavParser::Close();
            // Build reads the parsed definitions, so it follows Parse. ChangeMap then needs the
            // built table to find the map by its name.
            hubTable.Build();
            // Only the hub lookup of the load matters: the map file is not there.
            hubTable.ChangeMap("cam.map");
            hubManager.LoadNewMap();
            runState.SetPendingState(0);
            // A fatal assertion returns from this helper only: it keeps the line below from using
            // a null hub, but the calling test carries on.
            ASSERT_NE(hubTable.CurrentHub(), nullptr);
        }
        // Written straight into the hub, so no new definitions are needed for each distance. Index
        // 0 belongs to the definition's map_1, the map just changed to.
        zavHubTableTestAccess::CurrentHub(hubTable)->drawDistances[0] = distance;
        g_extendeddrawdistance.Set("1");
    }

    // Outlive the camera's reference, released in TearDown.
    zavActor m_a, m_b;
    std::unique_ptr<zavCamera> cam;
    CountingCameraSceneHooks m_sceneHooks;
    int32_t m_oldW = 0, m_oldH = 0;
    float m_oldAspect = 0.0f;
};

// Compares each component with an absolute tolerance. Callers pass a wider one where sine and
// cosine are scaled by a large distance.
void ExpectVec(const zavVec3 &v, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Gives the fields values other than their defaults before calling Reset, so a field that Reset
// forgets shows up as a failed check. The origin and rotate-eye point are changed as well, to show
// that they are kept.
TEST_F(CameraTest, ConstructionAndResetDefaults) {
    EXPECT_FLOAT_EQ(cam->Fov(), 74.0f);
    EXPECT_EQ(cam->CinematicState(), 0);
    EXPECT_EQ(cam->CurrentView(), nullptr);
    EXPECT_EQ(cam->LookAtActor(), nullptr);
    ExpectVec(cam->Origin(), 0, 0, 0);

    zavActor &a = m_a;
    zavCameraTestAccess::Fields(*cam).origin = zavVec3(1, 2, 3);
    zavCameraTestAccess::Fields(*cam).rotateEye = zavVec3(4, 5, 6);
    zavCameraTestAccess::Fields(*cam).fov = 90.0f;
    zavCameraTestAccess::Fields(*cam).yaw = 1.0f;
    zavCameraTestAccess::Fields(*cam).state = 3;
    zavCameraTestAccess::Fields(*cam).fade = 0.5f;
    zavCameraTestAccess::Fields(*cam).flags = 12;
    zavCameraTestAccess::Fields(*cam).lookZOffset = 7.0f;
    zavCameraTestAccess::Fields(*cam).active = true;
    zavCameraTestAccess::Fields(*cam).userInterrupted = true;
    zavCameraTestAccess::Fields(*cam).tremor = zavVec3(1, 1, 1);
    zavCameraTestAccess::Fields(*cam).tracks[1].speed = 3.0f;
    cam->SetFinalView(1);
    cam->SetLookAtActor(&a);
    // Establishes that the camera holds one reference, so the count of 0 after Reset proves that
    // the reference was released and not just forgotten.
    EXPECT_EQ(a.RefCount(), 1);

    cam->Reset();
    EXPECT_FLOAT_EQ(cam->Fov(), 74.0f);
    EXPECT_FLOAT_EQ(cam->Yaw(), 0.0f);
    EXPECT_EQ(cam->CinematicState(), 0);
    EXPECT_EQ(cam->Fade(), 0.0f);
    EXPECT_EQ(cam->CinematicFlags(), 0u);
    EXPECT_EQ(cam->LookZOffset(), 0.0f);
    EXPECT_FALSE(cam->Active());
    EXPECT_FALSE(cam->UserInterrupted());
    ExpectVec(cam->Tremor(), 0, 0, 0);
    EXPECT_EQ(cam->TrackAt(1).speed, 0.0f);
    EXPECT_EQ(cam->CurrentView(), nullptr);
    EXPECT_EQ(cam->LookAtActor(), nullptr);
    EXPECT_EQ(a.RefCount(), 0);
    // Origin and the rotate-eye point survive a reset.
    ExpectVec(cam->Origin(), 1, 2, 3);
    ExpectVec(cam->RotateEye(), 4, 5, 6);
}

// The camera holds at most one reference to its actor. Setting the same actor again must not count
// twice, and switching to another must release the old one.
TEST_F(CameraTest, LookAtActorCountedReference) {
    zavActor &a = m_a, &b = m_b;
    cam->SetLookAtActor(&a);
    cam->SetLookAtActor(&a);
    EXPECT_EQ(a.RefCount(), 1);
    cam->SetLookAtActor(&b);
    EXPECT_EQ(a.RefCount(), 0);
    EXPECT_EQ(b.RefCount(), 1);
    // Null is ignored and does not clear the target; only ClearLookAtActor or Reset lets go of it
    // in these tests.
    cam->SetLookAtActor(nullptr);
    EXPECT_EQ(cam->LookAtActor(), &b);
    // A removed actor is refused: the camera keeps its present target, and the refused actor's
    // count stays at 0.
    a.Remove();  // stale
    cam->SetLookAtActor(&a);
    EXPECT_EQ(cam->LookAtActor(), &b);
    EXPECT_EQ(a.RefCount(), 0);
    cam->ClearLookAtActor();
    // The second clear finds no actor and must not release again, or the count of b would no
    // longer be 0.
    cam->ClearLookAtActor();
    EXPECT_EQ(b.RefCount(), 0);
    EXPECT_EQ(cam->LookAtActor(), nullptr);
}

TEST_F(CameraTest, PositionTweenTable) {
    // The arguments are eye start, eye end, focus start, focus end. At factor 0.25 the eye is
    // (2.5, 5, 7.5) and the focus (75, 25, -25).
    cam->SetPositionTrack(0, zavVec3(0, 0, 0), zavVec3(10, 20, 30), zavVec3(100, 0, 0), zavVec3(0, 100, -100));
    // Factors outside 0 to 1 are held at the nearer end. NaN counts as 0, so it cannot spread into
    // the eye and focus.
    struct Case {
        float t, f;  // input, expected clamped factor
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {NAN, 0.0f}};
    for (const Case &c : cases) {
        cam->TweenPositionTrack(0, c.t);
        ExpectVec(cam->TrackAt(0).eye, 10 * c.f, 20 * c.f, 30 * c.f);
        ExpectVec(cam->TrackAt(0).focus, 100 - 100 * c.f, 100 * c.f, -100 * c.f);
    }
}

TEST_F(CameraTest, RotationTweenTable) {
    // After the track index come start and end pairs for angle, distance, eye height and focus
    // height.
    cam->SetRotationTrack(1, 0.0f, PI_F, 100.0f, 200.0f, 10.0f, 30.0f, 5.0f, 15.0f);
    struct Case {
        float t, angle, dist, height, focusH;
    } cases[] = {
        {0.0f, 0.0f, 100.0f, 10.0f, 5.0f},
        {0.5f, PI_F / 2, 150.0f, 20.0f, 10.0f},
        {1.0f, PI_F, 200.0f, 30.0f, 15.0f},
        {3.0f, PI_F, 200.0f, 30.0f, 15.0f},
    };
    // A centre away from zero shows that it is added to both points. At 0.5 the angle is pi/2 and
    // the distance 150, so the eye is (1 + 150, 2 + 0, 3 + 20) = (151, 2, 23) and the focus (1, 2,
    // 13).
    const zavVec3 c(1, 2, 3);
    for (const Case &k : cases) {
        cam->TweenRotationTrack(1, c, k.t);
        const zavViewTrack &t = cam->TrackAt(1);
        EXPECT_NEAR(t.angle, k.angle, 1e-5f);
        EXPECT_NEAR(t.distance, k.dist, 1e-4f);
        EXPECT_NEAR(t.height, k.height, 1e-4f);
        EXPECT_NEAR(t.focusHeight, k.focusH, 1e-4f);
        // The angle is measured from +y towards +x, which is why x takes the sine and y the
        // cosine.
        ExpectVec(t.eye, c.x + std::sin(k.angle) * k.dist, c.y + std::cos(k.angle) * k.dist, c.z + k.height, 1e-3f);
        ExpectVec(t.focus, c.x, c.y, c.z + k.focusH);
    }
}

TEST_F(CameraTest, RotationTweenAddsActorYawWithoutChangingKeys) {
    zavActor &a = m_a;
    a.SetYaw(PI_F / 2);
    cam->SetLookAtActor(&a);
    cam->SetRotationTrack(0, 0.0f, 0.0f, 10.0f, 10.0f);
    // Repeating the tween catches a yaw that is written back into the keys: the angle would then
    // grow from pi/2 to pi on the second pass. The actor's yaw may only be added to the result.
    for (int i = 0; i < 3; i++) {
        cam->TweenRotationTrack(0, zavVec3(), 0.5f);
        EXPECT_NEAR(cam->TrackAt(0).angle, PI_F / 2, 1e-6f);
        ExpectVec(cam->TrackAt(0).eye, 10, 0, 0);
    }
    EXPECT_EQ(cam->TrackAt(0).rotationKeys[VIEWTRACK_KEY_ANGLE], 0.0f);
    EXPECT_EQ(cam->TrackAt(0).rotationKeys[VIEWTRACK_KEY_ANGLE + 1], 0.0f);
}

// Eye and focus are blended separately. At 0.25 the eye's x is 25 and the focus z is 10 + 0.25 *
// 10 = 12.5; a factor of 5 is held at 1 and lands on the second track.
TEST_F(CameraTest, BlendTweenMovesEyeAndFocusBetweenTheTracks) {
    zavCameraTestAccess::Fields(*cam).tracks[0].eye = zavVec3(0, 0, 0);
    zavCameraTestAccess::Fields(*cam).tracks[0].focus = zavVec3(10, 10, 10);
    zavCameraTestAccess::Fields(*cam).tracks[1].eye = zavVec3(100, 0, 0);
    zavCameraTestAccess::Fields(*cam).tracks[1].focus = zavVec3(10, 10, 20);
    cam->TweenBlendTrack(2, 0, 1, 0.25f);
    ExpectVec(cam->TrackAt(2).eye, 25, 0, 0);
    ExpectVec(cam->TrackAt(2).focus, 10, 10, 12.5f);
    cam->TweenBlendTrack(2, 0, 1, 5.0f);
    ExpectVec(cam->TrackAt(2).eye, 100, 0, 0);
    // From itself.
    cam->TweenBlendTrack(0, 0, 1, 0.5f);
    ExpectVec(cam->TrackAt(0).eye, 50, 0, 0);
}

// TrackProgress divides time by speed, so speed is really the duration in seconds. The result may
// exceed 1, because the clamp is left to the tween.
TEST_F(CameraTest, EaseProgressTable) {
    struct Case {
        // Ease 2 subtracts 1 once when past the end, so 2.5 gives 1.5. Ease 4 at half time takes
        // the cosine of pi/8, giving about 0.038, a slow start. An unknown ease gives 0 even with
        // a zero duration, so the ease decides before the duration does.
        int ease;
        float time, speed, t;
    } cases[] = {
        {0, 0.5f, 2.0f, 0.25f},
        {1, 1.0f, 2.0f, 0.5f},
        {1, 4.0f, 2.0f, 2.0f},  // held at 1 by the tween's clamp
        {2, 1.5f, 1.0f, 0.5f},  // one wrap
        {2, 2.5f, 1.0f, 1.5f},  // only one
        {2, 0.5f, 1.0f, 0.5f},
        {3, 0.0f, 2.0f, 0.0f},
        {3, 1.0f, 2.0f, 0.5f},
        {3, 2.0f, 2.0f, 1.0f},
        {4, 1.0f, 2.0f, 0.5f - 0.5f * std::cos(PI_F * 0.125f)},
        {4, 2.0f, 2.0f, 1.0f},
        {5, 1.0f, 2.0f, 0.0f},
        {-1, 1.0f, 2.0f, 0.0f},
        // Zero or broken durations finish at once.
        {1, 0.5f, 0.0f, 1.0f},
        {3, 0.0f, 0.0f, 1.0f},
        {4, 0.0f, -1.0f, 1.0f},
        {2, 0.0f, NAN, 1.0f},
        {7, 0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        // The other fields start at zero, so the result depends on just the three values set
        // below.
        zavViewTrack track{};
        track.ease = c.ease;
        track.time = c.time;
        track.speed = c.speed;
        const float t = zavCamera::TrackProgress(track);
        EXPECT_FALSE(std::isnan(t));
        EXPECT_NEAR(t, c.t, 1e-5f) << "ease " << c.ease << " time " << c.time;
    }
}

// In state 1 a tick advances the fade but not the tracks; above it the tracks play too.
TEST_F(CameraTest, AutoPlayPositionOnlyAboveState1) {
    cam->SetPositionTrack(0, zavVec3(0, 0, 0), zavVec3(60, 0, 0), zavVec3(), zavVec3(0, 0, 60));
    cam->AutoPlayPositionTrack(0, 1.0f, VIEWTRACK_EASE_LINEAR);
    zavCameraTestAccess::Fields(*cam).state = 1;
    Ticks(10);
    EXPECT_EQ(cam->TrackAt(0).time, 0.0f);
    // Every tick ran the cinematic: the fade to black took ten steps.
    EXPECT_NEAR(cam->Fade(), 10.0f * CINEMATIC_FADE_STEP, 1e-5f);

    zavCameraTestAccess::Fields(*cam).state = 3;
    struct Step {
        int ticks;
        float x;
    } steps[] = {{1, 1.0f}, {29, 30.0f}, {30, 60.0f}, {30, 60.0f}};  // held at the end
    // The rows add up on the same track: after 1, 30, 60 and 90 ticks, x is 1, 30, 60 and 60.
    for (const Step &s : steps) {
        Ticks(s.ticks);
        EXPECT_NEAR(cam->TrackAt(0).eye.x, s.x, 1e-3f);
        EXPECT_NEAR(cam->TrackAt(0).focus.z, s.x, 1e-3f);
    }
    // Linear easing lets the time run on past the 1 s duration, to 1.5 s here. The position stays
    // at the end because the tween clamps the factor.
    EXPECT_NEAR(cam->TrackAt(0).time, 90 * TICK, 1e-4f);
}

// Unlike linear easing, this one stops the time itself at the duration. After 15 ticks, 0.25 of
// 0.5 s, the eye is halfway at 50; 100 more ticks leave the time at exactly 0.5.
TEST_F(CameraTest, AutoPlayCosineCapsTime) {
    cam->SetPositionTrack(1, zavVec3(), zavVec3(0, 0, 100), zavVec3(), zavVec3());
    cam->AutoPlayPositionTrack(1, 0.5f, VIEWTRACK_EASE_COSINE);
    zavCameraTestAccess::Fields(*cam).state = 2;
    Ticks(15);
    EXPECT_NEAR(cam->TrackAt(1).eye.z, 50.0f, 1e-2f);
    Ticks(100);
    EXPECT_FLOAT_EQ(cam->TrackAt(1).time, 0.5f);
    EXPECT_NEAR(cam->TrackAt(1).eye.z, 100.0f, 1e-4f);
}

// The wrap changes the progress, not the stored time. If the time restarted too, the 150 ticks in
// total would give 0.5 and x would be 30 again instead of 60.
TEST_F(CameraTest, AutoPlayLinearWrapRestartsOnce) {
    cam->SetPositionTrack(0, zavVec3(), zavVec3(60, 0, 0), zavVec3(), zavVec3());
    cam->AutoPlayPositionTrack(0, 1.0f, VIEWTRACK_EASE_LINEAR_WRAP);
    zavCameraTestAccess::Fields(*cam).state = 3;
    Ticks(90);  // t = 1.5 - 1
    EXPECT_NEAR(cam->TrackAt(0).eye.x, 30.0f, 1e-2f);
    Ticks(60);  // t = 2.5 - 1, clamped
    EXPECT_NEAR(cam->TrackAt(0).eye.x, 60.0f, 1e-4f);
}

// Time over duration would be 0/0 on such a track. A zero duration counts as finished, so both
// tracks stand at their end keys.
TEST_F(CameraTest, AutoPlayZeroDurationHasNoNaN) {
    cam->SetPositionTrack(0, zavVec3(), zavVec3(5, 5, 5), zavVec3(), zavVec3(1, 1, 1));
    cam->AutoPlayPositionTrack(0, 0.0f, VIEWTRACK_EASE_COSINE);
    cam->SetRotationTrack(1, 0.0f, 1.0f, 10.0f, 20.0f);
    cam->AutoPlayRotationTrack(1, 0.0f, VIEWTRACK_EASE_LINEAR);
    zavCameraTestAccess::Fields(*cam).state = 3;
    Ticks(2);
    ExpectVec(cam->TrackAt(0).eye, 5, 5, 5);
    EXPECT_NEAR(cam->TrackAt(1).distance, 20.0f, 1e-5f);
}

// Without an actor the track circles the rotate-eye point: at angle 0 and distance 10 the eye is
// (100, 100 + 10, 0 + 5). Once an actor is set, its origin takes over as the centre, giving (-50,
// 0 + 10, 20 + 5).
TEST_F(CameraTest, AutoPlayRotationAboutRotateEyeOrActor) {
    cam->SetRotationTrack(2, 0.0f, 0.0f, 10.0f, 10.0f, 5.0f, 5.0f, 1.0f, 1.0f);
    cam->AutoPlayRotationTrack(2, 1.0f, VIEWTRACK_EASE_LINEAR);
    cam->SetRotateEyeVector(zavVec3(100, 100, 0));
    zavCameraTestAccess::Fields(*cam).state = 3;
    cam->Tick();
    ExpectVec(cam->TrackAt(2).eye, 100, 110, 5);
    ExpectVec(cam->TrackAt(2).focus, 100, 100, 1);

    zavActor &a = m_a;
    a.SetOrigin(zavVec3(-50, 0, 20));
    cam->SetLookAtActor(&a);
    cam->Tick();
    ExpectVec(cam->TrackAt(2).eye, -50, 10, 25);
}

// A track with no play mode keeps its focus on the look-at actor, raised above the actor's origin,
// and its time does not advance. Without an actor it is left alone.
TEST_F(CameraTest, AutoPlayIdleTrackFollowsActor) {
    zavActor &a = m_a;
    a.SetOrigin(zavVec3(1, 2, 3));
    zavCameraTestAccess::Fields(*cam).state = 2;
    cam->Tick();
    ExpectVec(cam->TrackAt(0).focus, 0, 0, 0);  // no actor: nothing
    cam->SetLookAtActor(&a);
    cam->Tick();
    for (int i = 0; i < MAX_VIEW_TRACKS; i++) {
        ExpectVec(cam->TrackAt(i).focus, 1, 2, 3 + 40.96f);
        EXPECT_EQ(cam->TrackAt(i).time, 0.0f);
    }
}

// Tracks 0 and 1 are idle and there is no actor, so they stay still while track 2 moves between
// them. After 0.5 s of 1 s it is at x 30.
TEST_F(CameraTest, AutoPlayBlend) {
    zavCameraTestAccess::Fields(*cam).tracks[0].eye = zavVec3(0, 0, 0);
    zavCameraTestAccess::Fields(*cam).tracks[1].eye = zavVec3(60, 0, 0);
    cam->AutoPlayBlendTrack(2, 0, 1, 1.0f, VIEWTRACK_EASE_LINEAR);
    EXPECT_EQ(cam->TrackAt(2).playMode, VIEWTRACK_PLAY_BLEND);
    zavCameraTestAccess::Fields(*cam).state = 3;
    Ticks(30);
    EXPECT_NEAR(cam->TrackAt(2).eye.x, 30.0f, 1e-3f);
}

TEST_F(CameraTest, OutOfRangeIndicesDoNothing) {
    // The last value is the lowest int. It is written as a subtraction because 2147483648 does not
    // fit in an int literal.
    const int bad[] = {-1, MAX_VIEW_TRACKS, 1000, -2147483647 - 1};
    for (int v : bad) {
        cam->SetFinalView(v);
        EXPECT_EQ(cam->CurrentView(), nullptr);
        cam->SetRotationTrack(v, 1, 2, 3, 4);
        cam->SetPositionTrack(v, zavVec3(1, 1, 1), zavVec3(), zavVec3(), zavVec3());
        cam->TweenPositionTrack(v, 0.5f);
        cam->TweenRotationTrack(v, zavVec3(), 0.5f);
        // Both the target and the two source indices must be in range. One bad index makes the
        // call do nothing, even when the target track is valid.
        cam->TweenBlendTrack(v, 0, 1, 0.5f);
        cam->TweenBlendTrack(0, v, 1, 0.5f);
        cam->TweenBlendTrack(0, 1, v, 0.5f);
        cam->AutoPlayPositionTrack(v, 1.0f, 1);
        cam->AutoPlayRotationTrack(v, 1.0f, 1);
        cam->AutoPlayBlendTrack(v, 0, 1, 1.0f, 1);
        cam->AutoPlayBlendTrack(0, v, 1, 1.0f, 1);
        cam->AutoPlayBlendTrack(0, 1, v, 1.0f, 1);
    }
    // Looks through all tracks, since a bad index must not be turned into a valid one and change
    // some other track.
    for (const zavViewTrack &t : zavCameraTestAccess::Fields(*cam).tracks) {
        EXPECT_EQ(t.playMode, 0);
        EXPECT_EQ(t.speed, 0.0f);
        ExpectVec(t.eye, 0, 0, 0);
        EXPECT_EQ(t.rotationKeys[0], 0.0f);
    }
    // A blend whose sources were broken by hand is skipped, not read out of range.
    zavCameraTestAccess::Fields(*cam).tracks[0].playMode = VIEWTRACK_PLAY_BLEND;
    zavCameraTestAccess::Fields(*cam).tracks[0].speed = 1.0f;
    zavCameraTestAccess::Fields(*cam).tracks[0].blendA = 5;
    zavCameraTestAccess::Fields(*cam).tracks[0].blendB = -3;
    zavCameraTestAccess::Fields(*cam).state = 3;
    cam->Tick();
    ExpectVec(cam->TrackAt(0).eye, 0, 0, 0);
}

// The eye and focus calls work on the track chosen by SetFinalView. With none chosen, setters and
// zooms do nothing and getters return zero vectors.
TEST_F(CameraTest, CurrentViewOperations) {
    // Without a current view.
    cam->SetEyeView(zavVec3(1, 1, 1));
    cam->SetFocusView(zavVec3(1, 1, 1));
    cam->ZoomEyeViewToPosition(zavVec3(9, 9, 9), 1.0f);
    ExpectVec(cam->GetEyeView(), 0, 0, 0);
    ExpectVec(cam->GetFocusView(), 0, 0, 0);
    for (const zavViewTrack &t : zavCameraTestAccess::Fields(*cam).tracks) {
        ExpectVec(t.eye, 0, 0, 0);
        ExpectVec(t.focus, 0, 0, 0);
    }

    cam->SetFinalView(2);
    cam->SetEyeView(zavVec3(1, 2, 3));
    cam->SetFocusView(zavVec3(4, 5, 6));
    ExpectVec(cam->GetEyeView(), 1, 2, 3);
    ExpectVec(cam->GetFocusView(), 4, 5, 6);
    // The current view is the track itself, not a copy, so the change is visible through TrackAt
    // as well.
    ExpectVec(cam->TrackAt(2).eye, 1, 2, 3);
    cam->ZoomFocusViewToPosition(zavVec3(0, 0, 0), 1.0f);
    ExpectVec(cam->GetFocusView(), 0, 0, 0);

    cam->ClearFinalView();
    EXPECT_EQ(cam->CurrentView(), nullptr);
    cam->SetFinalView(1);
    // Besides dropping the current view this empties the tracks, including track 2, which is not
    // the current one.
    cam->ClearViewTracks();
    EXPECT_EQ(cam->CurrentView(), nullptr);
    ExpectVec(cam->TrackAt(2).eye, 0, 0, 0);
}

// A step covers the distance times factor / 4: at 0.5 that is 80 * 0.125 = 10, at 0.125 it is 2.5.
// Factor 1 is a special case that jumps to the target, where the formula would give just 20.
// Factor 8 would move 160 and is held at 80.
TEST_F(CameraTest, ZoomStepTable) {
    struct Case {
        float from, to, factor, expect;
    } cases[] = {
        {0.0f, 80.0f, 1.0f, 80.0f},  // snaps
        {0.0f, 80.0f, 0.5f, 10.0f},  // one eighth
        {80.0f, 0.0f, 0.5f, 70.0f}, {0.0f, 80.0f, 0.125f, 2.5f},
        {0.0f, 80.0f, 8.0f, 80.0f},  // would pass: held at the target
        {80.0f, 0.0f, 6.0f, 0.0f},  {5.0f, 5.0f, 0.5f, 5.0f},
        {0.0f, 80.0f, NAN, 0.0f},  // ignored
    };
    for (const Case &c : cases) {
        zavVec3 v(c.from, c.from, c.from);
        zavCamera::ZoomStep(v, zavVec3(c.to, c.to, c.to), c.factor);
        ExpectVec(v, c.expect, c.expect, c.expect);
    }
    // Repeated halves approach without ever passing.
    zavVec3 v(0, 0, 0);
    float prev = 0.0f;
    // Each step leaves 7/8 of the gap, so after 200 steps practically nothing of the 64 remains.
    // The checks inside the loop also rule out overshoot and moving backwards.
    for (int i = 0; i < 200; i++) {
        zavCamera::ZoomStep(v, zavVec3(0, 0, 64), 0.5f);
        EXPECT_LE(v.z, 64.0f);
        EXPECT_GE(v.z, prev);
        prev = v.z;
    }
    EXPECT_NEAR(v.z, 64.0f, 1e-3f);
}

// Angles wrap into -pi to pi, and both ends stay as they are. YawOfOffset takes x and y, measures
// from +y towards +x, and returns 0 when there is no offset.
TEST_F(CameraTest, YawWrapTable) {
    struct Case {
        float in, out;
    } cases[] = {{PI_F, PI_F}, {3 * PI_F / 2, -PI_F / 2}, {-3 * PI_F / 2, PI_F / 2}, {0.5f, 0.5f}, {-PI_F, -PI_F}};
    for (const Case &c : cases) {
        EXPECT_NEAR(zavAngle::Wrap(c.in), c.out, 1e-5f);
    }
    EXPECT_EQ(zavCamera::YawOfOffset(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(zavCamera::YawOfOffset(1.0f, 0.0f), PI_F / 2, 1e-6f);
    EXPECT_NEAR(zavCamera::YawOfOffset(0.0f, 1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(zavCamera::YawOfOffset(-1.0f, 0.0f), -PI_F / 2, 1e-6f);
}

TEST_F(CameraTest, TickAimsAtActorWhileActive) {
    zavActor &a = m_a;
    a.SetOrigin(zavVec3(0, 100, 0));
    // The look-at height is 0.8 of the actor's height, here 40, plus the look offset of 60. The
    // target is then as far up as it is ahead, hence the pitch of -pi/4: looking up is negative.
    a.SetHeight(50.0f);
    zavCameraTestAccess::Fields(*cam).lookZOffset = 60.0f;  // target z = 40 + 60 = 100
    cam->SetLookAtActor(&a);
    cam->Tick();
    EXPECT_EQ(cam->Yaw(), 0.0f);  // not active
    EXPECT_EQ(cam->Pitch(), 0.0f);

    zavCameraTestAccess::Fields(*cam).active = true;
    cam->Tick();
    EXPECT_NEAR(cam->Yaw(), 0.0f, 1e-6f);
    EXPECT_NEAR(cam->Pitch(), -PI_F / 4, 2e-3f);  // the pitch uses the fast square root

    // The target z is -100 + 40 + 60 = 0, the same as the camera's, so only the yaw changes.
    a.SetOrigin(zavVec3(-100, 0, -100));  // target z 0: level
    cam->Tick();
    EXPECT_NEAR(cam->Yaw(), -PI_F / 2, 1e-6f);
    EXPECT_NEAR(cam->Pitch(), 0.0f, 1e-6f);

    // Straight above: horizontal offset (0, 0) gives yaw 0.
    zavCameraTestAccess::Fields(*cam).origin = zavVec3(-100, 0, -500);
    cam->Tick();
    EXPECT_EQ(cam->Yaw(), 0.0f);
    EXPECT_NEAR(cam->Pitch(), -PI_F / 2, 1e-5f);
}

// A tick copies the current track's eye into the origin and keeps three quarters of the tremor,
// whatever its sign: 1 becomes 0.75, then 0.5625.
TEST_F(CameraTest, TickFollowsCurrentViewAndDecaysTremor) {
    zavCameraTestAccess::Fields(*cam).tracks[1].eye = zavVec3(7, 8, 9);
    cam->SetFinalView(1);
    zavCameraTestAccess::Fields(*cam).tremor = zavVec3(1.0f, -2.0f, 0.0f);
    cam->Tick();
    ExpectVec(cam->Origin(), 7, 8, 9);
    ExpectVec(cam->Tremor(), 0.75f, -1.5f, 0.0f);
    cam->Tick();
    ExpectVec(cam->Tremor(), 0.5625f, -1.125f, 0.0f);
    zavCameraTestAccess::Fields(*cam).tremor.x = 2.0f;
    EXPECT_EQ(cam->Tremor().x, 2.0f);
}

// Stopping moves the state from 3 to 4 and clears the fade at once. State 4 still views from the
// camera, as do 2 and 3; the states on either side do not.
TEST_F(CameraTest, StopCinematicAndFlags) {
    zavCameraTestAccess::Fields(*cam).state = 3;
    zavCameraTestAccess::Fields(*cam).fade = 0.3f;
    EXPECT_TRUE(cam->ViewingFromCamera());
    cam->StopCinematic();
    EXPECT_EQ(cam->CinematicState(), 4);
    EXPECT_EQ(cam->Fade(), 0.0f);
    const struct {
        int state;
        bool viewing;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}, {6, false}};
    for (const auto &c : cases) {
        zavCameraTestAccess::Fields(*cam).state = c.state;
        EXPECT_EQ(cam->ViewingFromCamera(), c.viewing) << c.state;
    }
    // The overlay draws the fade's full-screen picture.
    FakeRHI rhi;
    // The matrix stack and render resources must be set up before Draw, and the resources are
    // released while the fake device still exists. By now the state is 6 and the fade 0, yet one
    // draw is still issued.
    rhiMatrixStack.Init();
    renderResources.Init();
    cam->Draw();
    EXPECT_EQ(rhi.draws.size(), 1u);
    renderResources.Release();
}

// Only certain press events interrupt; releases, mouse movement and the other key and button in
// the table do not. The result is in the UserInterrupted flag, since the call returns false in
// either case.
TEST_F(CameraTest, UserInterruptTable) {
    const struct {
        gameEvent_s ev;
        bool interrupts;
    } cases[] = {
        {{ev_keydown, 27, 0, 0, 0}, true},   {{ev_keyup, 27, 0, 0, 0}, false},    {{ev_keydown, 'w', 0, 0, 0}, false},
        {{ev_mousedown, 1, 0, 0, 0}, true},  {{ev_mousedown, 2, 0, 0, 0}, false}, {{ev_mouseup, 1, 0, 0, 0}, false},
        {{ev_joybtndown, 5, 0, 0, 0}, true}, {{ev_joybtnup, 5, 0, 0, 0}, false},  {{ev_mouse, 1, 1, 0, 0}, false},
    };
    for (const auto &c : cases) {
        // Cleared for each row, or a row that must not interrupt would see the flag left by the
        // one before.
        zavCameraTestAccess::Fields(*cam).userInterrupted = false;
        EXPECT_FALSE(cam->CheckUserInterrupt(c.ev));
        EXPECT_EQ(cam->UserInterrupted(), c.interrupts) << c.ev.type << " " << c.ev.data1;
    }
}

// The far plane is a base distance plus the map's extra distance plus the cvar. The base is the
// sector area's values[3], or 1024 without a usable one: 4096 + 100 + 10 = 4206. A NaN or infinite
// part is left out, and the collision view replaces the whole sum with -0.999.
TEST_F(CameraTest, SetupViewPlaneAndSizeTable) {
    zavArea area{};
    area.values[3] = 4096.0f;
    zavSector sector;
    sector.area = &area;
    zavArea badArea{};
    badArea.values[3] = NAN;
    zavSector badSector;
    badSector.area = &badArea;
    zavSector noArea;
    noArea.area = nullptr;

    struct Case {
        const zavSector *source;
        float extended;
        const char *extent;
        bool collision;
        float far;
    } cases[] = {
        {nullptr, 0.0f, "0", false, 1024.0f},       {nullptr, 512.0f, "0", false, 1536.0f},
        {nullptr, 0.0f, "256", false, 1280.0f},     {nullptr, 512.0f, "256", false, 1792.0f},
        {&sector, 0.0f, "0", false, 4096.0f},       {&sector, 100.0f, "10", false, 4206.0f},
        {&badSector, 0.0f, "0", false, 1024.0f},    {&noArea, 0.0f, "0", false, 1024.0f},
        {nullptr, INFINITY, "nan", false, 1024.0f}, {&sector, 512.0f, "256", true, -0.999f},
    };
    for (const Case &c : cases) {
        // Set on each row, null included, because the camera remembers the source between
        // SetupView calls.
        cam->SetDrawDistanceSource(c.source);
        SetExtendedDrawDistance(c.extended);
        g_showCollision = c.collision;
        Cvar_Set("r_zfarextent", c.extent);
        zavRenderView v;
        cam->SetupView(v);
        EXPECT_FLOAT_EQ(v.zNear, 0.1f);
        EXPECT_FLOAT_EQ(v.zFar, c.far);
        EXPECT_FLOAT_EQ(v.fov, 74.0f);
        EXPECT_EQ(v.width, 640.0f);
        EXPECT_EQ(v.height, 480.0f);
        EXPECT_FLOAT_EQ(v.aspect, 640.0f / 480.0f);
    }
    // One call for each of the ten rows: the scene gets its part of the view in the collision case
    // too.
    EXPECT_EQ(g_sceneCalls, 10);
}

// With no current track, the view takes origin, angles and field of view from the camera's own
// fields.
TEST_F(CameraTest, SetupViewFromCameraAngles) {
    zavCameraTestAccess::Fields(*cam).origin = zavVec3(1, 2, 3);
    zavCameraTestAccess::Fields(*cam).yaw = 0.5f;
    zavCameraTestAccess::Fields(*cam).pitch = -0.25f;
    zavCameraTestAccess::Fields(*cam).roll = 0.1f;
    zavCameraTestAccess::Fields(*cam).fov = 60.0f;
    zavRenderView v;
    cam->SetupView(v);
    ExpectVec(v.origin, 1, 2, 3);
    EXPECT_FLOAT_EQ(v.yaw, 0.5f);
    EXPECT_FLOAT_EQ(v.pitch, -0.25f);
    EXPECT_FLOAT_EQ(v.roll, 0.1f);
    EXPECT_FLOAT_EQ(v.fov, 60.0f);
}

// With a current track, the angles come from the line between eye and focus. From (5, 5, 0) to (5,
// 15, 10) the offset is 10 ahead and 10 up, so yaw is 0 and pitch -pi/4.
TEST_F(CameraTest, SetupViewFromTrackTable) {
    struct Case {
        zavVec3 eye, focus;
        float yaw, pitch;
    } cases[] = {
        {{0, 0, 0}, {0, 10, 0}, 0.0f, 0.0f},     {{0, 0, 0}, {10, 0, 0}, PI_F / 2, 0.0f},
        {{0, 0, 0}, {0, -10, 0}, PI_F, 0.0f},    {{5, 5, 0}, {5, 15, 10}, 0.0f, -PI_F / 4},
        {{0, 0, 10}, {0, 0, 0}, 0.0f, PI_F / 2},  // straight down: no horizontal offset
    };
    cam->SetFinalView(0);
    for (const Case &c : cases) {
        zavCameraTestAccess::Fields(*cam).tracks[0].eye = c.eye;
        zavCameraTestAccess::Fields(*cam).tracks[0].focus = c.focus;
        // Set again for each row because SetupView clears the camera's roll when it follows a
        // track.
        zavCameraTestAccess::Fields(*cam).roll = 0.3f;
        zavRenderView v;
        cam->SetupView(v);
        ExpectVec(v.origin, c.eye.x, c.eye.y, c.eye.z);
        // Looking along -y may give pi or -pi, which are the same direction, so the signs are left
        // out of the comparison.
        EXPECT_NEAR(std::fabs(v.yaw), std::fabs(c.yaw), 1e-5f);
        EXPECT_NEAR(v.pitch, c.pitch, 2e-3f);  // fast square root in the pitch
        EXPECT_EQ(v.roll, 0.0f);
        // The camera takes the same place and angles.
        ExpectVec(cam->Origin(), c.eye.x, c.eye.y, c.eye.z);
        EXPECT_EQ(cam->Yaw(), v.yaw);
        EXPECT_EQ(cam->Pitch(), v.pitch);
        EXPECT_EQ(cam->Roll(), 0.0f);
    }
}

// The tremor's x, y and z go to yaw, pitch and roll, and the sums are wrapped: 3 + 0.5 exceeds pi
// and becomes about -2.78, while 2 pi + 0.25 becomes 0.25.
TEST_F(CameraTest, SetupViewAddsWrappedTremor) {
    zavCameraTestAccess::Fields(*cam).yaw = 3.0f;
    zavCameraTestAccess::Fields(*cam).pitch = 0.0f;
    zavCameraTestAccess::Fields(*cam).tremor = zavVec3(0.5f, 2 * PI_F + 0.25f, -0.1f);
    zavRenderView v;
    cam->SetupView(v);
    EXPECT_NEAR(v.yaw, 3.5f - 2 * PI_F, 1e-5f);
    EXPECT_NEAR(v.pitch, 0.25f, 1e-5f);
    EXPECT_NEAR(v.roll, -0.1f, 1e-6f);
    EXPECT_EQ(cam->Yaw(), 3.0f);  // the camera's own angles are untouched
}

TEST_F(CameraTest, SetupViewRotationQuaternionTable) {
    const struct {
        float yaw, pitch;
    } cases[] = {{0, 0}, {PI_F / 2, 0}, {0, 0.5f}, {1.0f, -0.3f}, {PI_F, 0.2f}, {-2.0f, 1.2f}};
    for (const auto &c : cases) {
        zavCameraTestAccess::Fields(*cam).yaw = c.yaw;
        zavCameraTestAccess::Fields(*cam).pitch = c.pitch;
        // The expected values below do not contain the roll, so this shows that it does not enter
        // the quaternion.
        zavCameraTestAccess::Fields(*cam).roll = 0.7f;
        zavRenderView v;
        cam->SetupView(v);
        // Quaternions use half angles, so wrapping matters: a full turn more flips the sign of the
        // components. For yaw 1 the sum with pi is about 4.14 and wraps to -2.14 before halving.
        const float hp = zavAngle::Wrap(-c.pitch) / 2, hy = zavAngle::Wrap(c.yaw + PI_F) / 2;
        EXPECT_NEAR(v.rotation.x, std::cos(hy) * std::sin(hp), 1e-6f);
        EXPECT_NEAR(v.rotation.y, -std::sin(hy) * std::sin(hp), 1e-6f);
        EXPECT_NEAR(v.rotation.z, std::sin(hy) * std::cos(hp), 1e-6f);
        EXPECT_NEAR(v.rotation.w, std::cos(hy) * std::cos(hp), 1e-6f);
        // Hamilton product: rotation about x by -pitch, then about z by yaw + pi.
        const float a[4] = {std::sin(hp), 0, 0, std::cos(hp)}, b[4] = {0, 0, std::sin(hy), std::cos(hy)};
        const float hx = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
        const float hy2 = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
        const float hz = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
        const float hw = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
        EXPECT_NEAR(v.rotation.x, hx, 1e-6f);
        EXPECT_NEAR(v.rotation.y, hy2, 1e-6f);
        EXPECT_NEAR(v.rotation.z, hz, 1e-6f);
        EXPECT_NEAR(v.rotation.w, hw, 1e-6f);
    }
}

// Covers the matrices through a projected point and the planes through one point ahead of the eye
// and one behind it.
TEST_F(CameraTest, SetupViewBuildsMatricesAndPlanes) {
    zavCameraTestAccess::Fields(*cam).origin = zavVec3(0, 0, 0);
    zavRenderView v;
    cam->SetupView(v);
    // The eye looks along +y at yaw 0: a point ahead projects to the centre.
    const zavVec3 s = zavRenderView::ProjectPoint(zavVec3(0, 100, 0), v);
    EXPECT_NEAR(s.x, 320.0f, 0.5f);
    EXPECT_NEAR(s.y, 240.0f, 0.5f);
    for (int i = 0; i < VIEW_NUM_PLANES; i++) {
        for (int k = 0; k < 4; k++) {
            EXPECT_FALSE(std::isnan(v.planes[i][k]));
        }
    }
    EXPECT_TRUE(zavRenderView::TestPointFront(v.planes, zavVec3(0, 100, 0)));
    EXPECT_FALSE(zavRenderView::TestPointFront(v.planes, zavVec3(0, -100, 0)));
}

// The global camera is a separate object from the fixture's and must start with the same default
// field of view. The cvar is looked up by name and asserted first, because the next line uses the
// pointer.
TEST_F(CameraTest, GlobalCameraAndCvarExist) {
    EXPECT_FLOAT_EQ(camera.Fov(), 74.0f);
    zavCvar *cv = Cvar_Find("r_zfarextent");
    ASSERT_NE(cv, nullptr);
    EXPECT_STREQ(cv->GetDefault(), "0");
}

// An empty slot stops the camera with a failed check instead of skipping the
// scene's part of the view.
TEST_F(CameraTest, EmptyHookSlotsFailTheirCheck) {
    zavRenderView v;
    // Takes out the hooks that SetUp installed. The counter staying at 0 below confirms that the
    // scene's part was not reached.
    gameScene.Install(nullptr);
    EXPECT_FATAL(cam->SetupView(v), "Program wiring: call through the empty slot game.scene");
    EXPECT_EQ(g_sceneCalls, 0);
}

}  // namespace
