// The player's weapons: definition, ammunition tables, the fire state
// machine, raising and holstering, sway and bob, projectiles.
#include "game/player/playerWeapon.h"
#include "game/base/gameScripts.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "framework/session.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/collision/cmodel.h"
#include "game/effects/fxManager.h"
#include "game/player/player.h"
#include "game/sound/soundShaderPlay.h"
#include "game/world/sector.h"
#include "platform/system.h"

// Drives the weapon a player holds, from the ammunition tables through firing to its place in
// view. SetupAmmo fills the tables first, and SpawnForIndex then copies its index's two records
// into a hidden actor. Raise makes that actor visible; from then on UpdateFire turns the attack
// button into script callbacks, while Tick moves the fire state on from the animation flags. Both
// work on m_fireState and the same animation state, so a change to one has to be checked against
// the other. Tick ends in UpdateSway, which places the weapon in view space.
ZAV_LISTED_CLASS_DECLARATION(zavActor, zavPlayerWeapon)

namespace {

constexpr float BLEND_TIME = 8.0f;
constexpr float LOWER_SPEED_SCALE = 0.75f;
constexpr float SWAY_RATE = 0.075f;
constexpr float AIRBORNE_BOB_RATE = 0.005f;
constexpr float LANDING_DIP_RATE = 0.25f;
// 22.5 degrees in radians, about 0.393. UpdateSway uses it to cap a scaled speed, not a real
// angle.
constexpr float MAX_BOB = 22.5f * zavMath::pi / 180.0f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

ammoInfo_s *TableEntry(const zavArray<ammoInfo_s *> &table, int index) {
    // The sign is tested before the cast, since -1 as unsigned would be a huge index. An empty
    // table gives null for every index.
    if (index < 0 || static_cast<unsigned>(index) >= table.Length()) {
        return nullptr;
    }
    return table[static_cast<unsigned>(index)];
}

// One "ammo" / "altAmmo" key of a weapon definition into entry index.
void SetupAmmoEntry(zavArray<ammoInfo_s *> &table, unsigned index, const zavDict &def, const char *nameKey,
                    const char *amountKey, const char *warning) {
    zavStr name;
    // Without the key the entry stays null, which is how a weapon that needs no ammunition is told
    // apart from an empty one.
    if (!def.GetString(nameKey, name)) {
        return;
    }
    ammoInfo_s *ammo = gameDefs.FindAmmo(name.c_str());
    table[index] = ammo;
    if (ammo == nullptr) {
        sys->Warning(warning, name.c_str());
        return;
    }
    int amount = 0;
    // The amount goes into the ammunition record itself, not into the table. If two weapons
    // resolve to the same record, the one with the higher index decides, and a missing amount key
    // counts as 0.
    def.GetInt(amountKey, amount, 0);
    ammo->unused = amount;  // the record's initial amount
}

}  // namespace

// ---- construction and spawn ----

zavPlayerWeapon::zavPlayerWeapon()
    : m_weaponAnimSpeed(4.0f),
      m_pOwner(nullptr),
      m_bobOffset{0.0f, 0.0f},
      m_landingDip(0.0f),
      m_fireState(FS_IDLE),
      m_holdTime(0.0f),
      m_pAmmo(nullptr),
      m_pAltAmmo(nullptr),
      m_bAllowUnderwater(false) {}

void zavPlayerWeapon::Spawn() {
    if (m_pDefinition != nullptr) {
        const zavDict &d = *m_pDefinition;
        d.GetVector("offset", m_vOffset);
        d.GetVector("scale", m_vScale);
        zavStr model;
        if (d.GetString("model", model)) {
            zavStr anim;
            d.GetString("anim", anim);
            SetModel(model, anim);
        }
        d.GetString("readySound", m_readySound);
        m_bAllowUnderwater = DefinitionAllowsUnderwater(&d);
    }
    // Set outside the definition check, so a weapon without a definition also gets its origin from
    // its offset.
    m_vOrigin = m_vOffset;
    m_flags |= AF_ALWAYSACTIVE;
}

