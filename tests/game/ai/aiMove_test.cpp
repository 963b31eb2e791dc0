// The AI's moves: facing, the turn step, running, idling, the alerted move,
// the stationary and ranged attacks, the chase's melee choice, the rush, the
// call for help and the water step.
#include <gtest/gtest.h>

#include <cmath>

#include "aiAccess.h"
#include "aiFixture.h"
#include "game/world/objectManager.h"
#include "support/actorAnimation.h"

namespace {

using A = zavAnimState;

constexpr float DEG = zavMath::pi / 180.0f;

class AIMoveTest : public AITest {
protected:
    // An AI at origin facing +y, its animation done.
    zavAI *Mover(const zavVec3 &origin = zavVec3(), int sector = -1) { return SpawnStopped(&def, origin, sector); }
    // SpawnPlayer() makes the pawn the level's pawn, and this takes that role away again. What
    // remains is an ordinary actor that the test hands to the AI through SetTarget(), without a
    // player in the level to influence the move.
    zavActor *Target(const zavVec3 &at) {
        zavPuppet *t = SpawnPlayer(at);
        SetPlayer(nullptr);
        return t;
    }

    // Stays empty in these tests, so an AI starts from the default tuning and a test changes only
    // what it names through TuneAI().
    zavDict def;
};

// ---- facing ----

TEST_F(AIMoveTest, FacingTurnsWithTheTurnAnimationsByTheAngle) {
    // Without a fitting turn animation the yaw itself moves by a quarter of the angle over a
    // divisor: 6 for turning around, 1.1 for smaller turns. So 150 degrees gives 150 x 0.25 / 6 =
    // 6.25 degrees and 30 gives about 6.8. Where a turn animation starts, the yaw stays at 0. The
    // result also depends on the idle animation: at 10 degrees the AI counts as facing only while
    // idle isn't playing, at 2 degrees even while it is.
    struct Case {
        const char *name;
        std::vector<int> anims;
        float delta;
        bool idlePlaying;
        bool faces;
        float yaw;  // expected yaw afterwards
        bool turnIdle;
        int playing;  // -1: nothing started
    } cases[] = {
        {"turn around, none", {}, 150 * DEG, false, false, 150 * DEG * 0.25f / 6, false, -1},
        {"turn around", {6}, 150 * DEG, false, false, 0, false, 6},
        {"turn left, none", {}, -30 * DEG, false, false, -30 * DEG * 0.25f / 1.1f, false, -1},
        {"turn right", {4}, 30 * DEG, false, false, 0, false, 4},
        {"nearly, not idle", {}, 10 * DEG, false, true, 10 * DEG * 0.25f / 1.1f, true, -1},
        {"nearly, idle", {0}, 10 * DEG, true, false, 10 * DEG * 0.25f / 1.1f, false, 0},
        {"ahead, idle", {0}, 2 * DEG, true, true, 2 * DEG * 0.25f / 1.1f, false, 0},
    };
    for (const Case &c : cases) {
        // The animations must be in place before Mover() spawns the AI. An empty list is the case
        // of having no turn animation at all, so the file is emptied rather than filled.
        if (c.anims.empty()) {
            file.Free();
        } else {
            MakeAnims(c.anims);
        }
        zavAI *ai = Mover();
        // Mover() leaves the animation stopped, so the idle one has to be set looping for the AI
        // to count as idling.
        if (c.idlePlaying)
            AnimationOf(ai).Set(0, 4.0f, A::ANF_LOOP);
        EXPECT_EQ(ai->Facing(c.delta), c.faces) << c.name;
        EXPECT_NEAR(static_cast<float>(ai->Yaw()), c.yaw, 1e-5f) << c.name;
        EXPECT_EQ(ai->TurnIdle(), c.turnIdle) << c.name;
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing) << c.name;
        file.Free();
    }
}

TEST_F(AIMoveTest, FacingIdleClampsTheStepTo50Degrees) {
    MakeAnims({0});
    ASSERT_TRUE(Load(SampleMap()));
    // Over water (level 1 or 3) the turn animations are skipped.
    zavAI *ai = Mover(zavVec3(200, 700, -200), 1);
    ASSERT_EQ(ai->GetWaterLevel(), WLT_UNDER);
    EXPECT_FALSE(ai->Facing(170 * DEG));
    // 170 degrees is cut to 50 before the division, so the step is 50 x 0.25 / 1.1, about 11.4
    // degrees. Uncut it would be about 38.6.
    EXPECT_NEAR(static_cast<float>(ai->Yaw()), 50 * DEG * 0.25f / 1.1f, 1e-5f);
}

