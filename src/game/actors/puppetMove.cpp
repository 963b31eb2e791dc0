// The player pawn's movement on dry land: the per-tick driver over the
// movement states, walking and falling, jumping and landing, climbing steep
// walls, the death-pit fall, fly and no-clip, and the view settling that
// follows every move. Values are per game tick; easing toward T by k is
// v += (T - v) * k.
#include <cmath>

#include "framework/cvar.h"
#include "game/actors/pawnPlayer.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/levelState.h"
#include "game/collision/cmodel.h"
#include "game/world/sector.h"
#include "game/world/world.h"

namespace {

// Stick values below this count as rest: the axis then takes its speed from the buttons, and
// decelerates when none is pressed.
constexpr float ANALOG_ACTIVE = 0.00001f;
constexpr float HALF_TURN = zavMath::halfPi;

// Lies well above JUMP_MAX, so the easing in MoveJump reaches the cap in a few ticks and the
// thrust ends there instead of creeping toward its target.
constexpr float JUMP_TARGET = 17.07008f;
constexpr float JUMP_MAX = 8.7552f;
constexpr float JUMP_MIN_FALL = -12.8f;
// This and LOUD_LANDING are compared with the view offset Land() computes, not with a speed.
// Divided by its factor 2.048 they stand for a fall speed plus remaining height of -3.75 and -15.
constexpr float HARD_LANDING = -7.68f;
constexpr float LOUD_LANDING = -30.72f;
constexpr float CLIMB_PROBE = 307.2f;
constexpr float CLIMB_JUMP_SPEED = 2.944f;
constexpr float FLY_SPEED = 32.0f;

const char *const SND_JUMP = "sounds/shaders/generic_21_halvo_jump.zsnd";
const char *const SND_LAND = "sounds/shaders/generic_22_halvo_land.zsnd";
const char *const SND_CLIMB1 = "sounds/shaders/generic_23_halvo_climb_1.zsnd";
const char *const SND_CLIMB2 = "sounds/shaders/generic_24_halvo_climb_2.zsnd";
const char *const SND_SPLASH1 = "sounds/shaders/water_splash_1.zsnd";
const char *const SND_SPLASH2 = "sounds/shaders/water_splash_2.zsnd";
const char *const SND_SPLASH3 = "sounds/shaders/water_splash_3.zsnd";

// Covers the fraction k of what is left, so v nears the target without overshoot for k up to 1;
// Accelerate and Decelerate handle larger rates themselves.
void Ease(float &v, float target, float k) { v += (target - v) * k; }
void EaseAngle(zavAngle &a, float target, float k) { a = static_cast<float>(a) + (target - static_cast<float>(a)) * k; }

bool Active(float axis) { return std::fabs(axis) >= ANALOG_ACTIVE; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Yaw 0 looks along +y and a growing yaw turns toward +x; Right is Forward a quarter turn on.
// MoveClimb's atan2(n.x, n.y) relies on the same convention.
zavVec3 Forward(float yaw) { return zavVec3(std::sin(yaw), std::cos(yaw), 0.0f); }
zavVec3 Right(float yaw) { return zavVec3(std::cos(yaw), -std::sin(yaw), 0.0f); }

bool Steep(const zavSector *s) { return s != nullptr && zavCModel::IsSteep(s); }

}  // namespace

// Compares the floor heights under both points, whatever their own z. With b 1 away and its floor
// 1 higher, d / hypotenuse is 0.707 and the result +45 degrees in radians; swap the points and it
// is -45.
float Puppet_SlopeAngle(const zavSector *sector, const zavVec3 &a, const zavVec3 &b) {
    const float ha = Sector_FloorHeight(sector, a.x, a.y);
    const float hb = Sector_FloorHeight(sector, b.x, b.y);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float dz = hb - ha;
    // Both points on the same spot would divide 0 by 0 below.
    if (d == 0.0f && dz == 0.0f) {
        return 0.0f;
    }
    const float angle = zavMath::ACos(d / std::sqrt(d * d + dz * dz));
    return ha >= hb ? -angle : angle;
}

void zavPuppet::CollisionMove(uint32_t mask) {
    if (m_clipFlags & CF_USEWALLRADIUS) {
        mask |= CLIP_WALLRADIUS;
    }
    cmodel.MoveObject(mask, this);
}

// ---- driver ----

void zavPuppet::UpdateMovement() {
    // The level before this tick's move; the end of the function compares it with the new one to
    // report a change.
    const int w0 = m_waterLevel;
    // Stands outside the lock test, so a pawn in the pit keeps falling while nobody steers it. The
    // state switch further down has no case for it, so the fall is not moved twice.
    if (m_moveState == PMS_DEATHPIT) {
        MoveDeathPit();
    }

    // Locked() is also true without a player object, so m_pPlayer can be read inside this block.
    if (!Locked()) {
        if (m_playerFlags & PF_DEAD) {
            return;
        }
        const playerCommand_s &cmd = m_pPlayer->cmd;

        if (const zavArea *area = CurrentArea()) {
            if (area->flags & AAF_DEATHPIT) {
                // The pawn must already be below the pit's floor height. PF_INDEATHPIT makes this
                // happen once: without it, the cinematic would be requested again every tick of
                // the fall.
                if ((m_playerFlags & (PF_NOCLIP | PF_FLY | PF_INDEATHPIT)) == 0 &&
                    Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) > m_vOrigin.z) {
                    m_playerFlags |= PF_INDEATHPIT;
                    m_moveState = PMS_DEATHPIT;
                    levelRequests.Shot(LEVELSHOT_FALL);
                }
            } else if ((area->flags & AAF_ANTIGRAVITY) && zavWorldObject::GetWaterLevel() >= WLT_BETWEEN) {
                m_moveState = PMS_ANTIGRAVITY;
            }
        }

        // Tested before the state is dispatched, so a pawn that stands facing a steep slope climbs
        // in this very tick.
        if (m_moveState != PMS_CLIMB && OnGround() && zavCModel::CheckSteepSlope(m_pSector, m_yaw)) {
            StartClimb(m_pSector);
        }

        // Flight overrides whatever state was set above. Leaving the state at ground means walking
        // and falling take over once the flags go. PostMove is skipped here, so view offsets do
        // not settle during flight.
        if (m_playerFlags & (PF_NOCLIP | PF_FLY)) {
            m_moveState = PMS_GROUND;
            MoveFly(cmd);
        } else {
            switch (m_moveState) {
                case PMS_GROUND:
                    MoveGround(cmd);
                    break;
                case PMS_JUMP:
                    MoveJump(cmd);
                    break;
                case PMS_CLIMB:
                    MoveClimb(cmd);
                    break;
                case PMS_SURFACESWIM:
                    MoveSurfaceSwim(cmd);
                    break;
                case PMS_UNDERWATER:
                    MoveUnderwater(cmd);
                    break;
                case PMS_ANTIGRAVITY:
                    MoveAntiGravity(cmd);
                    break;
                default:
                    break;
            }
            PostMove();
        }

        if (const zavArea *area = CurrentArea()) {
            // PF_INWARPAREA is set on a change of area or of its flags, not for merely standing
            // there. Once LeaveWarpArea has cleared it, the same area does not set it again until
            // the pawn has left and come back or the flags change.
            if (area != m_pLastArea || area->flags != m_lastAreaFlags) {
                m_flags &= ~AF_ENTEREDAREAEVENT;
                if (area->flags & AAF_TELEPORT) {
                    m_playerFlags |= PF_INWARPAREA;
                } else {
                    m_playerFlags &= ~PF_INWARPAREA;
                }
            }
        }
        if (world.IsLoaded()) {
            world.TriggerArea(this);
        }
    }

