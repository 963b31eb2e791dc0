// The player pawn in water: swimming at the surface, under water and
// floating in anti-gravity, the air timer and drowning, and what a change
// of water level does. Values are per game tick; easing toward T by k is
// v += (T - v) * k.
#include <cmath>

#include "framework/cvar.h"
#include "game/actors/pawnPlayer.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/levelState.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "sound/sound.h"

namespace {

constexpr float TICK = 1.0f / 60.0f;
constexpr float ANALOG_ACTIVE = 0.00001f;
constexpr float DAMPING_RATE = 0.0048666666f;
constexpr float IDLE_BUOYANCY = 0.3072f;
constexpr float SURFACE_DEPTH = 40.96f;
constexpr float JUMP_OUT_BOOST = 1.024f;
// Seconds under water. AirLeft reaches 0 at 55 + 15, the same 70, so both must change together.
constexpr float DROWN_AFTER = 70.0f;
constexpr int UNDERWATER_MUSIC = 100;
constexpr int ACTION_FORWARD = 2;  // input action of BC_FORWARD

const char *const SND_JUMP = "sounds/shaders/generic_21_halvo_jump.zsnd";
const char *const SND_DIVE = "sounds/shaders/water_splash_1.zsnd";
const char *const SND_SURFACE_STROKE = "sounds/shaders/water_splash_2.zsnd";
const char *const SND_SURFACE_SWIM = "sounds/shaders/water_splash_3.zsnd";
const char *const SND_UNDERWATER_SWIM = "sounds/shaders/underwater_swim_1.zsnd";
const char *const SND_UNDERWATER_STROKE = "sounds/shaders/underwater_swim_2.zsnd";
const char *const SND_SMALL_GASP = "sounds/shaders/generic_16_halvo_small_water_gasp.zsnd";
const char *const SND_BIG_GASP = "sounds/shaders/generic_17_halvo_big_water_gasp.zsnd";

void Ease(float &v, float target, float k) { v += (target - v) * k; }
bool Active(float axis) { return std::fabs(axis) >= ANALOG_ACTIVE; }

}  // namespace