TEST_F(AIMoveTest, FacingTurnLeftPrefersTheSmallestTurn) {
    // Weights 1, 10000, 1000000 over 10, 7, 3: the draw (Rand() modulo the
    // sum, and Rand() is below 32768) picks 10 at 0, 7 below 10001, else 3.
    MakeAnims({3, 7, 10});
    int threes = 0;
    for (uint32_t seed = 1; seed <= 200; seed++) {
        // The generator is seeded twice with the same value: once to foretell the draw, once so
        // that Facing() makes that same draw. This holds only as long as nothing in Mover() draws
        // from the generator first.
        zavMath::SetRawSeed(seed);
        const int r = zavMath::Rand() % 1010001;
        zavMath::SetRawSeed(seed);
        zavAI *ai = Mover();
        ai->Facing(-30 * DEG);
        const int expected = r >= 10001 ? 3 : r >= 1 ? 7 : 10;
        ASSERT_EQ(ai->AnimState().PlayingID(), expected) << seed;
        threes += expected == 3;
    }
    // Animation 3 is taken for draws from 10001 to 32767, about 69 in 100, so some 139 of the 200
    // seeds should pick it. The bound of 100 leaves plenty of room.
    EXPECT_GT(threes, 100);
}

// ---- turn step ----

TEST_F(AIMoveTest, TurnStepTable) {
    // The rate depends on the animation playing, and a step is a fifteenth of it. The sign of the
    // desired yaw gives the direction, and difficulty 3 doubles the rate of animation 2. The chase
    // speed divides twice: 1 degree at speed 0.5 becomes 4. In the last row 0.01 / 15 / 0.05 is
    // about 0.0133, which is capped at the desired 0.01, and the second division by 0.05 then
    // gives 0.2 radians.
    struct Case {
        int anim;
        int difficulty;
        float chaseSpeed;
        float desired;
        float yaw;
    } cases[] = {
        {2, 1, 1.0f, 1.0f, 15 * DEG / 15},
        {131, 1, 1.0f, -1.0f, -15 * DEG / 15},
        {1, 1, 1.0f, 1.0f, 7.5f * DEG / 15},
        {3, 1, 1.0f, 1.0f, 2 * DEG / 15},
        {137, 1, 1.0f, 1.0f, 4 * DEG / 15},
        {12, 1, 1.0f, 1.0f, 10 * DEG / 15},
        {2, 3, 1.0f, 1.0f, 30 * DEG / 15},
        {50, 1, 1.0f, 0.3f, 0.3f / 15},  // any other: s radians
        {2, 1, 0.5f, 1.0f, 15 * DEG / 15 / 0.5f / 0.5f},
        {50, 1, 0.05f, 0.01f, 0.01f / 0.05f},  // the step never exceeds desiredYaw
    };
    for (const Case &c : cases) {
        MakeAnims({c.anim});
        SetDifficulty(c.difficulty);
        zavAI *ai = Mover();
        AnimationOf(ai).Set(c.anim, 4.0f, A::ANF_LOOP);
        zavAITestAccess::Fields(ai).chaseSpeed = c.chaseSpeed;
        zavAITestAccess::Fields(ai).desiredYaw = c.desired;
        ai->TurnStep();
        EXPECT_NEAR(static_cast<float>(ai->Yaw()), c.yaw, 1e-5f) << c.anim << " " << c.chaseSpeed;
        // One step uses up the request, even when the yaw has covered only part of the desired
        // turn. A caller that wants to keep turning must set it again.
        EXPECT_EQ(ai->DesiredYaw(), 0.0f);
        file.Free();
    }
}

