// The AI's body: damage scaling and target switching, death and its
// animations, blasts and landing, melting, regeneration and teleports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "aiAccess.h"
#include "aiFixture.h"
#include "game/effects/fx.h"
#include "game/world/objectManager.h"
#include "support/actorAnimation.h"

namespace {

using A = zavAnimState;

// Puts a stopped AI into a chosen moment, by writing its think state through zavAITestAccess and
// its tuning through TuneAI, then calls one step and checks what changed. Steps are called
// directly rather than through a running think, so each test sets up the flags, timers and
// animation state that its step reads. Most cases are tables of rows, with a new AI spawned for
// each row so that no state carries over.
class AIDamageTest : public AITest {
protected:
    // The defaults give an AI at the origin, in no sector and with no spawn record. Steps that
    // look at the floor or at areas need a loaded map and a real sector. The record matters to
    // regeneration and teleports: it holds the health a rebuilt body gets and the place to fall
    // back to when a landing spot is a death pit.
    zavAI *Body(const zavVec3 &origin = zavVec3(), int sector = -1, zavSpawnRecord *record = nullptr) {
        return SpawnStopped(&def, origin, sector, record);
    }
    // A spawn record in sector 0 of the sample map.
    static zavSpawnRecord Record(const zavVec3 &at, int health) {
        zavSpawnRecord r = {};
        r.origin[0] = at.x;
        r.origin[1] = at.y;
        r.origin[2] = at.z;
        r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
        r.sector = 0;
        // The health of a rebuilt body comes from this slot: a record made with 50 gives an AI
        // that stands up again with 50.
        r.shorts[0] = static_cast<int16_t>(health);
        return r;
    }

