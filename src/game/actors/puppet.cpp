// The player pawn: creation, definition, reset and placement, noise alerts,
// damage, death, collision, level start and the per-tick rotation.
#include "game/actors/puppet.h"

#include <cmath>
#include <cstring>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/pawnPlayer.h"
#include "game/base/flowEvents.h"
#include "game/base/gameScripts.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/world/sector.h"

ZAV_LISTED_CLASS_DECLARATION(zavActor, zavPuppet)

namespace {

constexpr int HUD_FLASH = 192;
constexpr float DEATH_BUOYANCY = 0.1024f;

}  // namespace

zavPuppet::zavPuppet()
    : m_pPlayer(nullptr),
      m_moveSpeed(0.0f, 0.0f, 0.0f),
      m_playerFlags(0),
      m_bDeathAnim(false),
      m_viewHeight(0.0f),
      m_jumpVelocity(0.0f),
      m_viewPitchOffset(0.0f),
      m_strafeRoll(0.0f),
      m_bobAmount(0.0f),
      m_climbSpeed(0.0f),
      m_climbTimer(0.0f),
      m_climbRollVelocity(0.0f),
      m_climbPitchVelocity(0.0f),
      m_climbPitchKick(0.0f),
      m_climbRollKick(0.0f),
      m_climbPitch(0.0f),
      m_bClimbKick(false),
      m_landingViewOffset(0.0f),
      m_swimStrokeTimer(0.0f),
      m_swimVerticalDamping(1.0f),
      m_buoyancy(0.0f),
      m_strokeBoost(0.0f),
      m_underwaterBobPhase(0.0f),
      m_underwaterBobStep(0.0f),
      m_underwaterTime(0.0f),
      m_bDrowning(false),
      m_recoilPitch(0.0f),
      m_savedHeight(0.0f),
      m_savedViewHeight(0.0f),
      m_groundTilt(0.0f, 0.0f, 0.0f, 1.0f),
      m_viewGroundTilt(0.0f, 0.0f, 0.0f, 1.0f),
      m_pushVelocity(0.0f, 0.0f),
      m_bClimbHand(false),
      m_bSurfaceLock(false),
      m_modelHeadNode(0),
      m_moveState(PMS_GROUND),
      m_waterLevel(WLT_INVALID),
      m_pLastArea(nullptr),
      m_lastAreaFlags(0) {
    // Its collide handler keeps contacts to itself; the static objects it
    // meets widen by its radius.
    m_traits.queryableMoves = false;
    m_traits.widensStaticObjects = true;
}

// Sets both pointers together so the plain and the typed view of the pawn cannot disagree; null
// clears both.
void zavLevelPawn::Set(zavPuppet *pawn) {
    m_pObject = pawn;
    m_pPuppet = pawn;
}

zavPuppet::~zavPuppet() {
    // Covers a pawn destroyed without Remove. The comparison matters: a later pawn may have
    // registered itself, and an old one going away must not clear that entry.
    if (levelPawn.Object() == this) {
        levelPawn.Set(nullptr);
    }
}

void zavPuppet::Remove() {
    if (levelPawn.Object() == this) {
        levelPawn.Set(nullptr);
    }
    zavActor::Remove();
}

void zavPuppet::Spawn() { ReadDefinition(); }