// The cast relies on the class name given to the factory, so the two must change together. The
// ammunition pointers are copied here once: a weapon spawned before SetupAmmo gets null for both,
// and rebuilding the tables later does not update it.
zavPlayerWeapon *zavPlayerWeapon::SpawnForIndex(int index, zavDict *def, int type, int sector, zavPlayer *owner) {
    zavActor *actor = actorFactory.SpawnActor("zavPlayerWeapon", def, type, 0.0f, 0.0f, 0.0f, 0.0f, sector);
    if (actor == nullptr) {
        return nullptr;
    }
    auto *weapon = static_cast<zavPlayerWeapon *>(actor);
    weapon->m_pOwner = owner;
    weapon->m_pAmmo = AmmoForIndex(index);
    weapon->m_pAltAmmo = AltAmmoForIndex(index);
    weapon->m_flags |= AF_HIDDEN;
    // At rest, with nothing playing: a switch away from a weapon that was
    // never raised (bare hands at the start) must not wait for a lowering.
    weapon->m_animState.MarkAtRest();
    return weapon;
}

// ---- ammunition tables ----

void zavPlayerWeapon::SetupAmmo(int count) {
    // Clearing first means that a count of 0 or less leaves both tables empty instead of keeping
    // the old ones.
    ClearAmmo();
    if (count <= 0) {
        return;
    }
    const auto n = static_cast<unsigned>(count);
    zavArray<ammoInfo_s *> ammoTable;
    zavArray<ammoInfo_s *> altAmmoTable;
    ammoTable.Resize(n);
    altAmmoTable.Resize(n);
    for (unsigned i = 0; i < n; i++) {
        // Filling stops at the first missing definition, so the entries after it keep the null set
        // here. With a count of 5 and definitions 0 to 2, entries 3 and 4 stay null.
        ammoTable[i] = nullptr;
        altAmmoTable[i] = nullptr;
    }
    // Definitions beyond the count have no entry to fill.
    for (unsigned i = 0; i < n; i++) {
        const zavDict *def = gameDefs.WeaponDefs().GetEntry(static_cast<int>(i));
        if (def == nullptr) {
            break;
        }
        SetupAmmoEntry(ammoTable, i, *def, "ammo", "initialAmmoAmount", "Undefined ammo: %s\n");
        SetupAmmoEntry(altAmmoTable, i, *def, "altAmmo", "initialAltAmmoAmount", "Undefined alt ammo: %s\n");
    }
    gamePlayer.TakeAmmoTables(std::move(ammoTable), std::move(altAmmoTable));
}

bool zavPlayerWeapon::DefinitionAllowsUnderwater(const zavDict *def) {
    int allow = 0;
    return def != nullptr && def->GetInt("allowUnderwater", allow, 0) && allow != 0;
}

ammoInfo_s *zavPlayerWeapon::AmmoForIndex(int index) { return TableEntry(gamePlayer.AmmoTable(), index); }
ammoInfo_s *zavPlayerWeapon::AltAmmoForIndex(int index) { return TableEntry(gamePlayer.AltAmmoTable(), index); }
int zavPlayerWeapon::NumAmmoEntries() { return static_cast<int>(gamePlayer.AmmoTable().Length()); }

void zavPlayerWeapon::ClearAmmo() { gamePlayer.TakeAmmoTables({}, {}); }

// The alternative ammunition is used up first. Once it is at 0 the main record is returned even if
// that is empty or null, so callers must test both the pointer and the amount.
ammoInfo_s *zavPlayerWeapon::ActiveAmmo() const {
    if (m_pAltAmmo != nullptr && m_pAltAmmo->amount > 0) {
        return m_pAltAmmo;
    }
    return m_pAmmo;
}

// ---- helpers ----

zavPuppet *zavPlayerWeapon::Pawn() const { return m_pOwner != nullptr ? levelPawn.Puppet() : nullptr; }

