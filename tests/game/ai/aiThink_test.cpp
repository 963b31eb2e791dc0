// The AI's think: hearing noise events, the sight test, target upkeep, the
// order of a tick's steps, the dispatch by agitation state, the leash, the
// idle distance cull and going to sleep.
#include <gtest/gtest.h>

#include "aiAccess.h"
#include "aiFixture.h"
#include "game/actors/noiseEvents.h"
#include "game/world/objectManager.h"
#include "support/actorAnimation.h"

namespace {

using A = zavAnimState;

// Fixture for driving a single AI through Hear, SightTest, TargetUpkeep, Tick and OnSleep. A test
// spawns a Thinker, sets its private fields through zavAITestAccess, makes one or more calls and
// reads back agitation, level, flags and the playing animation id. Yaw, agitation and animation
// flags are preset to values the step under test would change, so an untouched value proves that
// the step did not run. The noise stack, random seed, player and extended distance are shared
// between AIs, so the tests set them before the call that reads them.
class AIThinkTest : public AITest {
protected:
    // A thinking AI at the origin facing +y, its animation done.
    zavAI *Thinker(const zavVec3 &origin = zavVec3(), int sector = -1) {
        // The definition is present but empty, which gives the default ranges. A null definition
        // would leave the ranges at zero.
        zavAI *ai = Spawn(&def, origin, sector);
        // Ranges are kept squared, so this is a reach of 1000. It has to follow Spawn, which fills
        // the tuning from the definition.
        TuneAI(ai, [](aiTuning_s &t) { t.sightRange = 1000.0f * 1000.0f; });
        // With neither the stopped nor the completed bit set, a think without a target ends before
        // it picks a move. Tests of unfinished animations therefore clear this again.
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_STOPPED;
        return ai;
    }
    // Whether RandByte would pass the one-in-four test now (the seed is kept).
    static bool NextHearingPasses() {
        // RandByte advances the seed. Putting it back lets the following Hear draw the very byte
        // that was tested here, so the prediction holds for that call.
        const uint32_t seed = zavMath::GetSeed();
        // The two low bits must both be zero: a byte of 8 passes, 9 does not.
        const bool pass = (zavMath::RandByte() & 3) == 0;
        zavMath::SetRawSeed(seed);
        return pass;
    }

    zavDict def;
};

// ---- hearing ----

TEST_F(AIThinkTest, NoisesAreHeardOnlyWithinTheirRange) {
    // The distances bracket the default ranges. Quiet is 41943.04 squared, which is 204.8, so 204
    // is in and 300 is out. Loud is 2359296 squared, which is 1536, so 1530 is in and 1540 is out.
    struct Case {
        int type;
        float distance;  // from the listening point
        bool inRange;
        uint32_t bit;
    } cases[] = {
        {AINOISE_QUIET, 100.0f, true, AIF_HEARDQUIETNOISE},  {AINOISE_QUIET, 204.0f, true, AIF_HEARDQUIETNOISE},
        {AINOISE_QUIET, 300.0f, false, AIF_HEARDQUIETNOISE}, {AINOISE_LOUD, 300.0f, true, AIF_HEARDLOUDNOISE},
        {AINOISE_LOUD, 1530.0f, true, AIF_HEARDLOUDNOISE},   {AINOISE_LOUD, 1540.0f, false, AIF_HEARDLOUDNOISE},
    };
    // Both outcomes are counted so that the test cannot succeed on a run of seeds that never
    // passes, or never fails, the one-in-four draw.
    int heard = 0, missed = 0;
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 24; seed++) {
            zavAI *ai = Thinker();
            // An AI listens from half its height, not from its origin. Offsetting the noise from
            // this point along x alone makes the tabled distance exact.
            const zavVec3 ear(0, 0, ai->Height() * 0.5f);
            // The stack outlives each AI. An event left from the previous round would be heard too
            // and would draw a random number of its own.
            noiseEvents.Clear();
            noiseEvents.Add(c.type, ear + zavVec3(c.distance, 0, 0), 0);
            zavMath::SetRawSeed(seed);
            // The seed must be set first, since the prediction reads it. Out of range the
            // prediction is skipped, because Hear then makes no draw.
            const bool pass = c.inRange && NextHearingPasses();
            ai->Hear();
            // A noise of either type adds 200 to an agitation of 0, which puts the AI in state 2.
            EXPECT_EQ(ai->Agitation(), pass ? 200 : 0) << c.type << " " << c.distance << " " << seed;
            EXPECT_EQ((ai->AIFlags() & c.bit) != 0, pass);
            // Out of range no random number is drawn.
            if (!c.inRange) {
                EXPECT_EQ(zavMath::GetSeed(), seed);
            }
            (pass ? heard : missed)++;
        }
    }
    EXPECT_GT(heard, 0);
    EXPECT_GT(missed, 0);
}