    const zavArea *area = CurrentArea();
    const uint32_t areaFlags = area != nullptr ? area->flags : 0;
    if (areaFlags & (AAF_CRAWL | AAF_ENTERCRAWL)) {
        // The standing heights are saved on the first crawling tick alone. PostMove shrinks the
        // live ones from then on, so saving them again each tick would lose the size to return to.
        if ((m_playerFlags & PF_CRAWLING) == 0) {
            m_playerFlags |= PF_CRAWLING;
            m_savedHeight = m_height;
            m_savedViewHeight = m_viewHeight;
        }
    } else {
        m_playerFlags &= ~PF_CRAWLING;
    }

    m_waterLevel = GetWaterLevel();
    m_pLastArea = CurrentArea();
    m_lastAreaFlags = m_pLastArea != nullptr ? m_pLastArea->flags : 0;

    // In anti-gravity the driver picks the state itself at the start of each tick, so a changed
    // water level is not reported there.
    if (!((m_lastAreaFlags & AAF_ANTIGRAVITY) && m_waterLevel >= WLT_BETWEEN) && m_waterLevel != w0) {
        WaterLevelChanged(w0);
    }
}

void zavPuppet::MoveDeathPit() {
    // No collision and no gravity: the pawn sinks at the velocity it had when it fell in. The
    // origin is changed by hand, so the tree record has to be refreshed.
    m_vMovement = m_vVelocity;
    m_vOrigin += m_vMovement;
    RefreshTreeRecord();
}

// ---- shared steps ----