TEST_F(AIMoveTest, TurnStepWaitsForBlendsAndTinyTurns) {
    MakeAnims({0, 5});
    zavAI *ai = Mover();
    // A turn this small is left alone, and the request is kept instead of being zeroed as after a
    // real step.
    zavAITestAccess::Fields(ai).desiredYaw = 0.000005f;
    ai->TurnStep();
    EXPECT_EQ(static_cast<float>(ai->Yaw()), 0.0f);
    EXPECT_EQ(ai->DesiredYaw(), 0.000005f);
    AnimationOf(ai).Set(0, 4.0f, A::ANF_LOOP);
    // With a blend from 0 to 5 under way the step is put off. The desired yaw must survive at 1.0,
    // or the turn would be lost once the blend ends.
    AnimationOf(ai).Blend(5, 4.0f, 10.0f, A::ANF_LOOP);
    zavAITestAccess::Fields(ai).desiredYaw = 1.0f;
    ai->TurnStep();
    EXPECT_EQ(ai->DesiredYaw(), 1.0f);
}

// ---- running ----

TEST_F(AIMoveTest, RunBandsTable) {
    // The angle to the goal selects a list, and the AI plays one of its animations, hence the
    // check for membership rather than for one id. Only the band straight ahead sets AIF_RUNNING.
    // Exactly pi still belongs to the last band.
    struct Case {
        float delta;
        std::initializer_list<int> ids;  // the list it chooses from
        bool running;
    } cases[] = {
        {-175 * DEG, {12, 10, 9, 7, 6, 3}, false},
        {-100 * DEG, {10, 7, 3}, false},
        {0.0f, {2, 1}, true},
        {100 * DEG, {11, 8, 4}, false},
        {175 * DEG, {12, 11, 9, 8, 6, 4}, false},
        {zavMath::pi, {12, 11, 9, 8, 6, 4}, false},
    };
    MakeAnims({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12});
    for (const Case &c : cases) {
        zavAI *ai = Mover();
        ai->Run(c.delta);
        EXPECT_TRUE(In(ai->AnimState().PlayingID(), c.ids)) << c.delta << " " << ai->AnimState().PlayingID();
        EXPECT_EQ((ai->AIFlags() & AIF_RUNNING) != 0, c.running) << c.delta;
    }
    // Beyond pi nothing is played and the yaw stays.
    zavAI *ai = Mover();
    // 3.2 is just past pi (3.1416), so an angle must be brought into -pi .. pi before it is passed
    // in.
    EXPECT_FALSE(ai->Run(3.2f));
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    EXPECT_EQ(static_cast<float>(ai->Yaw()), 0.0f);
}

TEST_F(AIMoveTest, RunFacesWhenDeadAhead) {
    MakeAnims({2});
    zavAI *ai = Mover();
    EXPECT_TRUE(ai->Run(0.1f));
    EXPECT_EQ(ai->AnimState().PlayingID(), 2);
    // Straight ahead the AI still corrects its yaw a little while running: 0.1 x 0.25 x 0.125 =
    // 0.003125 radians. The true result means it is facing the goal, which 0.5 radians below no
    // longer counts as.
    EXPECT_NEAR(static_cast<float>(ai->Yaw()), 0.1f * 0.25f * 0.125f, 1e-6f);
    zavAI *b = Mover();
    EXPECT_FALSE(b->Run(0.5f));
}

TEST_F(AIMoveTest, RunSlowsNearTheTarget) {
    MakeAnims({2});
    // The chase speed drops from 1 far away to 0.3 at the target itself, with 0.65 at 200 units.
    // The last row repeats 200 units with noSharpTurning, which switches the slowing off.
    struct Case {
        float distance;
        bool noSharpTurning;
        float chaseSpeed;
    } cases[] = {{200.0f, false, 0.65f}, {1000.0f, false, 1.0f}, {0.0f, false, 0.3f}, {200.0f, true, 1.0f}};
    for (const Case &c : cases) {
        zavAI *ai = Mover();
        ai->SetTarget(Target(zavVec3(0, c.distance, 0)));
        TuneAI(ai, [&](aiTuning_s &t) { t.noSharpTurning = c.noSharpTurning; });
        ai->Run(0.5f);
        EXPECT_NEAR(ai->ChaseSpeed(), c.chaseSpeed, 1e-5f) << c.distance;
        if (!c.noSharpTurning) {
            // The animation is slowed by the same factor, so that the steps match the lower speed.
            EXPECT_NEAR(ai->AnimState().FrameTime(), ai->AnimSpeed() * c.chaseSpeed, 1e-4f);
        }
    }
}