TEST_F(AIThinkTest, HeardFlagIsClearedByEachEventOfItsType) {
    zavAI *ai = Thinker();
    // Both flags are set by hand, as if noises had been heard earlier. The events at 5000 lie
    // beyond both hearing ranges, so they can only clear the flag of their own type and never set
    // it again.
    zavAITestAccess::Fields(ai).aiFlags = AIF_HEARDQUIETNOISE | AIF_HEARDLOUDNOISE;
    noiseEvents.Add(AINOISE_QUIET, zavVec3(5000, 0, 0), 0);
    ai->Hear();
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_HEARDLOUDNOISE));
    noiseEvents.Add(AINOISE_LOUD, zavVec3(5000, 0, 0), 0);
    ai->Hear();
    EXPECT_EQ(ai->AIFlags(), 0u);
}

TEST_F(AIThinkTest, SomeAIsHearNothing) {
    // Three separate reasons for deafness: an actor flag and two AI flags. The flags must also
    // come through unchanged, so neither heard flag may appear.
    struct Case {
        uint32_t flags, aiFlags;
    } cases[] = {{AF_DEAD, 0}, {0, AIF_NOTHINK}, {0, AIF_GOBACKTOLEASH}};
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        ai->RaiseFlags(c.flags);
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        // Twenty events fill the stack. With one draw in four passing for each, an AI that did
        // listen would miss all of them only about 0.3 percent of the time (0.75 to the power of
        // 20).
        for (int i = 0; i < 20; i++)
            noiseEvents.Add(AINOISE_LOUD, zavVec3(0, 0, 10), 0);
        ai->Hear();
        EXPECT_EQ(ai->Agitation(), 0);
        EXPECT_EQ(ai->AIFlags(), c.aiFlags);
        // A full stack drops further events, so it is emptied before the next case adds its
        // twenty.
        noiseEvents.Clear();
    }
}

// ---- sight ----

TEST_F(AIThinkTest, SightTestTable) {
    // Seeing and targeting are separate results. A dead or too distant player is refused before it
    // becomes the target, while one behind, to the side or blocked is taken as target but not
    // seen. Rows that expect a refusal start with AIF_SEETARGET set, to prove that it gets
    // cleared. The side row stands atan(500/400) = 0.896 rad off the facing, past the sight angle
    // of 0.785, though its distance of 640 is well in range.
    struct Case {
        const char *name;
        zavVec3 at;
        int health;
        bool blocked;
        uint32_t aiFlags;
        bool seen, targeted;
    } cases[] = {
        {"ahead", zavVec3(0, 500, 0), 100, false, 0, true, true},
        {"dead", zavVec3(0, 500, 0), 0, false, AIF_SEETARGET, false, false},
        {"too far", zavVec3(0, 1100, 0), 100, false, AIF_SEETARGET, false, false},
        {"too far, panic", zavVec3(0, 1100, 0), 100, false, AIF_DAMAGEPANIC, true, true},
        {"behind", zavVec3(0, -500, 0), 100, false, 0, false, true},
        {"behind, panic", zavVec3(0, -500, 0), 100, false, AIF_DAMAGEPANIC, true, true},
        {"side, outside fov", zavVec3(500, 400, 0), 100, false, 0, false, true},
        {"blocked", zavVec3(0, 500, 0), 100, true, 0, false, true},
    };
    for (const Case &c : cases) {
        // The AI and player of the previous case go before the map they stand in is replaced.
        objectManager.RemoveAllObjects();
        // A column between the AI and its target.
        ASSERT_TRUE(LoadWithoutActors(AIFloor(c.blocked ? COLUMN_AHEAD : NO_COLUMN)));
        zavAI *ai = Thinker();
        zavPuppet *p = SpawnPlayer(c.at);
        p->SetHealth(static_cast<int16_t>(c.health));
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        EXPECT_EQ(ai->SightTest(p), c.seen) << c.name;
        EXPECT_EQ(ai->GetTarget() == p, c.targeted) << c.name;
        EXPECT_EQ((ai->AIFlags() & AIF_SEETARGET) != 0, c.seen) << c.name;
        // A sighting lifts agitation from 0 straight to its top value, 299. Being targeted without
        // being seen raises nothing.
        EXPECT_EQ(ai->Agitation(), c.seen ? 299 : 0) << c.name;
        // Thinker sets only the stopped bit, so a completed bit found here was set by the sighting
        // itself.
        EXPECT_EQ((ai->AnimState().Flags() & A::ANF_CYCLECOMPLETED) != 0, c.seen) << c.name;
    }
    zavAI *ai = Thinker();
    EXPECT_FALSE(ai->SightTest(nullptr));
}

TEST_F(AIThinkTest, ExtendedDrawDistanceWidensSight) {
    zavAI *ai = Thinker();
    // A zero sight range leaves the extended distance as the only thing that can bring the target
    // into reach. It is squared and multiplied by the factor before it is compared with the
    // squared distance.
    TuneAI(ai, [](aiTuning_s &t) {
        t.sightRange = 0.0f;
        t.drawDistanceFactor = 2.0f;
    });
    zavPuppet *p = SpawnPlayer(zavVec3(0, 100, 0));
    extended.Set(70.7f);  // 2 x 70.7^2 = 9997 < 100^2
    EXPECT_FALSE(ai->SightTest(p));
    extended.Set(70.72f);  // 2 x 70.72^2 = 10003
    EXPECT_TRUE(ai->SightTest(p));
}