void zavPuppet::Look(const playerCommand_s &cmd) {
    // Underwater the view turns at half speed but may lean further, 0.5 instead of 0.15 radians.
    // With turn bob on, a yaw of 0.1 on land leans the view by -0.06; a yaw of 0.3 would give
    // -0.18 and stops at -0.15. PostMove brings the roll back to level.
    const bool under = m_moveState == PMS_UNDERWATER;
    const float scale = under ? 0.5f : 1.0f;
    const float limit = under ? 0.5f : 0.15f;
    m_yaw += zavAngle::Wrap(cmd.yawDelta * scale);
    m_pitch += zavAngle::Wrap(cmd.pitchDelta * scale);
    if (g_turnbob.GetBool()) {
        m_roll -= zavAngle::Wrap(cmd.yawDelta * scale * 0.6f);
    }
    m_pitch = Clamp(m_pitch, -HALF_TURN, HALF_TURN);
    m_roll = Clamp(m_roll, -limit, limit);
}

void zavPuppet::Accelerate(int axis, float target, float rate) {
    float &s = m_moveSpeed[axis];
    // Friction scales the speed aimed at, not the rate. With target 10.24, rate 0.05 and friction
    // 1, the first tick from rest gives 0.512.
    const float t = target * m_friction;
    if (rate > 1.0f) {
        s = t;
    } else {
        Ease(s, t, rate);
    }
}

void zavPuppet::Decelerate(int axis, float rate) {
    float &s = m_moveSpeed[axis];
    // A rate above 1 would turn the speed around, so it stops the axis instead. At the default 0.5
    // a speed of 8 goes 4, 2, 1.
    s = rate <= 1.0f ? s - s * rate : 0.0f;
}

void zavPuppet::EaseViewPitch(bool force, float degrees, float rate) {
    // With head bob switched off the pitch returns to rest instead; climbing passes force, because
    // its view needs the pitch either way.
    if (!force && !g_headbob.GetBool()) {
        SettleViewPitch();
        return;
    }
    Ease(m_viewPitchOffset, zavMath::Deg2Rad(degrees), rate);
}

void zavPuppet::SettleViewPitch() { Ease(m_viewPitchOffset, 0.0f, 0.08f); }

// Turns command and tuning into m_vMovement for the caller's collision move. m_moveSpeed is the
// steered part, kept relative to the view; m_vVelocity is the carried part (fall, jump, push) in
// world axes, and is damped sideways unless PF_NOAIRFRICTION is set.
void zavPuppet::AccelerateGround(const playerCommand_s &cmd) {
    const tuning_t &t = m_tuning;
    const zavVec3 f = Forward(m_yaw);
    const zavVec3 r = Right(m_yaw);
    if ((m_playerFlags & PF_NOAIRFRICTION) == 0) {
        m_vVelocity.x *= m_airFriction;
        m_vVelocity.y *= m_airFriction;
    }

    const bool fwd = (cmd.buttons & BC_FORWARD) != 0;
    const bool back = (cmd.buttons & BC_BACKWARD) != 0;
    const bool left = (cmd.buttons & BC_STRAFELEFT) != 0;
    const bool right = (cmd.buttons & BC_STRAFERIGHT) != 0;
    if (!fwd && !back && !Active(cmd.forwardMove)) {
        Decelerate(1, t.groundDeaccel);
    }
    if (!left && !right && !Active(cmd.sideMove)) {
        Decelerate(0, t.groundDeaccel);
        Ease(m_strafeRoll, 0.0f, 0.1f);
    }

    bool forwardAccel = false;
    if (Active(cmd.forwardMove)) {
        if (cmd.forwardMove < 0.0f) {
            // The backward speed is negative by default and so is the stick, hence the minus:
            // -10.24 with the stick at -0.5 gives -5.12. Without it, pulling back would walk
            // forward.
            Accelerate(1, t.groundBackwardSpeed * -cmd.forwardMove, t.groundBackwardAccel);
        } else {
            Accelerate(1, t.groundForwardSpeed * cmd.forwardMove, t.groundForwardAccel);
            forwardAccel = true;
        }
    } else if (fwd) {
        Accelerate(1, t.groundForwardSpeed, t.groundForwardAccel);
        forwardAccel = true;
    } else if (back) {
        Accelerate(1, t.groundBackwardSpeed, t.groundBackwardAccel);
    }
    // Only forward acceleration makes noise here. The speed tested is the whole m_moveSpeed, so
    // strafing along with it can push it past 4 and into the loud alert.
    if (forwardAccel) {
        if (m_moveSpeed.Unit() < 4.0f) {
            QuietNoiseAlert();
        } else {
            LoudNoiseAlert();
        }
    }

    if (Active(cmd.sideMove)) {
        Accelerate(0, t.groundStrafeSpeed * cmd.sideMove, t.groundStrafeAccel);
        Ease(m_strafeRoll, cmd.sideMove > 0.0f ? 0.0835f : -0.0835f, 0.05f);
    } else if (right) {
        Accelerate(0, t.groundStrafeSpeed, t.groundStrafeAccel);
        Ease(m_strafeRoll, 0.0835f, 0.05f);
    } else if (left) {
        Accelerate(0, -t.groundStrafeSpeed, t.groundStrafeAccel);
        Ease(m_strafeRoll, -0.0835f, 0.05f);
    }

    m_vMovement = f * m_moveSpeed.y + r * m_moveSpeed.x + m_vVelocity;
}