    // Spawned AIs are given its address, so it is a member and not a local of Body. It stays
    // empty; cases change the tuning through TuneAI instead.
    zavDict def;
};

// ---- damage ----

TEST_F(AIDamageTest, DamageByDifficultyTable) {
    // Fractions are dropped, not rounded: at difficulty 0 a blow of 100 deals 139, and 10 deals 13
    // where rounding 13.9 would give 14. A blow never falls to nothing either: at difficulty 2 an
    // amount of 1 scales to about 0.69, which would drop to 0, yet deals 1.
    struct Case {
        int amount, difficulty, dealt;
    } cases[] = {
        {1, 2, 1}, {10, 0, 13}, {10, 1, 10}, {10, 2, 6}, {10, 3, 6}, {100, 0, 139}, {100, 2, 69}, {1, 3, 1},
    };
    for (const Case &c : cases) {
        SetDifficulty(c.difficulty);
        zavAI *ai = Body();
        // Enough health that the largest blow, 139, is counted in full and does not kill.
        ai->SetHealth(1000);
        ai->OnDamage(nullptr, nullptr, c.amount);
        EXPECT_EQ(1000 - ai->Health(), c.dealt) << c.amount << " at " << c.difficulty;
    }
}

TEST_F(AIDamageTest, DamageIsIgnoredWhileRegeneratingOrNotThinking) {
    struct Case {
        uint32_t aiFlags;
        bool ignored;
    } cases[] = {{AIF_REGENERATING, true}, {AIF_NOTHINK, true}, {AIF_REGENDELAY, true}, {AIF_BLOWNAWAY, false}};
    for (const Case &c : cases) {
        zavAI *ai = Body();
        ai->SetHealth(100);
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        ai->OnDamage(nullptr, nullptr, 10);
        EXPECT_EQ(ai->Health(), c.ignored ? 100 : 90) << std::hex << c.aiFlags;
        // An ignored blow must leave the agitation alone too, while one that counts raises it to
        // 299 even with no attacker given.
        EXPECT_EQ(ai->Agitation(), c.ignored ? 0 : 299);
    }
}

// Both conditions are needed to stay calm: the target is seen and the agitation is already high.
// The choice has to use the agitation from before the blow, because the same blow raises it to
// 299; otherwise the row with 50 would look like the row with 250 and not panic.
TEST_F(AIDamageTest, DamagePanicsUnlessChasingASeenTarget) {
    struct Case {
        uint32_t aiFlags;
        int agitation;
        bool panic;
    } cases[] = {{0, 250, true}, {AIF_SEETARGET, 50, true}, {AIF_SEETARGET, 250, false}};
    for (const Case &c : cases) {
        zavAI *ai = Body();
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        zavAITestAccess::Fields(ai).agitation = c.agitation;
        ai->OnDamage(nullptr, nullptr, 1);
        EXPECT_EQ((ai->AIFlags() & AIF_DAMAGEPANIC) != 0, c.panic);
        EXPECT_EQ(ai->Agitation(), 299);
    }
}

// A blow turns the AI on its attacker only if the attacker is of another actor type and does not
// carry the spawnFlags1 bit that makes AIs ignore it. When the blow comes from an effect, the
// effect's source is taken as the attacker, so the last row must end up targeting the AI and not
// the effect.
TEST_F(AIDamageTest, TargetSwitchTable) {
    struct Case {
        const char *name;
        int type;  // the attacker's
        uint32_t sf1;
        bool viaEffect;
        bool switches;
    } cases[] = {
        {"other type", 2, 0, false, true},
        {"same type", 1, 0, false, false},
        {"ignored by AIs", 2, 0x10000000, false, false},
        {"effect of an AI", 2, 0, true, true},
    };
    for (const Case &c : cases) {
        zavAI *ai = Body();
        ai->SetActorType(1);
        zavAI *attacker = Body(zavVec3(0, 100, 0));
        attacker->SetActorType(c.type);
        attacker->SetSpawnFlags1(c.sf1);
        zavFx fx;
        fx.SetSource(attacker);
        ai->OnDamage(c.viaEffect ? static_cast<zavWorldObject *>(&fx) : attacker, nullptr, 1);
        EXPECT_EQ(ai->GetTarget() == attacker, c.switches) << c.name;
        fx.SetSource(nullptr);
    }
    // A plain actor (not an AI nor the player) never becomes the target.
    zavAI *ai = Body();
    zavPuppet *crate = SpawnPlayer(zavVec3(0, 50, 0));
    ai->OnDamage(crate, nullptr, 1);
    EXPECT_EQ(ai->GetTarget(), nullptr);
}

// ---- death ----

TEST_F(AIDamageTest, DeathSetsTheBodyUp) {
    // With 34 as the only death animation there is nothing to choose between, so the played id can
    // be checked exactly.
    MakeAnims({34});
    zavAI *ai = Body();
    ai->RaiseFlags(AF_SOLID | AF_STATIONARY | AF_HOLDTRIGGERANIM);
    zavAITestAccess::Fields(ai).aiFlags = AIF_WAITFORCYCLE | AIF_BLOWNAWAY;
    ai->SetVelocity(zavVec3(1, 2, 3));
    // Death takes the 0x480 bits away and keeps the others, so 0x481 becomes 0x1.
    ai->ReplaceClipFlags(0x480 | 0x1);
    ai->SetTarget(SpawnPlayer(zavVec3(0, 50, 0)));
    // (A held trigger animation makes the actor ignore damage: die directly.)
    ai->OnDeath(nullptr, nullptr);
    // An exact comparison: the wait and the blown-away flag set above must be gone, and only the
    // stop on thinking is left.
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_NOTHINK));
    EXPECT_TRUE(ai->Flags() & AF_DEAD);
    EXPECT_FALSE(ai->Flags() & (AF_SOLID | AF_STATIONARY | AF_HOLDTRIGGERANIM));
    EXPECT_EQ(ai->ClipFlags(), 0x1u);
    EXPECT_EQ(ai->Velocity(), zavVec3());
    EXPECT_EQ(ai->GetTarget(), nullptr);
    EXPECT_GE(ai->DeadThreshold(), 8.0f);
    EXPECT_LT(ai->DeadThreshold(), 12.0f);
    EXPECT_EQ(ai->AnimState().PlayingID(), 34);
    EXPECT_FALSE(ai->AnimState().Flags() & A::ANF_LOOP);
    // A second death changes nothing more.
    zavAITestAccess::Fields(ai).deadThreshold = 1.0f;
    ai->OnDeath(nullptr, nullptr);
    // A new roll would lie from 8 up to 12, so the 1.0 written above can survive only if the
    // set-up is not run again.
    EXPECT_EQ(ai->DeadThreshold(), 1.0f);
}