TEST_F(AIThinkTest, ChasedTargetIsTracedOnlyEvery64thTick) {
    // Before the column the target is in sight, beyond it not.
    ASSERT_TRUE(LoadWithoutActors(AIFloor(COLUMN_AHEAD)));
    zavAI *ai = Thinker();
    zavPuppet *p = SpawnPlayer(zavVec3(0, 100, 0));
    // The first sighting sets AIF_SEETARGET, which is what later lets the test answer without a
    // trace.
    ASSERT_TRUE(ai->SightTest(p));
    // Cleared so that the last check can tell whether a renewed sighting marks the cycle as
    // completed.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
    p->SetPosition(zavVec3(0, 500, 0));
    // Wipes the record of who moved last in the collision model, so finding this AI there
    // afterwards means that it ran a trace.
    ForgetLastMove();
    // 65 is one past a multiple of 64, so the earlier answer stands even though the column now
    // hides the target. At 128, a multiple of 64, the trace runs and the target is lost.
    ai->SetGameTicks(65);
    EXPECT_TRUE(ai->SightTest(p));  // cached
    EXPECT_NE(cmodel.MoveObjectPtr(), ai) << "traced";
    ai->SetGameTicks(128);
    EXPECT_FALSE(ai->SightTest(p));  // traced again
    EXPECT_EQ(cmodel.MoveObjectPtr(), ai) << "not traced";
    // A second sighting keeps agitation at 299 and does not mark the cycle again.
    p->SetPosition(zavVec3(0, 100, 0));
    // A clock that is not zero shows that the sighting restarts it even when agitation is already
    // at its cap and cannot rise.
    zavAITestAccess::Fields(ai).agitationTime = 0.5f;
    EXPECT_TRUE(ai->SightTest(p));
    EXPECT_EQ(ai->Agitation(), 299);
    EXPECT_EQ(ai->AgitationTime(), 0.0f);
    EXPECT_FALSE(ai->AnimState().Flags() & A::ANF_CYCLECOMPLETED);
}

// ---- target upkeep ----

TEST_F(AIThinkTest, TargetUpkeepTable) {
    // Without the 0x2000 bit a dead target is dropped and no new one is sought. With it, an AI
    // without a target takes the player and goes to 299, while one that has a target keeps it,
    // dead or alive, at unchanged agitation.
    struct Case {
        uint32_t sf1;
        bool hasTarget;
        int targetHealth;
        bool keepsTarget;  // or, without a target: takes the player
        int agitation;
    } cases[] = {
        {0, true, 0, false, 0},        {0, true, 10, true, 0},     {0, false, 0, false, 0},
        {0x2000, false, 0, true, 299}, {0x2000, true, 0, true, 0},  // a dead target is kept while hunting
    };
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        zavPuppet *p = SpawnPlayer(zavVec3(0, 500, 0));
        zavPuppet *other = SpawnPlayer(zavVec3(0, 600, 0));
        // Makes the first puppet the player, so that "took the player" and "kept its own target"
        // give different pointers.
        SetPlayer(p);
        other->SetHealth(static_cast<int16_t>(c.targetHealth));
        ai->SetSpawnFlags1(c.sf1);
        if (c.hasTarget)
            ai->SetTarget(other);
        ai->TargetUpkeep();
        zavGameObject *expected = c.keepsTarget ? (c.hasTarget ? static_cast<zavGameObject *>(other) : p) : nullptr;
        EXPECT_EQ(ai->GetTarget(), expected) << c.sf1 << " " << c.hasTarget;
        EXPECT_EQ(ai->Agitation(), c.agitation);
    }
}

// ---- the tick ----

TEST_F(AIThinkTest, EarlyStopsTable) {
    // Id 13 is in the idle list. It has to exist in the model, or a missing idle move would prove
    // nothing.
    MakeAnims({13});
    // Three actor flags and one spawn flag, each of which ends the think on its own before the
    // turn step.
    struct Case {
        uint32_t flags, sf3;
    } cases[] = {{AF_DISABLED, 0}, {AF_TRIGGERANIMATION, 0}, {AF_TRIGGERNAIMDELAY, 0}, {0, 0x20}};
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        ai->RaiseFlags(c.flags);
        ai->SetSpawnFlags3(c.sf3);
        // A pending turn that the turn step would bring to 0.
        zavAITestAccess::Fields(ai).desiredYaw = 0.5f;
        ai->Tick();
        EXPECT_EQ(ai->AnimState().PlayingID(), -1);  // no idle move
        EXPECT_EQ(ai->DesiredYaw(), 0.5f);           // no turn step
        EXPECT_EQ(ai->GameTicks(), 1);               // the actor's tick still ran
    }
}