// ---- ground ----

void zavPuppet::MoveGround(const playerCommand_s &cmd) {
    const bool near = NearFloor();
    // A jump that starts has already made its move through MoveJump; going on would move the pawn
    // twice.
    if (CheckJump(cmd)) {
        return;
    }
    SettleViewPitch();
    Look(cmd);

    // A steep floor does not carry the pawn, so gravity keeps pulling even when it is close. The
    // small threshold below keeps a resting pawn from landing anew each tick.
    if (!near || Steep(m_pSector)) {
        m_vVelocity.z -= m_gravity;
    } else if (m_vVelocity.z < -0.01f) {
        Land();
    }

    AccelerateGround(cmd);

    if (OnGround()) {
        // Asked again after the driver's test because Look may have turned the pawn toward the
        // slope since. The climb's own move starts next tick.
        if (zavCModel::CheckSteepSlope(m_pSector, m_yaw)) {
            StartClimb(m_pSector);
            return;
        }
        if (m_moveSpeed.x * m_moveSpeed.x + m_moveSpeed.y * m_moveSpeed.y >= 1.0f) {
            if (g_viewgroundtrack.GetBool()) {
                // The slope is measured from the pawn to a point one unit behind it, so it is
                // positive walking downhill and negative uphill. Model and view tilt by three
                // quarters of it in opposite directions, 1/32 of the way per tick, and level out
                // below 6 degrees.
                const zavVec3 behind = m_vOrigin - Forward(m_yaw);
                float s = Puppet_SlopeAngle(m_pSector, m_vOrigin, behind);
                if (Steep(m_pSector)) {
                    s = Clamp(s, -0.436f, 0.436f);
                }
                const zavVec3 axis(-std::cos(m_yaw), std::sin(m_yaw), 0.0f);
                if (std::fabs(s) > zavMath::Deg2Rad(6.0f)) {
                    m_groundTilt = m_groundTilt.Slerp(zavQuat(-0.75f * s, axis), 1.0f / 32.0f);
                    m_viewGroundTilt = m_viewGroundTilt.Slerp(zavQuat(0.75f * s, axis), 1.0f / 32.0f);
                } else {
                    m_groundTilt = m_groundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
                    m_viewGroundTilt = m_viewGroundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
                }
            }
            // At most one splash every 64 ticks while wading.
            if ((m_pSector->flags & AAF_WATER) && (levelState.Ticks() & 63) == 0) {
                PlaySound((zavMath::RandByte() & 1) ? SND_SPLASH3 : SND_SPLASH2);
            }
        }
    }

    // Scales this tick's movement alone, its vertical part included; m_moveSpeed keeps its value,
    // so the pawn is at full pace as soon as it stops crawling.
    if (m_playerFlags & PF_CRAWLING) {
        m_vMovement *= 0.25f;
    }
    CollisionMove(PUPPET_MASK_GROUND);

    // Catches a jump key that was refused before the move because the pawn was falling too fast,
    // now that the move has brought it to the ground.
    if (OnGround()) {
        CheckJump(cmd);
    }
}

void zavPuppet::Land() {
    // Must come before height and velocity are reset, since it is made from both. Falling at -5
    // from 0.4 above the floor gives -4.6 x 2.048 = -9.42: past HARD_LANDING, so all motion stops,
    // but short of LOUD_LANDING, so dry ground stays silent.
    m_landingViewOffset = (m_vVelocity.z + m_vOrigin.z - m_floorHeight) * 2.048f;
    m_vOrigin.z = m_floorHeight;
    m_vVelocity.z = 0.0f;
    if (m_landingViewOffset < HARD_LANDING) {
        m_moveSpeed.Clear();
        m_vMovement.Clear();
        m_vVelocity.Clear();
        if (m_pSector != nullptr && (m_pSector->flags & AAF_WATER)) {
            PlaySound(SND_SPLASH1);
            QuietNoiseAlert();
        } else if (m_landingViewOffset < LOUD_LANDING) {
            PlaySound(SND_LAND);
        }
    }
    // Keeps the eye from dipping through the floor. It comes after the threshold tests, which need
    // the unclamped value.
    if (m_landingViewOffset < -m_viewHeight) {
        m_landingViewOffset = -m_viewHeight;
    }
    m_playerFlags &= ~PF_NOAIRFRICTION;
    if (m_moveState == PMS_JUMP) {
        m_jumpVelocity = 0.0f;
        m_moveState = PMS_GROUND;
    }
}