// Builds m_vMovement for one tick of swimming, before the caller runs CollisionMove. Three parts
// are summed: the player's own speed in m_moveSpeed (x sideways, y forward, z up), the forward
// push of m_strokeBoost, and m_vVelocity, which carries momentum and sinking. f and r are the
// forward and right axes turned by m_qRotation.
void zavPuppet::AccelerateSwim(const playerCommand_s &cmd) {
    const tuning_t &t = m_tuning;
    const zavVec3 f = zavVec3(0.0f, 1.0f, 0.0f) * m_qRotation;
    const zavVec3 r = zavVec3(1.0f, 0.0f, 0.0f) * m_qRotation;

    m_vVelocity.x *= m_waterFriction;
    m_vVelocity.y *= m_waterFriction;
    m_vVelocity.z *= m_swimVerticalDamping;
    if (m_moveState == PMS_UNDERWATER) {
        m_vVelocity.z -= m_buoyancy;
    }

    const bool fwd = (cmd.buttons & BC_FORWARD) != 0;
    const bool back = (cmd.buttons & BC_BACKWARD) != 0;
    const bool left = (cmd.buttons & BC_STRAFELEFT) != 0;
    const bool right = (cmd.buttons & BC_STRAFERIGHT) != 0;
    if (!fwd && !back && !Active(cmd.forwardMove)) {
        Decelerate(1, t.swimDeaccel);
    }
    if (!left && !right && !Active(cmd.sideMove)) {
        Decelerate(0, t.swimDeaccel);
        Ease(m_strafeRoll, 0.0f, 0.005f);
    }

    // A stroke starts on the first tick of the forward button, or while the stick is past 0.9. The
    // limit on the boost keeps a held stick from restarting it at once: with swimForwardSpeed 8 an
    // underwater stroke sets 4.9, and the next waits until the decay of 2.5 percent per tick has
    // brought that below 1.5.
    if (m_moveState != PMS_ANTIGRAVITY && (cmd.heldTics[ACTION_FORWARD] == 1 || cmd.forwardMove > 0.9f)) {
        if (m_moveState == PMS_UNDERWATER) {
            if (m_strokeBoost < 1.5f) {
                m_strokeBoost = t.swimForwardSpeed * 0.6125f;
                PlaySound(SND_UNDERWATER_STROKE);
            }
        } else if (m_strokeBoost < 1.0f) {
            m_strokeBoost = t.swimForwardSpeed * 0.5f;
            PlaySound(SND_SURFACE_STROKE);
        }
    }

    if (Active(cmd.forwardMove)) {
        if (cmd.forwardMove < 0.0f) {
            Accelerate(1, t.swimBackwardSpeed * -cmd.forwardMove, t.swimBackwardAccel);
        } else {
            Accelerate(1, t.swimForwardSpeed * cmd.forwardMove, t.swimForwardAccel);
        }
        PlaySwimSound();
    } else if (fwd) {
        Accelerate(1, t.swimForwardSpeed, t.swimForwardAccel);
        PlaySwimSound();
    } else if (back) {
        Accelerate(1, t.swimBackwardSpeed, t.swimBackwardAccel);
        PlaySwimSound();
    }

    if (Active(cmd.sideMove)) {
        Accelerate(0, t.swimStrafeSpeed * cmd.sideMove, t.swimStrafeAccel);
        Ease(m_strafeRoll, cmd.sideMove > 0.0f ? 0.125f : -0.125f, 0.0125f);
        PlaySwimSound();
    } else if (right) {
        Accelerate(0, t.swimStrafeSpeed, t.swimStrafeAccel);
        Ease(m_strafeRoll, 0.125f, 0.0125f);
        PlaySwimSound();
    } else if (left) {
        Accelerate(0, -t.swimStrafeSpeed, t.swimStrafeAccel);
        Ease(m_strafeRoll, -0.125f, 0.0125f);
        PlaySwimSound();
    }

    m_vMovement = f * (m_strokeBoost + m_moveSpeed.y) + r * m_moveSpeed.x;

    if (m_moveState == PMS_UNDERWATER || m_moveState == PMS_ANTIGRAVITY) {
        if (cmd.buttons & BC_JUMP) {
            // Counts as already jumped, so a pawn that rises to the surface with the button still
            // held does not leap out; MoveSurfaceSwim clears the flag on release.
            m_playerFlags |= PF_HASJUMPED;
            Accelerate(2, t.swimForwardSpeed, t.swimForwardAccel);
            if (m_moveState == PMS_UNDERWATER) {
                PlaySwimSound();
            }
        } else {
            Decelerate(2, t.swimDeaccel);
        }
        m_vMovement.z += m_moveSpeed.z;
    }
    m_vMovement += m_vVelocity;
}

// Spaces out the swim sounds with m_swimStrokeTimer, in seconds, which MoveSurfaceSwim and
// MoveUnderwater run down. In anti-gravity no sound plays and the timer stays as it is.
void zavPuppet::PlaySwimSound() {
    if (m_swimStrokeTimer > 0.0f) {
        return;
    }
    if (m_moveState == PMS_SURFACESWIM) {
        PlaySound(SND_SURFACE_SWIM);
        m_swimStrokeTimer = static_cast<float>(zavMath::RandMax(10)) * 0.1f + 0.4f;
    } else if (m_moveState == PMS_UNDERWATER) {
        PlaySound(SND_UNDERWATER_SWIM);
        m_swimStrokeTimer = 2.5f;
    }
}

void zavPuppet::MoveSurfaceSwim(const playerCommand_s &cmd) {
    SettleViewPitch();
    Look(cmd);
    m_groundTilt = m_groundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
    m_viewGroundTilt = m_viewGroundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
    m_swimStrokeTimer -= TICK;
    Ease(m_strokeBoost, 0.0f, 0.025f);

    if (cmd.buttons & BC_JUMP) {
        if ((m_playerFlags & PF_HASJUMPED) == 0) {
            PlaySound(SND_JUMP);
            LoudNoiseAlert();
            m_playerFlags |= PF_JUMPING | PF_HASJUMPED;
            m_moveState = PMS_JUMP;
            m_swimVerticalDamping = 1.0f;
            m_bSurfaceLock = false;
            MoveJump(cmd);
            // Added after MoveJump has run, so that call still works with the old vertical speed.
            // The return skips the swim movement for this tick.
            m_vVelocity.z += JUMP_OUT_BOOST;
            return;
        }
    } else {
        m_playerFlags &= ~PF_HASJUMPED;
    }

    // Holds a locked swimmer at a fixed depth, closing a quarter of the gap each tick: with water
    // at 100 the target is 59.04, and a pawn at 51.04 rises by 2. Where the water is too shallow
    // the height is left alone, or the pawn would be pulled into the floor. A pitch of 40 degrees
    // or more suspends the pull.
    if (m_pitch < zavMath::Deg2Rad(40.0f) && m_bSurfaceLock && m_pSector != nullptr) {
        const float target = GetWaterHeight() - SURFACE_DEPTH;
        if (target > Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y)) {
            Ease(m_vOrigin.z, target, 0.25f);
        }
    }

    AccelerateSwim(cmd);
    CollisionMove(PUPPET_MASK_SWIM);
}