// The running flag, the spawnFlags3 bit 0x80 and the alternate stance together decide which death
// animations may play. With 0x80 set, 35 drops out, and 37 is left only to a runner; the alternate
// stance uses 143 to 145 in the same way. All six exist, so the choice is made by the flags and
// not by a missing animation.
TEST_F(AIDamageTest, DeathAnimationTable) {
    MakeAnims({34, 35, 37, 143, 144, 145});
    struct Case {
        bool running, few, alt;
        std::initializer_list<int> ids;
    } cases[] = {
        {false, false, false, {34, 35, 37}}, {true, false, false, {37, 34, 35}},    {false, true, false, {34}},
        {true, true, false, {37, 34}},       {false, false, true, {143, 144, 145}}, {true, true, true, {145, 143}},
    };
    for (const Case &c : cases) {
        for (uint32_t seed = 1; seed <= 10; seed++) {
            // Ten fixed seeds try different random picks and let a failure be repeated. Each pick
            // only has to be in the row's list; the order of the ids there is not checked.
            zavMath::SetRawSeed(seed);
            zavAI *ai = Body();
            TuneAI(ai, [&](aiTuning_s &t) { t.altStance = c.alt; });
            ai->SetSpawnFlags3(c.few ? 0x80 : 0);
            zavAITestAccess::Fields(ai).aiFlags = c.running ? static_cast<uint32_t>(AIF_RUNNING) : 0u;
            ai->OnDeath(nullptr, nullptr);
            const int played = ai->AnimState().PlayingID();
            EXPECT_TRUE(In(played, c.ids)) << std::boolalpha << "running " << c.running << ", few deaths " << c.few
                                           << ", alternate stance " << c.alt << ", seed " << seed << ": played "
                                           << played << ", allowed " << testing::PrintToString(std::vector<int>(c.ids));
        }
    }
}

// ---- blasts ----

TEST_F(AIDamageTest, BlastWithoutKnockBack) {
    zavDict explode;
    explode.Add("bExplode", "1");
    struct Case {
        std::vector<int> anims;
        bool noKnockBack;
        int playing;
        bool blown;
    } cases[] = {
        {{34, 60, 30}, true, 60, true},
        {{34, 60}, false, 60, true},  // no blown-away animation: the same
        {{34}, true, 34, false},      // without 60 the death animation plays
    };
    for (const Case &c : cases) {
        MakeAnims(c.anims);
        zavAI *ai = Body();
        TuneAI(ai, [&](aiTuning_s &t) { t.noKnockBack = c.noKnockBack; });
        zavAI *killer = Body(zavVec3(0, 10, 0));
        // One point of health makes the blow of 10 fatal, so the blast is reached through the
        // death path rather than by calling Blast.
        ai->SetHealth(1);
        ai->OnDamage(killer, &explode, 10);
        EXPECT_EQ(ai->AnimState().PlayingID(), c.playing);
        EXPECT_EQ((ai->AIFlags() & AIF_BLOWNAWAY) != 0, c.blown);
        // Each row makes its own set of animations, so this row's file is freed before the next
        // MakeAnims.
        file.Free();
    }
}

// Blast returns whether it has dealt with the body, not whether the body moved: a body already
// thrown and one out of reach both give true. Only false leaves the death animation to play.
TEST_F(AIDamageTest, BlastThrowsTheBody) {
    MakeAnims({30, 31, 32, 33});
    zavDict explode;
    explode.Add("bExplode", "1");
    // The value is not compared directly with origin units: a radius of 10 reaches the source 50
    // units away but not the one 500 away.
    explode.Add("radius", "10");
    zavAI *ai = Body();
    // The source stands on the negative y side, so away from it is towards positive y.
    zavAI *source = Body(zavVec3(0, -50, 0));
    EXPECT_TRUE(ai->Blast(source, &explode));
    EXPECT_TRUE(ai->AIFlags() & AIF_BLOWNAWAY);
    EXPECT_TRUE(In(ai->AnimState().PlayingID(), {30, 31, 32, 33}));
    EXPECT_GT(ai->Velocity().y, ai->Velocity().x);  // away from the source
    EXPECT_GE(ai->Velocity().z, 12.8f);
    // Thrown already: nothing more.
    const zavVec3 v = ai->Velocity();
    // The same velocity as before shows that a second blast does not add to the first throw.
    EXPECT_TRUE(ai->Blast(source, &explode));
    EXPECT_EQ(ai->Velocity(), v);
    // Out of the radius: true, but nothing happens.
    zavAI *far = Body();
    zavAI *farSource = Body(zavVec3(0, -500, 0));
    EXPECT_TRUE(far->Blast(farSource, &explode));
    EXPECT_FALSE(far->AIFlags() & AIF_BLOWNAWAY);
    EXPECT_EQ(far->Velocity(), zavVec3());
    // A blast with no source: the death animation is left to play.
    EXPECT_FALSE(far->Blast(nullptr, &explode));
}

