// The player pawn: its class record, the definition keys and reset, place
// at, noise alerts, damage with and without armour, death with and without
// the cinematic, the collision callback, leaving the world, the level start
// and the per-tick cheats and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/actors/animState.h"
#include "game/actors/noiseEvents.h"
#include "game/animation/animation.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "puppetFixture.h"
#include "support/gameFakes.h"
#include "support/playerAccess.h"
#include "support/posedRenderModel.h"
#include "support/puppetAccess.h"
#include "support/worldFakes.h"

namespace {

constexpr float PI = zavMath::pi;

// The actor factory makes this same class for type number 0. Spawning it also enters it in
// levelPawn, both as the puppet and as the object, while its player pointer stays null until
// TakePawn links the two.
TEST_F(PuppetTest, RegisteredByNameAndMadeForTypeZero) {
    const zavRTTI *info = zavRTTI::Get("zavPuppet");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(zavRTTI::InstanceOf("zavActor", info));
    zavActor *a = actorFactory.Spawn(0, 512, 256, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetClassName(), "zavPuppet");
    EXPECT_EQ(levelPawn.Puppet(), a);
    EXPECT_EQ(levelPawn.Object(), a);
    // Nobody plays it until the player object takes it.
    EXPECT_EQ(static_cast<zavPuppet *>(a)->Player(), nullptr);
    gamePlayer.TakePawn();
    EXPECT_EQ(static_cast<zavPuppet *>(a)->Player(), &gamePlayer);
}

// A second type-0 actor spawned into the running level (a script's
// ActorFactory.Spawn(0, ...)) answers to the player as the map's pawn does:
// both walk with his command. One spawned before any player took a pawn
// waits for him.
TEST_F(PuppetTest, ASecondPawnFollowsThePlayersCommandWithTheFirst) {
    // Spawned before TakePawn, so its player pointer is null. The second pawn is spawned
    // afterwards and must come out already linked, without another TakePawn.
    auto *first = static_cast<zavPuppet *>(actorFactory.Spawn(0, 200, 400, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PawnFields(first).m_pPlayer, nullptr);
    gamePlayer.TakePawn();
    auto *second = static_cast<zavPuppet *>(actorFactory.Spawn(0, 600, 400, 0, 0));
    ASSERT_NE(second, nullptr);
    // The latest spawn takes over as the level's pawn. The first one loses that place but keeps
    // its player and must still obey him.
    EXPECT_EQ(levelPawn.Puppet(), second);
    for (zavPuppet *p : {first, second}) {
        SCOPED_TRACE(p == first ? "the map's pawn" : "the script's pawn");
        EXPECT_EQ(PawnFields(p).m_pPlayer, &gamePlayer);
        EXPECT_FALSE(p->Locked()) << "the pawn is locked: nobody steers it";
        // Both pawns start at y = 400 on the floor with yaw 0, which faces +y, so their progress
        // can be read from y alone. In x they stay where they were spawned, at 200 and 600.
        p->SetPosition(zavVec3(p->Origin().x, 400, 0));
        p->SetFloorHeight(p->GetFloorHeight());
        p->SetYaw(0.0f);
    }
    gamePlayer.cmd.buttons = BC_FORWARD;
    // UpdateMovement is called directly, without the rest of a tick. To pass y = 450 a pawn has to
    // cover more than 50 units in 30 calls, about 1.7 a call, which leaves room for a slow start.
    for (int tick = 0; tick < 30; tick++) {
        first->UpdateMovement();
        second->UpdateMovement();
    }
    EXPECT_GT(first->Origin().y, 450.0f) << "the map's pawn stood still";
    EXPECT_GT(second->Origin().y, 450.0f) << "the script's pawn stood still";
}

// The puppet is made on the stack without Spawn, so these are the constructor's own values, before
// a definition has been read.
TEST_F(PuppetTest, NewPuppetStandsStillWithNoFlagsOrView) {
    zavPuppet p;
    EXPECT_EQ(PawnFields(&p).m_moveState, 0);
    EXPECT_EQ(PawnFields(&p).m_playerFlags, 0u);
    EXPECT_EQ(PawnFields(&p).m_viewHeight, 0.0f);
    // A unit quaternion with w = 1 is no turn at all, so both tilts begin level.
    EXPECT_EQ(PawnFields(&p).m_groundTilt.w, 1.0f);
    EXPECT_EQ(PawnFields(&p).m_viewGroundTilt.w, 1.0f);
    EXPECT_EQ(PawnFields(&p).m_pPlayer, nullptr);
}

TEST_F(PuppetTest, DefinitionKeysTable) {
    struct Case {
        const char *key;
        const char *value;
        // A pointer to member, so that one loop can check a different tuning field for each row.
        float zavPuppet::tuning_t::*field;
        float expected;
    };
    // Backward speeds are negative by convention, and the sign in the text must reach the field:
    // "-5.5" has to arrive as -5.5.
    const Case cases[] = {
        {"player.groundForwardSpeed", "20", &zavPuppet::tuning_t::groundForwardSpeed, 20.0f},
        {"player.groundBackwardSpeed", "-5.5", &zavPuppet::tuning_t::groundBackwardSpeed, -5.5f},
        {"player.groundStrafeSpeed", "7", &zavPuppet::tuning_t::groundStrafeSpeed, 7.0f},
        {"player.groundForwardAccel", "2", &zavPuppet::tuning_t::groundForwardAccel, 2.0f},
        {"player.groundBackwardAccel", "0.25", &zavPuppet::tuning_t::groundBackwardAccel, 0.25f},
        {"player.groundStrafeAccel", "0.3", &zavPuppet::tuning_t::groundStrafeAccel, 0.3f},
        {"player.groundDeaccel", "1.5", &zavPuppet::tuning_t::groundDeaccel, 1.5f},
        {"player.swimForwardSpeed", "3", &zavPuppet::tuning_t::swimForwardSpeed, 3.0f},
        {"player.swimBackwardSpeed", "-3", &zavPuppet::tuning_t::swimBackwardSpeed, -3.0f},
        {"player.swimStrafeSpeed", "4", &zavPuppet::tuning_t::swimStrafeSpeed, 4.0f},
        {"player.swimForwardAccel", "0.1", &zavPuppet::tuning_t::swimForwardAccel, 0.1f},
        {"player.swimBackwardAccel", "0.2", &zavPuppet::tuning_t::swimBackwardAccel, 0.2f},
        {"player.swimStrafeAccel", "0.4", &zavPuppet::tuning_t::swimStrafeAccel, 0.4f},
        {"player.swimDeaccel", "0.9", &zavPuppet::tuning_t::swimDeaccel, 0.9f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // A new dictionary for each row holds a single key, so no value can be carried over from
        // the row before.
        zavDict def;
        def.Add(c.key, c.value);
        zavPuppet *p = Spawn(zavVec3(512, 256, 0), &def);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.*c.field, c.expected);
        p->Remove();
    }
}

TEST_F(PuppetTest, DefaultsWithAndWithoutDefinition) {
    zavDict empty;
    // A definition with a height but none of the player keys must give the same tuning as no
    // definition at all.
    empty.Add("height", "64");
    // The cast is needed because the elements of a braced list in a range-for must all have one
    // type, and a bare nullptr is not a zavDict pointer.
    for (zavDict *def : {&empty, static_cast<zavDict *>(nullptr)}) {
        zavPuppet *p = Spawn(zavVec3(512, 256, 0), def);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.groundForwardSpeed, 10.24f);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.groundBackwardSpeed, -10.24f);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.groundStrafeSpeed, 10.24f);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.groundForwardAccel, 0.05f);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.groundDeaccel, 0.5f);
        EXPECT_FLOAT_EQ(PawnFields(p).m_tuning.swimDeaccel, 0.5f);
        EXPECT_EQ(PawnFields(p).m_modelHeadNode, 0);
        p->Remove();
    }
    zavDict view;
    view.Add("player.viewHeight", "48");
    view.Add("player.modelHeadNode", "3");
    view.Add("height", "80");
    zavPuppet *p = Spawn(zavVec3(512, 256, 0), &view);
    EXPECT_FLOAT_EQ(PawnFields(p).m_viewHeight, 48.0f);
    EXPECT_EQ(PawnFields(p).m_modelHeadNode, 3);
    // The saved pair holds the heights the pawn was spawned with, 48 for the view and 80 for the
    // body, both taken from the definition.
    EXPECT_FLOAT_EQ(PawnFields(p).m_savedViewHeight, 48.0f);
    EXPECT_FLOAT_EQ(PawnFields(p).m_savedHeight, 80.0f);
}