void zavPuppet::ReadDefinition() {
    // The map's pawn waits for the player to take it (the map load's end). A
    // pawn spawned into a running level (a script's second type-0 actor)
    // answers to the player of the pawn before it: both follow his command.
    if (const zavPuppet *previous = levelPawn.Puppet(); previous != nullptr && previous != this) {
        m_pPlayer = previous->m_pPlayer;
    }
    // Must follow the lookup above, because Set overwrites the previous pawn that m_pPlayer is
    // copied from.
    levelPawn.Set(this);

    // Without a definition the tuning keeps the key table's defaults.
    if (m_pDefinition != nullptr) {
        const zavDict &d = *m_pDefinition;
        tuning_t &t = m_tuning;
        d.GetInt("player.modelHeadNode", m_modelHeadNode, 0);
        d.GetFloat("player.viewHeight", m_viewHeight, 0.0f);
        d.GetFloat("player.groundForwardSpeed", t.groundForwardSpeed, 10.24f);
        // Backward speeds are signed: the default is the forward speed negated, while the backward
        // acceleration below stays positive.
        d.GetFloat("player.groundBackwardSpeed", t.groundBackwardSpeed, -10.24f);
        d.GetFloat("player.groundStrafeSpeed", t.groundStrafeSpeed, 10.24f);
        d.GetFloat("player.groundForwardAccel", t.groundForwardAccel, 0.05f);
        d.GetFloat("player.groundBackwardAccel", t.groundBackwardAccel, 0.05f);
        d.GetFloat("player.groundStrafeAccel", t.groundStrafeAccel, 0.05f);
        d.GetFloat("player.groundDeaccel", t.groundDeaccel, 0.5f);
        d.GetFloat("player.swimForwardSpeed", t.swimForwardSpeed, 10.24f);
        d.GetFloat("player.swimBackwardSpeed", t.swimBackwardSpeed, -10.24f);
        d.GetFloat("player.swimStrafeSpeed", t.swimStrafeSpeed, 10.24f);
        d.GetFloat("player.swimForwardAccel", t.swimForwardAccel, 0.05f);
        d.GetFloat("player.swimBackwardAccel", t.swimBackwardAccel, 0.05f);
        d.GetFloat("player.swimStrafeAccel", t.swimStrafeAccel, 0.05f);
        d.GetFloat("player.swimDeaccel", t.swimDeaccel, 0.5f);
    }
    // Has to come after the keys are read, since Reset copies m_viewHeight into m_savedViewHeight.
    Reset();
}

void zavPuppet::Reset() {
    m_moveState = PMS_GROUND;
    m_viewPitchOffset = 0.0f;
    m_strafeRoll = 0.0f;
    m_bobOffset.Clear();
    m_bobAmount = 0.0f;
    m_landingViewOffset = 0.0f;
    m_swimStrokeTimer = 0.0f;
    m_strokeBoost = 0.0f;
    m_underwaterBobPhase = 0.0f;
    m_underwaterBobStep = 0.0f;
    m_underwaterTime = 0.0f;
    m_recoilPitch = 0.0f;
    m_climbRollVelocity = 0.0f;
    m_climbPitchVelocity = 0.0f;
    m_climbPitchKick = 0.0f;
    m_climbRollKick = 0.0f;
    m_bDrowning = false;
    m_bClimbKick = false;
    m_bClimbHand = false;
    m_bSurfaceLock = false;
    m_bDeathAnim = false;
    m_swimVerticalDamping = 1.0f;
    m_buoyancy = 0.0f;
    // Sampled from the pawn's present place, not cleared like the fields around it.
    m_waterLevel = GetWaterLevel();
    // Only this flag is dropped; the other player flags, PF_GOD and PF_FLY among them, pass
    // through a reset.
    m_playerFlags &= ~PF_PREVENTDEATHCAM;
    m_savedHeight = m_height;
    m_savedViewHeight = m_viewHeight;
    m_pLastArea = nullptr;
    m_lastAreaFlags = 0;
    m_pushVelocity = zavVec2(0.0f, 0.0f);
}