void zavPuppet::MoveUnderwater(const playerCommand_s &cmd) {
    UpdateAirTime();

    SettleViewPitch();
    Look(cmd);
    Ease(m_strokeBoost, 0.0f, 0.025f);
    m_groundTilt = m_groundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
    m_viewGroundTilt = m_viewGroundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
    m_swimStrokeTimer -= TICK;

    m_underwaterBobPhase += m_underwaterBobStep;
    Ease(m_underwaterBobStep, 1.0f, 0.05f);
    Ease(m_swimVerticalDamping, m_friction, DAMPING_RATE);
    if (m_moveSpeed.UnitSq() <= 0.01f) {
        Ease(m_buoyancy, IDLE_BUOYANCY, 1.0f / 6.0f);
    }

    AccelerateSwim(cmd);

    const float h = m_pSector != nullptr ? m_vOrigin.z - Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) : 0.0f;
    const float k = h * 0.125f;
    // Fades the sinking pull after AccelerateSwim has used it, faster near the floor: up to 16
    // units above it half is lost each tick, at 80 units a tenth. The lower bound of 2 also
    // prevents a division by zero when there is no sector.
    Ease(m_buoyancy, 0.0f, 1.0f / (k > 2.0f ? k : 2.0f));

    CollisionMove(PUPPET_MASK_SWIM);
}

void zavPuppet::MoveAntiGravity(const playerCommand_s &cmd) {
    SettleViewPitch();
    Look(cmd);
    m_groundTilt = m_groundTilt.Slerp(zavQuat(), 1.0f / 32.0f);
    m_viewGroundTilt = m_viewGroundTilt.Slerp(zavQuat(), 1.0f / 32.0f);

    Ease(m_swimVerticalDamping, m_friction, DAMPING_RATE);
    Ease(m_buoyancy, IDLE_BUOYANCY, 1.0f / 3.0f);

    AccelerateSwim(cmd);
    // Here m_buoyancy lifts, while under water it pulls down. It is added after m_vMovement was
    // built, so it enters the movement from the next tick on.
    m_vVelocity.z += m_buoyancy;
    CollisionMove(PUPPET_MASK_SWIM);

    if (!InAntiGravity()) {
        m_moveState = PMS_GROUND;
    }
}

// Anti-gravity reuses the water levels: the area needs its flag and the pawn must be at
// WLT_BETWEEN or beyond. The qualified call takes zavWorldObject's own reading, bypassing an
// override.
bool zavPuppet::InAntiGravity() {
    const zavArea *area = CurrentArea();
    return area != nullptr && (area->flags & AAF_ANTIGRAVITY) && zavWorldObject::GetWaterLevel() >= WLT_BETWEEN;
}

// Falls in a straight line from 1 at 55 seconds to 0 at 70; 62.5 seconds gives 0.5. Drowning needs
// its own test because UpdateAirTime winds the clock back below 70, which would read as some air
// left.
float zavPuppet::AirLeft() const {
    if (m_bDrowning) {
        return 0.0f;
    }
    const float used = (m_underwaterTime - 55.0f) / 15.0f;
    return 1.0f - (used < 1.0f ? used : 1.0f);
}

// Past DROWN_AFTER this deals damage at intervals without a second timer: it winds the clock back
// by the wait, so the next hit comes when 70 is passed again. Lower health means harder hits: at
// 100 health the damage is 2 and the wait 1 second, at 50 it is 4 and 0.6.
void zavPuppet::UpdateAirTime() {
    m_underwaterTime += TICK;
    if (!(m_underwaterTime > DROWN_AFTER)) {
        return;
    }
    const int health = m_health;
    const int left = 150 - health > 1 ? 150 - health : 1;
    const int damage = left / 25 > 1 ? left / 25 : 1;
    const float wait = static_cast<float>(health) / 100.0f;
    m_underwaterTime -= wait > 0.6f ? wait : 0.6f;

    // Drowning is never absorbed by armour; a pawn nobody plays takes no
    // damage (OnDamage).
    if (m_pPlayer != nullptr) {
        const int16_t kept = m_pPlayer->PutArmorAside();
        OnDamage(this, nullptr, damage);
        m_pPlayer->TakeBackArmor(kept);
    }
    m_bDrowning = true;
}

