// The player pawn's movement: the jump ramp, landings, late jumps off a
// ledge, walk acceleration, look limits, climbing, the death-pit fall, fly
// and no-clip, area changes and crawling; in water the depth test, diving
// and surfacing, strokes, drowning and the underwater music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/dict.h"
#include "game/actors/noiseEvents.h"
#include "game/base/gameDefs.h"
#include "game/view/levelRules.h"
#include "puppetFixture.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

// Each test spawns a pawn on the fixture's small map and either puts buttons in gamePlayer.cmd and
// runs whole ticks through UpdateMovement, or calls one step such as Land, AccelerateGround or
// WaterLevelChanged directly. State, flags and speeds are set and read through PawnFields, while
// sounds, noise events and script or music calls are read from the fixture's recorders. The player
// object, area flags and lookup tables are shared, so a test that loops over cases clears the logs
// it counts and removes its pawn before the next case.
constexpr float MOVE_PI = zavMath::pi;

class PuppetMoveTest : public PuppetTest {
protected:
    // A puppet on the flat floor of sector 0 with gravity.
    zavPuppet *Walker() {
        // The point (700, 200) lies below the diagonal y = x, which puts it in sector 0, well away
        // from the map's edges.
        zavPuppet *p = Spawn(zavVec3(700, 200, 0));
        // Airborne ticks take this off the vertical speed, so the expected speeds in the jump and
        // ledge tests depend on it.
        p->SetGravity(0.5f);
        return p;
    }
};

// Holding the button adds a shrinking gain per tick, each 7/8 of the one before: 2.13376, then
// 1.86704, then 1.63366. The sixth gain would bring the speed to about 9.409, but the cap gives
// 8.7552 and PF_JUMPING drops on that same tick.
TEST_F(PuppetMoveTest, HeldJumpRampsVelocityThenCaps) {
    zavPuppet *p = Walker();
    gamePlayer.cmd.buttons = BC_JUMP;
    const float expected[] = {2.13376f, 4.0008f, 5.63446f, 7.06391f, 8.31468f, 8.7552f};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        p->UpdateMovement();
        EXPECT_EQ(PawnFields(p).m_moveState, PMS_JUMP);
        EXPECT_NEAR(p->Velocity().z, expected[i], 1e-3f);
        EXPECT_EQ((PawnFields(p).m_playerFlags & PF_JUMPING) != 0, i < 5);
    }
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_HASJUMPED);
    // Six held ticks still give one jump sound and one loud noise, since both belong to the start
    // of the jump and not to its ramp.
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_TRUE(Played("sounds/shaders/generic_21_halvo_jump.zsnd"));
    EXPECT_EQ(noiseEvents.Num(), 1);
    EXPECT_EQ(noiseEvents.At(0).type, AINOISE_LOUD);
}

TEST_F(PuppetMoveTest, ReleasedJumpFallsBackAndLands) {
    zavPuppet *p = Walker();
    gamePlayer.cmd.buttons = BC_JUMP;
    p->UpdateMovement();
    gamePlayer.cmd.buttons = 0;
    // The limit of 200 ticks turns a pawn that never lands into a failed check below instead of an
    // endless loop.
    for (int i = 0; i < 200 && PawnFields(p).m_moveState == PMS_JUMP; i++) {
        p->UpdateMovement();
    }
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    EXPECT_NEAR(p->Origin().z, 0.0f, 1e-4f);
    // The latch clears on the first ground tick with the button up.
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_HASJUMPED);
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_playerFlags & (PF_JUMPING | PF_HASJUMPED), 0u);
}