// Fills the pawn with values unlike those Reset leaves and then checks both groups: move state,
// recoil, drowning, damping and push are cleared, while climb speed, climb timer and move speed
// come through unchanged. Moving one of these fields to the other group breaks the test.
TEST_F(PuppetTest, ResetClearsViewAndSwimStateButKeepsClimbSpeed) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    PawnFields(p).m_moveState = PMS_UNDERWATER;
    PawnFields(p).m_recoilPitch = 1;
    PawnFields(p).m_climbSpeed = 5;
    PawnFields(p).m_climbTimer = 2;
    PawnFields(p).m_moveSpeed = zavVec3(1, 2, 3);
    PawnFields(p).m_bDrowning = true;
    PawnFields(p).m_swimVerticalDamping = 0.2f;
    // Two flags go in and one comes out. The exact compare further down shows that Reset drops
    // PF_PREVENTDEATHCAM and keeps PF_GOD, instead of zeroing the whole word.
    PawnFields(p).m_playerFlags = PF_PREVENTDEATHCAM | PF_GOD;
    PawnFields(p).m_pushVelocity = zavVec2(3, 4);
    p->Reset();
    EXPECT_EQ(PawnFields(p).m_moveState, 0);
    EXPECT_EQ(PawnFields(p).m_recoilPitch, 0.0f);
    EXPECT_EQ(PawnFields(p).m_climbSpeed, 5.0f);
    EXPECT_EQ(PawnFields(p).m_climbTimer, 2.0f);
    EXPECT_EQ(PawnFields(p).m_moveSpeed.y, 2.0f);
    EXPECT_FALSE(PawnFields(p).m_bDrowning);
    // Damping goes from 0.2 back to 1 and not to 0, so it can't be zeroed along with the other
    // fields.
    EXPECT_EQ(PawnFields(p).m_swimVerticalDamping, 1.0f);
    EXPECT_EQ(PawnFields(p).m_playerFlags, static_cast<uint32_t>(PF_GOD));
    EXPECT_EQ(PawnFields(p).m_pushVelocity.x, 0.0f);
    EXPECT_EQ(PawnFields(p).m_pLastArea, nullptr);
}