// Moves the pawn, corrects a position outside the given sector, and stops it facing the given way.
// Without a sector, the floor height and last area keep their old values.
void zavPuppet::PlaceAt(const zavVec3 &position, float yaw, zavSector *sector) {
    if (sector != nullptr) {
        m_pSector = sector;
        LinkToSector();
        if (zavCModel::PointInside(sector, position)) {
            m_vOrigin = position;
        } else {
            // The position is outside the sector, so the average of its three floor corners is
            // used, a point on the floor triangle. Corners (0, 0, 0), (96, 0, 0) and (0, 96, 48)
            // give (32, 32, 16).
            const zavMapVertex *const *v = sector->vertex;
            m_vOrigin = zavVec3((v[0]->x + v[1]->x + v[2]->x) / 3.0f, (v[0]->y + v[1]->y + v[2]->y) / 3.0f,
                                (v[0]->floorZ + v[1]->floorZ + v[2]->floorZ) / 3.0f);
        }
        // Measured after the origin is settled, because a sloped floor has a different height at
        // each point.
        m_floorHeight = Sector_FloorHeight(sector, m_vOrigin.x, m_vOrigin.y);
        m_pLastArea = sector->area;
        m_lastAreaFlags = sector->area != nullptr ? sector->area->flags : 0;
    } else {
        // No sector to check against: the position is taken as given.
        m_vOrigin = position;
    }
    // The pawn's yaw is stored half a turn from the one passed in: 0 becomes pi.
    m_yaw = yaw + zavMath::pi;
    m_pitch = 0.0f;
    m_roll = 0.0f;
    m_vVelocity.Clear();
    // Linked last, when the origin has its final value.
    LinkToGrid();
}

// Acts only on a change. Tick calls this every tick, so without the flag tests a flying pawn would
// have its velocity cleared each time and could not build up speed.
void zavPuppet::SetFly(bool on) {
    if (on) {
        if ((m_playerFlags & PF_FLY) == 0) {
            m_playerFlags |= PF_FLY;
            m_vVelocity.Clear();
        }
    } else if (m_playerFlags & PF_FLY) {
        m_playerFlags &= ~PF_FLY;
        UpdateSectorAtPosition();
    }
}

// Pass a single bit. With two, one could go on while the other goes off, and the result would
// still read as on.
bool zavPuppet::TogglePlayerFlag(uint32_t flag) {
    m_playerFlags ^= flag;
    const bool on = (m_playerFlags & flag) != 0;
    if (on) {
        m_vVelocity.Clear();
    } else {
        UpdateSectorAtPosition();
    }
    return on;
}

void zavPuppet::SetGod(bool on) { m_playerFlags = on ? (m_playerFlags | PF_GOD) : (m_playerFlags & ~PF_GOD); }

void zavPuppet::QuietNoiseAlert() { noiseEvents.Add(AINOISE_QUIET, m_vOrigin, AreaID()); }
void zavPuppet::LoudNoiseAlert() { noiseEvents.Add(AINOISE_LOUD, m_vOrigin, AreaID()); }

void zavPuppet::RunOnPickup(zavActor *pickup) {
    // A dead pawn's script hears of no pickup, though the pickup itself has already been collected
    // by then.
    if ((m_playerFlags & PF_DEAD) || m_pScriptObject == nullptr) {
        return;
    }
    m_pScriptObject->OnPickup(pickup);
}

bool zavPuppet::RunOnArmorDamage(zavWorldObject *instigator, zavDict *def, int amount) {
    if (m_pScriptObject == nullptr) {
        return false;
    }
    // The script expects an actor, so when the instigator is null or some other kind of object the
    // pawn itself is named as the source.
    zavActor *by =
        instigator != nullptr && instigator->InstanceOf(&zavActor::Type) ? static_cast<zavActor *>(instigator) : this;
    return m_pScriptObject->OnArmorDamage(by, def, amount);
}

void zavPuppet::RunOnEnterWater() {
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnEnterWater();
    }
}

void zavPuppet::CreateScriptObject(const zavStr &className) {
    AdoptScriptObject(gameScripts->CreatePlayerScript(this, className), className);
}

zavArea *zavPuppet::CurrentArea() const { return m_pSector != nullptr ? m_pSector->area : nullptr; }

// A pawn without a player counts as locked. OnDamage relies on this: it uses m_pPlayer with no
// null test of its own once Locked has returned false.
bool zavPuppet::Locked() const { return m_pPlayer == nullptr || m_pPlayer->Locked(); }

bool zavPuppet::NearFloor() const {
    if (m_pSector == nullptr) {
        return false;
    }
    const zavArea *area = m_pSector->area;
    // Over a death pit the pawn is never near the floor, whatever its height.
    if (area != nullptr && (area->flags & AAF_DEATHPIT)) {
        return false;
    }
    // Over a floor at 64, a height of 64.4 is near and 64.6 is not. A pawn below the floor gives a
    // negative difference and counts as near.
    return m_vOrigin.z - Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) <= 0.5f;
}