TEST_F(AIDamageTest, DeadBodiesAreBlastedByExplosions) {
    MakeAnims({30});
    zavDict explode;
    explode.Add("bExplode", "1");
    explode.Add("radius", "10");
    zavAI *ai = Body();
    ai->SetHealth(0);
    ai->RaiseFlags(AF_DEAD);
    // This flag makes an AI ignore ordinary blows, so the case also shows that an explosion still
    // reaches a dead body that has stopped thinking.
    zavAITestAccess::Fields(ai).aiFlags = AIF_NOTHINK;
    zavAI *source = Body(zavVec3(0, -50, 0));
    ai->OnDamage(source, &explode, 10);
    EXPECT_TRUE(ai->AIFlags() & AIF_BLOWNAWAY);
    EXPECT_EQ(ai->Health(), 0);  // no damage passed on
}

// Landing needs both a body at floor height and animation 30 playing. It then switches to 125 and
// clears the blown-away flag. Animation 31 at floor height is left as it is, flag included, and so
// is a body still 20 units up.
TEST_F(AIDamageTest, LandingPlaysTheLandingAnimationOnlyFromAFall) {
    ASSERT_TRUE(Load(SampleMap()));
    MakeAnims({30, 31, 125});
    struct Case {
        int playing;
        float z;
        int after;
        bool blown;
    } cases[] = {{30, 0.0f, 125, false}, {31, 0.0f, 31, true}, {30, 20.0f, 30, true}};
    for (const Case &c : cases) {
        zavAI *ai = Body(zavVec3(600, 100, c.z), 0);
        AnimationOf(ai).Set(c.playing, 4.0f, 0);
        zavAITestAccess::Fields(ai).aiFlags = AIF_BLOWNAWAY;
        ai->LandingStep();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.after);
        EXPECT_EQ((ai->AIFlags() & AIF_BLOWNAWAY) != 0, c.blown);
    }
}

// ---- the body ----

TEST_F(AIDamageTest, MeltCountsDownOnlyALyingBody) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        uint32_t aiFlags;
        float z;
        uint32_t anim;
        bool melts;
    } cases[] = {
        {0, 0.0f, A::ANF_CYCLECOMPLETED, true},
        {AIF_RESURRECT, 0.0f, A::ANF_CYCLECOMPLETED, false},
        {AIF_RESURRECT2, 0.0f, A::ANF_CYCLECOMPLETED, false},
        {0, 30.0f, A::ANF_CYCLECOMPLETED, false},  // in the air
        {0, 0.0f, A::ANF_STOPPED, false},          // cycle not completed
    };
    for (const Case &c : cases) {
        zavAI *ai = Body(zavVec3(600, 100, c.z), 0);
        ai->RaiseFlags(AF_DEAD);
        ai->SetHealth(0);
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        // Writing the flags directly picks the state of the animation without playing it through;
        // the whole word is replaced, so nothing from the spawn remains.
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = c.anim;
        zavAITestAccess::Fields(ai).deadThreshold = 5.0f;
        ai->MeltStep();
        // One step takes 1/120 off the threshold, so 5 becomes about 4.9917 for the one row that
        // melts.
        EXPECT_NEAR(ai->DeadThreshold(), c.melts ? 5.0f - 1.0f / 120.0f : 5.0f, 1e-6f);
    }
    // It stops at 0.
    zavAI *ai = Body(zavVec3(600, 100, 0), 0);
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_CYCLECOMPLETED;
    // Less than one step's 1/120 (about 0.0083), so a plain subtraction would go below zero. The
    // threshold must end at exactly 0, where BodyReady holds.
    zavAITestAccess::Fields(ai).deadThreshold = 0.001f;
    ai->MeltStep();
    EXPECT_EQ(ai->DeadThreshold(), 0.0f);
    EXPECT_TRUE(ai->BodyReady());
}