TEST_F(AIThinkTest, IdleThinkTurnsAndPlaysTheIdleList) {
    MakeAnims({13});
    zavAI *ai = Thinker();
    // One tick spends the whole pending turn: desiredYaw falls to 0 and the yaw takes it up.
    zavAITestAccess::Fields(ai).desiredYaw = 0.5f;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), 13);
    EXPECT_EQ(ai->DesiredYaw(), 0.0f);
    EXPECT_NE(static_cast<float>(ai->Yaw()), 0.0f);
    EXPECT_EQ(ai->AgitationLevel(), 0);
}

TEST_F(AIThinkTest, BusyStepsStopTheThink) {
    MakeAnims({13});
    // A regeneration delay: nothing is heard and nothing moves.
    zavAI *ai = Thinker();
    zavAITestAccess::Fields(ai).aiFlags = AIF_REGENDELAY;
    zavAITestAccess::Fields(ai).regenDelayTime = 10.0f;
    noiseEvents.Add(AINOISE_LOUD, zavVec3(0, 0, 10), 0);
    // Ten ticks and not one, since a single tick could miss the noise by the one-in-four draw
    // alone. They also take the delay from 10 to about 9.833, at 1/60 a tick.
    for (int i = 0; i < 10; i++)
        ai->Tick();
    EXPECT_EQ(ai->Agitation(), 0);
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    EXPECT_NEAR(ai->RegenDelayTime(), 10.0f - 10.0f / 60.0f, 1e-4f);
    // A teleport arrival that has not completed its cycle: heard, but no move.
    zavAI *tp = Thinker();
    zavAITestAccess::Fields(tp).aiFlags = AIF_TELEPORTIN;
    // Takes back the stopped bit from Thinker, so the arrival still has its cycle to finish and
    // must hold both its flag and its pending turn.
    zavAnimStateTestAccess::Fields(AnimationOf(tp)).flags = 0;
    zavAITestAccess::Fields(tp).desiredYaw = 0.5f;
    tp->Tick();
    EXPECT_EQ(tp->AnimState().PlayingID(), -1);
    EXPECT_EQ(tp->DesiredYaw(), 0.5f);
    EXPECT_TRUE(tp->AIFlags() & AIF_TELEPORTIN);
}

TEST_F(AIThinkTest, DispatchByStateTable) {
    // 13 is only in the idle list, 7 only in the alerted list.
    MakeAnims({7, 13});
    // The state is agitation divided by 100: 0 is idle and 150 is alerted, each with its own list.
    // One tick is too short for a decay, so 150 stays. The stationary row jumps to 299 and plays
    // nothing, since the model has only the ids 7 and 13.
    struct Case {
        int agitation;
        uint32_t flags;
        int playing;
        int agitationAfter;
    } cases[] = {
        {0, 0, 13, 0}, {150, 0, 7, 150}, {0, AF_STATIONARY, -1, 299},  // the stationary attack; no idle move
    };
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        zavAITestAccess::Fields(ai).agitation = c.agitation;
        ai->RaiseFlags(c.flags);
        ai->Tick();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing) << c.agitation << " " << c.flags;
        EXPECT_EQ(ai->Agitation(), c.agitationAfter);
    }
}

TEST_F(AIThinkTest, StationaryTurnsWithoutTheTurnStep) {
    struct Case {
        uint32_t flags;
        bool turned;
    } cases[] = {{0, true}, {AF_STATIONARY, false}};
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        ai->RaiseFlags(c.flags);
        zavAITestAccess::Fields(ai).desiredYaw = 0.5f;
        ai->Tick();
        // The turn step leaves exactly 0 behind, so a pending turn still at 0.5 means that the
        // step was skipped.
        EXPECT_EQ(ai->DesiredYaw() == 0.0f, c.turned) << c.flags;
    }
}

TEST_F(AIThinkTest, ChasingPlaysTheRunRushKeepsFirstAttack) {
    MakeAnims({2});
    // Both rows play the run, so the animation cannot tell a chase from a rush. The first-attack
    // flag can: it is set when the state changes, the chase clears it and the rush leaves it.
    struct Case {
        uint32_t sf1;
        bool firstAttackKept;  // only the chase clears it
    } cases[] = {{0, false}, {0x200, true}};
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        zavPuppet *t = SpawnPlayer(zavVec3(0, 300, 0));
        // The puppet stays the target but is no longer the player, so the target given by hand is
        // the only one in play.
        SetPlayer(nullptr);
        ai->SetTarget(t);
        // 250 divided by 100 gives state 2, while the level is still 0. The tick therefore sees a
        // change of state.
        zavAITestAccess::Fields(ai).agitation = 250;
        ai->SetSpawnFlags1(c.sf1);
        ai->Tick();
        EXPECT_EQ(ai->AnimState().PlayingID(), 2) << c.sf1;
        EXPECT_EQ((ai->AIFlags() & AIF_FIRSTATTACK) != 0, c.firstAttackKept) << c.sf1;
        EXPECT_EQ(ai->AgitationLevel(), 2);
    }
}