// Land turns the vertical speed into a downward view offset, multiplying it by 2.048 and limiting
// it by the view height. The harder landings also kill the horizontal motion: an offset of -5
// keeps it and -10 stops it. The landing sound needs a still harder fall on dry ground, while
// water splashes and makes a noise already at -10.
TEST_F(PuppetMoveTest, LandingDipsTheViewByTheFallAndStopsOnGround) {
    struct Case {
        const char *name;
        zavVec3 position;
        float offset;  // landing view offset wanted
        // True when both the horizontal velocity and the walk speed must be zeroed; a soft landing
        // keeps both, so the pawn runs on.
        bool stops;
        const char *sound;  // null: none
        int noises;
    };
    const Case cases[] = {
        {"soft", zavVec3(700, 200, 0), -5.0f, false, nullptr, 0},
        {"hard, quiet", zavVec3(700, 200, 0), -10.0f, true, nullptr, 0},
        {"hard, loud", zavVec3(700, 200, 0), -40.0f, true, "sounds/shaders/generic_22_halvo_land.zsnd", 0},
        {"into water", zavVec3(1500, 512, 0), -10.0f, true, "sounds/shaders/water_splash_1.zsnd", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sounds.Clear();
        noiseEvents.Clear();
        zavPuppet *p = Spawn(c.position);
        PawnFields(p).m_viewHeight = 32.0f;
        PawnFields(p).m_moveState = PMS_JUMP;
        // These fields get values that differ from the expected results, so the checks after Land
        // show that it reset them.
        PawnFields(p).m_jumpVelocity = 3.0f;
        PawnFields(p).m_playerFlags |= PF_NOAIRFRICTION;
        PawnFields(p).m_moveSpeed = zavVec3(1, 2, 0);
        // Divides by the scale Land applies, so the table can give offsets: -40 / 2.048 is a fall
        // speed of about -19.53, which Land turns back into -40 before the limit.
        p->SetVelocity(zavVec3(1, 1, c.offset / 2.048f));
        p->Land();
        EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
        EXPECT_EQ(PawnFields(p).m_jumpVelocity, 0.0f);
        EXPECT_EQ(p->Velocity().z, 0.0f);
        EXPECT_EQ(p->Velocity().x == 0.0f, c.stops);
        EXPECT_EQ(PawnFields(p).m_moveSpeed.y == 0.0f, c.stops);
        EXPECT_EQ(PawnFields(p).m_playerFlags & PF_NOAIRFRICTION, 0u);
        // Raised to -viewHeight at most.
        EXPECT_FLOAT_EQ(PawnFields(p).m_landingViewOffset, c.offset < -32.0f ? -32.0f : c.offset);
        if (c.sound != nullptr) {
            ASSERT_EQ(sounds.played.size(), 1u);
            EXPECT_EQ(sounds.played[0], c.sound);
        } else {
            EXPECT_TRUE(sounds.played.empty());
        }
        EXPECT_EQ(noiseEvents.Num(), c.noises);
        p->Remove();
    }
}

// A pawn that walked off a ledge stays in PMS_GROUND, so CheckJump has to decide by fall speed
// whether it may still jump. At height 100 a fall speed of -12 is accepted and -12.8 is refused.
// Crawling, or a jump button not let go since the last jump, refuses it even on the floor.
TEST_F(PuppetMoveTest, LateJumpOffALedgeTable) {
    struct Case {
        float height;
        float fallSpeed;
        uint32_t flags;
        bool jumps;
    };
    const Case cases[] = {
        {100, -12.0f, 0, true}, {100, -12.8f, 0, false},       {100, -20.0f, 0, false},
        {0, 0.0f, 0, true},     {0, 0.0f, PF_CRAWLING, false}, {0, 0.0f, PF_HASJUMPED, false},
    };
    for (const Case &c : cases) {
        zavPuppet *p = Walker();
        p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, c.height));
        p->SetVelocity(zavVec3(p->Velocity().x, p->Velocity().y, c.fallSpeed));
        // Assigned, not or-ed in, so that the pawn has just the flags of this case and nothing
        // left from spawning.
        PawnFields(p).m_playerFlags = c.flags;
        gamePlayer.cmd.buttons = BC_JUMP;
        EXPECT_EQ(p->CheckJump(gamePlayer.cmd), c.jumps) << c.height << " " << c.fallSpeed;
        // A refused jump must leave the state as it was, not only return false.
        EXPECT_EQ(PawnFields(p).m_moveState, c.jumps ? PMS_JUMP : PMS_GROUND);
        p->Remove();
    }
    // The button up clears the has-jumped latch.
    zavPuppet *p = Walker();
    PawnFields(p).m_playerFlags = PF_HASJUMPED;
    gamePlayer.cmd.buttons = 0;
    EXPECT_FALSE(p->CheckJump(gamePlayer.cmd));
    EXPECT_EQ(PawnFields(p).m_playerFlags, 0u);
}

// The pawn hangs 50 above the floor with no vertical speed, so one tick of gravity gives exactly
// -0.5. Staying in PMS_GROUND matters because CheckJump relies on it for the late jump.
TEST_F(PuppetMoveTest, WalkOffLedgeKeepsGroundStateAndFalls) {
    zavPuppet *p = Walker();
    p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, 50.0f));
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    EXPECT_FLOAT_EQ(p->Velocity().z, -0.5f);
    EXPECT_LT(p->Origin().z, 50.0f);
}

// A definition with clipFlag.useWallRadius keeps the walking pawn its wall
// radius off a wall; without it the pawn's centre walks up to the wall's
// edge, for maps whose sectors stop short of their drawn walls.
TEST_F(PuppetMoveTest, TheDefinitionsWallRadiusKeepsTheBodyOffAWall) {
    const struct {
        const char *useWallRadius;
        // Lowest x allowed on any tick; farthest below is the highest x allowed at the end, which
        // shows that the pawn did reach the wall.
        float nearest;
        float farthest;
    } cases[] = {
        {"1", 30.72f - 0.05f, 30.72f + 6.0f},
        {"0", 0.0f, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("clipFlag.useWallRadius ") + c.useWallRadius);
        zavDict def;
        def.Add("wallRadius", "30.72");
        def.Add("clipFlag.useWallRadius", c.useWallRadius);
        // Sector 1's west edge, x = 0, is a wall.
        zavPuppet *p = Spawn(zavVec3(200, 500, 0), &def);
        // Yaw 0 looks along +y and a quarter turn along +x, so minus a quarter turn walks straight
        // at the wall at x = 0.
        p->SetYaw(-MOVE_PI / 2);
        gamePlayer.cmd.buttons = BC_FORWARD;
        float nearest = 1e30f;
        for (int tick = 0; tick < 120; tick++) {
            p->UpdateMovement();
            // The smallest x of the whole walk is kept, because a pawn that went too close and was
            // pushed back would look right at the end.
            nearest = std::min(nearest, p->Origin().x);
        }
        EXPECT_GE(nearest, c.nearest);
        EXPECT_LE(p->Origin().x, c.farthest);
        p->Remove();
    }
}