// A true return means the regeneration has used this step. The order is: the first call with no
// time left starts a random delay with a sound, further calls count it down, one more call
// rebuilds the body, and after that the step returns false.
TEST_F(AIDamageTest, RegenerationStepDelaysThenRebuilds) {
    MakeAnims({0});
    zavSpawnRecord rec = Record(zavVec3(), 50);
    zavAI *ai = Body(zavVec3(), -1, &rec);
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).aiFlags = AIF_REGENERATING | AIF_NOTHINK;
    zavAITestAccess::Fields(ai).regenerateTime = 0.0f;
    EXPECT_TRUE(ai->RegenerationStep());
    EXPECT_TRUE(ai->AIFlags() & AIF_REGENDELAY);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], "sounds/shaders/generic_66_empty.zsnd");
    // The first call may already have counted some time off the delay, so up to 1/60 is given back
    // before comparing with the lowest roll of 1.5.
    EXPECT_GE(ai->RegenDelayTime() + 1.0f / 60.0f, 1.5f);
    EXPECT_LT(ai->RegenDelayTime(), 3.5f);
    int busy = 1;
    // The limit only stops a delay that fails to count down: at 1/120 a step even 3.5 would be
    // over in about 420 calls.
    while (ai->RegenDelayTime() > 0.0f && busy < 1000) {
        EXPECT_TRUE(ai->RegenerationStep());
        busy++;
    }
    ASSERT_LT(busy, 1000);
    EXPECT_TRUE(ai->RegenerationStep());  // the rebuild
    // The rebuild clears the whole word, the stop on thinking included, or the AI would stand up
    // and do nothing.
    EXPECT_EQ(ai->AIFlags(), 0u);
    EXPECT_EQ(ai->Health(), 50);
    EXPECT_EQ(ai->AnimState().PlayingID(), 0);
    // Two sounds in all: the countdown itself plays none.
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[1], AI_TELEPORT_SOUND);
    EXPECT_FALSE(ai->RegenerationStep());
}

TEST_F(AIDamageTest, RegenerationTimeAndDecay) {
    zavAI *ai = Body();
    zavAITestAccess::Fields(ai).regenerateTime = 0.5f;
    // With AIF_REGENERATING not set the timer still counts down, but the step returns false and
    // leaves the tick to others.
    EXPECT_FALSE(ai->RegenerationStep());
    EXPECT_NEAR(ai->RegenerateTime(), 0.5f - 1.0f / 120.0f, 1e-6f);
    // A ready body with regenerations and spawnFlags1 0x400000 decays.
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).regenerate = 1;
    ai->SetSpawnFlags1(0x400000);
    zavAITestAccess::Fields(ai).deadThreshold = 0.0f;
    ai->RegenerationStep();
    // One step brings the decay to 0.25. At that rate the 60 that RegenerationStart asks for takes
    // 240 steps.
    EXPECT_EQ(ai->DecayTime(), 0.25f);
    zavAITestAccess::Fields(ai).regenerate = 0;
    ai->RegenerationStep();
    EXPECT_EQ(ai->DecayTime(), 0.25f);
}

// A start needs a regeneration left and a decay of at least 60; 59 is too early. The start uses up
// one regeneration, moves the body and rolls new timers, but leaves it dead with no health, as the
// rebuild does the reviving.
TEST_F(AIDamageTest, RegenerationStartTable) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        int regenerate;
        float decay;
        bool starts;
    } cases[] = {{1, 60.0f, true}, {0, 60.0f, false}, {1, 59.0f, false}};
    for (const Case &c : cases) {
        zavSpawnRecord rec = Record(zavVec3(600, 100, 0), 40);
        zavAI *ai = Body(zavVec3(600, 100, 0), 0, &rec);
        // Differs from both the spawn point and the record's origin, so the origin checked below
        // can only come from here.
        zavAITestAccess::Fields(ai).startOrigin = zavVec3(700, 200, 0);
        ai->SetSpawnFlags3(0x4);
        ai->RaiseFlags(AF_DEAD | AF_CASTSHADOW | AF_WOUNDEDMORTALLY);
        ai->SetHealth(0);
        zavAITestAccess::Fields(ai).deadThreshold = 0.0f;
        zavAITestAccess::Fields(ai).decayTime = c.decay;
        zavAITestAccess::Fields(ai).regenerate = c.regenerate;
        zavAITestAccess::Fields(ai).agitation = 250;
        ai->RegenerationStart();
        EXPECT_EQ((ai->AIFlags() & AIF_REGENERATING) != 0, c.starts);
        if (!c.starts) {
            EXPECT_EQ(ai->Health(), 0);
            continue;
        }
        EXPECT_EQ(ai->Regenerate(), 0);
        EXPECT_GE(ai->RegenerateTime(), 1.0f);
        EXPECT_LT(ai->RegenerateTime(), 5.0f);
        EXPECT_EQ(ai->Origin(), zavVec3(700, 200, 0));
        EXPECT_FALSE(ai->Flags() & (AF_CASTSHADOW | AF_WOUNDEDMORTALLY));
        // Still down until the rebuild gives it its health.
        EXPECT_TRUE(ai->Flags() & AF_DEAD);
        EXPECT_EQ(ai->Health(), 0);
        EXPECT_EQ(ai->Agitation(), 0);
        // The threshold was 0, so this is a new roll: the body is no longer ready and its melting
        // starts over.
        EXPECT_GE(ai->DeadThreshold(), 8.0f);
        EXPECT_GE(ai->TriggerDelay(), 2.0f);
    }
}

