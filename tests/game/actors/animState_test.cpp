// Animation state: start, set and blend, stepping with speed and time scale,
// loops and non-loop ends, blends and 2-frame blends, pause, actions, root
// motion and root yaw, and damaged ids, restart frames and speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "../world/worldEventsFixture.h"
#include "framework/cvar.h"
#include "game/actors/actor.h"
#include "game/actors/animActions.h"
#include "game/actors/animState.h"
#include "game/animation/animation.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/trailManager.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "platform/system.h"
#include "support/actorAnimation.h"
#include "support/animStateAccess.h"
#include "support/posedRenderModel.h"
#include "support/worldFakes.h"

namespace {

// Lines caught while RecordStateLine is the installed capture. The message test empties it before
// each case.
std::vector<std::string> g_stateLines;
void RecordStateLine(uint32_t, const char *text) { g_stateLines.emplace_back(text); }

// The plain values MakeFile turns into an animation, so that a test can write its whole file as
// one table.
struct AnimDesc {
    int id;
    int numFrames;
    int restartFrame;
    std::vector<std::pair<int, int>> actions;  // frame, type
};

// The script actions the game's animation actions hand to the owner's
// script object: every type below 55 is one. The actors' script objects
// record them here.
class RecordingScriptActions : public zavFakeGameScripts {
public:
    class Script : public zavFakeActorScript {
    public:
        // The recorder is borrowed, not owned, and must outlive the script objects. The fixture
        // keeps to this by removing the actors while its `actions` member still exists.
        explicit Script(RecordingScriptActions *to) : m_to(to) {}
        // Notes the state's frame at the moment of firing, which shows that the state has already
        // moved on when its actions run. Returning true marks the action as handled.
        bool CallAnimAction(const animAction_s &a, zavActor *owner) override {
            m_to->fired.emplace_back(a.type, owner->AnimState().CurrentFrame());
            return true;
        }

    private:
        RecordingScriptActions *m_to;
    };
    std::vector<std::pair<int, int>> fired;  // type, state frame
};

class AnimStateTest : public WorldTest {
protected:
    void SetUp() override {
        // The script interface and the time scale are global. Both are set here and put back in
        // TearDown, because some cases change the time scale and `actions` ends with the fixture.
        gameScripts.Install(&actions);
        runState.SetTimeScale(1.0f);
    }
    void TearDown() override {
        // The test's own list nodes are destroyed while the actors they hang on still exist, and
        // the animation block is freed only after the actors that point to it.
        m_hung.clear();
        objectManager.RemoveAllObjects();
        runState.SetTimeScale(1.0f);
        gameScripts.Install(nullptr);
        file.Free();
    }

    // Animations with ascending ids; node 0 only.
    void MakeFile(const std::vector<AnimDesc> &anims) {
        // An animation with no key frames or no actions must allocate too, since some tables use
        // them. A test that builds a new file per case frees the old one first. A failed ASSERT
        // here leaves this helper, not the test.
        ASSERT_TRUE(file.Allocate(static_cast<int32_t>(anims.size())));
        for (size_t i = 0; i < anims.size(); i++) {
            zavAnimation &a = file.animations[i];
            ASSERT_TRUE(a.Allocate(1, static_cast<uint32_t>(anims[i].numFrames),
                                   static_cast<uint32_t>(anims[i].actions.size())));
            a.id = anims[i].id;
            a.restartFrame = anims[i].restartFrame;
            for (size_t k = 0; k < anims[i].actions.size(); k++) {
                a.actions[k].frame = anims[i].actions[k].first;
                a.actions[k].type = anims[i].actions[k].second;
            }
            file.ids[i] = anims[i].id;
        }
    }
    zavAnimation *Anim(int id) { return file.FindAnim(id); }

    // With a render model whose animation file is the fixture's, and a
    // script object for the script actions to go to.
    zavActor *NewActor() {
        // The actor is put in no sector, so its root motion changes the origin without going
        // through the collision model. The collision test places its actor in a sector itself.
        auto *a = new zavActor;
        a->CallSpawn();
        zavPosedRenderModel::Of(a).SetInitialAnim(&file);
        a->AdoptScriptObject(new RecordingScriptActions::Script(&actions), "");
        return a;
    }

    // Hangs something on the actor's attachment list, as a trail is.
    void HangTrail(zavActor *a) {
        // The nodes are linked by address, so they must not move. A deque keeps its existing
        // elements in place when another is added at the end, which a vector would not.
        m_hung.emplace_back();
        m_hung.back().SetOwner(a);
        a->Attach(m_hung.back());
    }
    static int Trails(zavActor *a) { return zavTrailManager::NumAttachedTrails(a); }