// PlaceAt turns the pawn half a turn from the yaw it is given and keeps the result between -PI and
// PI: 0 becomes PI, and PI / 2 becomes 3 PI / 2, which is -PI / 2. A position inside the given
// sector is used as it is; one outside is replaced by the sector's centroid.
TEST_F(PuppetTest, PlaceAtTable) {
    struct Case {
        zavVec3 position;
        float yaw;
        zavVec3 expected;
        float expectedYaw;
    };
    // About 341.33, which puts the centroid of sector 0 at x = 682.67, y = 341.33.
    const float third = 1024.0f / 3.0f;
    const Case cases[] = {
        {zavVec3(700, 100, 50), 0.0f, zavVec3(700, 100, 50), PI},
        {zavVec3(100, 700, 0), PI / 2, zavVec3(2 * third, third, 0), -PI / 2},  // outside sector 0: centroid
        {zavVec3(900, 50, 0), -PI / 2, zavVec3(900, 50, 0), PI / 2},
    };
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    zavSector *s0 = w.GetSector(0);
    for (const Case &c : cases) {
        // Velocity and pitch are made non-zero again for each row, so the zeros found afterwards
        // are the work of this PlaceAt and not of an earlier one.
        p->SetVelocity(zavVec3(1, 2, 3));
        p->SetPitch(0.5f);
        p->PlaceAt(c.position, c.yaw, s0);
        EXPECT_EQ(p->Sector(), s0);
        EXPECT_NEAR(p->Origin().x, c.expected.x, 1e-3f);
        EXPECT_NEAR(p->Origin().y, c.expected.y, 1e-3f);
        EXPECT_NEAR(p->Yaw(), c.expectedYaw, 1e-5f);
        EXPECT_EQ(p->Pitch(), 0.0f);
        EXPECT_EQ(p->Velocity().z, 0.0f);
        EXPECT_EQ(p->FloorHeight(), 0.0f);
        EXPECT_EQ(PawnFields(p).m_pLastArea, s0->area);
    }
}