// A body rising again, from its regeneration start to some time after it
// stands: whenever it counts as alive (not dead, health above 0) a blow
// hurts it, and it does come back with its record's health.
TEST_F(AIDamageTest, ARisingBodyCountsAsAliveOnlyWhileItCanBeHurt) {
    ASSERT_TRUE(Load(SampleMap()));
    MakeAnims({0});
    zavSpawnRecord rec = Record(zavVec3(600, 100, 0), 40);
    zavAI *ai = Body(zavVec3(600, 100, 0), 0, &rec);
    zavAITestAccess::Fields(ai).startOrigin = zavVec3(700, 200, 0);
    ai->SetSpawnFlags3(0x4);
    ai->RaiseFlags(AF_DEAD);
    zavAITestAccess::Fields(ai).aiFlags |= AIF_NOTHINK;
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).deadThreshold = 0.0f;
    zavAITestAccess::Fields(ai).decayTime = 60.0f;
    zavAITestAccess::Fields(ai).regenerate = 1;
    ai->RegenerationStart();
    ASSERT_TRUE(ai->AIFlags() & AIF_REGENERATING) << "the rise did not start";
    int stoodAt = -1;
    // Runs until 60 ticks after the body first stands, or gives up at 2000. The longest rise fits
    // in that: under 5 for the regenerate time and under 3.5 for the delay come to about 1020
    // ticks at 1/120 each.
    for (int tick = 0; tick < 2000 && (stoodAt < 0 || tick < stoodAt + 60); tick++) {
        if (!ai->RegenerationStep()) {
            ai->MeltStep();
        }
        const bool alive = (ai->Flags() & AF_DEAD) == 0 && ai->Health() > 0;
        // Also passes over the ticks after the body dies again: each blow takes at least 1, so the
        // 40 health is gone before the 60 ticks are over.
        if (!alive) {
            continue;
        }
        if (stoodAt < 0) {
            stoodAt = tick;
            EXPECT_EQ(ai->Health(), 40) << "stood up at tick " << tick;
        }
        const int before = ai->Health();
        ai->OnDamage(nullptr, nullptr, 1);
        ASSERT_LT(ai->Health(), before) << "tick " << tick << " of the rise: it counts as alive (health " << before
                                        << ") but a blow does it no harm (regenerating "
                                        << ((ai->AIFlags() & AIF_REGENERATING) != 0) << ", delay "
                                        << ((ai->AIFlags() & AIF_REGENDELAY) != 0) << ")";
    }
    EXPECT_GE(stoodAt, 1) << "it never stood again, or stood at once";
}

// The start origin lies in the pit and there is no record to fall back to, so the AI is removed
// instead of rising.
TEST_F(AIDamageTest, RegenerationIntoADeathPitWithoutARecordRemoves) {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = AAF_DEATHPIT;
    ASSERT_TRUE(Load(m));
    zavAI *ai = Body(zavVec3(600, 100, 0), 0);
    zavAITestAccess::Fields(ai).startOrigin = zavVec3(200, 700, 0);  // in the pit
    ai->SetSpawnFlags3(0x4);
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).decayTime = 60.0f;
    zavAITestAccess::Fields(ai).regenerate = 1;
    ai->RegenerationStart();
    EXPECT_TRUE(ai->IsStale());
}

// ---- teleports ----

TEST_F(AIDamageTest, TeleportAtLocationTable) {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = AAF_DEATHPIT;
    ASSERT_TRUE(Load(m));
    struct Case {
        const char *name;
        zavVec3 centre;
        bool record;
        bool result;
        zavVec3 at;
        bool dead;
    } cases[] = {
        {"open floor", zavVec3(700, 200, 0), true, true, zavVec3(700, 200, 0), false},
        {"pit, record", zavVec3(200, 700, 0), true, true, zavVec3(600, 100, 0), false},
        {"pit, no record", zavVec3(200, 700, 0), false, false, zavVec3(200, 700, 0), true},
    };
    for (const Case &c : cases) {
        zavSpawnRecord rec = Record(zavVec3(600, 100, 0), 40);
        zavAI *ai = Body(zavVec3(600, 100, 0), 0, c.record ? &rec : nullptr);
        ai->ReplaceClipFlags(CF_CLIPEDGES);  // crosses into the sector it lands in
        ai->SetHealth(10);
        TuneAI(ai, [](aiTuning_s &t) {
            t.meleeRange = 0.0f;
            t.attackRange = 0.0f;  // lands on the centre
        });
        EXPECT_EQ(ai->TeleportAtLocation(c.centre), c.result) << c.name;
        EXPECT_EQ(ai->Origin(), c.at) << c.name;
        EXPECT_EQ(ai->Health() < 1, c.dead) << c.name;
    }
    // Not while the animation runs.
    zavAI *ai = Body(zavVec3(600, 100, 0), 0);
    // Body spawns the AI with its animation stopped, so the flags are cleared to make it count as
    // running.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = 0;
    EXPECT_FALSE(ai->TeleportAtLocation(zavVec3(700, 200, 0)));
    EXPECT_EQ(ai->Origin(), zavVec3(600, 100, 0));
}