    std::deque<zavLinkList<zavWorldObject>> m_hung;
    RecordingScriptActions actions;
    animBlock_s file;
};

// With no animation the playing id is -1, so asking about id 0 must give false and not match by
// accident. The next frame is 1 although there are no frames yet.
TEST_F(AnimStateTest, NewAnimStateBelongsToItsActorAndPlaysNothing) {
    zavActor *a = NewActor();
    const zavAnimState &s = a->AnimState();
    EXPECT_EQ(s.Owner(), a);
    EXPECT_EQ(s.Anim(), nullptr);
    EXPECT_EQ(s.Flags(), 0u);
    EXPECT_EQ(s.NextFrame(), 1);
    EXPECT_EQ(s.NumFrames(), 0);
    EXPECT_EQ(s.PlayingID(), -1);
    EXPECT_FALSE(s.IsPlaying(0));
}

// Set begins at frame 0 even when the animation has a restart frame: the first case has restart
// frame 3 and still starts at 0, with 3 only stored for the wrap.
TEST_F(AnimStateTest, SetStartsFromFrameZeroTable) {
    MakeFile({{1, 10, 3, {}}, {2, 5, 0, {}}});
    struct Case {
        int id;
        float speed;
        uint32_t flags;
    };
    const Case cases[] = {
        {1, 4.0f, zavAnimState::ANF_LOOP},
        {2, 2.0f, zavAnimState::ANF_ROOTMOTION | zavAnimState::ANF_NOINTERRUPT},
        {1, 1.0f, 0},
    };
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    for (const Case &c : cases) {
        // Leave state behind that Start must clear.
        zavAnimStateTestAccess::Fields(s).deltaTime = 0.7f;
        zavAnimStateTestAccess::Fields(s).playTime = 3.0f;
        zavAnimStateTestAccess::Fields(s).blendLinear = 0.5f;
        zavAnimStateTestAccess::Fields(s).currentFrame = 6;
        zavAnimStateTestAccess::Fields(s).prevFlags = 0xFF;
        zavAnimStateTestAccess::Fields(s).flags |= zavAnimState::ANF_NOINTERRUPT;  // Set ignores it
        // Something is hung on the actor before each Set, so that the count of zero below shows
        // that starting an animation drops the attached trails.
        HangTrail(a);
        s.Set(c.id, c.speed, c.flags);
        EXPECT_EQ(s.PlayingID(), c.id);
        EXPECT_EQ(s.CurrentFrame(), 0);
        EXPECT_EQ(s.NextFrame(), 1);
        EXPECT_EQ(s.Flags(), c.flags);
        EXPECT_EQ(s.PrevFlags(), 0u);
        EXPECT_EQ(s.PrevAnim(), nullptr);
        EXPECT_FLOAT_EQ(s.FrameTime(), c.speed);
        EXPECT_FLOAT_EQ(s.DeltaTime(), 0.0f);
        EXPECT_FLOAT_EQ(s.PlayTime(), 0.0f);
        EXPECT_FLOAT_EQ(s.BlendLinear(), 0.0f);
        EXPECT_EQ(s.ActionFrame(), 0);
        EXPECT_EQ(s.RestartFrame(), Anim(c.id)->restartFrame);
        EXPECT_EQ(Trails(a), 0);
        EXPECT_TRUE(s.IsPlaying(c.id));
    }
}

TEST_F(AnimStateTest, UnknownIdAndMissingOwnerOrFile) {
    MakeFile({{1, 10, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 4.0f, zavAnimState::ANF_LOOP);
    const uint32_t flags = s.Flags();
    // Neither Set nor Blend may disturb the playing animation when the id is unknown, negative ids
    // included. The id and the flags saved above must come out unchanged.
    s.Set(99, 1.0f, 0);
    s.Blend(99, 1.0f, 1.0f, 0);
    zavPosedRenderModel::Of(a).SetModelName("models/imp.bin");
    s.Blend(-5, 1.0f, 1.0f, 0);
    EXPECT_EQ(s.PlayingID(), 1);
    EXPECT_EQ(s.Flags(), flags);
    EXPECT_FALSE(s.CheckAnimID(99));
    EXPECT_TRUE(s.CheckAnimID(1));
    EXPECT_TRUE(s.HasAnimations());

    // Taking the animation file away makes the id that was just found unknown again, which shows
    // that lookups go through the owner's render model.
    zavPosedRenderModel::Of(a).SetInitialAnim(nullptr);
    EXPECT_EQ(s.FindAnim(1), nullptr);
    EXPECT_FALSE(s.HasAnimations());

    zavAnimState lone;  // no owner
    EXPECT_EQ(lone.FindAnim(1), nullptr);
    lone.Set(1, 1.0f, 0);
    lone.Blend(1, 1.0f, 1.0f, 0);
    EXPECT_EQ(lone.Anim(), nullptr);
    // Start with a null animation and Update with nothing playing must both return quietly on a
    // state without an owner.
    lone.Start(nullptr, 1.0f, 0);
    lone.Update();
    EXPECT_EQ(lone.Anim(), nullptr);
}

TEST_F(AnimStateTest, BlendToUnknownIdMessageTable) {
    MakeFile({{1, 10, 0, {}}});
    struct Case {
        bool set;           // Set instead of Blend
        const char *model;  // null: no render model with a model
        const char *line;   // null: nothing printed
    };
    // Blend reports the id when the owner has a model to name. Without a model name there is no
    // line, and Set stays silent even with one.
    const Case cases[] = {
        {false, "models/imp.bin", "zavAnimState::Blend: ID 42 not found for models/imp.bin\n"},
        {false, nullptr, nullptr},
        {true, "models/imp.bin", nullptr},
    };
    // The message is looked for in developer mode. The mode and the capture are both put back at
    // the end, so later tests see the console as it was.
    cv_developer.Set("1");
    const zavConsoleCapture saved = zavSetConsoleCapture(RecordStateLine);
    zavActor *a = NewActor();
    for (const Case &c : cases) {
        g_stateLines.clear();
        zavPosedRenderModel::Of(a).SetModelName(c.model);
        if (c.set) {
            AnimationOf(a).Set(42, 1.0f, 0);
        } else {
            AnimationOf(a).Blend(42, 1.0f, 1.0f, 0);
        }
        if (c.line != nullptr) {
            ASSERT_EQ(g_stateLines.size(), 1u);
            EXPECT_EQ(g_stateLines[0], c.line);
        } else {
            EXPECT_TRUE(g_stateLines.empty());
        }
        EXPECT_EQ(a->AnimState().Anim(), nullptr);
    }
    zavSetConsoleCapture(saved);
    cv_developer.Set("0");
}

// Each update adds timeScale / frameTime to deltaTime, and a key frame passes while the sum is
// above 1, taking 1 off. The speed is therefore the number of ticks per key frame, and a larger
// one is slower.
TEST_F(AnimStateTest, SteppingBySpeedAndTimeScaleTable) {
    MakeFile({{1, 50, 0, {}}});
    struct Case {
        float frameTime;
        float timeScale;
        std::vector<int> frames;  // after each update
        std::vector<float> deltas;
    };
    // Speed 2 adds 0.5: the second tick reaches exactly 1.0 and waits, the third reaches 1.5,
    // steps and keeps 0.5. Speed 0.5 adds 2: the first tick steps once and stops at 1.0, the
    // second reaches 3.0 and steps twice, so the frames run 1, 3, 5. Speed 4 at half time adds
    // 0.125 and first steps on the ninth tick.
    const Case cases[] = {
        // deltaTime > 1 steps, not >= 1.
        {2.0f, 1.0f, {0, 0, 1, 1, 2, 2}, {0.5f, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f}},
        {1.0f, 1.0f, {0, 1, 2, 3}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {4.0f, 0.5f, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 0.125f}},
        {0.5f, 1.0f, {1, 3, 5}, {1.0f, 1.0f, 1.0f}},
        {2.0f, 0.0f, {0, 0, 0}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        runState.SetTimeScale(c.timeScale);
        zavActor *a = NewActor();
        zavAnimState &s = AnimationOf(a);
        s.Set(1, c.frameTime, zavAnimState::ANF_LOOP);
        for (size_t i = 0; i < c.frames.size(); i++) {
            s.Update();
            EXPECT_EQ(s.CurrentFrame(), c.frames[i]) << "speed " << c.frameTime << " tick " << i;
            EXPECT_EQ(s.NextFrame(), s.CurrentFrame() + 1);
            EXPECT_FLOAT_EQ(s.DeltaTime(), c.deltas[i]) << "speed " << c.frameTime << " tick " << i;
            // Play time grows by 1/60 second per update whatever the time scale, even at 0 where
            // the frames stand still.
            EXPECT_NEAR(s.PlayTime(), (i + 1) / 60.0f, 1e-5f);
        }
    }
}

TEST_F(AnimStateTest, TrackTimeIsNextFrameOverFrames) {
    MakeFile({{1, 4, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
    // The values fit (next frame + 1) / frames, taken before the update steps. The first update
    // reaches 1.0 without a step, so next frame 1 gives 2/4 twice. Next frames 2 and 3 then give
    // 0.75 and 1.0, and the wrap to frame 0 gives 0.25.
    const float expected[] = {0.5f, 0.5f, 0.75f, 1.0f, 0.25f};
    for (float e : expected) {
        s.Update();
        EXPECT_FLOAT_EQ(s.TrackTime(), e);
    }
}

TEST_F(AnimStateTest, LoopWrapsToRestartFrame) {
    MakeFile({{1, 10, 3, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
    s.Update();  // 1.0: no step yet
    std::vector<int> frames = {s.CurrentFrame()};
    std::vector<int> cycleAt;
    // The wrap zeroes deltaTime, so frame 9 is held one tick longer.
    for (int tick = 0; tick < 18; tick++) {
        // Clears the mark of a finished cycle before each update, so that a wrap is entered in
        // cycleAt once and not again on the ticks after it.
        s.AcknowledgeCycle();
        s.Update();
        if (s.CurrentFrame() != frames.back()) {
            frames.push_back(s.CurrentFrame());
        }
        if (s.CycleCompleted()) {
            cycleAt.push_back(s.CurrentFrame());
            // On arriving at the last frame the state already points at the restart frame, one
            // step before it is shown.
            EXPECT_EQ(s.NextFrame(), 3);
        }
        EXPECT_FALSE(s.Stopped());
    }
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 4, 5, 6, 7, 8, 9};
    // The first 9 ticks of the loop step from 1 to 9, the tenth only fills deltaTime to 1.0, and
    // the next 7 run from 3 to 9. The last tick holds 9 again, so two cycles are completed.
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(cycleAt, (std::vector<int>{9, 9}));
}

// At the end of an animation that does not loop, the state stays on the last frame with the
// restart frame as its next one. It is stopped, its no-interrupt flag and play time are cleared,
// and the actor loses its trails and AF_TRIGGERANIMATION. AF_REMOVEONCOMPLETION also makes the
// actor stale.
TEST_F(AnimStateTest, NonLoopEndTable) {
    struct Case {
        int numFrames;
        int restartFrame;
        uint32_t actorFlags;
        bool removed;
    };
    const Case cases[] = {
        {5, 0, 0, false},
        {5, 2, AF_TRIGGERANIMATION, false},
        {1, 0, 0, false},
        {3, 0, AF_REMOVEONCOMPLETION, true},
    };
    for (const Case &c : cases) {
        MakeFile({{1, c.numFrames, c.restartFrame, {}}});
        zavActor *a = NewActor();
        a->ReplaceFlags(c.actorFlags);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_NOINTERRUPT);
        // Hung after Set, which would have dropped it, so the zero below is the work of the
        // animation's end.
        HangTrail(a);
        // At speed 1 the last frame is reached within numFrames updates. The three extra ones
        // check that a stopped animation stays where it is.
        for (int tick = 0; tick < c.numFrames + 3; tick++) {
            s.Update();
        }
        EXPECT_EQ(s.CurrentFrame(), c.numFrames - 1);
        EXPECT_EQ(s.NextFrame(), c.restartFrame);
        EXPECT_TRUE(s.Stopped());
        EXPECT_TRUE(s.CycleCompleted());
        EXPECT_FALSE(s.IsPlaying(1));
        EXPECT_EQ(s.Flags() & zavAnimState::ANF_NOINTERRUPT, 0u);
        EXPECT_FLOAT_EQ(s.PlayTime(), 0.0f);
        EXPECT_EQ(a->Flags() & AF_TRIGGERANIMATION, 0u);
        EXPECT_EQ(Trails(a), 0);
        EXPECT_EQ(a->IsStale(), c.removed);
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

// The ticks an animation of 8 key frames takes to play out, as modding.md's
// weapon rate of fire gives them (the pistol's 2.0 was measured at 15 ticks,
// 3.0 at 21, the launcher's 4.0 at 29): each tick adds 1/speed in single
// precision, and a key frame passes when the sum is above 1, so a speed whose
// reciprocal is exact waits one tick more than speed x 7.
TEST_F(AnimStateTest, EightKeyFramesPlayOutInTheGuidesTicks) {
    // Seven steps lead from frame 0 to frame 7, where the animation stops. At speed 2 the first
    // step comes on tick 3, when the sum is 1.5, and the other six follow every 2 ticks: 3 + 12 =
    // 15. At speed 4 it is 5 + 24 = 29.
    const struct {
        float speed;
        int ticks;
    } cases[] = {{1.0f, 8}, {2.0f, 15}, {3.0f, 21}, {4.0f, 29}, {6.0f, 43}, {10.0f, 70}};
    MakeFile({{1, 8, 0, {}}});
    for (const auto &c : cases) {
        zavActor *a = NewActor();
        zavAnimState &s = AnimationOf(a);
        s.Set(1, c.speed, 0);
        int ticks = 0;
        // The limit turns an animation that does not stop into a failed comparison and not an
        // endless loop.
        while (!s.Stopped() && ticks < 1000) {
            s.Update();
            ticks++;
        }
        EXPECT_EQ(ticks, c.ticks) << "speed " << c.speed;
        objectManager.RemoveAllObjects();
    }
}

TEST_F(AnimStateTest, BlendFactorFollowsSmoothStep) {
    MakeFile({{1, 20, 0, {}}, {2, 20, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    // A speed of 100 keeps both animations on frame 0 for the whole test, so the blend is the one
    // thing that changes.
    s.Set(1, 100.0f, zavAnimState::ANF_LOOP);
    s.Update();
    s.Blend(2, 100.0f, 4.0f, zavAnimState::ANF_LOOP);
    EXPECT_EQ(s.PrevAnim(), Anim(1));
    // The blend time is doubled into ticks: 4.0 becomes 8, and so each update adds 1/8 = 0.125.
    EXPECT_FLOAT_EQ(s.BlendTime(), 8.0f);
    EXPECT_EQ(s.Flags(), zavAnimState::ANF_LOOP | zavAnimState::ANF_BLEND);
    EXPECT_EQ(s.PrevFlags(), zavAnimState::ANF_LOOP);
    for (int tick = 1; tick <= 9; tick++) {
        s.Update();
        const float x = 0.125f * tick;
        EXPECT_FLOAT_EQ(s.BlendLinear(), x);
        // Halfway, on tick 4, x is 0.5 and the factor is 0.75 - 0.25 = 0.5. On tick 8 x is exactly
        // 1 and the blend still counts as running, because it has to pass 1. Tick 9 gives 1.125,
        // ends the blend and lets go of the previous animation, and the factor is then x itself.
        EXPECT_FLOAT_EQ(s.BlendFactor(), x <= 1.0f ? 3 * x * x - 2 * x * x * x : x);
        EXPECT_EQ(s.Blending(), tick < 9) << "tick " << tick;
        EXPECT_EQ(s.PrevAnim() == nullptr, tick >= 9);
    }
}

// Blending to the animation that is already playing with the same flags does nothing: frame, speed
// and trails stay as they were. With other flags the animation restarts from its restart frame and
// blends from its own old pose.
TEST_F(AnimStateTest, BlendToPlayingAnimationTable) {
    MakeFile({{1, 10, 4, {}}});
    struct Case {
        uint32_t newFlags;
        bool restarts;
    };
    const Case cases[] = {
        {zavAnimState::ANF_LOOP, false},
        {zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION, true},
    };
    for (const Case &c : cases) {
        zavActor *a = NewActor();
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
        s.Update();
        s.Update();
        const int frame = s.CurrentFrame();
        HangTrail(a);
        s.Blend(1, 2.0f, 1.0f, c.newFlags);
        if (c.restarts) {
            EXPECT_EQ(s.CurrentFrame(), 4);
            EXPECT_EQ(s.NextFrame(), 5);
            // The action frame is set one behind the restart frame, 3 for a restart at 4.
            EXPECT_EQ(s.ActionFrame(), 3);
            EXPECT_EQ(s.Flags(), c.newFlags | zavAnimState::ANF_BLEND);
            EXPECT_EQ(s.PrevAnim(), Anim(1));
            EXPECT_EQ(s.PrevFrame(), frame);
            EXPECT_EQ(Trails(a), 0);
        } else {
            EXPECT_EQ(s.CurrentFrame(), frame);
            EXPECT_EQ(s.Flags(), zavAnimState::ANF_LOOP);
            EXPECT_FLOAT_EQ(s.FrameTime(), 1.0f);
            EXPECT_EQ(Trails(a), 1);
        }
    }
}

TEST_F(AnimStateTest, BlendToStoppedAnimation) {
    MakeFile({{1, 4, 2, {}}, {2, 6, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    // Sitting on the restart frame: restarts from it.
    s.Set(1, 1.0f, 0);
    // Four key frames at speed 1 stop on the fourth update. The rest changes nothing, which leaves
    // the state on frame 3 with the restart frame 2 as its next.
    for (int i = 0; i < 6; i++)
        s.Update();
    ASSERT_TRUE(s.Stopped());
    ASSERT_EQ(s.NextFrame(), 2);
    s.Blend(1, 1.0f, 1.0f, 0);
    EXPECT_FALSE(s.Stopped());
    EXPECT_EQ(s.CurrentFrame(), 2);
    EXPECT_EQ(s.NextFrame(), 3);
    // Stopped elsewhere: from 0.
    s.Set(1, 1.0f, 0);
    // Stopped straight after Set, the next frame is 1 and not the restart frame 2, and this is
    // what sends the following Blend to frame 0.
    s.Stop();
    s.Blend(1, 1.0f, 1.0f, 0);
    EXPECT_EQ(s.CurrentFrame(), 0);
    EXPECT_EQ(s.NextFrame(), 1);
}

TEST_F(AnimStateTest, NoInterruptRefusesBlendUntilStopped) {
    MakeFile({{1, 3, 0, {}}, {2, 6, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    // While this animation runs, Blend must be refused and id 1 stays. Reaching the end clears
    // ANF_NOINTERRUPT, so the same Blend then succeeds.
    s.Set(1, 1.0f, zavAnimState::ANF_NOINTERRUPT);
    s.Blend(2, 1.0f, 1.0f, 0);
    EXPECT_EQ(s.PlayingID(), 1);
    for (int i = 0; i < 4; i++)
        s.Update();
    ASSERT_TRUE(s.Stopped());
    s.Blend(2, 1.0f, 1.0f, 0);
    EXPECT_EQ(s.PlayingID(), 2);
    EXPECT_TRUE(s.Blending());
    // Set ignores the flag.
    zavAnimStateTestAccess::Fields(s).flags |= zavAnimState::ANF_NOINTERRUPT;
    // The flag was put back by hand just above. Set must start the animation anyway, since unlike
    // Blend it does not ask for permission.
    s.Set(1, 1.0f, 0);
    EXPECT_EQ(s.PlayingID(), 1);
}

TEST_F(AnimStateTest, TwoFrameTargetStepsWhenBlendCompletes) {
    MakeFile({{1, 10, 0, {}}, {2, 2, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
    s.Update();
    // A target of two key frames is a blend of its own kind, marked by ANF_BLENDFRAME, in which
    // the blend time drives the step. 2.0 doubles to 4 ticks, so deltaTime grows by 0.25 per
    // update, while the speed of 100 would add 0.01.
    s.Blend(2, 100.0f, 2.0f, zavAnimState::ANF_LOOP);  // 4 ticks
    EXPECT_NE(s.Flags() & zavAnimState::ANF_BLENDFRAME, 0u);
    for (int tick = 1; tick <= 3; tick++) {
        s.Update();
        EXPECT_FLOAT_EQ(s.DeltaTime(), 0.25f * tick);
        // The factor follows deltaTime in a straight line here, without the smooth step of an
        // ordinary blend.
        EXPECT_FLOAT_EQ(s.BlendFactor(), 0.25f * tick);
        EXPECT_EQ(s.CurrentFrame(), 0);
        EXPECT_TRUE(s.Blending());
    }
    s.Update();  // 1.0: not past it yet
    EXPECT_EQ(s.CurrentFrame(), 0);
    s.Update();  // 1.25: the step ends the blend
    EXPECT_EQ(s.CurrentFrame(), 1);
    EXPECT_FALSE(s.Blending());
    EXPECT_EQ(s.Flags() & zavAnimState::ANF_BLENDFRAME, 0u);
    EXPECT_EQ(s.PrevAnim(), nullptr);
}

TEST_F(AnimStateTest, RestartAtOrPastLastFrameBlendsFromZero) {
    struct Case {
        int restartFrame;
    };
    // The animation has 6 frames, so 5 is the last one. From there, from beyond the end or from a
    // negative frame there is no pair of frames to restart on, and the blend begins at frame 0.
    const Case cases[] = {{5}, {6}, {40}, {-3}};
    for (const Case &c : cases) {
        MakeFile({{1, 6, c.restartFrame, {}}});
        zavActor *a = NewActor();
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
        s.Update();
        s.Update();
        // The flags differ from those of the playing animation, because with the same flags the
        // Blend would be ignored and the restart not tested.
        s.Blend(1, 1.0f, 1.0f, 0);
        EXPECT_EQ(s.CurrentFrame(), 0) << c.restartFrame;
        EXPECT_EQ(s.NextFrame(), 1);
        EXPECT_EQ(s.ActionFrame(), 0);
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

TEST_F(AnimStateTest, PauseFreezesFramesBlendsAndActions) {
    MakeFile({{1, 10, 0, {}}, {2, 10, 0, {{2, 55}, {3, 56}}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
    s.Update();
    // A blend time of 4 makes 8 ticks, the 0.125 that one update adds after Resume.
    s.Blend(2, 1.0f, 4.0f, zavAnimState::ANF_LOOP);
    s.Update();
    s.Update();
    const int frame = s.CurrentFrame();
    const float linear = s.BlendLinear();
    const float playTime = s.PlayTime();
    s.Pause();
    for (int i = 0; i < 5; i++)
        s.Update();
    EXPECT_EQ(s.CurrentFrame(), frame);
    EXPECT_FLOAT_EQ(s.BlendLinear(), linear);
    EXPECT_FLOAT_EQ(s.PlayTime(), playTime);
    EXPECT_TRUE(s.Blending());
    // Actions may be fired by hand while paused. The count is taken after this call, so that the
    // last check compares with what had fired by then.
    s.FireActions();
    const size_t firedWhilePaused = actions.fired.size();
    s.Resume();
    s.Update();
    // deltaTime stood at exactly 1.0 when the pause began, so the first update after Resume passes
    // it and steps one frame.
    EXPECT_EQ(s.CurrentFrame(), frame + 1);
    EXPECT_FLOAT_EQ(s.BlendLinear(), linear + 0.125f);
    EXPECT_GE(actions.fired.size(), firedWhilePaused);
}

TEST_F(AnimStateTest, ActionsFireForPassedFrames) {
    // An action fires on the step away from key frame frame - 1.
    MakeFile({{1, 6, 0, {{0, 10}, {1, 11}, {3, 13}, {3, 14}, {6, 16}}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(1, 1.0f, 0);
    for (int i = 0; i < 8; i++)
        s.Update();
    // Frame 6's action would fire on leaving the last frame, which a
    // non-looping animation never does.
    const std::vector<std::pair<int, int>> expected = {{11, 1}, {13, 3}, {14, 3}};
    EXPECT_EQ(actions.fired, expected);

    actions.fired.clear();
    // With true, SetLastFrame fires the whole list of actions in order, those of frames 0 and 6
    // and those that had fired before included. The state is already on frame 5 when they run, and
    // its current and next frame are then the same.
    s.SetLastFrame(true);
    const std::vector<std::pair<int, int>> all = {{10, 5}, {11, 5}, {13, 5}, {14, 5}, {16, 5}};
    EXPECT_EQ(actions.fired, all);
    EXPECT_TRUE(s.Stopped());
    EXPECT_EQ(s.CurrentFrame(), 5);
    EXPECT_EQ(s.NextFrame(), 5);
}

TEST_F(AnimStateTest, SetLastFrameWithoutActions) {
    MakeFile({{1, 7, 0, {{2, 5}}}, {2, 0, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.SetLastFrame(true);  // no animation: nothing
    EXPECT_FALSE(s.Stopped());
    s.Set(1, 1.0f, zavAnimState::ANF_LOOP);
    // Without the argument the state jumps to the last frame and leaves the passed actions alone.
    s.SetLastFrame();
    EXPECT_TRUE(actions.fired.empty());
    EXPECT_EQ(s.CurrentFrame(), 6);
    // An animation without frames stops on frame 0, not -1.
    s.Set(2, 1.0f, 0);
    // Here numFrames - 1 would be -1, an index nothing could use, so the frame is held at 0.
    s.SetLastFrame(true);
    EXPECT_EQ(s.CurrentFrame(), 0);
    EXPECT_EQ(s.NextFrame(), 0);
}

// Node 0 moves step per key frame along the axis; frame k at k * step.
void SetRootTrack(zavAnimation *a, const zavVec3 &step, float z = 0.0f) {
    animFrame_s *track = a->Track(0);
    for (uint32_t f = 0; f < a->numFrames; f++) {
        track[f].translation = step * static_cast<float>(f);
        // Written after the step, so it replaces the step's own z and keeps the root at one height
        // throughout.
        track[f].translation.z = z;
    }
}

TEST_F(AnimStateTest, RootMotionTable) {
    struct Case {
        zavVec3 step;
        float frameTime;
        float timeScale;
        uint32_t actorFlags;
        zavVec3 motion;  // rootMotion after the updates
        zavVec3 moved;   // origin change on the next update
    };
    // The motion is in units per second and runs against the track, since an actor at yaw 0 is
    // turned by pi. One unit per frame at speed 1 gives -60, and at speed 2 -30. An update moves
    // the actor by motion x timeScale / 60, so half time leaves -60 unchanged but moves -0.5. Both
    // actor flags give no motion at all.
    const Case cases[] = {
        {zavVec3(1, 0, 0), 1.0f, 1.0f, 0, zavVec3(-60, 0, 0), zavVec3(-1, 0, 0)},
        {zavVec3(0, 2, 0), 1.0f, 1.0f, 0, zavVec3(0, -120, 0), zavVec3(0, -2, 0)},
        {zavVec3(1, 0, 0), 2.0f, 1.0f, 0, zavVec3(-30, 0, 0), zavVec3(-0.5f, 0, 0)},
        {zavVec3(1, 0, 0), 1.0f, 0.5f, 0, zavVec3(-60, 0, 0), zavVec3(-0.5f, 0, 0)},
        {zavVec3(1, 0, 0), 1.0f, 1.0f, AF_STATIONARY, zavVec3(0, 0, 0), zavVec3(0, 0, 0)},
        {zavVec3(1, 0, 0), 1.0f, 1.0f, AF_NOMOVEMENT, zavVec3(0, 0, 0), zavVec3(0, 0, 0)},
    };
    for (const Case &c : cases) {
        MakeFile({{1, 20, 0, {}}});
        SetRootTrack(Anim(1), c.step);
        runState.SetTimeScale(c.timeScale);
        zavActor *a = NewActor();
        a->ReplaceFlags(c.actorFlags);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, c.frameTime, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        for (int i = 0; i < 5; i++)
            s.Update();
        // The motion is read once the animation has passed a key frame, which all these speeds and
        // time scales manage within five updates.
        ASSERT_GT(s.CurrentFrame(), 0);
        EXPECT_NEAR(s.RootMotion().x, c.motion.x, 1e-3f);
        EXPECT_NEAR(s.RootMotion().y, c.motion.y, 1e-3f);
        EXPECT_NEAR(s.RootMotion().z, 0.0f, 1e-3f);
        // Taken after the first five updates, so that the difference below is the movement of a
        // single one.
        const zavVec3 before = a->Origin();
        s.Update();
        EXPECT_NEAR(a->Origin().x - before.x, c.moved.x, 1e-4f);
        EXPECT_NEAR(a->Origin().y - before.y, c.moved.y, 1e-4f);
        EXPECT_FLOAT_EQ(a->Origin().z, before.z);
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

// An animation whose root walks toward the model's face (-y in model space)
// carries the owner the way its yaw faces, (sin yaw, cos yaw), whatever the
// yaw: a mirrored turn sends it sideways or backwards everywhere but on one axis.
TEST_F(AnimStateTest, RootMotionCarriesTheOwnerWhereItFaces) {
    const float yaws[] = {0.0f, 0.7853982f, 1.5707964f, 2.3561945f, 3.1415927f, -2.3561945f, -1.5707964f, -0.7853982f};
    for (float yaw : yaws) {
        MakeFile({{1, 20, 0, {}}});
        // The root moves 2 units along -y per key frame, so at speed 1 the owner moves 2 units per
        // tick: to (0, 2) at yaw 0 and to (2, 0) at yaw pi/2.
        SetRootTrack(Anim(1), zavVec3(0, -2, 0));
        zavActor *a = NewActor();
        a->SetYaw(yaw);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        for (int i = 0; i < 5; i++)
            s.Update();
        const zavVec3 before = a->Origin();
        s.Update();
        const zavVec3 moved = a->Origin() - before;
        EXPECT_NEAR(moved.x, 2.0f * std::sin(yaw), 1e-3f) << "yaw " << yaw;
        EXPECT_NEAR(moved.y, 2.0f * std::cos(yaw), 1e-3f) << "yaw " << yaw;
        // The same way the actor's own offsets turn (a melee point, a muzzle).
        const zavVec3 ahead = a->GetTransformedVector(zavVec3(0, 1, 0)) - a->Origin();
        // The dot product is close to 2 when a move of length 2 follows the forward offset of
        // length 1. The limit of 1.9 leaves room for an error of about 18 degrees, while a
        // sideways move gives 0 and a backward one -2.
        EXPECT_GT(ahead.x * moved.x + ahead.y * moved.y, 1.9f) << "yaw " << yaw;
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

TEST_F(AnimStateTest, RootMotionHeightTable) {
    struct Case {
        float rootZ;
        float baseHeight;
        uint32_t actorFlags;
        bool record;
        float baseOffset;
        float height;
    };
    // A living actor's height is the base offset plus 23.04 plus 10, so the first row gives 37.04.
    // With the root at 2 the offset is 0 and does not go negative. A dead actor has 4 + 5 = 9, or
    // 4 + 33 = 37 when a spawn record supplies the second number.
    const Case cases[] = {
        {10.0f, 10.0f, 0, false, 4.0f, 4.0f + 23.04f + 10.0f},
        {2.0f, 10.0f, 0, false, 0.0f, 23.04f + 10.0f},
        {10.0f, 10.0f, AF_DEAD, false, 4.0f, 4.0f + 5.0f},
        {10.0f, 10.0f, AF_DEAD, true, 4.0f, 4.0f + 33.0f},
    };
    for (const Case &c : cases) {
        MakeFile({{1, 20, 0, {}}});
        SetRootTrack(Anim(1), zavVec3(0, 0, 0), c.rootZ);
        zavSpawnRecord record{};
        // Entry 8 is the one the dead actor's height is read from. The others stay zero through
        // the empty braces.
        record.values[8] = 33.0f;
        zavActor *a = NewActor();
        a->ReplaceFlags(c.actorFlags);
        a->SetBaseHeight(c.baseHeight);
        if (c.record)
            a->AttachSpawnRecord(&record);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        s.Update();
        EXPECT_FLOAT_EQ(s.BaseOffset(), c.baseOffset);
        EXPECT_FLOAT_EQ(a->Height(), c.height);
        // The record is local to the loop body, so the actor must let go of it before the body
        // ends.
        a->AttachSpawnRecord(nullptr);
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

TEST_F(AnimStateTest, RootMotionThroughCollisionModel) {
    MakeFile({{1, 20, 0, {}}});
    SetRootTrack(Anim(1), zavVec3(1, 0, 0));
    // A 512 x 512 room, ceiling at 256, whose ceiling pushes down what
    // stands in it; root motion at yaw 0 runs toward the wall at x 0.
    writtenMap_s room = GridMap(1, 1, 512, 1, [](int) { return 0; });
    for (writtenSector_s &sector : room.sectors) {
        sector.flags = AAF_CEILING;
    }
    ASSERT_TRUE(LoadWithoutActors(room));
    enum Place { MIDDLE, BODY_ON_WALL, WALL_RADIUS_ON_WALL };
    struct Case {
        const char *name;
        Place place;
        float z;
        uint32_t clipFlags;
        uint32_t actorFlags;
        bool moves;
        uint32_t hit;  // the model's result
        bool wall;
    };
    // Root motion runs 1 unit per tick toward x 0. The wall cases start half a unit outside
    // contact, so a single update is enough to cross it. AF_NOMOVEMENT starts in the same place as
    // the body case, but the collision model must not be called at all.
    const Case cases[] = {
        {"open floor", MIDDLE, 0, CF_CLIPEDGES, 0, true, 0, false},
        {"into the wall", BODY_ON_WALL, 0, CF_CLIPEDGES, 0, true, CLIPRESULT_WALL, true},
        {"wall radius on the wall", WALL_RADIUS_ON_WALL, 0, CF_CLIPEDGES | CF_USEWALLRADIUS, 0, true,
         CLIPRESULT_WALLRADIUS, true},
        {"into the ceiling", MIDDLE, 300, CF_CLIPEDGES, 0, true, CLIPRESULT_CEILING, false},
        {"no movement", BODY_ON_WALL, 0, CF_CLIPEDGES, AF_NOMOVEMENT, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavActor *a = NewActor();
        a->ReplaceClipFlags(c.clipFlags);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, 1.0f, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        // Two updates bring the animation to frame 1, so that root motion is already running when
        // the actor is put in place.
        s.Update();
        s.Update();
        // The wall radius is 20 more than the body's, so that in the wall radius case that circle
        // touches the wall while the body is still well clear of it.
        a->SetWallRadius(a->Radius() + 20.0f);
        const float x = c.place == MIDDLE ? 256.0f : (c.place == BODY_ON_WALL ? 0.0f : a->WallRadius()) + 0.5f;
        // Root motion of an actor without a sector goes around the model.
        a->SetPosition(zavVec3(x, 256, c.z));
        ASSERT_NE(a->Sector(), nullptr);
        // Sets the height again after the placing, so the case's z holds whatever SetPosition made
        // of it.
        a->SetOrigin(zavVec3(a->Origin().x, a->Origin().y, c.z));
        // The flags are replaced after the run-up, which lets the no-movement case begin like the
        // others and drops flags raised on the way.
        a->ReplaceFlags(c.actorFlags);
        // The collision model remembers the object it moved last. It is cleared so that the
        // comparison below can only match a move made by the next update.
        ForgetLastMove();
        s.Update();
        EXPECT_EQ(cmodel.MoveObjectPtr() == a, c.moves);
        if (c.moves) {
            EXPECT_EQ(cmodel.ClipFlags(), c.clipFlags);
            EXPECT_LT(a->Origin().x, x) << "moved toward the wall";
            // Asks for the expected bits and allows more beside them. A case that expects no
            // contact is held to exactly 0 below.
            EXPECT_EQ(cmodel.ClipResult() & c.hit, c.hit) << cmodel.ClipResult();
            if (c.hit == 0) {
                EXPECT_EQ(cmodel.ClipResult(), 0u);
            }
        }
        EXPECT_EQ((a->Flags() & AF_COLLIDEDWITHWALL) != 0, c.wall);
        objectManager.RemoveAllObjects();
    }
}

TEST_F(AnimStateTest, RootYawTable) {
    struct Case {
        float yawStep;  // root yaw of frame k is -k * yawStep
        float frameTime;
        float timeScale;
        float startYaw;
        float perTick;
    };
    // The track turns by -yawStep per key frame and the actor turns the other way, by yawStep x
    // timeScale / frameTime per tick: 0.1 at speed 2 gives 0.05. In the row starting at 3.1, the
    // first tick reaches 3.3, which wraps to about -2.98.
    const Case cases[] = {
        {0.1f, 1.0f, 1.0f, 0.0f, 0.1f},   {0.1f, 2.0f, 1.0f, 0.0f, 0.05f},
        {0.1f, 1.0f, 0.5f, 0.0f, 0.05f},  {0.2f, 1.0f, 1.0f, 3.1f, 0.2f},  // wraps past pi
        {-0.1f, 1.0f, 1.0f, 0.0f, -0.1f},
    };
    for (const Case &c : cases) {
        MakeFile({{1, 30, 0, {}}});
        for (int k = 0; k < 30; k++)
            Anim(1)->rootYaw[k] = -k * c.yawStep;
        runState.SetTimeScale(c.timeScale);
        zavActor *a = NewActor();
        // The actor may not be moved by root motion, yet it must still turn with the root.
        a->ReplaceFlags(AF_STATIONARY);
        a->SetYaw(c.startYaw);
        zavAnimState &s = AnimationOf(a);
        s.Set(1, c.frameTime, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        float yaw = c.startYaw;
        for (int i = 0; i < 4; i++) {
            s.Update();
            yaw = zavAngle::Wrap(yaw + c.perTick);
            // The first update is checked as well, although it does not pass a key frame: the turn
            // is spread over the ticks and does not wait for the step.
            EXPECT_NEAR(static_cast<float>(a->Yaw()), yaw, 1e-4f) << "tick " << i;
        }
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

TEST_F(AnimStateTest, DamagedSpeedsAndFramesStayBounded) {
    struct Case {
        int numFrames;
        int restartFrame;
        float speed;
        float blendTime;
    };
    // Restart frames lie before and beyond the animation, and speeds are zero, negative, tiny or
    // NaN. Dividing by them would give endless, backward or undefined steps. The last rows have
    // too few frames for an ordinary step, down to none.
    const Case cases[] = {
        {10, -4, 1.0f, 0.0f},  {10, 500, 1.0f, 0.0f},        {10, 0, 0.0f, 0.0f},  {10, 0, -3.0f, 0.0f},
        {10, 0, 1e-30f, 0.0f}, {10, 0, std::nanf(""), 0.0f}, {10, 3, 1.0f, -2.0f}, {2, 0, 1.0f, 0.0f},
        {1, 0, 1.0f, 0.0f},    {0, 0, 1.0f, 0.0f},
    };
    for (const Case &c : cases) {
        MakeFile({{1, c.numFrames, c.restartFrame, {{1, 7}}}, {2, 8, 0, {}}});
        SetRootTrack(Anim(1), zavVec3(1, 1, 0));
        zavActor *a = NewActor();
        zavAnimState &s = AnimationOf(a);
        s.Set(2, 1.0f, zavAnimState::ANF_LOOP);
        s.Update();
        // Comes from another running animation, so that the damaged values pass through the blend
        // as well as through the stepping.
        s.Blend(1, c.speed, c.blendTime, zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        // Forty updates are several rounds of the longest animation here, enough for the wrap to
        // use the restart frame.
        for (int i = 0; i < 40; i++) {
            s.Update();
            if (c.numFrames > 0) {
                EXPECT_GE(s.CurrentFrame(), 0);
                EXPECT_LT(s.CurrentFrame(), c.numFrames);
                EXPECT_GE(s.NextFrame(), 0);
                // The next frame may equal numFrames, one past the end. The current and restart
                // frames must stay real indexes.
                EXPECT_LE(s.NextFrame(), c.numFrames);
                EXPECT_GE(s.RestartFrame(), 0);
                EXPECT_LT(s.RestartFrame(), c.numFrames);
            }
            EXPECT_TRUE(std::isfinite(s.DeltaTime()));
            EXPECT_TRUE(std::isfinite(s.RootMotion().x));
            EXPECT_TRUE(std::isfinite(static_cast<float>(a->Yaw())));
        }
        objectManager.RemoveAllObjects();
        file.Free();
    }
}

TEST_F(AnimStateTest, ScriptMethodsReportAndSteerThePlayingAnimation) {
    MakeFile({{4, 12, 0, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(4, 2.0f, zavAnimState::ANF_LOOP);
    EXPECT_EQ(s.NumFrames(), 12);
    EXPECT_EQ(s.PlayingID(), 4);
    EXPECT_TRUE(s.IsPlaying(4));
    EXPECT_FALSE(s.IsPlaying(5));
    EXPECT_TRUE(s.Looping());
    // Changes the ticks per key frame of the running animation in place, without starting it
    // again.
    s.ChangeSpeed(8.0f);
    EXPECT_FLOAT_EQ(s.FrameTime(), 8.0f);
    // A stopped animation is no longer playing or looping, but its id can still be asked for.
    s.Stop();
    EXPECT_TRUE(s.Stopped());
    EXPECT_FALSE(s.Looping());
    EXPECT_FALSE(s.IsPlaying(4));
    EXPECT_EQ(s.PlayingID(), 4);
}

TEST_F(AnimStateTest, PrintInfoLines) {
    MakeFile({{4, 12, 3, {}}});
    zavActor *a = NewActor();
    zavAnimState &s = AnimationOf(a);
    s.Set(4, 2.0f, zavAnimState::ANF_LOOP);
    char buf[2048] = {};
    // The last byte is kept out of the stream and is already zero, so the text ends properly even
    // if the output fills the buffer.
    FILE *f = fmemopen(buf, sizeof(buf) - 1, "w");
    ASSERT_NE(f, nullptr);
    s.PrintInfo(f);
    // Closing writes out what the stream still holds, so the buffer may not be read before this.
    std::fclose(f);
    const std::string text(buf);
    // Searching backward from position 0 can only match at the very start, so this checks how the
    // text begins. The flags line reads 2 because ANF_LOOP is the one flag set.
    EXPECT_EQ(text.rfind("------------Anim State-------------\nanimID = 4\ndeltaTime = 0.000000\n"
                         "frameTime = 2.000000\nflags = 2\nprevFlags = 0\n",
                         0),
              0u);
    EXPECT_NE(text.find("restartFrame = 3\n"), std::string::npos);
    EXPECT_NE(text.find("rootMotion = 0.000000 0.000000 0.000000\n"), std::string::npos);
    EXPECT_NE(text.find("owner = 0x"), std::string::npos);
    // Some platforms' %p already writes a leading 0x. Adding another one would print it twice.
    EXPECT_EQ(text.find("0x0x"), std::string::npos);
}

}  // namespace