bool zavPuppet::CheckJump(const playerCommand_s &cmd) {
    const bool jump = (cmd.buttons & BC_JUMP) != 0;
    // Seeing the key up is what allows the next jump, so a key held through a landing does not
    // bounce the pawn.
    if (!jump) {
        m_playerFlags &= ~PF_HASJUMPED;
        return false;
    }
    if (m_playerFlags & (PF_CRAWLING | PF_HASJUMPED)) {
        return false;
    }
    // A jump is still granted in the air while the fall is slower than 12.8, for instance just
    // after walking off an edge.
    if (!OnGround() && m_vVelocity.z <= JUMP_MIN_FALL) {
        return false;
    }
    PlaySound(SND_JUMP);
    LoudNoiseAlert();
    m_playerFlags |= PF_JUMPING | PF_HASJUMPED;
    m_jumpVelocity = 0.0f;
    m_moveState = PMS_JUMP;
    // From a steep floor the pawn is thrown off along the floor's normal at half its present
    // speed, and air friction is off until it lands. MoveJump then replaces the vertical part with
    // the jump's thrust.
    if (Steep(m_pSector)) {
        m_vVelocity = m_pSector->floorPlane.Normal() * (m_vVelocity.Unit() * 0.5f);
        m_playerFlags |= PF_NOAIRFRICTION;
    }
    MoveJump(cmd);
    return true;
}

// ---- jump ----

void zavPuppet::MoveJump(const playerCommand_s &cmd) {
    EaseViewPitch(false, 14.336f, 0.035f);
    Look(cmd);

    if (!NearFloor() || (OnGround() && Steep(m_pSector))) {
        m_vVelocity.z -= m_gravity;
    } else if (m_vVelocity.z < 0.0f) {
        Land();
    }

    // While the key is held the thrust overwrites the gravity applied above. From 0 it runs 2.13,
    // 4.00, 5.63, 7.06, 8.31 and is capped at 8.7552 on the sixth tick, which ends it. Letting go
    // earlier gives a lower jump, as gravity works from the speed reached.
    if (m_playerFlags & PF_JUMPING) {
        if (cmd.buttons & BC_JUMP) {
            Ease(m_jumpVelocity, JUMP_TARGET, 0.125f);
            if (m_jumpVelocity > JUMP_MAX) {
                m_jumpVelocity = JUMP_MAX;
                m_playerFlags &= ~PF_JUMPING;
            }
            m_vVelocity.z = m_jumpVelocity;
        } else {
            m_playerFlags &= ~PF_JUMPING;
        }
    }

    m_vVelocity.x += m_pushVelocity.x;
    m_vVelocity.y += m_pushVelocity.y;

    AccelerateGround(cmd);
    CollisionMove(PUPPET_MASK_JUMP);
    // A push normally acts for one tick; while the move hits a ceiling it is kept and added again
    // on the next.
    if ((cmodel.ClipResult() & CLIPRESULT_CEILING) == 0) {
        m_pushVelocity = zavVec2(0.0f, 0.0f);
    }

    // The speed test keeps a jump that has just left the floor, and is still within NearFloor's
    // reach, from landing at once.
    if (NearFloor() && m_vVelocity.z <= 0.01f) {
        Land();
    }
}

// ---- climb ----

void zavPuppet::StopClimbing() {
    // Leaves the weapon as it is; MoveClimb raises it itself when the climb ends on level ground
    // or in a jump.
    m_playerFlags &= ~PF_CLIMBTHRUST;
    m_moveState = PMS_GROUND;
    m_viewPitchOffset = 0.0f;
    m_climbSpeed = 0.0f;
    m_climbTimer = 0.0f;
    m_climbRollVelocity = 0.0f;
    m_climbPitchVelocity = 0.0f;
    m_climbPitchKick = 0.0f;
    m_climbRollKick = 0.0f;
    m_climbPitch = 0.0f;
    m_bClimbKick = false;
}