TEST_F(AIThinkTest, TeleportDecisionReplacesTheChase) {
    MakeAnims({2});
    zavAI *ai = Thinker();
    zavPuppet *t = SpawnPlayer(zavVec3(0, 300, 0));
    SetPlayer(nullptr);
    ai->SetTarget(t);
    zavAITestAccess::Fields(ai).agitation = 250;
    TuneAI(ai, [](aiTuning_s &t) { t.canTeleport = true; });
    // This replaces the whole flag word, so the first-attack flag found after the tick was set by
    // the change of state in that tick. It remains because no chase ran to clear it.
    zavAITestAccess::Fields(ai).aiFlags = AIF_WAITFORCYCLE;  // a teleport the chase must not interrupt
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    EXPECT_TRUE(ai->AIFlags() & AIF_FIRSTATTACK);
}

TEST_F(AIThinkTest, StationaryRaisesAgitation) {
    // There is no target and no player here, so the rise to 299 comes from the stationary state
    // alone and not from a sighting.
    zavAI *ai = Thinker();
    ai->RaiseFlags(AF_STATIONARY);
    ai->Tick();
    EXPECT_EQ(ai->Agitation(), 299);
}

TEST_F(AIThinkTest, WalkOnlyBlendsToTheWalk) {
    MakeAnims({0, 1});
    zavAI *ai = Thinker();
    ai->SetSpawnFlags3(0x8);
    // State 2 would normally start a chase. The 0x8 spawn flag limits the AI to the walk, id 1.
    zavAITestAccess::Fields(ai).agitation = 250;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), 1);
    EXPECT_FALSE(ai->TurnIdle());
}

TEST_F(AIThinkTest, SeeingThePlayerStartsTheChase) {
    // 5 is the call for help, which only the first attack of a caller plays.
    MakeAnims({2, 5});
    zavAI *ai = Thinker();
    // This bit makes the AI a caller. Agitation is left at 0, so sighting, target, rise to 299 and
    // first attack all have to happen within the same tick.
    ai->SetSpawnFlags1(0x4);
    zavPuppet *p = SpawnPlayer(zavVec3(0, 300, 0));
    ai->Tick();
    EXPECT_EQ(ai->GetTarget(), p);
    EXPECT_TRUE(ai->AIFlags() & AIF_SEETARGET);
    EXPECT_EQ(ai->AnimState().PlayingID(), 5);
    EXPECT_FALSE(ai->AIFlags() & AIF_FIRSTATTACK);  // the chase clears it
    EXPECT_EQ(ai->AgitationLevel(), 2);
    // The state did not change: no first attack, so the chase runs.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_STOPPED;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), 2);
}

TEST_F(AIThinkTest, OutsideTheLeashThinksIdle) {
    zavAI *ai = Thinker();
    // A leash of 100 against an AI 500 from its origin: 250000 is more than 10000, so the AI is
    // outside. Even an agitation of 299 is then dispatched as idle, which leaves the level at 0.
    TuneAI(ai, [](aiTuning_s &t) { t.leashRadius = 100.0f * 100.0f; });
    zavAITestAccess::Fields(ai).leashOrigin = zavVec3(0, -500, 0);
    zavAITestAccess::Fields(ai).agitation = 299;
    ai->Tick();
    EXPECT_TRUE(ai->AIFlags() & AIF_GOBACKTOLEASH);  // the idle move walks back
    EXPECT_TRUE(ai->AIFlags() & AIF_AWAYFROMLEASH);
    EXPECT_EQ(ai->AgitationLevel(), 0);
    // Damage panic ignores the leash: the chase clears Go Back To Leash.
    zavAITestAccess::Fields(ai).aiFlags |= AIF_DAMAGEPANIC;
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_STOPPED;
    ai->Tick();
    EXPECT_FALSE(ai->AIFlags() & AIF_GOBACKTOLEASH);
    EXPECT_FALSE(ai->AIFlags() & AIF_AWAYFROMLEASH);
    EXPECT_EQ(ai->AgitationLevel(), 2);
}

TEST_F(AIThinkTest, IdleDistanceCull) {
    MakeAnims({7, 13});
    // The cull distance lies between 400 and 420. The third row has agitation 100, which is state
    // 1, so it plays from the alerted list at a distance where an idle AI does nothing.
    struct Case {
        float distance;
        int agitation;
        float extended;
        int playing;  // -1: culled
    } cases[] = {
        {400.0f, 0, 0.0f, 13},
        {420.0f, 0, 0.0f, -1},
        {420.0f, 100, 0.0f, 7},  // only idle AIs are culled
        {420.0f, 0, 4.5f, 13},   // the extended distance (4.5^2 = 20.25) widens it
    };
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        // The player is seen from nowhere: the cull alone decides.
        TuneAI(ai, [](aiTuning_s &t) { t.sightRange = 0.0f; });
        SpawnPlayer(zavVec3(0, c.distance, -ai->Height() * 0.5f));
        // Set in each case, 0 included, so that the widened distance of one row cannot reach
        // another.
        extended.Set(c.extended);
        zavAITestAccess::Fields(ai).agitation = c.agitation;
        ai->Tick();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing) << c.distance << " " << c.agitation;
        if (c.playing < 0) {
            // The AI started with only the stopped bit, so the cull itself marked the cycle as
            // completed.
            EXPECT_TRUE(ai->AnimState().Flags() & A::ANF_CYCLECOMPLETED);
        }
    }
}