TEST_F(PuppetTest, NoiseAlertsUpToTwenty) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
    ASSERT_EQ(p->SectorIndex(), 2);
    // Even turns are quiet and odd ones loud, 21 in all for a list that holds 20. Entry 0 is still
    // a quiet alert and entry 1 a loud one, so the alert that gets lost is the last and not the
    // oldest.
    for (int i = 0; i < 21; i++) {
        if (i % 2) {
            p->LoudNoiseAlert();
        } else {
            p->QuietNoiseAlert();
        }
    }
    ASSERT_EQ(noiseEvents.Num(), 20);
    EXPECT_EQ(noiseEvents.At(0).type, AINOISE_QUIET);
    EXPECT_EQ(noiseEvents.At(1).type, AINOISE_LOUD);
    EXPECT_EQ(noiseEvents.At(1).source, 1);
    EXPECT_FLOAT_EQ(noiseEvents.At(1).point.x, 1500.0f);
}

// Armour takes the whole of a hit and ends at nothing when the hit is more
// than it holds (a claw of 8 on 2 left the HUD showing -6).
TEST_F(PuppetTest, ArmourTakesTheWholeHit) {
    struct Case {
        int16_t armor;
        int amount;
        int16_t armorAfter;
    };
    // The rows with 100000 need the limit applied before the result goes back into 16 bits: 5 -
    // 100000 = -99995 would wrap to 31077, a large positive armour that a later test for less than
    // 0 would let through.
    const Case cases[] = {{1, 50, 0}, {1, 1, 0}, {2, 8, 0}, {100, 30, 70}, {5, 100000, 0}, {32767, 100000, 0}};
    for (const Case &c : cases) {
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        PlayerFields().armor = c.armor;
        // The HUD is shared by all rows, so the flash of the last hit is wiped first; otherwise
        // the 192 could be left over from it.
        GameHud().SetArmorFlash(0);
        p->OnDamage(nullptr, nullptr, c.amount);
        // The flash reaches the HUD as an event, so the events are taken before its levels are
        // read.
        GameHud().TakeEvents();
        EXPECT_EQ(gamePlayer.Armor(), c.armorAfter) << "armour " << c.armor << " hit by " << c.amount;
        // Health stays full even where 1 armour meets a hit of 50: the 49 left over are dropped
        // and not passed on.
        EXPECT_EQ(p->Health(), 100);
        EXPECT_EQ(GameHud().ArmorFlash(), 192);
        EXPECT_EQ(GameHud().DamageFlash(), 0);
        p->Remove();
    }
}