// Called with the old level; m_waterLevel already holds the new one. Each branch that changes the
// move state also resets what the former state left behind.
void zavPuppet::WaterLevelChanged(int previous) {
    const int level = m_waterLevel;
    const zavArea *area = CurrentArea();

    if (previous < WLT_BETWEEN) {
        // Water no deeper than a step is walked through.
        if (area == nullptr || m_pSector == nullptr ||
            area->WaterHeight() - Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) < m_stepHeight) {
            return;
        }
    }

    if (level == WLT_UNDER) {
        PlaySound(SND_DIVE);
        if (m_pPlayer != nullptr) {
            m_pPlayer->SelectUnderwaterWeapon();
        }
        m_moveState = PMS_UNDERWATER;
        m_bSurfaceLock = false;
        m_playerFlags &= ~(PF_JUMPING | PF_HASJUMPED | PF_NOAIRFRICTION);
        m_underwaterBobStep = 50.0f;
        m_strokeBoost = 0.0f;
        m_underwaterTime = 0.0f;
        m_buoyancy = 0.0f;
        m_vVelocity.x *= 0.5f;
        m_vVelocity.y *= 0.5f;
        m_bDrowning = false;
        RunOnEnterWater();
        if (!Locked() && soundSystem != nullptr) {
            soundSystem->StopMusic();
            zavArray<zavStr> &music = gameDefs.MusicLookup();
            if (music.Length() > UNDERWATER_MUSIC && music[UNDERWATER_MUSIC].Length() > 0) {
                soundSystem->PlayMusic(music[UNDERWATER_MUSIC], true,
                                       "the underwater music, entry 100 of the music list (defs/fileLookup.txt)");
            }
        }
        return;
    }

    if (level == WLT_BETWEEN && area != nullptr && (area->flags & AAF_SHALLOWWATER) == 0) {
        m_moveState = PMS_SURFACESWIM;
        m_strokeBoost = 0.0f;
        if (previous == WLT_UNDER) {
            PlaySound(m_bDrowning ? SND_BIG_GASP : SND_SMALL_GASP);
            if (m_pPlayer != nullptr) {
                m_pPlayer->RestoreLandWeapon();
            }
            // Stops the rise, or speed gained under water would carry the pawn past the surface
            // where the lock is to hold it.
            m_vVelocity.z = 0.0f;
            m_moveSpeed.z = 0.0f;
            m_bSurfaceLock = true;
            m_underwaterTime = 0.0f;
            m_bDrowning = false;
            m_swimVerticalDamping = m_friction;
        }
        return;
    }

    // A jump out of the water has already set PMS_JUMP in MoveSurfaceSwim; zeroing the speed here
    // would cancel its lift, so that state is left alone.
    if ((level == WLT_INVALID || level == WLT_OVER) && m_moveState != PMS_GROUND && m_moveState != PMS_JUMP) {
        m_moveState = PMS_GROUND;
        m_vVelocity.z = 0.0f;
        m_moveSpeed.z = 0.0f;
        m_bSurfaceLock = false;
        m_swimVerticalDamping = m_friction;
    }
}

// Three sines of the level's tick count run at different rates, so the axes drift out of step. At
// full rate the x sine takes about 180 ticks, or 3 seconds, per cycle; under water the halved rate
// doubles that.
void zavPuppet::UnderwaterSway() {
    const float t = static_cast<float>(levelState.Ticks());
    const float k = m_moveState == PMS_UNDERWATER ? 0.5f : 1.0f;
    Ease(m_bobOffset.x, std::sin(0.035f * k * t) * 0.011f, 0.5f);
    Ease(m_bobOffset.y, std::sin(0.052f * k * t) * 0.014f, 0.5f);
    Ease(m_bobOffset.z, std::sin(0.027f * k * t) * 0.018f, 0.5f);
}