TEST_F(AIThinkTest, UnfinishedAnimationWithoutTargetStops) {
    MakeAnims({13});
    zavAI *ai = Thinker();
    // Neither stopped nor completed: the idle list waits for the running animation, although id 13
    // is available.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
}

TEST_F(AIThinkTest, BlendingStopsBeforeTheDecay) {
    MakeAnims({0, 5});
    ASSERT_TRUE(LoadWithoutActors(AIFloor(COLUMN_AHEAD)));
    zavAI *ai = Thinker();
    zavAITestAccess::Fields(ai).agitation = 250;
    AnimationOf(ai).Set(0, 4.0f, A::ANF_LOOP);
    AnimationOf(ai).Blend(5, 4.0f, 10.0f, A::ANF_LOOP);
    // Hold a target, out of sight behind a column, so the sight branch does
    // not stop first.
    zavPuppet *t = SpawnPlayer(zavVec3(0, 500, 0));
    ai->SetTarget(t);
    SetPlayer(nullptr);
    ai->Tick();
    // The checks below mean something only while the blend is still running after the tick, so the
    // test ends here if it is not.
    ASSERT_TRUE(ai->AnimState().Blending());
    // A decay call would have moved this clock. Together with a level still at 0 despite an
    // agitation of 250, it places the blend stop before both the decay and the dispatch.
    EXPECT_EQ(ai->AgitationTime(), 0.0f);
    EXPECT_EQ(ai->AgitationLevel(), 0);
}

TEST_F(AIThinkTest, DecayIsFasterForADeadTarget) {
    // Both decays of a think run on the one clock (alerted: no move raises it).
    struct Case {
        int targetHealth;
        // The clock fires on every fifteenth call. A living target gives 15 calls and one loss of
        // 7, so 150 becomes 143. A dead one gives two calls a tick, 30 in all, so the clock fires
        // twice and the losses total 22, leaving 128.
        int after15;
    } cases[] = {{10, 143}, {0, 128}};
    // The target out of sight behind a column.
    ASSERT_TRUE(LoadWithoutActors(AIFloor(COLUMN_AHEAD)));
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        zavAITestAccess::Fields(ai).agitation = 150;
        zavPuppet *t = SpawnPlayer(zavVec3(0, 500, 0));
        SetPlayer(nullptr);
        ai->SetSpawnFlags1(0x2000);  // keeps a dead target
        ai->SetTarget(t);
        t->SetHealth(static_cast<int16_t>(c.targetHealth));
        for (int i = 0; i < 15; i++) {
            // Renewed before each tick, so that all 15 thinks begin with a finished animation.
            zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_STOPPED;
            ai->Tick();
        }
        EXPECT_EQ(ai->Agitation(), c.after15) << c.targetHealth;
    }
}

TEST_F(AIThinkTest, DiscoDancersOnlyDance) {
    MakeAnims({3, 4, 6});
    zavAI *ai = Thinker();
    TuneAI(ai, [](aiTuning_s &t) { t.discoDances = true; });
    SetDisco(true);
    // High enough for state 2, so a level that stays at 0 shows that the dance took the place of
    // the dispatch. Once the disco is off, the same agitation gives level 2.
    zavAITestAccess::Fields(ai).agitation = 250;
    ai->Tick();
    const int id = ai->AnimState().PlayingID();
    EXPECT_TRUE(id == 3 || id == 4 || id == 6) << id;
    EXPECT_EQ(ai->AgitationLevel(), 0);  // no dispatch
    SetDisco(false);
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_STOPPED;
    ai->Tick();
    EXPECT_EQ(ai->AgitationLevel(), 2);
}

TEST_F(AIThinkTest, TeleportMoveSlowReplacesTheThink) {
    zavAI *ai = Thinker();
    SpawnPlayer(zavVec3(0, 900, 0));
    TuneAI(ai, [](aiTuning_s &t) {
        t.sightRange = 0.0f;
        t.canTeleport = true;
    });
    zavAITestAccess::Fields(ai).teleportTime = 1.0f;
    zavAITestAccess::Fields(ai).aiFlags = AIF_TELEPORTMOVESLOW;
    // As agitation alone would give state 2, the level staying at 0 shows that the slow teleport
    // move took over the tick, with nothing but its timer moving on by 1/60.
    zavAITestAccess::Fields(ai).agitation = 250;
    ai->Tick();
    EXPECT_NEAR(ai->TeleportTime(), 1.0f - 1.0f / 60.0f, 1e-5f);
    EXPECT_EQ(ai->AgitationLevel(), 0);
}