TEST_F(AIMoveTest, RunWithoutTheRunIdStartsWalking) {
    MakeAnims({1});
    zavAI *ai = Mover();
    // The flag is set beforehand to show that falling back to the walk clears it.
    zavAITestAccess::Fields(ai).aiFlags = AIF_RUNNING;
    EXPECT_TRUE(ai->Run(0.05f));
    EXPECT_EQ(ai->AnimState().PlayingID(), 1);
    EXPECT_FALSE(ai->AIFlags() & AIF_RUNNING);
}

TEST_F(AIMoveTest, RunStartWaitsForTheAnimation) {
    MakeAnims({1, 2});
    zavAI *ai = Mover();
    // Undoes the stopped state that Mover() sets, so the current animation counts as unfinished.
    // RunStart() then only turns the AI, by 0.6 x 0.25 / 6 = 0.025 radians, and starts nothing.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
    ai->RunStart(0.6f);
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    EXPECT_NEAR(static_cast<float>(ai->Yaw()), 0.6f * 0.25f / 6, 1e-6f);
}

// ---- idle and alerted ----

TEST_F(AIMoveTest, IdleMoveTable) {
    MakeAnims({2, 13});
    // At its leash origin the AI plays 13. With the leash 2000 units away it raises
    // AIF_GOBACKTOLEASH and runs; the leash lies along +y, where the AI already faces, so the
    // desired yaw is 0.
    struct Case {
        zavVec3 leash;
        bool goBack;
        int playing;
    } cases[] = {
        {zavVec3(0, 0, 0), false, 13}, {zavVec3(0, 2000, 0), true, 2},  // beyond a third of the leash: runs back
    };
    for (const Case &c : cases) {
        zavAI *ai = Mover();
        zavAITestAccess::Fields(ai).leashOrigin = c.leash;
        ai->IdleMove();
        EXPECT_EQ((ai->AIFlags() & AIF_GOBACKTOLEASH) != 0, c.goBack);
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing);
        if (c.goBack) {
            EXPECT_NEAR(ai->DesiredYaw(), 0.0f, 1e-4f);
        }
    }
}

TEST_F(AIMoveTest, IdleMoveInWaterSwims) {
    ASSERT_TRUE(Load(SampleMap()));
    MakeAnims({13, 2500});
    zavAI *ai = Mover(zavVec3(200, 700, 0), 1);
    zavAITestAccess::Fields(ai).leashOrigin = zavVec3(200, 100, 0);
    // The radius is stored squared. The AI is 600 units from its leash with a radius of 300, far
    // enough to be sent back on land, yet in water it swims and the flag stays clear.
    TuneAI(ai, [](aiTuning_s &t) { t.leashRadius = 300.0f * 300.0f; });
    ai->IdleMove();
    EXPECT_EQ(ai->AnimState().PlayingID(), 2500);
    EXPECT_FALSE(ai->AIFlags() & AIF_GOBACKTOLEASH);
}

TEST_F(AIMoveTest, AlertedMoveTable) {
    // Each stance has its own animation and doesn't borrow the other's: with altStance and only 7
    // in the file, nothing plays. AIF_RUNNING is cleared in that case too.
    struct Case {
        bool alt;
        std::vector<int> anims;
        int playing;
    } cases[] = {{false, {7}, 7}, {true, {135}, 135}, {true, {7}, -1}};
    for (const Case &c : cases) {
        MakeAnims(c.anims);
        zavAI *ai = Mover();
        TuneAI(ai, [&](aiTuning_s &t) { t.altStance = c.alt; });
        zavAITestAccess::Fields(ai).aiFlags = AIF_RUNNING;
        ai->AlertedMove();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing);
        EXPECT_FALSE(ai->AIFlags() & AIF_RUNNING);
        file.Free();
    }
}

// ---- attacks ----

TEST_F(AIMoveTest, StationaryAttackChanceZeroNeverShoots) {
    MakeAnims({24});
    for (uint32_t seed = 1; seed <= 50; seed++) {
        zavMath::SetRawSeed(seed);
        zavAI *ai = Mover();
        ai->RaiseFlags(AF_STATIONARY);
        TuneAI(ai, [](aiTuning_s &t) {
            t.attackBits = 0x1;
            // A chance of 0 must refuse the attack whatever the draw, so many seeds are tried.
            // Each refusal sets a new wait time from 0 up to but not including 2 and turns the AI
            // to idling.
            t.attackChance = 0;
        });
        ai->SetTarget(Target(zavVec3(0, 5, 0)));
        ai->StationaryAttack();
        EXPECT_FALSE(ai->AIFlags() & AIF_ATTACKING);
        EXPECT_TRUE(ai->TurnIdle());
        EXPECT_GE(ai->AttackWaitTime(), 0.0f);
        EXPECT_LT(ai->AttackWaitTime(), 2.0f);
    }
}