// A teleport already under way, in any of the three flagged stages, is carried on without a new
// roll. Tuning that forbids teleports, or no health, overrides even that.
TEST_F(AIDamageTest, TeleportDecisionTable) {
    MakeAnims({2551, 2552});
    struct Case {
        bool canTeleport;
        int health;
        uint32_t aiFlags;
        bool result;
    } cases[] = {
        {false, 100, AIF_TELEPORTING, false}, {true, 0, AIF_TELEPORTING, false},   {true, 100, AIF_TELEPORTING, true},
        {true, 100, AIF_TELEPORTIN, true},    {true, 100, AIF_WAITFORCYCLE, true},
    };
    for (const Case &c : cases) {
        zavAI *ai = Body();
        TuneAI(ai, [&](aiTuning_s &t) { t.canTeleport = c.canTeleport; });
        ai->SetHealth(static_cast<int16_t>(c.health));
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        EXPECT_EQ(ai->TeleportDecision(), c.result);
    }
    // Left to chance: about 15 in 2000 thinks start one.
    int started = 0;
    for (int i = 0; i < 4000; i++) {
        // A new AI for every roll: once a teleport starts, its flags would make every later
        // decision true and spoil the count.
        zavAI *ai = Body();
        TuneAI(ai, [](aiTuning_s &t) { t.canTeleport = true; });
        zavAITestAccess::Fields(ai).aiFlags = AIF_DAMAGEPANIC;
        if (ai->TeleportDecision()) {
            started++;
            // An exact comparison, so starting a teleport must also clear the damage panic set
            // above.
            EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_TELEPORTAWAY | AIF_WAITFORCYCLE));
            EXPECT_TRUE(In(ai->AnimState().PlayingID(), {2551, 2552}));
        }
        // Removed and swept each time round, so that 4000 AIs do not pile up in the world.
        ai->Remove();
        objectManager.UpdateGameObjects();
    }
    // About 30 starts are expected in 4000 rolls; the limits are wide because the roll is random.
    EXPECT_GT(started, 5);
    EXPECT_LT(started, 100);
}

// Follows one teleport step by step. When the leaving animation completes its cycle the AI jumps
// to the leash origin, the next step plays the arrival, and the one after its cycle ends returns
// false. AIF_WASSOLID remembers through the jump that the body was solid, so that arrival can give
// AF_SOLID back.
TEST_F(AIDamageTest, TeleportAwayAndArrival) {
    ASSERT_TRUE(Load(SampleMap()));
    MakeAnims({2550});
    zavAI *ai = Body(zavVec3(600, 100, 0), 0);
    TuneAI(ai, [](aiTuning_s &t) {
        t.canTeleport = true;
        t.meleeRange = 0.0f;
        t.attackRange = 0.0f;
    });
    zavAITestAccess::Fields(ai).leashOrigin = zavVec3(700, 200, 0);
    ai->ClearFlags(AF_SOLID);
    zavAITestAccess::Fields(ai).aiFlags = AIF_TELEPORTAWAY | AIF_WAITFORCYCLE | AIF_WASSOLID;
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_CYCLECOMPLETED;
    EXPECT_TRUE(ai->TeleportStep());
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_TELEPORTING | AIF_TELEPORTIN | AIF_WASSOLID));
    EXPECT_EQ(ai->Origin(), zavVec3(700, 200, 0));
    // Arrival: the teleport-in animation, Wait For Cycle and No Chase.
    EXPECT_TRUE(ai->TeleportStep());
    EXPECT_EQ(ai->AnimState().PlayingID(), 2550);
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_TELEPORTIN | AIF_WAITFORCYCLE | AIF_NOCHASE));
    EXPECT_TRUE(ai->Flags() & AF_SOLID);
    // The arrival animation has not completed its cycle yet, so the step stays busy.
    EXPECT_TRUE(ai->TeleportStep());
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags |= A::ANF_CYCLECOMPLETED;
    EXPECT_FALSE(ai->TeleportStep());
    EXPECT_FALSE(ai->AIFlags() & AIF_TELEPORTIN);
    // The wait ends with the arrival's cycle, so the next think chases again.
    EXPECT_FALSE(ai->AIFlags() & AIF_TELEPORTBUSY) << std::hex << ai->AIFlags();
}