void zavPuppet::Tick() {
    zavActor::Tick();

    const uint32_t cheats = runState.CheatFlags();
    // The cheat bit only switches PF_GOD on here, while flying follows its bit both ways on every
    // tick.
    if (cheats & GCF_INVINCIBLE) {
        m_playerFlags |= PF_GOD;
    }
    SetFly((cheats & GCF_FLY) != 0);

    // Whatever took the health away, a pawn with PF_GOD is brought back to 1 on its next tick.
    if ((m_playerFlags & PF_GOD) && m_health <= 0) {
        m_health = 1;
    }
    if (!g_headbob.GetBool()) {
        m_groundTilt = zavQuat();
        m_viewGroundTilt = zavQuat();
    }

    // qRotation (x) (p (x) groundTilt), (x) the Hamilton product; the
    // engine's operator* takes its operands the other way round.
    const float a = -(m_climbPitch + m_viewPitchOffset);
    // A horizontal axis that turns with the yaw: (-1, 0, 0) at yaw 0 and (0, 1, 0) at a quarter
    // turn. It has unit length at every yaw, so it needs no normalizing.
    const zavVec3 axis(-std::cos(m_yaw), std::sin(m_yaw), 0.0f);
    const zavQuat p(a, axis);
    // The tilt is multiplied onto the rotation the base tick left, so this must stay after
    // zavActor::Tick.
    m_qRotation = (m_groundTilt * p) * m_qRotation;
}

void zavPuppet::OnDamage(zavWorldObject *instigator, zavDict *def, int amount) {
    // Zero and negative amounts skip the whole block and go to the base actor, whatever the flags,
    // lock or armour.
    if (amount > 0) {
        // The order counts: Locked is true when there is no player, which stops the test before
        // SpiritTime is read through a null pointer.
        if ((m_playerFlags & (PF_DEAD | PF_GOD)) || Locked() || m_pPlayer->SpiritTime() > 1.0f / 60.0f) {
            return;
        }
        // Any armour at all takes the entire hit: with 5 armour and a hit of 50, the armour ends
        // at 0 and health is untouched.
        if (m_pPlayer->Armor() > 0) {
            hudEvents.Add(HUDEV_ARMOR_FLASH, HUD_FLASH);
            // Called before WearArmor, so the script still sees the armour as it was before the
            // hit. Its answer is not used here.
            RunOnArmorDamage(instigator, def, amount);
            m_pPlayer->WearArmor(amount);
            return;
        }
        // Only damage without an instigator makes this noise, and only when it got past the
        // armour.
        if (instigator == nullptr) {
            LoudNoiseAlert();
        }
        hudEvents.Add(HUDEV_DAMAGE_FLASH, HUD_FLASH);
    }
    zavActor::OnDamage(instigator, def, amount);
}

void zavPuppet::OnDeath(zavWorldObject *killer, zavDict *def) {
    // Read before the base actor handles the death, so nothing done there can change which ending
    // is chosen.
    const bool swimming = m_moveState == PMS_SURFACESWIM || m_moveState == PMS_UNDERWATER;
    zavActor::OnDeath(killer, def);
    m_playerFlags |= PF_DEAD;
    // The flag works once: it is cleared here and ends the routine, so this death has no buoyancy,
    // shot, lock or animation. PF_DEAD is already set by then.
    if (m_playerFlags & PF_PREVENTDEATHCAM) {
        m_playerFlags &= ~PF_PREVENTDEATHCAM;
        return;
    }
    if (swimming) {
        m_buoyancy = DEATH_BUOYANCY;
    }
    // Two endings: with the cvar on, a shot is requested and nothing more is done here; otherwise
    // control is locked, the weapon holstered and the animation played on the pawn.
    if (g_showplayerdeath.GetBool()) {
        levelRequests.Shot(swimming ? LEVELSHOT_DEATH_WATER : LEVELSHOT_DEATH);
        return;
    }
    if (m_pPlayer != nullptr) {
        m_pPlayer->Lock();
        m_pPlayer->HolsterWeapon();
    }
    // Set even when no animation is found below.
    m_bDeathAnim = true;
    const zavAnimation *anim = m_animState.FindAnim(swimming ? PUPPET_ANIM_DEATH_WATER : PUPPET_ANIM_DEATH);
    if (anim != nullptr) {
        m_animState.Start(anim, m_animSpeed, 0);
    }
}