TEST_F(AIThinkTest, TeleportFlagsSkipTheTurn) {
    zavAI *ai = Thinker();
    zavAITestAccess::Fields(ai).aiFlags = AIF_TELEPORTING;
    zavAITestAccess::Fields(ai).desiredYaw = 0.5f;
    ai->Tick();
    EXPECT_EQ(ai->DesiredYaw(), 0.5f);
}

TEST_F(AIThinkTest, DormantStopsAfterLanding) {
    MakeAnims({13});
    zavAI *ai = Thinker();
    // The pending turn is used up but no idle move starts, which places the dormant stop after the
    // turn step and before the idle list.
    ai->RaiseFlags(AF_DORMANT);
    zavAITestAccess::Fields(ai).desiredYaw = 0.5f;
    ai->Tick();
    EXPECT_EQ(ai->DesiredYaw(), 0.0f);  // turned
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
}

TEST_F(AIThinkTest, NoChaseClearedWhenTheAnimationIsDone) {
    struct Case {
        uint32_t anim;
        bool cleared;
    } cases[] = {{A::ANF_STOPPED, true}, {A::ANF_CYCLECOMPLETED, true}, {0, false}};
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        // A dormant AI stops before the moves, so nothing later in the tick can touch the flag
        // being tested.
        ai->RaiseFlags(AF_DORMANT);
        zavAITestAccess::Fields(ai).aiFlags = AIF_NOCHASE;
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = c.anim;
        ai->Tick();
        EXPECT_EQ((ai->AIFlags() & AIF_NOCHASE) == 0, c.cleared);
    }
}

TEST_F(AIThinkTest, WaterStepsAndDeadInWater) {
    // Sector 1: water up to 32 (the sector itself is not flagged); sector 2
    // stands apart, out of sight behind walls.
    writtenMap_s m = SampleMap();
    m.vertices.push_back({2000, 0, 0, 256});
    m.vertices.push_back({3000, 0, 0, 256});
    m.vertices.push_back({3000, 1000, 0, 256});
    writtenSector_s apart;
    // These indices rely on SampleMap having four vertices, numbered 0 to 3. The three pushed
    // above then become 4, 5 and 6.
    apart.v[0] = 4, apart.v[1] = 5, apart.v[2] = 6;
    m.sectors.push_back(apart);
    ASSERT_TRUE(Load(m));
    MakeAnims({7, 2508, 2512, 2513});
    zavAI *ai = Thinker(zavVec3(200, 700, 0), 1);
    // The water cases mean nothing on dry ground, so the test ends here if the AI is not in the
    // water.
    ASSERT_GE(ai->GetWaterLevel(), WLT_BETWEEN);
    zavPuppet *t = SpawnPlayer(zavVec3(2900, 100, 0));
    SetPlayer(nullptr);
    ai->SetTarget(t);
    zavAITestAccess::Fields(ai).agitation = 150;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);  // alerted in water idles: no alerted list
    // The water step pulls it toward the surface.
    EXPECT_GT(ai->Velocity().z, 0.0f);

    // Near the floor (first form); second form by water level (2512 between, 2513 under).
    struct Case {
        uint32_t sf1;
        int playingBetween, playingUnder;
    } cases[] = {{0, 2508, 2508}, {0x8000, 2512, 2513}};
    for (const Case &c : cases) {
        zavAI *dead = Thinker(zavVec3(200, 700, 0), 1);
        dead->SetHealth(0);
        dead->RaiseFlags(AF_DEAD);
        dead->SetSpawnFlags1(c.sf1);
        // Read before the tick, which can move the body and so change the level that chose the
        // animation.
        const int level = dead->GetWaterLevel();
        dead->Tick();
        EXPECT_EQ(dead->AnimState().PlayingID(), level == WLT_UNDER ? c.playingUnder : c.playingBetween) << c.sf1;
    }
}

TEST_F(AIThinkTest, AvoidWaterAIKillsItself) {
    ASSERT_TRUE(Load(SampleMap()));
    zavAI *ai = Thinker(zavVec3(200, 700, 0), 1);
    ai->RaiseFlags(AF_AVOIDWATER);
    // These three bits, the regeneration count and the target are all given values, so that the
    // checks after the death can show each one being wiped.
    zavAITestAccess::Fields(ai).aiFlags = 0x1c0;
    zavAITestAccess::Fields(ai).regenerate = 3;
    zavPuppet *t = SpawnPlayer(zavVec3(200, 750, 0));
    ai->SetTarget(t);
    ai->Tick();
    EXPECT_LT(ai->Health(), 1);
    EXPECT_TRUE(ai->Flags() & AF_DEAD);
    EXPECT_TRUE(ai->AIFlags() & AIF_NOTHINK);
    EXPECT_EQ(ai->AIFlags() & 0x1c0, 0u);
    EXPECT_EQ(ai->Regenerate(), 0);
    EXPECT_EQ(ai->GetTarget(), nullptr);
}