// Runs AccelerateGround once from rest. The walk speed is kept relative to the pawn, x to its
// right and y ahead, and Movement gives it turned by the yaw. Facing east (yaw pi / 2), forward is
// therefore still (0, v) in speed but (v, 0) in the world, and a strafe left becomes +y. A stick
// scales the target, so half a stick gives 0.128.
TEST_F(PuppetMoveTest, WalkAccelerationTable) {
    struct Case {
        const char *name;
        uint16_t buttons;
        float forwardMove;
        float sideMove;
        float yaw;
        zavVec3 speed;     // moveSpeed after one step from rest
        zavVec3 movement;  // its direction in the world
    };
    // Default tuning, friction 0.5: 10.24 x 0.5 x 0.05 = 0.256 per tick.
    const float v = 0.256f;
    const Case cases[] = {
        {"forward", BC_FORWARD, 0, 0, 0, zavVec3(0, v, 0), zavVec3(0, v, 0)},
        {"forward east", BC_FORWARD, 0, 0, MOVE_PI / 2, zavVec3(0, v, 0), zavVec3(v, 0, 0)},
        {"backward", BC_BACKWARD, 0, 0, 0, zavVec3(0, -v, 0), zavVec3(0, -v, 0)},
        {"strafe right", BC_STRAFERIGHT, 0, 0, 0, zavVec3(v, 0, 0), zavVec3(v, 0, 0)},
        {"strafe left east", BC_STRAFELEFT, 0, 0, MOVE_PI / 2, zavVec3(-v, 0, 0), zavVec3(0, v, 0)},
        {"half stick", 0, 0.5f, 0, 0, zavVec3(0, v * 0.5f, 0), zavVec3(0, v * 0.5f, 0)},
        {"stick back", 0, -1.0f, 0, 0, zavVec3(0, -v, 0), zavVec3(0, -v, 0)},
        {"stick side", 0, 0, -1.0f, 0, zavVec3(-v, 0, 0), zavVec3(-v, 0, 0)},
        {"tiny stick", 0, 0.000001f, 0, 0, zavVec3(0, 0, 0), zavVec3(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavPuppet *p = Walker();
        p->SetYaw(c.yaw);
        playerCommand_s cmd = {};
        cmd.buttons = c.buttons;
        cmd.forwardMove = c.forwardMove;
        cmd.sideMove = c.sideMove;
        p->AccelerateGround(cmd);
        EXPECT_NEAR(PawnFields(p).m_moveSpeed.x, c.speed.x, 1e-5f);
        EXPECT_NEAR(PawnFields(p).m_moveSpeed.y, c.speed.y, 1e-5f);
        EXPECT_NEAR(p->Movement().x, c.movement.x, 1e-5f);
        EXPECT_NEAR(p->Movement().y, c.movement.y, 1e-5f);
        p->Remove();
    }
}

// Rates above 1 must not overshoot: the deceleration of 1.5 stops the pawn in one step instead of
// reversing it, and the acceleration of 2 lands on the target, 10.24 x friction 1, and not beyond
// it.
TEST_F(PuppetMoveTest, DecelerationAndInstantRates) {
    zavDict def;
    def.Add("player.groundDeaccel", "1.5");
    def.Add("player.groundForwardAccel", "2");
    def.Add("friction", "1");
    zavPuppet *p = Spawn(zavVec3(700, 200, 0), &def);
    playerCommand_s cmd = {};
    PawnFields(p).m_moveSpeed = zavVec3(3, 4, 0);
    p->AccelerateGround(cmd);
    EXPECT_EQ(PawnFields(p).m_moveSpeed.y, 0.0f);  // above 1: stops at once
    EXPECT_EQ(PawnFields(p).m_moveSpeed.x, 0.0f);
    cmd.buttons = BC_FORWARD;
    p->AccelerateGround(cmd);
    EXPECT_FLOAT_EQ(PawnFields(p).m_moveSpeed.y, 10.24f);  // above 1: the target at once

    zavPuppet *q = Walker();
    PawnFields(q).m_moveSpeed = zavVec3(4, 4, 0);
    q->AccelerateGround(playerCommand_s{});
    // With the default tuning one step without input takes off half of the speed on both axes, 4
    // to 2.
    EXPECT_FLOAT_EQ(PawnFields(q).m_moveSpeed.y, 2.0f);
    EXPECT_FLOAT_EQ(PawnFields(q).m_moveSpeed.x, 2.0f);
}

// The noise of walking forward depends on speed: the first step from rest, at about 0.256, is
// quiet, and one at about 5 is loud. The backward step adds no event, which keeps the count at
// two.
TEST_F(PuppetMoveTest, ForwardNoiseQuietThenLoud) {
    zavPuppet *p = Walker();
    playerCommand_s cmd = {};
    cmd.buttons = BC_FORWARD;
    p->AccelerateGround(cmd);
    // Sets the speed directly instead of walking up to it, so that no further steps add noise
    // events of their own.
    PawnFields(p).m_moveSpeed.y = 5.0f;
    p->AccelerateGround(cmd);
    cmd.buttons = BC_BACKWARD;
    p->AccelerateGround(cmd);
    ASSERT_EQ(noiseEvents.Num(), 2);
    EXPECT_EQ(noiseEvents.At(0).type, AINOISE_QUIET);
    EXPECT_EQ(noiseEvents.At(1).type, AINOISE_LOUD);
}

TEST_F(PuppetMoveTest, LookLimitsTable) {
    struct Case {
        int state;
        bool turnbob;
        float yawDelta, pitchDelta;
        float yaw, pitch, roll;
    };
    const Case cases[] = {
        {PMS_GROUND, true, 0.1f, 0.2f, 0.1f, 0.2f, -0.06f},
        {PMS_GROUND, true, 1.0f, 3.0f, 1.0f, MOVE_PI / 2, -0.15f},  // pitch and roll clamped
        {PMS_GROUND, false, 1.0f, -3.0f, 1.0f, -MOVE_PI / 2, 0.0f},
        {PMS_UNDERWATER, true, 1.0f, 0.4f, 0.5f, 0.2f, -0.3f},  // half scale, wider roll
        {PMS_UNDERWATER, true, 4.0f, 0.0f, 2.0f, 0.0f, -0.5f},
    };
    for (const Case &c : cases) {
        // A new pawn for each case starts with its angles at zero, so the results are the deltas
        // themselves. Look needs no spawned pawn or map position here.
        zavPuppet p;
        PawnFields(&p).m_moveState = c.state;
        // The fixture's TearDown sets this variable back to 1, so the last value does not reach
        // other tests.
        g_turnbob.Set(c.turnbob ? "1" : "0");
        playerCommand_s cmd = {};
        cmd.yawDelta = c.yawDelta;
        cmd.pitchDelta = c.pitchDelta;
        p.Look(cmd);
        EXPECT_NEAR(p.Yaw(), c.yaw, 1e-5f);
        EXPECT_NEAR(p.Pitch(), c.pitch, 1e-5f);
        EXPECT_NEAR(p.Roll(), c.roll, 1e-5f);
    }
}

// The angle is signed by the direction of travel, positive uphill. The wall rises 1000 over 76
// units of y, which is atan(1000 / 76), about 1.49, so the limit of 1.4 leaves a little room.
// Equal points have no direction and must give exactly 0.
TEST_F(PuppetMoveTest, SlopeAngleTable) {
    zavSector *flat = w.GetSector(0);
    zavSector *wall = w.GetSector(3);
    EXPECT_EQ(Puppet_SlopeAngle(flat, zavVec3(100, 100, 0), zavVec3(100, 100, 0)), 0.0f);
    EXPECT_NEAR(Puppet_SlopeAngle(flat, zavVec3(100, 100, 0), zavVec3(200, 100, 0)), 0.0f, 1e-3f);
    const float up = Puppet_SlopeAngle(wall, zavVec3(512, 1030, 0), zavVec3(512, 1040, 0));
    const float down = Puppet_SlopeAngle(wall, zavVec3(512, 1040, 0), zavVec3(512, 1030, 0));
    EXPECT_GT(up, 1.4f);
    EXPECT_NEAR(down, -up, 1e-4f);
}

TEST_F(PuppetMoveTest, ClimbHoldsYawWithinReachOfTheWall) {
    zavSector *wall = w.GetSector(3);
    // The mean of the wall's three corners, (1024 + 1024 + 1100) / 3 in y, so the point is surely
    // inside the narrow triangle; its height is then taken from the sloped floor.
    zavVec3 centre(512, 3148.0f / 3.0f, 0);
    centre.z = Sector_FloorHeight(wall, centre.x, centre.y);
    zavPuppet *p = Spawn(centre);
    zavPlayerWeapon *weapon = ArmPlayer();
    ASSERT_EQ(p->Sector(), wall);
    p->StartClimb(wall);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_CLIMB);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_CLIMBTHRUST);
    // The climb speed follows the upward part of the wall's normal, so the steeper the wall, the
    // smaller it is.
    EXPECT_NEAR(PawnFields(p).m_climbSpeed, wall->floorPlane.c * 1.024f, 1e-6f);
    EXPECT_EQ(PawnFields(p).m_climbTimer, 6.0f);
    EXPECT_EQ(weapon->m_fireState, PWS_HOLSTERED);

    const zavVec3 n = wall->floorPlane.Normal();
    // With yaw 0 along +y, atan2(x, y) gives the yaw of the normal's horizontal part; adding half
    // a turn faces the pawn the opposite way, towards the wall.
    const float facing = zavAngle::Wrap(std::atan2(n.x, n.y) + MOVE_PI);
    p->SetYaw(facing + 1.0f);
    p->MoveClimb(playerCommand_s{});
    // A yaw 1.0 off the wall is pulled back to the limit of 0.7, while the -0.3 tried next is
    // within reach and must stay untouched.
    EXPECT_NEAR(zavAngle::Wrap(p->Yaw() - facing), 0.7f, 1e-5f);
    p->SetYaw(facing - 0.3f);
    p->MoveClimb(playerCommand_s{});
    EXPECT_NEAR(zavAngle::Wrap(p->Yaw() - facing), -0.3f, 1e-5f);
}