TEST_F(PuppetTest, ArmourCallbackNeedsScriptObjectAndNamesTheInstigator) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    zavPuppet *other = Spawn(zavVec3(600, 256, 0));
    // The three hits below take 3, 3 and 2 of these 10, so the armour lasts to the end and none of
    // them turns into health damage.
    PlayerFields().armor = 10;
    p->OnDamage(other, nullptr, 3);
    EXPECT_TRUE(hooks.armorCalls.empty());  // no script object
    // Called by hand it returns false, which tells the caller that no script function ran.
    EXPECT_FALSE(p->RunOnArmorDamage(other, nullptr, 3));
    p->AdoptScriptObject(hooks.NewScript(), "");
    p->OnDamage(other, nullptr, 3);
    p->OnDamage(nullptr, nullptr, 2);
    ASSERT_EQ(hooks.armorCalls.size(), 2u);
    EXPECT_EQ(hooks.armorCalls[0].first, other);
    EXPECT_EQ(hooks.armorCalls[0].second, 3);
    // A hit without an instigator names the puppet itself, so the script gets an object and not
    // null.
    EXPECT_EQ(hooks.armorCalls[1].first, p);
}

// Follows the health through 90, 80 and 85. A hit with an instigator raises no noise alert, while
// a hit without one raises exactly one.
TEST_F(PuppetTest, HealthDamageFlashAndNoise) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    zavPuppet *other = Spawn(zavVec3(600, 256, 0));
    p->OnDamage(other, nullptr, 10);
    GameHud().TakeEvents();
    EXPECT_EQ(p->Health(), 90);
    EXPECT_EQ(GameHud().DamageFlash(), 192);
    EXPECT_EQ(noiseEvents.Num(), 0);
    p->OnDamage(nullptr, nullptr, 10);
    EXPECT_EQ(p->Health(), 80);
    EXPECT_EQ(noiseEvents.Num(), 1);
    // Healing goes straight through.
    GameHud().SetDamageFlash(0);
    // A negative amount heals: 80 - (-5) = 85. The flash was set to 0 just before, to show that
    // healing doesn't raise it.
    p->OnDamage(nullptr, nullptr, -5);
    GameHud().TakeEvents();
    EXPECT_EQ(p->Health(), 85);
    EXPECT_EQ(GameHud().DamageFlash(), 0);
}

TEST_F(PuppetTest, HitsIgnoredTable) {
    struct Case {
        const char *name;
        uint32_t flags;
        bool locked;
        float spirit;
        bool ignored;
    };
    // A spiritualTime of 0.5 wards off the hit but 1/60 does not, so the check is more than a
    // plain "greater than 0".
    const Case cases[] = {
        {"dead", PF_DEAD, false, 0, true},
        {"god", PF_GOD, false, 0, true},
        {"locked", 0, true, 0, true},
        {"spirit", 0, false, 0.5f, true},
        {"spirit last tick", 0, false, 1.0f / 60.0f, false},
        {"plain", 0, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        PawnFields(p).m_playerFlags = c.flags;
        // The lock belongs to the shared gamePlayer and not to the puppet, so it is set one way or
        // the other for each row and taken off after the hit.
        c.locked ? gamePlayer.Lock() : gamePlayer.Unlock();
        PlayerFields().spiritualTime = c.spirit;
        p->OnDamage(p, nullptr, 10);
        EXPECT_EQ(p->Health(), c.ignored ? 100 : 90);
        gamePlayer.Unlock();
        p->Remove();
    }
}

TEST_F(PuppetTest, DeathCinematicTable) {
    struct Case {
        int moveState;
        int mode;
        float buoyancy;
    };
    // Both swimming states ask for cinematic mode 1 and set a buoyancy of 0.1024, where the ground
    // and a jump ask for mode 0 and leave the buoyancy at 0.
    const Case cases[] = {
        {PMS_GROUND, 0, 0.0f}, {PMS_SURFACESWIM, 1, 0.1024f}, {PMS_UNDERWATER, 1, 0.1024f}, {PMS_JUMP, 0, 0.0f}};
    for (const Case &c : cases) {
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        // The last case's shot locked the player.
        EndCinematic();
        PawnFields(p).m_moveState = c.moveState;
        // 200 is more than the full health of 100, so this one hit leads from OnDamage into the
        // death path.
        p->OnDamage(nullptr, nullptr, 200);
        levelRules.TakeRequests();  // as the play loop after the step
        EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_DEAD);
        EXPECT_EQ(Cinematic(), c.mode);
        EXPECT_EQ(camera.CinematicFlags(), 0xCu);
        EXPECT_FLOAT_EQ(PawnFields(p).m_buoyancy, c.buoyancy);
        // The cinematic takes the place of the pawn's own death animation, so the two must not
        // both be started.
        EXPECT_FALSE(PawnFields(p).m_bDeathAnim);
        p->Remove();
    }
}