// The underwater idle needs a fully submerged pawn (level 3), a weapon that has that animation,
// and an area without antigravity. A pawn with no current area counts as being in ordinary water.
int zavPlayerWeapon::IdleAnim() const {
    const zavPuppet *pawn = Pawn();
    if (pawn != nullptr && pawn->WaterLevel() == 3 && m_animState.CheckAnimID(ANIM_UNDERWATER_IDLE)) {
        const zavArea *area = pawn->CurrentArea();
        if (area == nullptr || (area->flags & AAF_ANTIGRAVITY) == 0) {
            return ANIM_UNDERWATER_IDLE;
        }
    }
    return ANIM_IDLE;
}

void zavPlayerWeapon::BlendIdle(int idle) {
    m_animState.Blend(idle, m_weaponAnimSpeed, BLEND_TIME, zavAnimState::ANF_LOOP);
}

// Only begins the lowering. OnLower and hiding follow in Tick when the animation has completed its
// cycle. From idle or firing the default speed is 4 * 0.75 = 3; a weapon still being raised goes
// down at the full 4.
void zavPlayerWeapon::StartLowering(float speed) {
    m_fireState = FS_LOWERING;
    m_animState.Blend(ANIM_LOWER, speed, BLEND_TIME, 0);
}

// The loops are stopped on the owner's pawn, so this reaches looping sounds the pawn plays for
// other reasons too.
void zavPlayerWeapon::Hide() {
    m_flags |= AF_HIDDEN;
    StopLoopingSounds();
}

void zavPlayerWeapon::CallBeginFire() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnBeginFire();
}
void zavPlayerWeapon::CallFire() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnFire();
}
void zavPlayerWeapon::CallEndFire() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnEndFire();
}
void zavPlayerWeapon::CallLower() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnLower();
}
void zavPlayerWeapon::CallRaise() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnRaise();
}
void zavPlayerWeapon::CallHoldster() {
    if (m_pScriptObject != nullptr)
        m_pScriptObject->OnHoldster();
}

// ---- tick ----