TEST_F(PuppetMoveTest, ClimbEndsOffTheWallAndJumpsOff) {
    zavSector *wall = w.GetSector(3);
    zavVec3 centre(512, 3148.0f / 3.0f, 0);
    centre.z = Sector_FloorHeight(wall, centre.x, centre.y);
    zavPuppet *p = Spawn(centre);
    zavPlayerWeapon *weapon = ArmPlayer();
    ASSERT_EQ(p->Sector(), wall);
    p->StartClimb(wall);
    ASSERT_EQ(weapon->m_fireState, PWS_HOLSTERED);
    playerCommand_s cmd = {};
    cmd.buttons = BC_JUMP;
    p->MoveClimb(cmd);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_JUMP);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_NOAIRFRICTION);
    EXPECT_TRUE(Played("sounds/shaders/generic_21_halvo_jump.zsnd"));
    // StartClimb holstered the weapon, so every way out of a climb has to raise it again; the jump
    // here and the thrust off the wall below are both checked.
    EXPECT_EQ(weapon->m_fireState, PWS_RAISING);

    // On a sector without the climb flag a thrust ends the climb.
    zavPuppet *q = Walker();
    // The jump above left the weapon raising, so it is holstered again to make the last check show
    // the work of the second exit.
    weapon->m_fireState = PWS_HOLSTERED;
    PawnFields(q).m_moveState = PMS_CLIMB;
    PawnFields(q).m_playerFlags |= PF_CLIMBTHRUST;
    PawnFields(q).m_climbSpeed = 3;
    q->MoveClimb(playerCommand_s{});
    EXPECT_EQ(PawnFields(q).m_moveState, PMS_GROUND);
    EXPECT_EQ(PawnFields(q).m_playerFlags & PF_CLIMBTHRUST, 0u);
    EXPECT_EQ(PawnFields(q).m_climbSpeed, 0.0f);
    EXPECT_EQ(weapon->m_fireState, PWS_RAISING);
}