bool zavPuppet::OnCollide(zavCModel *cm) {
    const uint32_t result = cm->ClipResult();
    if ((m_moveState == PMS_GROUND || m_moveState == PMS_JUMP) && (result & CLIPRESULT_ADJUSTED) == 0 &&
        cm->EndSector() != nullptr) {
        zavSector *s = cm->EndSector();
        const float z = m_vOrigin.z;
        // All three corners of the floor ahead lie below the pawn, so there is nothing to climb
        // and the contact is accepted. This early way out leaves m_pushVelocity as it was.
        if (s->vertex[0]->floorZ < z && s->vertex[1]->floorZ < z && s->vertex[2]->floorZ < z) {
            return true;
        }
        if (zavCModel::CheckSteepSlope(s, m_yaw)) {
            StartClimb(s);
            // The move must end where the wall begins. The model's slide
            // vector is its own (not const) state seen through a const view.
            const_cast<zavVec3 &>(cm->Movement()).Clear();
            return false;
        }
    }
    if ((result & CLIPRESULT_CEILING) && m_pSector != nullptr) {
        const zavVec3 n = m_pSector->ceilingPlane.Normal();
        // The normal points down, so this range means a ceiling tilted between about 22 and 60
        // degrees. Flatter and steeper ones fall through to the end, where the push is cleared.
        if (n.z >= -0.925f && n.z < -0.5f) {
            const float s = std::sqrt(m_vMovement.x * m_vMovement.x + m_vMovement.y * m_vMovement.y);
            // The push builds up with each contact, against the horizontal part of the normal.
            // With a normal of (0.6, 0, -0.8), a horizontal movement of 10 and a friction of 0.9,
            // x changes by -0.6 * 10 * 0.9 * 0.15 = -0.81.
            m_pushVelocity.x -= n.x * s * m_friction * 0.15f;
            m_pushVelocity.y -= n.y * s * m_friction * 0.15f;
            // With little speed on this axis the push is damped by friction; otherwise it stays
            // whole and the vertical velocity is stopped.
            if (std::fabs(m_moveSpeed.y) < 0.1f) {
                m_pushVelocity.x *= m_friction;
                m_pushVelocity.y *= m_friction;
            } else {
                m_vVelocity.z = 0.0f;
            }
            return true;
        }
    }
    // Reached when neither a climb nor a sloped ceiling applied, so a push from an earlier contact
    // ends here.
    m_pushVelocity = zavVec2(0.0f, 0.0f);
    return true;
}

bool zavPuppet::RidesMovingFloor() const {
    // Only the rising part of a jump is cut loose from a moving floor; once the pawn falls, the
    // base actor decides again.
    return !(m_moveState == PMS_JUMP && m_vVelocity.z > 0.0f) && zavActor::RidesMovingFloor();
}

void zavPuppet::OnOutOfBounds() {
    // Locked also covers a pawn with no player, and a pawn already in the death pit state must not
    // ask for a second death.
    if (Locked() || m_moveState == PMS_DEATHPIT) {
        return;
    }
    levelRequests.PlayerDeath(false);
}

void zavPuppet::OnBeginLevel() {
    zavActor::OnBeginLevel();
    if (m_pPlayer != nullptr) {
        // Set after the base call, so the player's health wins over whatever the base actor put
        // there.
        m_health = m_pPlayer->Health();
    }
    m_pLastArea = CurrentArea();
    m_lastAreaFlags = m_pLastArea != nullptr ? m_pLastArea->flags : 0;
}