void zavPlayerWeapon::Tick() {
    if (m_flags & AF_HIDDEN) {
        return;
    }
    // The script ticks before the lock test, so it keeps running while the player is locked. The
    // state machine, the actor's tick and the sway all wait.
    if (m_pScriptObject != nullptr) {
        m_pScriptObject->OnTick();
    }
    if (m_pOwner != nullptr && m_pOwner->Locked()) {
        return;
    }
    // A visible weapon that is no longer the one in hand disappears at once, with no lowering
    // animation and no OnLower.
    if (m_pOwner == nullptr || m_pOwner->Weapon(m_pOwner->CurrentWeapon()) != this) {
        m_flags |= AF_HIDDEN;
        StopLoopingSounds();
        return;
    }

    zavPuppet *pawn = Pawn();
    // ProjectileStart sets this mark on the pawn. It survives while the state is FS_FIRING and is
    // dropped on the first unlocked tick in any other state.
    if (pawn != nullptr && m_fireState != FS_FIRING) {
        pawn->ClearFiredProjectile();
    }
    const int idle = IdleAnim();
    // Read once before the switch, so a blend started in a case below does not change the flags
    // that this tick decides on.
    const uint32_t animFlags = m_animState.Flags();

    switch (m_fireState) {
        case FS_IDLE:
            // A pending switch comes before the idle animations, and is taken up even while a
            // blend is still running.
            if (m_pOwner != nullptr && m_pOwner->PendingWeapon() >= 0) {
                StartLowering(m_weaponAnimSpeed * LOWER_SPEED_SCALE);
                break;
            }
            if ((animFlags & zavAnimState::ANF_BLEND) == 0) {
                // With bobbing on, or in water, the plain idle is used and no walk or run
                // animation is chosen. UpdateSway supplies the movement when bobbing is on.
                if (g_weaponbobbing.GetBool() || idle == ANIM_UNDERWATER_IDLE ||
                    (pawn != nullptr && pawn->WaterLevel() == 2)) {
                    BlendIdle(idle);
                } else {
                    // The absolute value makes walking backwards count like walking forwards. A
                    // speed of 0.05 gives idle, 2.0 gives walk, and 3.84 or more gives run.
                    const float s = pawn != nullptr ? std::fabs(pawn->MoveSpeed().y) : 0.0f;
                    int anim = ANIM_WALK;
                    if (s >= RUN_SPEED) {
                        anim = ANIM_RUN;
                    } else if (s < WALK_SPEED) {
                        anim = idle;
                    }
                    BlendIdle(anim);
                }
            }
            break;

        case FS_RAISING:
            if ((animFlags & zavAnimState::ANF_CYCLECOMPLETED) == 0) {
                if (m_pOwner != nullptr && m_pOwner->PendingWeapon() >= 0) {
                    StartLowering(m_weaponAnimSpeed);
                }
                break;
            }
            // Each tick with the cycle completed adds 0.5, so from 0 the weapon becomes idle on
            // the fourth such tick. A pending switch is not looked at during this hold; FS_IDLE
            // picks it up afterwards.
            m_holdTime += 0.5f;
            if (m_holdTime >= 2.0f) {
                CallRaise();
                m_holdTime = 0.0f;
                m_fireState = FS_IDLE;
                BlendIdle(idle);
            }
            break;

        case FS_LOWERING:
            if (animFlags & zavAnimState::ANF_CYCLECOMPLETED) {
                CallLower();
                Hide();
            }
            break;

        case FS_FIRING:
        case FS_RELEASED:
            // Entering water breaks off the shot for a weapon not allowed there. OnEndFire is not
            // called on this path.
            if (!m_bAllowUnderwater && pawn != nullptr && pawn->InWater()) {
                StartLowering(m_weaponAnimSpeed * LOWER_SPEED_SCALE);
                break;
            }
            if ((animFlags & zavAnimState::ANF_STOPPED) == 0) {
                // An idle animation already playing means that the firing animation has been
                // replaced, so the shot is over without waiting for a stop.
                if (m_animState.PlayingID() == idle) {
                    m_holdTime = 0.0f;
                    m_fireState = FS_IDLE;
                }
                break;
            }
            // A stopped animation is held for two ticks (0.5, then 1.0) before idle. In that time
            // UpdateFire can still start the next shot from the same state.
            m_holdTime += 0.5f;
            if (m_holdTime >= 1.0f) {
                m_holdTime = 0.0f;
                m_fireState = FS_IDLE;
                BlendIdle(idle);
            }
            break;

        case FS_HOLSTERED:
            if (animFlags & zavAnimState::ANF_CYCLECOMPLETED) {
                CallHoldster();
                // The state stays FS_HOLSTERED, so if the completed flag were left set, OnHoldster
                // would be called again on the next tick.
                m_animState.AcknowledgeCycle();
            }
            break;

        default:
            break;
    }

    zavActor::Tick();
    // Has to come last: it writes m_vOrigin afresh, replacing whatever was stored there earlier in
    // the tick.
    UpdateSway();
}

void zavPlayerWeapon::UpdateFire() {
    const bool attack = m_pOwner != nullptr && (m_pOwner->cmd.buttons & 0x1) != 0;
    // A weapon with neither record, such as bare hands, skips the test and can fire without limit.
    // With a main amount of 0 and an alternative of 5 it also goes on; only when both are out does
    // the player change weapon, and then no fire callback runs this tick.
    if (attack && (m_pAmmo != nullptr || m_pAltAmmo != nullptr)) {
        const bool mainEmpty = m_pAmmo == nullptr || m_pAmmo->amount < 1;
        const bool altEmpty = m_pAltAmmo == nullptr || m_pAltAmmo->amount < 1;
        if (mainEmpty && altEmpty) {
            m_pOwner->PrevWeapon();
            return;
        }
    }

    switch (m_fireState) {
        case FS_IDLE:
            if (attack) {
                CallBeginFire();
                m_fireState = FS_FIRING;
            }
            break;
        case FS_FIRING:
        case FS_RELEASED:
            // Once the animation has stopped, a held button begins a new shot, which gives
            // automatic fire. With the button up, OnFire still runs until Tick returns the state
            // to idle.
            if (m_animState.Stopped()) {
                if (attack) {
                    CallBeginFire();
                    m_fireState = FS_FIRING;
                } else {
                    CallFire();
                }
                break;
            }
            // The change to FS_RELEASED makes OnEndFire run once per release. Pressing again while
            // the animation still plays has no effect until it stops.
            if (m_fireState == FS_FIRING && !attack) {
                CallEndFire();
                m_fireState = FS_RELEASED;
            }
            CallFire();
            break;
        default:
            break;
    }
}