TEST_F(PuppetMoveTest, NoClipNeverClimbs) {
    zavPuppet *p = Walker();
    PawnFields(p).m_playerFlags = PF_NOCLIP;
    // Handed a climbable wall directly, StartClimb must still refuse, or a pawn flying through
    // walls would stick to them.
    p->StartClimb(w.GetSector(3));
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
}

// Below the floor of a death-pit sector the pawn changes to PMS_DEATHPIT and asks for the fall's
// cinematic. The entering tick leaves the height at -10, and the three later ticks fall freely at
// -5 each, which gives -25.
TEST_F(PuppetMoveTest, DeathPitFallStartsOneCinematic) {
    zavPuppet *p = Spawn(zavVec3(512, -300, 0));
    ASSERT_EQ(p->SectorIndex(), 4);
    p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, -10.0f));
    p->SetVelocity(zavVec3(0, 0, -5));
    p->UpdateMovement();
    levelRules.TakeRequests();  // as the play loop after the step
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_DEATHPIT);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_INDEATHPIT);
    EXPECT_EQ(Cinematic(), 2);
    EXPECT_EQ(camera.CinematicFlags(), 0xCu);
    // Falling on starts none again.
    ClearCinematic();
    for (int i = 0; i < 3; i++) {
        p->UpdateMovement();
    }
    EXPECT_EQ(Cinematic(), -1);
    EXPECT_FLOAT_EQ(p->Origin().z, -25.0f);  // three ticks of -5, no collision
    EXPECT_FLOAT_EQ(p->Origin().y, -300.0f);
}

TEST_F(PuppetMoveTest, FlyAndNoClip) {
    zavPuppet *p = Walker();
    PawnFields(p).m_playerFlags = PF_NOCLIP;
    PawnFields(p).m_moveState = PMS_JUMP;
    gamePlayer.cmd.buttons = BC_FORWARD;
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    // 32 x friction 0.5 eased by 1/8 along the view (yaw 0: +y).
    EXPECT_FLOAT_EQ(PawnFields(p).m_moveSpeed.y, 2.0f);
    // The eased speed is applied in the same tick, so the pawn goes from 200 to 202.
    EXPECT_NEAR(p->Origin().y, 202.0f, 1e-4f);

    // No-clip moves the origin itself and finds the sector there.
    p->SetOrigin(zavVec3(600, 500, 0));
    PawnFields(p).m_moveSpeed.y = 600.0f;  // halves without input: 300
    gamePlayer.cmd.buttons = 0;
    p->UpdateMovement();
    EXPECT_NEAR(p->Origin().y, 800.0f, 1e-3f);
    // The move from (600, 500) to (600, 800) crosses the diagonal y = x between sectors 0 and 1,
    // so the sector must be looked up again from the new origin.
    EXPECT_EQ(p->SectorIndex(), 1);
}

TEST_F(PuppetMoveTest, LockedOrDeadDoesNotMove) {
    zavPuppet *p = Walker();
    // An area event where it stands: the world marks whoever it triggers.
    p->Sector()->area->flags |= AAF_EVENT;
    gamePlayer.cmd.buttons = BC_FORWARD;
    PawnFields(p).m_playerFlags = PF_DEAD;
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_moveSpeed.y, 0.0f);
    PawnFields(p).m_playerFlags = 0;
    // The dead flag is cleared first, so the lock alone has to hold the pawn still.
    gamePlayer.Lock();
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_moveSpeed.y, 0.0f);
    // Neither the dead tick nor the locked one may set off the area's event, so this is checked
    // once after both.
    EXPECT_EQ(p->Flags() & AF_ENTEREDAREAEVENT, 0u);
    gamePlayer.Unlock();
    // The same command now moves the pawn and triggers the event, which shows that the lock was
    // all that held it back.
    p->UpdateMovement();
    EXPECT_GT(PawnFields(p).m_moveSpeed.y, 0.0f);
    EXPECT_NE(p->Flags() & AF_ENTEREDAREAEVENT, 0u);
}

TEST_F(PuppetMoveTest, AreaChangeSetsWarpFlag) {
    // An event area with a sound: the world plays it as the pawn enters, and
    // again only once the pawn has cleared its entered-event flag.
    const char *const areaSound = "sounds/shaders/area_event.zsnd";
    gameDefs.SoundLookup().Reset();
    gameDefs.SoundLookup().Push(zavStr(areaSound));
    zavArea *area = w.GetArea(0);
    // The area names its sound by index into the sound lookup, where entry 0 was just pushed.
    area->args[1] = 0;
    area->flags |= AAF_EVENT | AAF_EVENTSOUND;
    zavPuppet *p = Walker();
    // Raised beforehand, this flag would keep the area silent. The sound is heard in the next tick
    // only because the pawn sees a new area and clears the flag before the world looks at it.
    p->RaiseFlags(AF_ENTEREDAREAEVENT);
    area->flags |= AAF_TELEPORT;
    sounds.Clear();
    p->UpdateMovement();
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_INWARPAREA);
    EXPECT_TRUE(Played(areaSound));
    EXPECT_EQ(PawnFields(p).m_pLastArea, area);
    // Same area and flags next tick: the event flag stays, no sound again.
    sounds.Clear();
    p->UpdateMovement();
    EXPECT_TRUE(p->Flags() & AF_ENTEREDAREAEVENT);
    EXPECT_FALSE(Played(areaSound));
    area->flags &= ~AAF_TELEPORT;
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_playerFlags & PF_INWARPAREA, 0u);
    // The lookup is shared by the whole program, so the test's entry is taken out again.
    gameDefs.SoundLookup().Reset();
}