void zavPuppet::StartClimb(zavSector *sector) {
    if ((m_playerFlags & PF_NOCLIP) || sector == nullptr) {
        return;
    }
    m_playerFlags |= PF_CLIMBTHRUST;
    m_moveState = PMS_CLIMB;
    m_climbSpeed = sector->floorPlane.c * 1.024f;
    // The first pull joins the stroke late: at 0.25 per tick it reaches 8 after 8 ticks and ends
    // at 11 after 20, while later strokes start from 0 and take 44.
    m_climbTimer = 6.0f;
    m_climbRollVelocity = 0.0f;
    m_climbPitchVelocity = 0.0f;
    if (m_pPlayer != nullptr) {
        m_pPlayer->HolsterWeapon();
    }
}

// Measures the way left along the slope with a trial collision move, which it then undoes.
// Positive distances probe along the normal, down toward the foot, negative ones up toward the
// top. When there is nothing to measure the argument comes back unchanged, so a failed upward
// probe is negative, which MoveClimb takes as no result.
float zavPuppet::ClimbProbe(float distance) {
    zavSector *sector = m_pSector;
    if (sector == nullptr) {
        return distance;
    }
    const zavVec3 origin = m_vOrigin;
    const zavVec3 movement = m_vMovement;
    const float floor = m_floorHeight;
    const zavVec3 n = sector->floorPlane.Normal();

    m_vMovement = zavVec3(n.x * distance, n.y * distance, 0.0f);
    // The model refuses a move of nothing from outside the sector; a flat
    // floor has no direction to probe in anyway.
    const bool moved = m_vMovement.x != 0.0f || m_vMovement.y != 0.0f;
    if (moved) {
        // Measures the wall, not the body: no wall radius.
        cmodel.MoveObject(PUPPET_MASK_CLIMBPROBE, this);
    }
    const zavVec3 reached = m_vOrigin;
    zavSector *reachedSector = m_pSector;

    // The trial move changed position, floor and sector. All of them go back before the links are
    // renewed, so that the pawn is entered where it really is.
    m_vOrigin = origin;
    m_floorHeight = floor;
    m_vMovement = movement;
    m_pSector = sector;
    LinkToSector();
    LinkToGrid();

    if (!moved || reachedSector == nullptr) {
        return distance;
    }
    const zavVec3 p(reached.x, reached.y, Sector_FloorHeight(reachedSector, reached.x, reached.y));
    return (p - origin).Unit();
}