void zavPlayerWeapon::Raise() {
    m_flags &= ~AF_HIDDEN;
    m_fireState = FS_RAISING;
    // A weapon without this animation still enters FS_RAISING, and Tick then judges it by the
    // flags of whatever the animation state holds.
    if (const zavAnimation *anim = m_animState.FindAnim(ANIM_RAISE)) {
        m_animState.Start(anim, m_weaponAnimSpeed, 0);
    }
    if (m_readySound.Length() > 0) {
        SoundShader_PlayShader(m_readySound, 1.0f, nullptr, nullptr, false, false,
                               "a weapon's readySound (defs/weaponInfo.txt)");
    }
}

// Plays the lowering animation but ends in OnHoldster instead of OnLower, and does not hide the
// weapon. UpdateFire ignores this state, so the weapon cannot fire until Raise is called.
void zavPlayerWeapon::Holster() {
    m_fireState = FS_HOLSTERED;
    if (const zavAnimation *anim = m_animState.FindAnim(ANIM_LOWER)) {
        m_animState.Start(anim, m_weaponAnimSpeed * LOWER_SPEED_SCALE, 0);
    }
}

void zavPlayerWeapon::UpdateSway() {
    zavPuppet *pawn = Pawn();

    if (g_weaponbobbing.GetBool()) {
        if (pawn != nullptr && pawn->OnGround()) {
            // At a forward speed of 3.84, a is 0.23, for a swing of about 3.7 sideways and 1.8 up
            // and down. The cap is reached at a speed of about 6.5. The vertical sine runs at
            // twice the rate, so the weapon dips twice per sideways swing.
            float a = std::fabs(pawn->MoveSpeed().y * 0.06f);
            if (a > 0.001f) {
                if (a > MAX_BOB) {
                    a = MAX_BOB;
                }
                const float m = static_cast<float>(session.m_time);
                m_bobOffset[0] = std::sin(m * 0.007f) * 16.0f * a;
                m_bobOffset[1] = std::sin(m * 0.014f) * 8.0f * a;
            }
        } else {
            m_bobOffset[0] -= m_bobOffset[0] * AIRBORNE_BOB_RATE;
            m_bobOffset[1] -= m_bobOffset[1] * AIRBORNE_BOB_RATE;
        }
    }

    // Each angle moves 7.5 percent of the way to its target per tick: the command's turn for yaw
    // and pitch, the negated pawn roll for roll. Without an owner or pawn the target is 0 and the
    // weapon settles back to the centre.
    m_yaw = m_yaw - m_yaw * SWAY_RATE;
    m_pitch = m_pitch - m_pitch * SWAY_RATE;
    m_roll = m_roll - m_roll * SWAY_RATE;
    if (m_pOwner != nullptr) {
        m_yaw += m_pOwner->cmd.yawDelta * SWAY_RATE;
        m_pitch += m_pOwner->cmd.pitchDelta * SWAY_RATE;
    }
    if (pawn != nullptr) {
        m_roll -= (pawn->Roll() * 0.5f + pawn->StrafeRoll()) * SWAY_RATE;
    }

    m_yaw = Clamp(m_yaw, -MAX_SWAY, MAX_SWAY);
    m_pitch = Clamp(m_pitch, -MAX_SWAY, MAX_SWAY);
    m_roll = Clamp(m_roll, -MAX_SWAY_ROLL, MAX_SWAY_ROLL);

    float dipTarget = 0.0f;
    if (pawn != nullptr) {
        const float up = pawn->Velocity().z > 0.0f ? pawn->Velocity().z : 0.0f;
        dipTarget = pawn->LandingViewOffset() - 2.0f * up;
    }
    // Covers a quarter of the remaining distance per tick. Rising at 4 with no landing offset
    // gives a target of -8, so the dip goes from 0 to -2, then -3.5.
    m_landingDip += (dipTarget - m_landingDip) * LANDING_DIP_RATE;

    // Built from the fixed offset every tick, so bob and dip do not add up over time.
    m_vOrigin.x = m_vOffset.x + m_bobOffset[0];
    m_vOrigin.y = m_vOffset.y + m_bobOffset[0];
    m_vOrigin.z = m_vOffset.z + m_landingDip + m_bobOffset[1];
}