// Crawling eases the height by 1/8 of the distance to 20 per tick, and standing up eases it back
// to the saved height. The flag changes after the easing, so each change of area shows one tick
// late: the first tick only sets the flag, and the second brings 80 to 72.5.
TEST_F(PuppetMoveTest, CrawlAreaShrinksAndRestores) {
    zavPuppet *p = Walker();
    p->SetHeight(PawnFields(p).m_savedHeight = 80.0f);
    PawnFields(p).m_viewHeight = PawnFields(p).m_savedViewHeight = 60.0f;
    w.GetArea(0)->flags |= AAF_CRAWL;
    p->UpdateMovement();
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_CRAWLING);
    // The saved heights are what the pawn grows back to, so crawling must not overwrite them with
    // the shrunken ones.
    EXPECT_EQ(PawnFields(p).m_savedHeight, 80.0f);
    EXPECT_EQ(PawnFields(p).m_savedViewHeight, 60.0f);
    p->UpdateMovement();
    EXPECT_FLOAT_EQ(p->Height(), 80.0f + (20.0f - 80.0f) * 0.125f);
    w.GetArea(0)->flags &= ~AAF_CRAWL;
    p->UpdateMovement();  // the post-move still crawls; the flag goes after it
    EXPECT_EQ(PawnFields(p).m_playerFlags & PF_CRAWLING, 0u);
    // Read after the tick that still shrank the body, at about 65.94, so the next check measures
    // one step of growth from there, to about 67.7.
    const float h = p->Height();
    p->UpdateMovement();
    EXPECT_FLOAT_EQ(p->Height(), h + (80.0f - h) * 0.125f);
}

TEST_F(PuppetMoveTest, PostMoveEasesRecoilAndLandingDip) {
    zavPuppet *p = Walker();
    PawnFields(p).m_recoilPitch = 1.0f;
    PawnFields(p).m_landingViewOffset = -10.0f;
    p->SetRoll(0.1f);
    p->PostMove();
    EXPECT_FLOAT_EQ(PawnFields(p).m_recoilPitch, 0.9f);
    EXPECT_FLOAT_EQ(PawnFields(p).m_landingViewOffset, -9.0f);
    EXPECT_NEAR(p->Roll(), 0.065f, 1e-6f);
}

TEST_F(PuppetMoveTest, WalkBobWithZeroGroundSpeedStaysFinite) {
    zavDict def;
    // A walk speed measured against a ground speed of zero would give infinity or NaN, which would
    // spread into the view, so the bob has to cope with it.
    def.Add("player.groundForwardSpeed", "0");
    zavPuppet *p = Spawn(zavVec3(700, 200, 0), &def);
    PawnFields(p).m_moveSpeed.y = 3.0f;
    for (int i = 0; i < 5; i++) {
        p->PostMove();
    }
    EXPECT_TRUE(std::isfinite(PawnFields(p).m_bobOffset.x));
    EXPECT_TRUE(std::isfinite(PawnFields(p).m_bobAmount));
}

// ---- water ----

TEST_F(PuppetMoveTest, WaterNoDeeperThanAStepIsWalkedThrough) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
    p->SetStepHeight(100.0f);  // surface at 64
    // WaterLevelChanged reads the new level from this field and takes the previous one as its
    // argument, so the field must be set before the call. The water tests below do the same.
    PawnFields(p).m_waterLevel = WLT_BETWEEN;
    p->WaterLevelChanged(WLT_OVER);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    p->SetStepHeight(16.0f);
    // The same change of level as before, with only the step height different: the water is 64
    // deep, which a step of 100 covers and one of 16 does not.
    p->WaterLevelChanged(WLT_OVER);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_SURFACESWIM);
    EXPECT_TRUE(sounds.played.empty());
}

// Going under clears the jump flags, starts a new air count, halves the horizontal velocity but
// not the vertical, and switches to a weapon that works under water. The underwater music is entry
// 100 of the music lookup, so 101 entries are the fewest that hold it. With the player locked the
// script is still told, but the music is left alone.
TEST_F(PuppetMoveTest, DivingInTable) {
    struct Case {
        int musicEntries;
        const char *entry100;
        bool locked;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, "", false, {"OnEnterWater", "stopMusic"}},
        {101, "", false, {"OnEnterWater", "stopMusic"}},
        {101, "music/under.ogg", false, {"OnEnterWater", "stopMusic", "music music/under.ogg loop"}},
        {101, "music/under.ogg", true, {"OnEnterWater"}},
    };
    for (const Case &c : cases) {
        zavArray<zavStr> &music = gameDefs.MusicLookup();
        music.Reset();
        for (int i = 0; i < c.musicEntries; i++) {
            // The other entries get a name of their own, so playing the wrong one would show in
            // the log.
            music.Push(zavStr(i == 100 ? c.entry100 : "x"));
        }
        hooks.calls.clear();
        sounds.Clear();
        zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
        ArmPlayer();
        // Set in both directions for each case, since the lock belongs to the shared player object
        // and outlives the pawn.
        c.locked ? gamePlayer.Lock() : gamePlayer.Unlock();
        p->AdoptScriptObject(hooks.NewScript(), "");
        PawnFields(p).m_playerFlags = PF_JUMPING | PF_HASJUMPED | PF_NOAIRFRICTION;
        p->SetVelocity(zavVec3(4, 2, -1));
        PawnFields(p).m_underwaterTime = 30.0f;
        PawnFields(p).m_bDrowning = true;
        PawnFields(p).m_waterLevel = WLT_UNDER;
        p->WaterLevelChanged(WLT_OVER);
        EXPECT_EQ(PawnFields(p).m_moveState, PMS_UNDERWATER);
        EXPECT_EQ(PawnFields(p).m_playerFlags, 0u);
        EXPECT_EQ(PawnFields(p).m_underwaterBobStep, 50.0f);
        EXPECT_EQ(PawnFields(p).m_underwaterTime, 0.0f);
        EXPECT_FALSE(PawnFields(p).m_bDrowning);
        EXPECT_EQ(p->Velocity(), zavVec3(2, 1, -1));
        // Script callbacks and music go into one log, so this also checks their order: the script
        // hears of the water before the music stops.
        EXPECT_EQ(hooks.calls, c.calls);
        // The weapon in hand stays on land: the one that goes under water comes.
        EXPECT_EQ(gamePlayer.PendingWeapon(), 1);
        EXPECT_EQ(gamePlayer.LandWeapon(), 0);
        ASSERT_EQ(sounds.played.size(), 1u);
        EXPECT_EQ(sounds.played[0], "sounds/shaders/water_splash_1.zsnd");
        p->Remove();
    }
    gamePlayer.Unlock();
    gameDefs.MusicLookup().Reset();
}