TEST_F(AIThinkTest, LeashMovesWithAWallWhileGoingBack) {
    // Outside a third of the leash the idle move walks back; its avoidance
    // probe runs into a wall.
    zavAI *ai = Thinker(zavVec3(10, 20, 0));
    // The AI is about 220 from this origin. That is inside the leash of 300 but beyond its third,
    // 100, so the idle move heads back.
    zavAITestAccess::Fields(ai).leashOrigin = zavVec3(0, -200, 0);
    TuneAI(ai, [](aiTuning_s &t) { t.leashRadius = 300.0f * 300.0f; });
    // Blocks every trial move, with hit flag 0x4 for the wall. The AI is handed its address, so it
    // has to stay alive through the tick.
    zavRuledTrialMoves wall;
    wall.blocked = [](const zavVec3 &) { return true; };
    wall.hitFlags = 0x4;
    ai->AnswerTrialMovesWith(&wall);
    ai->Tick();
    EXPECT_TRUE(ai->AIFlags() & AIF_GOBACKTOLEASH);
    // The origin jumped to where the AI stands, so the place it could not reach is no longer its
    // goal.
    EXPECT_EQ(ai->LeashOrigin(), zavVec3(10, 20, 0));
}

TEST_F(AIThinkTest, TurnIdleBlendsTheIdleAtTheEnd) {
    MakeAnims({0, 5});
    zavAI *ai = Thinker();
    AnimationOf(ai).Set(5, 4.0f, 0);
    // Added to what Set raised, so that animation 5 remains the one playing and merely counts as
    // ended. The model has none of the idle list's moves, only the plain idle 0.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags |= A::ANF_STOPPED;
    ai->Tick();
    EXPECT_EQ(ai->AnimState().PlayingID(), 0);
    EXPECT_FALSE(ai->TurnIdle());
}

TEST_F(AIThinkTest, HeadTrackFollowsALiveTarget) {
    // The AI keeps a pointer to this, so it is given storage that outlasts the test body. The
    // pointer is taken back at the end.
    static headTrackInfo_s info;
    zavAI *ai = Thinker();
    ai->UseHeadTrack(&info);
    zavPuppet *t = SpawnPlayer(zavVec3(0, 50, 0));
    SetPlayer(nullptr);
    ai->SetTarget(t);
    ai->RaiseFlags(AF_DISABLED);  // the head step runs before any stop
    ai->Tick();
    EXPECT_EQ(ai->HeadTrackTarget(), t);
    // The tracked target goes to null on the next tick after its death, even though the AI itself
    // is still disabled.
    t->SetHealth(0);
    ai->Tick();
    EXPECT_EQ(ai->HeadTrackTarget(), nullptr);
    ai->UseHeadTrack(nullptr);
}

// ---- sleep ----

TEST_F(AIThinkTest, OnSleepTable) {
    // A teleport in progress, or spawn flag 0x20, makes sleep leave everything as it is. Otherwise
    // agitation, level and target are reset and the cycle is marked completed. Removal needs both
    // AIF_NOTHINK and no health: with 10 health the AI is reset but stays.
    struct Case {
        uint32_t aiFlags, sf3;
        int health;
        bool resets, removed;
    } cases[] = {
        {0, 0, 100, true, false},
        {AIF_DAMAGEPANIC, 0, 100, true, false},
        {AIF_TELEPORTAWAY, 0, 100, false, false},
        {AIF_TELEPORTIN, 0, 100, false, false},
        {0, 0x20, 100, false, false},
        {AIF_NOTHINK, 0, 0, true, true},
        {AIF_NOTHINK, 0, 10, true, false},
    };
    for (const Case &c : cases) {
        zavAI *ai = Thinker();
        zavPuppet *t = SpawnPlayer(zavVec3(0, 50, 0));
        ai->SetTarget(t);
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        ai->SetSpawnFlags3(c.sf3);
        ai->SetHealth(static_cast<int16_t>(c.health));
        zavAITestAccess::Fields(ai).agitation = 250;
        zavAITestAccess::Fields(ai).agitationLevel = 2;
        // Starts with no bits, so a completed mark can only come from OnSleep.
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
        ai->OnSleep();
        // Agitation was 250 and the level 2, so in rows without a reset this comparison is false
        // on both sides.
        EXPECT_EQ(ai->Agitation() == 0 && ai->AgitationLevel() == 0, c.resets) << std::hex << c.aiFlags;
        EXPECT_EQ(ai->GetTarget() == nullptr, c.resets);
        EXPECT_EQ((ai->AnimState().Flags() & A::ANF_CYCLECOMPLETED) != 0, c.resets);
        if (c.resets) {
            EXPECT_FALSE(ai->AIFlags() & AIF_DAMAGEPANIC);
        }
        EXPECT_EQ(ai->IsStale(), c.removed);
    }
}

}  // namespace