void zavPuppet::MoveClimb(const playerCommand_s &cmd) {
    m_vVelocity.Clear();
    m_vMovement.Clear();
    m_moveSpeed.Clear();

    zavSector *s = m_pSector;
    if (s == nullptr) {
        m_moveState = PMS_GROUND;
        return;
    }
    const zavVec3 n = s->floorPlane.Normal();
    const bool ladder = s->area != nullptr && (s->area->flags & AAF_LADDER);

    if (s->flags & AAF_CLIMB) {
        const float a = ClimbProbe(CLIMB_PROBE);
        const float b = ClimbProbe(-CLIMB_PROBE);
        // Sets the view by the distance to foot (a) and top (b). At the foot the angle is 0, 30.72
        // away from it 45, and in the middle of the wall 90. Near the top it swings back: b =
        // 92.16 gives 45 - 25 = 20, and b = 0 gives -50.
        if (a >= 0.0f && b >= 0.0f) {
            float angle = 90.0f;
            if (a <= 61.44f) {
                angle = a / 61.44f * 90.0f;
            } else if (b <= 184.32f) {
                angle = (b / 184.32f) * 90.0f - (184.32f - b) * 50.0f / 184.32f;
            }
            EaseViewPitch(true, -angle, 0.05f);
        }
    }

    // Puts the origin exactly on the slope's plane, along its normal. The climbing move below is
    // horizontal, so this is what keeps the pawn on the surface from tick to tick.
    m_vOrigin -= n * s->floorPlane.Distance(m_vOrigin);
    RefreshTreeRecord();

    m_yaw += zavAngle::Wrap(cmd.yawDelta);
    EaseAngle(m_pitch, 0.0f, 0.05f);

    // The pull has carried the pawn off the climbable slope: back to walking, with the weapon up
    // again.
    if ((m_playerFlags & PF_CLIMBTHRUST) && ((s->flags & AAF_CLIMB) == 0 || !zavCModel::IsSteep(s))) {
        m_moveState = PMS_GROUND;
        m_playerFlags &= ~PF_CLIMBTHRUST;
        m_climbSpeed = 0.0f;
        if (m_pPlayer != nullptr) {
            m_pPlayer->RaiseWeapon();
        }
        return;
    }

    // Straight into the wall, the normal's horizontal direction turned by half a turn. The view
    // may stray 0.7 radians, about 40 degrees, to either side.
    const float facing = zavAngle::Wrap(std::atan2(n.x, n.y) + zavMath::pi);
    const float diff = Clamp(zavAngle::Wrap(m_yaw - facing), -0.7f, 0.7f);
    m_yaw = facing + diff;

    if (cmd.buttons & BC_JUMP) {
        PlaySound(SND_JUMP);
        LoudNoiseAlert();
        m_playerFlags |= PF_JUMPING | PF_HASJUMPED | PF_NOAIRFRICTION;
        m_moveState = PMS_JUMP;
        // Pushes off backward, away from the view. PF_NOAIRFRICTION keeps that speed until
        // landing, and PF_HASJUMPED stops the held key from jumping again there.
        m_vVelocity = Forward(m_yaw + zavMath::pi) * CLIMB_JUMP_SPEED;
        if (m_pPlayer != nullptr) {
            m_pPlayer->RaiseWeapon();
        }
        MoveJump(cmd);
        return;
    }

    // One stroke: speed builds up until the timer reaches 8, then the view gets its kick and the
    // pull fades until 11. The decay further down works against the build-up, so the speed levels
    // off near 3.2 on a wall and 4.0 on a ladder, far below the targets here.
    if (m_playerFlags & PF_CLIMBTHRUST) {
        m_climbTimer += 0.25f;
        if (m_climbTimer < 8.0f) {
            if (ladder) {
                Ease(m_climbSpeed, 8.192f, 1.0f / 16.0f);
            } else {
                Ease(m_climbSpeed, 14.336f, 1.0f / 24.0f);
            }
        } else {
            if (m_bClimbKick) {
                m_climbRollKick = zavMath::Deg2Rad(m_bClimbHand ? -2.0f : 2.0f);
                m_climbPitchKick = zavMath::Deg2Rad(3.0f);
                m_bClimbKick = false;
            }
            if (m_climbTimer >= 11.0f) {
                m_playerFlags &= ~PF_CLIMBTHRUST;
                m_climbTimer = 0.0f;
            }
        }
    }

    // The kick fades by itself, the velocity chases the kick and the angle adds up the velocity,
    // so the view swings smoothly instead of jumping. PostMove pulls both angles back to rest.
    Ease(m_climbRollKick, 0.0f, 1.0f / 16.0f);
    Ease(m_climbRollVelocity, m_climbRollKick, 0.1f);
    m_roll += m_climbRollVelocity;
    Ease(m_climbPitchKick, 0.0f, 1.0f / 7.0f);
    Ease(m_climbPitchVelocity, m_climbPitchKick, 0.25f);
    m_climbPitch += m_climbPitchVelocity;
    Ease(m_climbSpeed, 0.0f, ladder ? 1.0f / 16.0f : 1.0f / 8.0f);

    const zavVec3 f = Forward(m_yaw);
    if (f.x * n.x + f.y * n.y <= 0.0f) {
        const bool forward = (Active(cmd.forwardMove) && cmd.forwardMove >= 0.0f) || (cmd.buttons & BC_FORWARD);
        // A new stroke needs the last one to be over; with forward held it starts in the same tick
        // the old one ends. Hands alternate, which picks the sound and the side of the roll kick.
        if (forward && (m_playerFlags & PF_CLIMBTHRUST) == 0) {
            m_playerFlags |= PF_CLIMBTHRUST;
            m_climbSpeed = 0.0f;
            m_bClimbKick = true;
            if (m_climbTimer <= 0.0f) {
                PlaySound(m_bClimbHand ? SND_CLIMB2 : SND_CLIMB1);
            }
            m_bClimbHand = !m_bClimbHand;
        }
        // The steeper the wall, the smaller the upward part of its normal and the shorter the step
        // into it: with 0.5 and a climb speed of 3.2 the step is 1.2.
        m_vMovement = f * (std::fabs(n.z) * 0.75f * m_climbSpeed);
        CollisionMove(PUPPET_MASK_CLIMB);
    }
}

// ---- fly and no-clip ----