// Coming up picks the gasp by whether the pawn was already drowning, then ends the drowning. Both
// vertical speeds are zeroed and the surface lock is set, so the pawn stays at the surface instead
// of shooting out of it.
TEST_F(PuppetMoveTest, SurfacingGaspTable) {
    for (bool drowning : {true, false}) {
        sounds.Clear();
        zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
        // Under water with the second weapon, the first one left on land.
        ArmPlayer();
        PlayerFields().currentWeapon = 1;
        PlayerFields().prevWeaponOnLand = 0;
        PawnFields(p).m_moveState = PMS_UNDERWATER;
        PawnFields(p).m_bDrowning = drowning;
        p->SetVelocity(zavVec3(p->Velocity().x, p->Velocity().y, 2.0f));
        PawnFields(p).m_moveSpeed.z = 3.0f;
        PawnFields(p).m_waterLevel = WLT_BETWEEN;
        p->WaterLevelChanged(WLT_UNDER);
        EXPECT_EQ(PawnFields(p).m_moveState, PMS_SURFACESWIM);
        ASSERT_EQ(sounds.played.size(), 1u);
        EXPECT_EQ(sounds.played[0], drowning ? "sounds/shaders/generic_17_halvo_big_water_gasp.zsnd"
                                             : "sounds/shaders/generic_16_halvo_small_water_gasp.zsnd");
        EXPECT_TRUE(PawnFields(p).m_bSurfaceLock);
        EXPECT_FALSE(PawnFields(p).m_bDrowning);
        EXPECT_EQ(p->Velocity().z, 0.0f);
        EXPECT_EQ(PawnFields(p).m_moveSpeed.z, 0.0f);
        EXPECT_EQ(PawnFields(p).m_swimVerticalDamping, p->Friction());
        // Surfacing asks for the weapon remembered from land and then forgets it, leaving -1, so a
        // later surfacing does not bring it back again.
        EXPECT_EQ(gamePlayer.PendingWeapon(), 0);
        EXPECT_EQ(gamePlayer.LandWeapon(), -1);
        p->Remove();
    }
}

TEST_F(PuppetMoveTest, LeavingWaterReturnsToGround) {
    zavPuppet *p = Walker();
    PawnFields(p).m_moveState = PMS_SURFACESWIM;
    PawnFields(p).m_bSurfaceLock = true;
    // WLT_INVALID stands here for no water at all, the level of a pawn that has left the water
    // area.
    PawnFields(p).m_waterLevel = WLT_INVALID;
    p->WaterLevelChanged(WLT_BETWEEN);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    EXPECT_FALSE(PawnFields(p).m_bSurfaceLock);
}

// Damage grows as health falls, (150 - health) / 25 rounded down but at least 1, so health 200
// still loses 1 at the slower pace of 120 ticks. The first hit comes after 70 seconds of air, 4200
// ticks at 60 a second, and the two ticks of slack allow for rounding in the summed time.
TEST_F(PuppetMoveTest, DrowningHitsByHealthWithTheirWaitThroughArmour) {
    struct Case {
        int16_t health;
        int damage;
        int ticksBetween;
    };
    // 150 - 100 = 50, 50 / 25 = 2 every second; 140 / 25 = 5 every 0.6 s.
    const Case cases[] = {{100, 2, 60}, {10, 5, 36}, {200, 1, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.health);
        zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
        // Armour is given only to show that drowning goes past it: it must still be 50 after the
        // hit.
        PlayerFields().armor = 50;
        p->SetHealth(c.health);
        int first = 0;
        for (int t = 1; t <= 5000 && first == 0; t++) {
            p->UpdateAirTime();
            if (p->Health() != c.health) {
                first = t;
            }
        }
        EXPECT_GE(first, 4200);
        EXPECT_LE(first, 4202);
        EXPECT_EQ(p->Health(), c.health - c.damage);
        EXPECT_TRUE(PawnFields(p).m_bDrowning);
        EXPECT_EQ(p->AirLeft(), 0.0f);
        EXPECT_EQ(gamePlayer.Armor(), 50);
        const int16_t after = p->Health();
        int next = 0;
        // Counts from the first hit to the second, which is the wait itself without the air time
        // before it.
        for (int t = 1; t <= 500 && next == 0; t++) {
            p->UpdateAirTime();
            if (p->Health() != after) {
                next = t;
            }
        }
        EXPECT_NEAR(next, c.ticksBetween, 1);
        p->Remove();
        // The weakest drowns: its death shot locks the player.
        EndCinematic();
    }
}