TEST_F(AIMoveTest, StationaryAttackShootsAtCloseRange) {
    MakeAnims({24, 59});
    SetDifficulty(3);  // the decision always holds, no wait time
    int shots = 0;
    for (uint32_t seed = 1; seed <= 50; seed++) {
        zavMath::SetRawSeed(seed);
        zavAI *ai = Mover();
        ai->RaiseFlags(AF_STATIONARY);
        TuneAI(ai, [](aiTuning_s &t) { t.attackBits = 0x1 | 0x2; });
        // The target stands almost on the AI, which makes the share of refused shots nearly
        // nothing.
        ai->SetTarget(Target(zavVec3(0, 1, -ai->Height() * 0.5f)));
        ai->StationaryAttack();
        if (ai->AIFlags() & AIF_ATTACKING) {
            shots++;
            EXPECT_TRUE(In(ai->AnimState().PlayingID(), {24, 59}));
        } else {
            EXPECT_EQ(ai->AttackWaitTime(), 0.0f);
        }
    }
    // 100 x d / r is about 0: only a draw of 0 of RandMax(100) can fail it.
    EXPECT_GE(shots, 48);
}

TEST_F(AIMoveTest, StationaryAttackWaitsAndSkipsCinematics) {
    MakeAnims({24});
    zavAI *ai = Mover();
    ai->RaiseFlags(AF_STATIONARY);
    TuneAI(ai, [](aiTuning_s &t) { t.attackBits = 0x1; });
    ai->SetTarget(Target(zavVec3(0, 1, 0)));
    zavAITestAccess::Fields(ai).attackWaitTime = 0.5f;
    ai->StationaryAttack();
    // While a wait is left, a call only takes one tick off it: 0.5 - 1/15 is about 0.433. No
    // attack is tried.
    EXPECT_NEAR(ai->AttackWaitTime(), 0.5f - 1.0f / 15.0f, 1e-6f);
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    zavAITestAccess::Fields(ai).attackWaitTime = 0.0f;
    // The wait is now over, so the cinematic alone holds the shot back. The AI doesn't go to
    // turning idle either.
    SetCinematic(true);
    ai->StationaryAttack();
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
    EXPECT_FALSE(ai->TurnIdle());
}

TEST_F(AIMoveTest, RangedAttackPlaysTheRowsOfItsBits) {
    MakeAnims({24, 59, 121, 150});
    // Each attack bit brings in its own animation: 0x1 is 24, 0x2 is 59, 0x4 is 121 and 0x100 is
    // 150. With several bits set, any of theirs may be drawn. All four are in the file every time,
    // so an animation of a bit that isn't set would be caught.
    struct Case {
        uint32_t bits;
        std::initializer_list<int> ids;
    } cases[] = {{0x1, {24}}, {0x4, {121}}, {0x100, {150}}, {0x2 | 0x100, {59, 150}}};
    for (const Case &c : cases) {
        zavAI *ai = Mover();
        ai->RaiseFlags(AF_STATIONARY);
        TuneAI(ai, [&](aiTuning_s &t) { t.attackBits = c.bits; });
        zavAITestAccess::Fields(ai).aiFlags = AIF_RUNNING;
        ai->SetTarget(Target(zavVec3(0, 100, 0)));
        ai->RangedAttack(0.0f, true);
        EXPECT_TRUE(In(ai->AnimState().PlayingID(), c.ids)) << c.bits;
        EXPECT_TRUE(ai->AIFlags() & AIF_ATTACKING);
        EXPECT_FALSE(ai->AIFlags() & AIF_RUNNING);
    }
    // Sight blocked by a column, with face: it runs instead.
    objectManager.RemoveAllObjects();
    // The objects go before the level they stand in is replaced. The column covers y 150 to 250,
    // between the AI at the origin and its target at 400, and 2 joins the file so that there is an
    // animation to run with.
    ASSERT_TRUE(LoadWithoutActors(AIFloor(COLUMN_AHEAD)));
    file.Free();
    MakeAnims({2, 24});
    zavAI *ai = Mover();
    TuneAI(ai, [](aiTuning_s &t) { t.attackBits = 0x1; });
    ai->SetTarget(Target(zavVec3(0, 400, 0)));
    ai->RangedAttack(0.0f, true);
    EXPECT_EQ(ai->AnimState().PlayingID(), 2);
    EXPECT_FALSE(ai->AIFlags() & AIF_ATTACKING);
}