// PF_PREVENTDEATHCAM lasts for one death: the first OnDeath uses it up and queues no request, yet
// it still marks the pawn dead.
TEST_F(PuppetTest, PreventDeathCamOnce) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    PawnFields(p).m_playerFlags |= PF_PREVENTDEATHCAM;
    p->OnDeath(nullptr, nullptr);
    EXPECT_EQ(levelRequests.Num(), 0);
    EXPECT_EQ(Cinematic(), -1);
    EXPECT_EQ(PawnFields(p).m_playerFlags & PF_PREVENTDEATHCAM, 0u);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_DEAD);
    // Called again on the same dead pawn. With the flag gone the request is made, and the
    // cinematic shows once TakeRequests has worked it off.
    p->OnDeath(nullptr, nullptr);
    levelRules.TakeRequests();
    EXPECT_EQ(Cinematic(), 0);
}

TEST_F(PuppetTest, DeathAnimationWithoutCinematic) {
    // A hand-made file with the two death animations. The puppets' posed models are given a
    // pointer to it, so it has to outlive them.
    animBlock_s file;
    ASSERT_TRUE(file.Allocate(2));
    const int ids[] = {PUPPET_ANIM_DEATH, PUPPET_ANIM_DEATH_WATER};
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(file.animations[i].Allocate(1, 4, 0));
        // The id goes in twice, into the animation and into the file's id list, and both must
        // agree at the same index.
        file.animations[i].id = ids[i];
        file.ids[i] = ids[i];
    }
    // With this off, OnDeath plays an animation on the pawn instead of asking for the cinematic.
    // The move state picks it: PMS_UNDERWATER gives PUPPET_ANIM_DEATH_WATER and PMS_GROUND gives
    // PUPPET_ANIM_DEATH.
    g_showplayerdeath.Set("0");

    struct Case {
        int moveState;
        int anim;
    };
    for (const Case &c : {Case{PMS_UNDERWATER, PUPPET_ANIM_DEATH_WATER}, Case{PMS_GROUND, PUPPET_ANIM_DEATH}}) {
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        zavPosedRenderModel::Of(p).SetInitialAnim(&file);
        zavPlayerWeapon *weapon = ArmPlayer();
        // The death in the first pass locked the player. Without this, Locked() below would be
        // true in the second pass whatever OnDeath did.
        gamePlayer.Unlock();
        PawnFields(p).m_moveState = c.moveState;
        p->OnDeath(nullptr, nullptr);
        EXPECT_EQ(Cinematic(), -1);
        EXPECT_TRUE(gamePlayer.Locked());
        EXPECT_TRUE(PawnFields(p).m_bDeathAnim);
        EXPECT_EQ(p->AnimState().PlayingID(), c.anim);
        // Death puts the armed weapon away and leaves the actor in slot 1 idle.
        EXPECT_EQ(weapon->m_fireState, PWS_HOLSTERED);
        EXPECT_EQ(gamePlayer.WeaponActor(1)->m_fireState, PWS_IDLE);
        p->Remove();
    }
    // The objects go before the file is freed, since their models were handed its address.
    objectManager.RemoveAllObjects();
    file.Free();
}