// ---- sounds and script object ----

void zavPlayerWeapon::PlaySound(const zavStr &shader) {
    if (zavPuppet *pawn = Pawn()) {
        pawn->PlaySound(shader);
    }
}

void zavPlayerWeapon::StopSounds() {
    if (zavPuppet *pawn = Pawn()) {
        pawn->StopSounds();
    }
}

void zavPlayerWeapon::StopLoopingSounds() {
    if (zavPuppet *pawn = Pawn()) {
        pawn->StopLoopingSounds();
    }
}

void zavPlayerWeapon::CreateScriptObject(const zavStr &className) {
    AdoptScriptObject(gameScripts->CreateWeaponScript(this, className), className);
}

// ---- script methods ----

bool zavPlayerWeapon::ProjectileStart(float x, float y, float z, bool adjust, zavVec3 &start, zavSector *&sector) {
    zavPuppet *pawn = Pawn();
    if (pawn == nullptr) {
        return false;
    }
    if (adjust) {
        float fov = 74.0f;
        if (zavCvar *cv = Cvar_Find("r_fov")) {
            fov = cv->GetFloat();
        }
        // A field of view of 0 or less (or NaN) has no sensible correction.
        if (fov > 0.0f) {
            // At a field of view of 47.5 k is 1 and nothing changes. At the default 74 it is about
            // 0.58, which pulls y in to 58 percent and lifts z by about 0.84.
            const float k = std::pow(47.5f / fov, fov / 60.0f);
            y = y * k;
            z = z + 2.0f * (1.0f - k);
        }
    }

    pawn->MarkFiredProjectile();
    start = pawn->Origin();
    start.z += pawn->ViewHeight() + pawn->LandingViewOffset();
    start += zavVec3(x, y, z) * pawn->Rotation();

    sector = pawn->FindSectorAtPoint(start, FIRE_CLIP_FLAGS);
    // Where the sweep stopped: the effect never starts beyond a wall. Only the
    // collision model knows it, and only after a sweep it actually ran.
    if (pawn->Sector() != nullptr && cmodel.MoveObjectPtr() == pawn) {
        start.x = cmodel.InterceptVector().x;
        start.y = cmodel.InterceptVector().y;
    }
    return true;
}

void zavPlayerWeapon::FireProjectile(const zavStr &fxName, float x, float y, float z, bool adjust) {
    zavVec3 start;
    zavSector *sector = nullptr;
    if (!ProjectileStart(x, y, z, adjust, start, sector)) {
        return;
    }
    // Not null here, because ProjectileStart has already returned false for a missing pawn.
    zavPuppet *pawn = Pawn();
    fxManager.Spawn(fxName, pawn, zavVec3(0.0f, 0.0f, 0.0f), start, pawn->Rotation(), sector, nullptr, true);
}

zavVec3 zavPlayerWeapon::TransformToOwnerPosition() {
    zavPuppet *pawn = Pawn();
    return pawn != nullptr ? pawn->GetTransformedVector(m_vOffset) : m_vOffset;
}

zavVec3 zavPlayerWeapon::TransformToOwnerPosition(const zavVec3 &offset) {
    zavPuppet *pawn = Pawn();
    // The extra offset is added in the weapon's local space, before the pawn's transform, so it
    // turns with the pawn. Without a pawn the result stays local.
    const zavVec3 local = m_vOffset + offset;
    return pawn != nullptr ? pawn->GetTransformedVector(local) : local;
}