// ---- chase ----

TEST_F(AIMoveTest, ChaseMeleeChoiceTable) {
    MakeAnims({2, 15, 18, 2700});
    // Bit 0x1 allows 18 and bit 0x2 allows 2700. A chance of 100 always passes and 0 always fails,
    // so the rows don't depend on the seed, except that the first may give either animation.
    // AIF_ATTACKING is raised even where the AI ends up running or playing nothing.
    struct Case {
        uint32_t meleeBits;
        int attackChance;
        std::initializer_list<int> ids;
        bool attacking;  // set before the choice, whatever it is
    } cases[] = {
        {0x1 | 0x2, 100, {18, 2700}, true},
        {0x2, 100, {2700}, true},
        {0x1, 100, {18}, true},
        {0x0, 100, {2}, true},   // runs
        {0x4, 100, {-1}, true},  // other bits alone: nothing
        {0x1, 0, {15}, true},    // the chance fails: close melee
    };
    for (const Case &c : cases) {
        zavAI *ai = Mover();
        TuneAI(ai, [&](aiTuning_s &t) {
            t.meleeAttackBits = c.meleeBits;
            t.attackChance = c.attackChance;
        });
        zavActor *t = Target(zavVec3(0, 10, -20));
        ai->SetTarget(t);
        // Set so that the test can see Chase() use up the first attack.
        zavAITestAccess::Fields(ai).aiFlags = AIF_FIRSTATTACK;
        ai->Chase();
        EXPECT_TRUE(In(ai->AnimState().PlayingID(), c.ids)) << c.meleeBits << " " << ai->AnimState().PlayingID();
        EXPECT_EQ((ai->AIFlags() & AIF_ATTACKING) != 0, c.attacking) << c.meleeBits;
        EXPECT_FALSE(ai->AIFlags() & AIF_FIRSTATTACK);
        EXPECT_EQ(ai->Agitation(), 299);
    }
}

TEST_F(AIMoveTest, ChaseMovesTowardTheTargetByDistanceAndHealth) {
    MakeAnims({1, 2});
    // The leash origin lies behind the AI at y = -300, so the desired yaw tells the choice: 0 or
    // pi/2 leads to the target, pi back to the leash. An unseen target is still followed. A dead
    // one leaves the agitation at 0, while a cinematic sends the AI back with its agitation
    // raised.
    struct Case {
        const char *name;
        zavVec3 at;
        int health;
        bool blocked, cinematic;
        float desiredYaw;  // toward the goal or back to the leash
        int agitation;
    } cases[] = {
        {"far, seen", zavVec3(0, 500, 0), 100, false, false, 0.0f, 299},
        {"far, unseen", zavVec3(500, 0, 0), 100, true, false, zavMath::pi / 2, 299},
        {"dead target", zavVec3(0, 500, 0), 0, false, false, zavMath::pi, 0},
        {"cinematic", zavVec3(0, 500, 0), 100, false, true, zavMath::pi, 299},
    };
    for (const Case &c : cases) {
        // Whether there is a column is part of the level, so each case loads its own, and the
        // objects of the previous one have to go first.
        objectManager.RemoveAllObjects();
        // A column between the AI and its target.
        ASSERT_TRUE(LoadWithoutActors(AIFloor(c.blocked ? COLUMN_EAST : NO_COLUMN)));
        zavAI *ai = Mover();
        zavAITestAccess::Fields(ai).leashOrigin = zavVec3(0, -300, 0);
        zavActor *t = Target(c.at);
        t->SetHealth(static_cast<int16_t>(c.health));
        ai->SetTarget(t);
        SetCinematic(c.cinematic);
        ai->Chase();
        // Turning about may come out as pi or -pi, which are the same heading, so only the size is
        // compared.
        EXPECT_NEAR(std::fabs(ai->DesiredYaw()), c.desiredYaw, 1e-3f) << c.name;
        EXPECT_EQ(ai->Agitation(), c.agitation) << c.name;
    }
}