// The result is (70 - time) / 15, not below 0: 62.5 seconds gives 7.5 / 15 = 0.5. It stays above 1
// for the first 55 seconds, so values up to 1 cover just the last 15.
TEST_F(PuppetMoveTest, AirLeftTable) {
    zavPuppet p;
    const std::pair<float, float> cases[] = {{0.0f, 1.0f + 55.0f / 15.0f}, {55.0f, 1.0f}, {62.5f, 0.5f}, {80.0f, 0.0f}};
    for (const auto &c : cases) {
        PawnFields(&p).m_underwaterTime = c.first;
        EXPECT_NEAR(p.AirLeft(), c.second, 1e-5f);
    }
}

// A stroke starts on the first tick the forward button is held or with the stick beyond 0.9, and
// only once the last boost has sunk below 1.5. It sets the boost to 10.24 x 0.6125 = 6.272;
// otherwise the boost must stay exactly as it was.
TEST_F(PuppetMoveTest, UnderwaterStrokeTable) {
    struct Case {
        const char *name;
        int held;
        float forwardMove;
        float boostBefore;
        bool stroke;
    };
    const Case cases[] = {
        {"first tick", 1, 0, 0, true},           {"held longer", 2, 0, 0, false},
        {"stick past 0.9", 0, 0.95f, 0, true},   {"stick at 0.9", 0, 0.9f, 0, false},
        {"boost still high", 1, 0, 1.5f, false}, {"boost low", 1, 0, 1.4f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sounds.Clear();
        zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
        PawnFields(p).m_moveState = PMS_UNDERWATER;
        PawnFields(p).m_strokeBoost = c.boostBefore;
        // A running timer keeps the regular swim sound silent, so any sound recorded comes from
        // the stroke.
        PawnFields(p).m_swimStrokeTimer = 10.0f;  // no swim sound
        playerCommand_s cmd = {};
        // Index 2 counts the ticks the forward button has been held, so it has to agree with the
        // button bit below.
        cmd.heldTics[2] = c.held;
        cmd.buttons = c.held > 0 ? BC_FORWARD : 0;
        cmd.forwardMove = c.forwardMove;
        p->AccelerateSwim(cmd);
        if (c.stroke) {
            EXPECT_FLOAT_EQ(PawnFields(p).m_strokeBoost, 10.24f * 0.6125f);
            ASSERT_EQ(sounds.played.size(), 1u);
            EXPECT_EQ(sounds.played[0], "sounds/shaders/underwater_swim_2.zsnd");
        } else {
            EXPECT_EQ(PawnFields(p).m_strokeBoost, c.boostBefore);
            EXPECT_TRUE(sounds.played.empty());
        }
        p->Remove();
    }
}

// At the surface the stroke is weaker, half of 10.24. The swim timer is not wound up here as in
// the table above, so the swim sound follows the stroke's splash, and the timer restarts somewhere
// from 0.4 to 1.3.
TEST_F(PuppetMoveTest, SurfaceStrokeAndSwimSound) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 0));
    PawnFields(p).m_moveState = PMS_SURFACESWIM;
    playerCommand_s cmd = {};
    cmd.heldTics[2] = 1;
    cmd.buttons = BC_FORWARD;
    p->AccelerateSwim(cmd);
    EXPECT_FLOAT_EQ(PawnFields(p).m_strokeBoost, 5.12f);
    ASSERT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(sounds.played[0], "sounds/shaders/water_splash_2.zsnd");
    EXPECT_EQ(sounds.played[1], "sounds/shaders/water_splash_3.zsnd");
    EXPECT_GE(PawnFields(p).m_swimStrokeTimer, 0.4f);
    EXPECT_LE(PawnFields(p).m_swimStrokeTimer, 1.3f + 1e-5f);
}

TEST_F(PuppetMoveTest, SurfaceJumpOut) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 20));
    PawnFields(p).m_moveState = PMS_SURFACESWIM;
    PawnFields(p).m_bSurfaceLock = true;
    gamePlayer.cmd.buttons = BC_JUMP;
    p->MoveSurfaceSwim(gamePlayer.cmd);
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_JUMP);
    EXPECT_FALSE(PawnFields(p).m_bSurfaceLock);
    EXPECT_EQ(PawnFields(p).m_swimVerticalDamping, 1.0f);
    // The speed of an ordinary first jump tick, 2.13376, plus an extra 1.024 for leaving the
    // water.
    EXPECT_NEAR(p->Velocity().z, 2.13376f + 1.024f, 1e-4f);
}

// The area is still water, so this also shows that anti-gravity wins over swimming. UpdateMovement
// enters the state from the area's flag, and MoveAntiGravity itself leaves it once the flag is
// gone, so the exit is tested by calling it directly.
TEST_F(PuppetMoveTest, AntiGravityFloatAndExit) {
    zavPuppet *p = Spawn(zavVec3(1500, 512, 10));
    w.GetArea(1)->flags |= AAF_ANTIGRAVITY;
    p->UpdateMovement();
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_ANTIGRAVITY);
    EXPECT_GT(PawnFields(p).m_buoyancy, 0.0f);
    w.GetArea(1)->flags &= ~AAF_ANTIGRAVITY;
    p->MoveAntiGravity(playerCommand_s{});
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
}

}  // namespace