TEST_F(PuppetTest, OutOfBoundsTable) {
    struct Case {
        bool locked;
        int moveState;
        bool dies;
    };
    // Leaving the world kills unless the player is locked or the pawn is in PMS_DEATHPIT. Being
    // under water gives no such exemption.
    const Case cases[] = {{false, PMS_GROUND, true},
                          {true, PMS_GROUND, false},
                          {false, PMS_DEATHPIT, false},
                          {false, PMS_UNDERWATER, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moveState);
        // Starts the play loop afresh, so that PlayerReborn tells about this row and not about a
        // death in an earlier one.
        playLoop.Init();
        PlayerFields().lives = 2;
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        c.locked ? gamePlayer.Lock() : gamePlayer.Unlock();
        PawnFields(p).m_moveState = c.moveState;
        p->OnOutOfBounds();
        levelRules.TakeRequests();  // as the play loop after the step
        // The play loop's death, without losing a life.
        EXPECT_EQ(levelRules.PlayerReborn(), c.dies);
        EXPECT_EQ(gamePlayer.Lives(), 2);
        gamePlayer.Unlock();
        p->Remove();
    }
    playLoop.Init();
}

// At the start of a level the health runs from the player to the pawn: it gets the stored 42 in
// place of its own. The last area and its flags are filled in too, here for a spot in a water
// area.
TEST_F(PuppetTest, BeginLevelTakesPlayerHealthAndArea) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
    PlayerFields().health = 42;
    p->OnBeginLevel();
    EXPECT_EQ(p->Health(), 42);
    EXPECT_EQ(PawnFields(p).m_pLastArea, w.GetArea(1));
    EXPECT_EQ(PawnFields(p).m_lastAreaFlags, static_cast<uint32_t>(AAF_WATER));
}

TEST_F(PuppetTest, CheatsInTick) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    p->SetVelocity(zavVec3(1, 1, 1));
    // The cheats are flags of the run. Tick copies them into the pawn's own flags, so nothing
    // shows on the pawn before the first Tick.
    runState.SetCheatFlags(GCF_INVINCIBLE | GCF_FLY);
    // Under the invincible cheat a tick lifts health from below 1 up to 1, so the pawn doesn't
    // stay at -3.
    p->SetHealth(-3);
    p->Tick();
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_GOD);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_FLY);
    EXPECT_EQ(p->Health(), 1);
    EXPECT_EQ(p->Velocity().x, 0.0f);

    // Fly off again.
    runState.SetCheatFlags(0);
    // PF_FLY goes when its cheat flag goes, but PF_GOD does not, so it outlasts the cheat. The
    // pawn must also still have a sector once it has stopped flying.
    p->Tick();
    EXPECT_EQ(PawnFields(p).m_playerFlags & PF_FLY, 0u);
    EXPECT_NE(p->Sector(), nullptr);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_GOD);  // god mode stays
}

TEST_F(PuppetTest, TickRotationAddsViewPitchAndHeadBobOffResetsTilts) {
    zavPuppet *p = Spawn(zavVec3(512, 256, 0));
    PawnFields(p).m_viewPitchOffset = 0.0f;
    // The first tick has neither pitch offset nor tilt and gives the base to compare with: w near
    // 1, which is no turn.
    p->Tick();
    const zavQuat plain = p->Rotation();
    EXPECT_NEAR(plain.w, 1.0f, 1e-5f);

    // With a view pitch offset of a and yaw 0 the extra turn is a about -x.
    PawnFields(p).m_groundTilt = zavQuat(0.3f, zavVec3(0, 0, 1));
    // With head bob off, Tick sets the tilt given above back to no turn, so the pitch offset alone
    // shapes the rotation.
    g_headbob.Set("0");
    PawnFields(p).m_viewPitchOffset = 0.2f;
    p->Tick();
    EXPECT_EQ(PawnFields(p).m_groundTilt.w, 1.0f);
    // Settled a little by the post-move (0.08) before the rotation uses it.
    const float a = -PawnFields(p).m_viewPitchOffset;
    // A turn by a has w = cos(a / 2) and an axis part of size sin(a / 2); for an angle of 0.2
    // these are 0.995 and 0.0998. The offset is read back after the tick because the rotation was
    // made from the settled value.
    EXPECT_NEAR(p->Rotation().w, std::cos(a / 2), 1e-4f);
    EXPECT_NEAR(std::fabs(p->Rotation().x), std::fabs(std::sin(a / 2)), 1e-4f);
}