TEST_F(AIMoveTest, ChaseWaitsForAnAttackToFinish) {
    MakeAnims({2});
    zavAI *ai = Mover();
    ai->SetTarget(Target(zavVec3(0, 500, 0)));
    zavAITestAccess::Fields(ai).aiFlags = AIF_ATTACKING;
    // An unfinished animation makes Chase() leave before it changes anything: the attack flag
    // stays and the agitation remains 0.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
    ai->Chase();
    EXPECT_TRUE(ai->AIFlags() & AIF_ATTACKING);
    EXPECT_EQ(ai->Agitation(), 0);
}

TEST_F(AIMoveTest, ChaseBeyondMeleeShootsOrRunsByBandWaterAndSwimming) {
    ASSERT_TRUE(Load(SampleMap()));  // sector 0 dry below the diagonal, sector 1 water above it
    MakeAnims({2, 24, 2500});
    // In every row the target is 800 units away along +y, between the melee range of 50 and the
    // attack range of 1000. Distance therefore never decides; the attack bits, the water around
    // the target and the AI, and chaseInWater do.
    struct Case {
        const char *name;
        zavVec3 ai;
        int aiSector;
        zavVec3 target;
        int targetSector;
        uint32_t attackBits;
        bool chaseInWater;
        int playing;
        float desiredYaw;  // toward the target (0) or back to the leash (pi)
    } cases[] = {
        {"in the ranged band: shoots", zavVec3(1000, 10, 0), 0, zavVec3(1000, 810, 0), 0, 0x1, false, 24, 0.0f},
        {"no ranged attack: runs at it", zavVec3(1000, 10, 0), 0, zavVec3(1000, 810, 0), 0, 0x0, false, 2, 0.0f},
        {"target in water: shoots", zavVec3(300, 100, 0), 0, zavVec3(300, 900, 0), 1, 0x1, false, 24, 0.0f},
        // Turning about toward the leash first (no turn animation here).
        {"target in water, kept out: back to the leash", zavVec3(300, 100, 0), 0, zavVec3(300, 900, 0), 1, 0x0, false,
         -1, zavMath::pi},
        {"target in water, chases into it", zavVec3(300, 100, 0), 0, zavVec3(300, 900, 0), 1, 0x0, true, 2, 0.0f},
        {"under water: swims at it", zavVec3(100, 200, 0), 1, zavVec3(100, 1000, 0), 1, 0x0, true, 2500, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavAI *ai = Mover(c.ai, c.aiSector);
        ai->SetHeight(10.0f);  // fully under the water's 32
        TuneAI(ai, [&](aiTuning_s &t) {
            // Both ranges are stored squared, so the limits are written as products.
            t.meleeRange = 50.0f * 50.0f;
            t.attackRange = 1000.0f * 1000.0f;
            t.attackBits = c.attackBits;
            t.chaseInWater = c.chaseInWater;
        });
        zavAITestAccess::Fields(ai).leashOrigin = zavVec3(c.ai.x, c.ai.y - 300.0f, 0.0f);
        zavActor *t = Target(c.target);
        // The target's sector is set by hand from the table, since that is what makes it count as
        // in water. The assertion below confirms it before the chase relies on it.
        t->AssumeSector(w.GetSector(c.targetSector));
        t->LinkToSector();
        ASSERT_EQ(t->GetWaterLevel() != WLT_INVALID, c.targetSector == 1);
        ai->SetTarget(t);
        ai->Chase();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing);
        EXPECT_EQ((ai->AIFlags() & AIF_ATTACKING) != 0, c.playing == 24);
        EXPECT_NEAR(std::fabs(ai->DesiredYaw()), c.desiredYaw, 1e-2f);
    }
}

// ---- rush and call for help ----

TEST_F(AIMoveTest, RushDropsADeadTarget) {
    zavAI *ai = Mover();
    zavActor *t = Target(zavVec3(0, 500, 0));
    // Here death is marked by the flag, where the chase test above uses a health of 0.
    t->RaiseFlags(AF_DEAD);
    ai->SetTarget(t);
    ai->SetSpawnFlags1(0x200 | 0x4);
    ai->Rush();
    EXPECT_EQ(ai->GetTarget(), nullptr);
    // Giving up the rush clears 0x200 and must leave the other spawn flags as they were.
    EXPECT_EQ(ai->SpawnFlags1(), 0x4u);
    EXPECT_EQ(ai->Agitation(), 299);
}