void zavPuppet::MoveFly(const playerCommand_s &cmd) {
    m_yaw += zavAngle::Wrap(cmd.yawDelta);
    m_pitch += zavAngle::Wrap(cmd.pitchDelta);
    m_pitch = Clamp(m_pitch, -HALF_TURN, HALF_TURN);

    // Uses the full rotation rather than the flat Forward and Right, so flight can follow the view
    // up and down. Only the buttons steer here; the stick is not read.
    const zavVec3 f = zavVec3(0.0f, 1.0f, 0.0f) * m_qRotation;
    const zavVec3 r = zavVec3(1.0f, 0.0f, 0.0f) * m_qRotation;
    m_vVelocity *= m_friction;

    const bool fwd = (cmd.buttons & BC_FORWARD) != 0;
    const bool back = (cmd.buttons & BC_BACKWARD) != 0;
    const bool left = (cmd.buttons & BC_STRAFELEFT) != 0;
    const bool right = (cmd.buttons & BC_STRAFERIGHT) != 0;
    if (!fwd && !back) {
        m_moveSpeed.y *= 0.5f;
    }
    if (!left && !right) {
        m_moveSpeed.x *= 0.5f;
    }
    const float top = FLY_SPEED * m_friction;
    if (fwd) {
        Ease(m_moveSpeed.y, top, 0.125f);
    } else if (back) {
        Ease(m_moveSpeed.y, -top, 0.125f);
    }
    if (right) {
        Ease(m_moveSpeed.x, top, 0.125f);
    } else if (left) {
        Ease(m_moveSpeed.x, -top, 0.125f);
    }

    m_vMovement = f * m_moveSpeed.y + r * m_moveSpeed.x + m_vVelocity;
    // Without the collision hook nobody keeps the sector current, so it is looked up from the new
    // position and the grid link renewed.
    if (m_playerFlags & PF_NOCLIP) {
        m_vOrigin += m_vMovement;
        UpdateSectorAtPosition();
        LinkToGrid();
    } else {
        CollisionMove(PUPPET_MASK_FLY);
    }
}

// ---- view settling ----

void zavPuppet::PostMove() {
    float rollRate = 0.35f;
    float pitchRate = 0.125f;
    if (m_moveState == PMS_CLIMB) {
        rollRate = 0.025f;
        pitchRate = 0.05f;
    } else if (m_moveState == PMS_UNDERWATER) {
        rollRate = 0.025f;
    }

    // Body and eye ease to a quarter of their saved heights, 64 to 16 for example, and back to the
    // full ones after the crawl.
    if (m_playerFlags & PF_CRAWLING) {
        Ease(m_height, m_savedHeight * 0.25f, 0.125f);
        Ease(m_viewHeight, m_savedViewHeight * 0.25f, 0.125f);
    } else if (m_height != m_savedHeight || m_viewHeight != m_savedViewHeight) {
        Ease(m_height, m_savedHeight, 0.125f);
        Ease(m_viewHeight, m_savedViewHeight, 0.125f);
    }

    EaseAngle(m_roll, 0.0f, rollRate);
    Ease(m_climbPitch, 0.0f, pitchRate);
    Ease(m_recoilPitch, 0.0f, 0.1f);
    Ease(m_landingViewOffset, 0.0f, 0.1f);

    // While swimming the sway replaces the walking bob, so the rest is skipped.
    if ((m_moveState == PMS_SURFACESWIM || m_moveState == PMS_UNDERWATER) && g_underwaterbob.GetBool()) {
        UnderwaterSway();
        return;
    }

    const float speed = m_moveSpeed.y;
    if (m_moveState == PMS_GROUND && OnGround() && std::fabs(speed) > 0.05f && g_headbob.GetBool()) {
        const float ticks = static_cast<float>(m_gameTicks);
        const bool forward = speed > 0.0f;
        // Walking backward both speed and ground are negative: their ratio is positive, and the
        // minus keeps the phase running forward. At 10.24 the phase grows 0.213 per tick, so the
        // pitch repeats about every 29 ticks and the roll, at half the phase, every 59.
        const float ground = forward ? m_tuning.groundForwardSpeed : m_tuning.groundBackwardSpeed;
        const float phase = forward ? ground / 48.0f * ticks : -(ground / 48.0f * ticks);
        // A ground speed of 0 from a definition gives no bob rather than NaN.
        float amount = ground != 0.0f ? speed / ground * 2.0f : 0.0f;
        if (m_playerFlags & PF_CRAWLING) {
            amount *= 0.25f;
        }
        // The factor 2 above gives the full bob from half the top speed on: 5.12 of 10.24 gives 1,
        // 2.56 gives 0.5. m_bobAmount then serves as the easing rate, so the bob fades in with
        // speed.
        amount = Clamp(amount, 0.0f, 1.0f);
        Ease(m_bobAmount, amount * 0.44875f, 0.25f);
        Ease(m_bobOffset.x, std::sin(phase * 0.5f) * zavMath::Deg2Rad(0.3f), m_bobAmount);
        Ease(m_bobOffset.y, std::cos(phase) * zavMath::Deg2Rad(0.5f), m_bobAmount);
        return;
    }
    Ease(m_bobOffset.x, 0.0f, 0.07f);
    Ease(m_bobOffset.y, 0.0f, 0.07f);
    Ease(m_bobOffset.z, 0.0f, 0.07f);
    Ease(m_bobAmount, 0.0f, 0.07f);
}