TEST_F(AIDamageTest, TeleportAwayWithTheSlowMove) {
    zavAI *ai = Body();
    TuneAI(ai, [](aiTuning_s &t) { t.canTeleport = true; });
    // With this bit the AI does not jump when the cycle ends: it gets a travel time from 1.5 up to
    // 4.5 and moves there over many thinks.
    ai->SetSpawnFlags1(0x40000);
    zavAITestAccess::Fields(ai).aiFlags = AIF_TELEPORTAWAY;
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = A::ANF_CYCLECOMPLETED;
    EXPECT_TRUE(ai->TeleportStep());
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_TELEPORTAWAY | AIF_TELEPORTING | AIF_TELEPORTMOVESLOW));
    EXPECT_GE(ai->TeleportTime(), 1.5f);
    EXPECT_LT(ai->TeleportTime(), 4.5f);
    EXPECT_FALSE(ai->TeleportStep());  // the slow move runs in the think
}

// The slow move ends when its time is nearly out or the target is close, whichever comes first:
// the row at 20 units arrives with its whole time left.
TEST_F(AIDamageTest, TeleportMoveTable) {
    struct Case {
        float distance;
        float time;
        bool arrives;
    } cases[] = {{500.0f, 1.0f, false}, {500.0f, 0.01f, true}, {20.0f, 1.0f, true}};
    for (const Case &c : cases) {
        zavAI *ai = Body();
        TuneAI(ai, [](aiTuning_s &t) { t.canTeleport = true; });
        ai->RaiseFlags(AF_SOLID);
        zavAITestAccess::Fields(ai).teleportTime = c.time;
        zavAITestAccess::Fields(ai).aiFlags = AIF_TELEPORTAWAY | AIF_TELEPORTING | AIF_TELEPORTMOVESLOW;
        zavPuppet *t = SpawnPlayer(zavVec3(0, c.distance, -ai->Height() * 0.5f));
        SetPlayer(nullptr);
        ai->SetTarget(t);
        ai->TeleportMove();
        // The body stays non-solid even on the tick it arrives. AIF_WASSOLID carries the solidity
        // over to the arrival step, which restores it.
        EXPECT_FALSE(ai->Flags() & AF_SOLID);
        EXPECT_TRUE(ai->AIFlags() & AIF_WASSOLID);
        EXPECT_EQ(ai->Agitation(), 299);
        EXPECT_EQ((ai->AIFlags() & AIF_TELEPORTIN) != 0, c.arrives) << c.distance << " " << c.time;
        EXPECT_EQ((ai->AIFlags() & (AIF_TELEPORTAWAY | AIF_TELEPORTMOVESLOW)) == 0, c.arrives);
    }
}

TEST_F(AIDamageTest, KillOffEndsRegenerations) {
    zavAI *ai = Body();
    ai->SetHealth(50);
    zavAITestAccess::Fields(ai).regenerate = 3;
    zavAITestAccess::Fields(ai).aiFlags = AIF_RESURRECT | AIF_RESURRECT2;
    ai->SetTarget(SpawnPlayer(zavVec3(0, 50, 0)));
    ai->KillOff();
    EXPECT_LT(ai->Health(), 1);
    // Clearing the count matters as much as the death: with a regeneration left, the body could
    // decay and rise again.
    EXPECT_EQ(ai->Regenerate(), 0);
    EXPECT_TRUE(ai->Flags() & AF_DEAD);
    EXPECT_EQ(ai->GetTarget(), nullptr);
}

TEST_F(AIDamageTest, DeadInWaterSkipsShallowWater) {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = 0x1 | AAF_SHALLOWWATER;
    ASSERT_TRUE(Load(m));
    MakeAnims({2507, 2508});
    zavAI *ai = Body(zavVec3(200, 700, 0), 1);
    ai->DeadInWater(false);
    // Both animations exist, so nothing playing (-1) comes from the shallow water and not from a
    // missing animation.
    EXPECT_EQ(ai->AnimState().PlayingID(), -1);
}

}  // namespace