TEST_F(AIMoveTest, RushRunsAndIdlesAtTheTarget) {
    MakeAnims({0, 2});
    zavAI *ai = Mover();
    ai->SetTarget(Target(zavVec3(0, 500, 0)));
    ai->Rush();
    EXPECT_EQ(ai->AnimState().PlayingID(), 2);
    EXPECT_EQ(ai->Agitation(), 299);
    int idles = 0;
    for (uint32_t seed = 1; seed <= 40; seed++) {
        zavMath::SetRawSeed(seed);
        zavAI *b = Mover();
        // The same nearness as in the melee table. At 95 in 100 about 38 of the 40 seeds should
        // idle, and the bound of 30 allows for bad luck.
        b->SetTarget(Target(zavVec3(0, 10, -20)));
        b->Rush();
        idles += b->AnimState().PlayingID() == 0;
    }
    EXPECT_GE(idles, 30);  // 95 in 100
}

TEST_F(AIMoveTest, CallForHelpWakesTheNeighbours) {
    ASSERT_TRUE(Load(SampleMap()));
    MakeAnims({5});
    zavAI *caller = Mover(zavVec3(600, 100, 0), 0);
    zavAI *near = Mover(zavVec3(650, 100, 0), 0);
    near->SetSpawnFlags1(0x4);
    // The fixture's Spawn() links an AI to its sector only, so both are entered in the grid by
    // hand before the call.
    caller->LinkToGrid();
    near->LinkToGrid();
    caller->CallForHelp();
    EXPECT_EQ(caller->AnimState().PlayingID(), 5);
    EXPECT_TRUE(caller->AIFlags() & AIF_GETATTENTION);
    EXPECT_EQ(caller->Agitation(), 299);
    EXPECT_EQ(caller->GetTarget(), near);
    // Out of loud range: no attention.
    TuneAI(caller, [](aiTuning_s &t) { t.loudRange = 10.0f; });
    // Reset because the first call left it at 299: staying at 0 shows that the second call did
    // nothing. The neighbour is 50 units away, well outside a loud range of 10.
    zavAITestAccess::Fields(caller).agitation = 0;
    caller->CallForHelp();
    EXPECT_FALSE(caller->AIFlags() & AIF_GETATTENTION);
    EXPECT_EQ(caller->Agitation(), 0);
}

// ---- water ----

TEST_F(AIMoveTest, WaterStepTable) {
    ASSERT_TRUE(Load(SampleMap()));  // water up to 32 in sector 1
    // The rows pair the AI's own flag with the target's health. For a dead target the AI keeps its
    // vertical speed of 1, unless AF_FLOATINWATERONDEATH makes it float up anyway.
    struct Case {
        uint32_t flags;
        int targetHealth;
        bool changes;
    } cases[] = {{0, 100, true}, {0, 0, false}, {AF_FLOATINWATERONDEATH, 0, true}};
    for (const Case &c : cases) {
        zavAI *ai = Mover(zavVec3(200, 700, -100), 1);
        ai->RaiseFlags(c.flags);
        ai->SetVelocity(zavVec3(1, 1, 1));
        zavActor *t = Target(zavVec3(600, 100, 0));
        t->SetHealth(static_cast<int16_t>(c.targetHealth));
        ai->SetTarget(t);
        ai->WaterStep();
        const float middle = -100.0f + ai->Height() * 0.5f;
        // With a living target the AI aims its middle just under the surface, at 32 - 2.048 =
        // 29.952; a floating body aims half a step height above it. The gap is spread over 15
        // ticks, capped at 3.072 and halved, so any gap over 46.08 gives a speed of 1.536.
        const float goal = c.targetHealth > 0 ? 32.0f - 2.048f : 32.0f + ai->StepHeight() * 0.5f;
        float v = (goal - middle) / 15.0f;
        zavMath::Clamp(v, -3.072f, 3.072f);
        EXPECT_NEAR(ai->Velocity().z, c.changes ? v * 0.5f : 1.0f, 1e-4f) << c.flags << " " << c.targetHealth;
        // Floating bodies are stopped first.
        EXPECT_EQ(ai->Velocity().x, (c.flags & AF_FLOATINWATERONDEATH) ? 0.0f : 1.0f);
    }
}

}  // namespace