TEST_F(PuppetTest, CeilingContactPushesAlongSlopedCeiling) {
    struct Case {
        float nz;
        float forward;
        float pushX;      // expected push
        float velocityZ;  // expected vertical velocity after the contact
    };
    // Move (3, 4): s = 5; push = -nx * 5 * friction 0.5 * 0.15, then x friction when idle.
    const float nx7 = std::sqrt(1.0f - 0.49f);
    // nx7 is sqrt(0.51) = 0.714, so the full push is 0.714 * 0.375 = 0.268 and the idle one is
    // half of that, 0.134. With a forward speed of 5 the contact also ends the rise, from 3 to 0;
    // an idle pawn keeps its 3.
    const Case cases[] = {
        {-0.7f, 0.0f, nx7 * 0.375f * 0.5f, 3.0f},
        {-0.7f, 5.0f, nx7 * 0.375f, 0.0f},
        {-0.5f, 0.0f, 0.0f, 3.0f},   // too steep a ceiling: no push
        {-0.95f, 0.0f, 0.0f, 3.0f},  // too flat a ceiling
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nz);
        zavPuppet *p = Spawn(zavVec3(512, 256, 0));
        zavSector *s = p->Sector();
        // The sector belongs to the map that all rows share, so its plane, flags and vertex height
        // are saved here and put back at the end of the row.
        const zavPlane saved = s->ceilingPlane;
        const uint16_t savedFlags = s->flags;
        const float savedCeiling = s->vertex[0]->ceilingZ;
        // The plane's normal must have length 1: with b = 0 that means nx squared plus nz squared
        // is 1.
        const float nx = std::sqrt(1.0f - c.nz * c.nz);
        // A ceiling leaning down toward +x, 150 at the end of the move; the
        // puppet, 100 up in the air, pokes its top through it.
        s->ceilingPlane.a = -nx;
        s->ceilingPlane.b = 0.0f;
        s->ceilingPlane.c = c.nz;
        // On this plane the height at x is the vertex height plus x * nx / nz, with the vertex at
        // x = 0. For nz = -0.7 the slope is -1.02, so the vertex goes up to 150 + 525.4 = 675.4
        // and the ceiling is down at 150 by x = 515, where the move of 3 from 512 ends.
        s->vertex[0]->ceilingZ = 150.0f - 515.0f * nx / c.nz;
        s->flags |= AAF_CEILING;
        p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, 100.0f));
        PawnFields(p).m_pushVelocity = zavVec2(0, 0);
        p->SetVelocity(zavVec3(0, 0, 3.0f));
        PawnFields(p).m_moveSpeed.y = c.forward;
        PawnFields(p).m_moveState = PMS_JUMP;
        p->SetFriction(0.5f);
        p->SetMovement(zavVec3(3, 4, 0));
        // Just the ceiling fix-up of a move: one contact.
        zavCModel cm;
        cm.Begin(PUPPET_MASK_JUMP, p);
        cm.AdjustFloorAndCeiling(p);
        // Checked in all rows, so that a push of 0 for -0.5 and -0.95 comes from the slope and not
        // from a contact that was missed.
        EXPECT_TRUE(cm.ClipResult() & CLIPRESULT_CEILING);
        EXPECT_NEAR(PawnFields(p).m_pushVelocity.x, c.pushX, 1e-4f);
        EXPECT_FLOAT_EQ(p->Velocity().z, c.velocityZ);
        s->ceilingPlane = saved;
        s->flags = savedFlags;
        s->vertex[0]->ceilingZ = savedCeiling;
        p->Remove();
    }
}

}  // namespace
