// What a live effect does each tick: timers, animation, scale, fade, motion
// through the collision model, hits and events.
#include <algorithm>
#include <cmath>

#include "framework/dict.h"
#include "framework/stack.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "renderer/sprite.h"

namespace {

// Collision responses of a definition.
constexpr int RESPONSE_DESTROY = 1;
// Values 2 and 3 are treated alike: both go through IsBounce and end in ReflectVelocity. A
// response of 0 neither ends nor reflects the effect, and ClipMask also drops walls or floors from
// the sweep for it.
constexpr int RESPONSE_BOUNCE = 2;
constexpr int RESPONSE_BOUNCE2 = 3;

float TimeScale() { return runState.TimeScale(); }

bool IsBounce(int response) { return response == RESPONSE_BOUNCE || response == RESPONSE_BOUNCE2; }

// A null sector or a sector without an area counts as normal gravity, so Move can pass m_pSector
// untested.
bool AntiGravity(const zavSector *s) {
    return s != nullptr && s->area != nullptr && (s->area->flags & AAF_ANTIGRAVITY) != 0;
}

// Impact types come from maps and definitions; anything outside the slots
// uses the default slot.
int ImpactSlot(int type) { return type >= 0 && type < FX_IMPACT_SLOTS ? type : 0; }

// A key the dictionary lacks reads as 0, which the callers take as "not set".
int DictInt(const zavDict *def, const char *key) {
    int v = 0;
    def->GetInt(key, v, 0);
    return v;
}

}  // namespace

// The base tick, the animation and the move can each end the effect, so each is followed by an
// IsStale test. Without them an ended effect would go on moving and could run its expiry event
// again in CheckExpire.
void zavFx::Tick() {
    if (IsStale()) {
        return;
    }
    // The files went away under a live effect.
    if (m_pDefinition == nullptr) {
        Remove();
        return;
    }
    // The helpers called from here on read m_pDefinition without a test of their own, so the null
    // check has to stay ahead of them.
    const fxInfo_s &def = *m_pDefinition;
    const float ts = TimeScale();

    zavWorldObject::Tick();
    if (IsStale()) {
        return;
    }

    // At time scale 1 the delay drops by 0.25 a tick: a delay of 1 holds the effect for three
    // ticks and lets it run on the fourth. Life is not touched while waiting, because the return
    // comes before it is reduced.
    m_startDelay -= 0.25f * ts;
    if (m_startDelay > 0.0f) {
        return;
    }

    // The timer gains the time scale at the end of each full tick, so at a scale of 0.5 the event
    // runs every second tick. Subtracting 1 instead of clearing keeps the remainder, and no more
    // than one event runs per tick.
    if (m_eventTimer >= 1.0f) {
        m_eventTimer -= 1.0f;
        if (InWater()) {
            RunEvent(def.onWaterTick[0], FXEV_WATERTICK);
        } else {
            RunEvent(def.onTick[0], FXEV_TICK);
        }
    }

    // Once an effect has ended, the rest of its tick would only run its end
    // events a second time.
    UpdateAnimation();
    if (IsStale()) {
        return;
    }
    m_angle += 0.25f * ts * m_angleSpeed;
    UpdateScale();
    UpdateFade();
    Move();
    if (IsStale()) {
        return;
    }
    // Life also runs in quarters: a life of 1 reaches 0 after four ticks at time scale 1, and the
    // fifth takes it below 0, where CheckExpire ends the effect.
    m_life -= 0.25f * ts;
    CheckExpire();
    m_eventTimer += ts;
}

// Counts m_animTimer down and changes the frame once it reaches 0 or less. At full rate the timer
// loses 15 a tick, so an animSpeed of 30 shows each frame for two ticks. The timer is set again,
// not added to, so any overshoot is dropped.
void zavFx::UpdateAnimation() {
    const fxInfo_s &def = *m_pDefinition;
    float rate = 1.0f;
    if (def.animFriction != 0.0f) {
        // Slow effects animate slowly: with an animFriction of 60, a speed of 1 gives 1 / 60 * 30
        // = 0.5, and a speed of 2 or more gives the full rate.
        rate = std::min(1.0f, std::sqrt(m_vVelocity.UnitSq()) / def.animFriction * 30.0f);
    }
    if (!m_bAnimating || def.animType == 6) {
        return;
    }
    const float step = rate * 15.0f * TimeScale();
    // The clamp is needed because converting a float outside the int range is undefined. The
    // conversion truncates, so a step of 7.5 takes 7 off the timer and a step below 1 takes
    // nothing.
    m_animTimer -= std::isfinite(step) ? static_cast<int32_t>(std::max(-1e9f, std::min(1e9f, step))) : 0;
    if (def.sprite == nullptr || m_animTimer > 0) {
        return;
    }
    const int n = def.sprite->NumSprites();

    if (def.animType == 3) {
        // Back and forth: up to the last frame, then down to the first.
        if (n > 1) {
            // With three frames the order is 0, 1, 2, 1, 0, 1: each turn steps straight to the
            // neighbouring frame, so neither end is shown twice. A single frame is kept out by the
            // test above, since n - 2 would be -1.
            if (!m_bAnimReverse) {
                if (m_frame + 1 < n) {
                    m_frame++;
                } else {
                    m_bAnimReverse = true;
                    m_frame = n - 2;
                }
            } else if (m_frame > 0) {
                m_frame--;
            } else {
                m_bAnimReverse = false;
                m_frame = 1;
            }
        }
        m_animTimer = def.animSpeed;
        return;
    }

    if (m_frame + 1 != n) {
        if (def.animType == 4) {
            m_frame = zavMath::RandMax(n);
        } else {
            m_frame++;
        }
        m_animTimer = def.animSpeed;
        return;
    }

    // The last frame is showing.
    switch (def.animType) {
        // Type 1 holds the last frame until life or scale ends the effect, type 2 starts over,
        // type 4 goes on picking at random, and type 5 picks one random frame and stops there.
        case 1:
            m_bAnimating = false;
            break;
        case 2:
            m_frame = 0;
            m_animTimer = def.animSpeed;
            break;
        case 4:
            m_frame = zavMath::RandMax(n);
            m_animTimer = def.animSpeed;
            break;
        case 5:
            m_frame = zavMath::RandMax(n);
            m_bAnimating = false;
            break;
        default:
            // Spawn sets m_bRestart when the same source asks again for a bActorInstance effect
            // that is still running. It buys one more run of the animation here, or one more life
            // in CheckExpire, whichever comes first.
            if (m_bRestart) {
                m_frame = 0;
                m_bRestart = false;
                break;
            }
            if (InWater()) {
                // RunEvent deals damage only for the two tick kinds, so the blast at the end needs
                // this separate call.
                EventDamage(def.onWaterExpire[0]);
                RunEvent(def.onWaterExpire[0], FXEV_WATEREXPIRE);
            } else {
                EventDamage(def.onExpire[0]);
                RunEvent(def.onExpire[0], FXEV_EXPIRE);
            }
            Remove();
            break;
    }
}

void zavFx::UpdateScale() {
    const fxInfo_s &def = *m_pDefinition;
    const float ts = TimeScale();
    // Here m_scaleDest is a ratio, not a size: the scale moves a quarter of the way towards scale
    // * m_scaleDest each tick. With a ratio of 2, a scale of 1 becomes 1.25 and then 1.5625; a
    // ratio of 1 holds it steady.
    if (!def.bScaleLerp) {
        const float target = std::min(m_scaleDest * m_scale, MAX_SCALE);
        m_scale += (target - m_scale) * 0.25f * ts;
    } else {
        // The two minus signs cancel, so at time scale 1 this adds 2.56 * m_scaleDest a tick. A
        // negative m_scaleDest shrinks the effect evenly until the scale reaches 0, and
        // CheckExpire then ends it.
        m_scale = m_scale - 0.25f * ts * -10.24f * m_scaleDest;
        if (m_scale > MAX_SCALE) {
            m_scale = MAX_SCALE;
        }
    }
}

// Works on alpha as a whole number from 0 to 255 and writes the result to both colours, so any
// difference between m_alpha1 and m_alpha2 is gone after the first call.
void zavFx::UpdateFade() {
    const fxInfo_s &def = *m_pDefinition;
    int64_t a = static_cast<int64_t>(std::max(-1e9f, std::min(1e9f, m_alpha1 * 255.0f)));
    const int64_t lifeInt = std::isfinite(m_life) ? static_cast<int64_t>(std::max(-1e15f, std::min(1e15f, m_life))) : 0;
    // A time of -1 from a file would divide by zero: no fade then.
    const int64_t fadeIn = static_cast<int64_t>(def.fadeInTime) + 1;
    if (fadeIn != 0 && static_cast<int64_t>(def.lifeTime) - lifeInt < def.fadeInTime) {
        // Fade-in adds a fixed step to the current alpha: a fadeInTime of 9 gives 255 / 10 = 25,
        // halved to 12 a tick, for as long as less than 9 of the lifetime has passed.
        a += (255 / fadeIn) / 2;
        if (a > 255) {
            a = 255;
        }
    }
    const int64_t fadeOut = static_cast<int64_t>(def.fadeOutTime) + 1;
    if (fadeOut != 0 && m_life < static_cast<float>(def.fadeOutTime)) {
        // Fade-out computes alpha from the remaining life and overwrites what fade-in made. With a
        // fadeOutTime of 9 and a life of 5, 5 * 255 / 10 gives 127. A life just below 0 gives a
        // negative value, hence the floor at 0.
        const float f = m_life * 255.0f / static_cast<float>(fadeOut);
        a = std::isfinite(f) ? static_cast<int64_t>(std::max(-1e9f, std::min(1e9f, f))) : 0;
        if (a < 0) {
            a = 0;
        }
    }
    m_alpha1 = m_alpha2 = static_cast<float>(a) / 255.0f;
}

// Picks the base mask first, because that assignment replaces every bit; the clearing and adding
// below must come after it.
uint32_t zavFx::ClipMask() const {
    const fxInfo_s &def = *m_pDefinition;
    uint32_t mask = MOVE_MASK;
    if (def.bBullet || def.onCollideActor != 0) {
        mask = MOVE_MASK_SOLID;
    }
    if (def.onCollideWall == 0) {
        mask &= ~static_cast<uint32_t>(CF_CLIPEDGES);
    }
    if (def.onCollideFloor == 0) {
        mask &= ~static_cast<uint32_t>(CF_COLLIDEFLOORS);
    }
    if (def.bPerPolyCollision && fxManager.PerPolyCollision()) {
        mask |= CLIP_FREETRACE;
    }
    // Below a horizontal speed of about 0.32 (0.1 is its square) the edge and drop-off tests are
    // left out of the sweep.
    if (m_vVelocity.x * m_vVelocity.x + m_vVelocity.y * m_vVelocity.y <= 0.1f) {
        mask &= ~static_cast<uint32_t>(CF_CLIPEDGES | CF_DROPOFF);
    }
    return mask;
}

void zavFx::Move() {
    const fxInfo_s &def = *m_pDefinition;
    const float ts = TimeScale();

    m_vVelocity.z += m_gravity * ts;
    // Read before anything moves the effect, so that the level after the move can show a crossing
    // of the surface.
    const int w0 = GetWaterLevel();

    // Both sides are squared speeds, so a bullet goes once it falls to about 81% of its starting
    // speed: one that began at 10 is removed below 8.06.
    if (def.bBullet && m_vVelocity.UnitSq() < m_initialSpeedSq * 0.65f) {
        Remove();
        SetParent(nullptr);
        return;
    }
    if (m_airFriction != 0.0f) {
        // The drag acts along the effect's own y axis turned by its rotation, not against the
        // velocity, so an effect that flies sideways is also pushed sideways.
        m_vVelocity += zavVec3(0.0f, -m_airFriction, 0.0f) * m_qRotation;
    }

    bool blocked = false;
    // With no sector to sweep in, or nothing to answer, the effect is displaced directly and
    // MoveObject, the source of contacts, is not called.
    if (m_pSector == nullptr || (def.onCollideActor == 0 && def.onCollideWall == 0 && def.onCollideFloor == 0)) {
        m_vOrigin += m_vVelocity;
    } else {
        blocked = AntiGravity(m_pSector);
        if (InWater()) {
            m_vVelocity.x *= m_waterFriction;
            m_vVelocity.y *= m_waterFriction;
            if (m_vVelocity.z < 0.0f) {
                m_vVelocity.z *= 0.905f;
            }
        } else if (OnGround()) {
            m_vVelocity.x *= m_friction;
            m_vVelocity.y *= m_friction;
        }
        // An effect slower than about 0.32 rests where it is for this tick. Gravity is still added
        // to its velocity each tick and can set it moving again.
        if (m_vVelocity.UnitSq() > 0.1f) {
            const uint32_t mask = ClipMask();
            m_vMovement = m_vVelocity * ts;
            // The sweep reports contacts to OnCollide while it runs, and the answer may remove the
            // effect; the IsStale test after this block is there for that.
            cmodel.MoveObject(mask, this);
            if ((mask & CF_NOCLIPACTORS) == 0) {
                LinkToGrid();
            }
        }
    }
    if (IsStale()) {
        return;
    }

    if (m_pSector != nullptr && !AntiGravity(m_pSector) && !blocked) {
        const int w1 = GetWaterLevel();
        // True for a crossing in either direction, into or out of the water, except that a bullet
        // counts only while it travels downwards.
        if ((w0 == WLT_UNDER) != (w1 == WLT_UNDER) && !(def.bBullet && m_vVelocity.z >= 0.0f)) {
            RunEvent(def.onWaterImpact[0], FXEV_WATERIMPACT);
            if (def.bDestroyOnWaterSurface) {
                Remove();
            }
        }
    }

    if (def.bAttachSource && m_pSource != nullptr) {
        m_vOrigin = m_pSource->Origin() + def.offset;
    }
}

void zavFx::CheckExpire() {
    const fxInfo_s &def = *m_pDefinition;
    if (m_scale > 0.0f && m_life >= 0.0f) {
        return;
    }
    // A pending restart refills life from the definition instead of ending the effect, provided
    // the source is still alive. The flag is cleared, so one request gives one extra life.
    if (m_bRestart && m_pSource != nullptr && !m_pSource->IsStale()) {
        m_bRestart = false;
        m_life = static_cast<float>(def.lifeTime);
        return;
    }
    const bool water = InWater();
    const fxEvent_s &ev = water ? def.onWaterExpire[0] : def.onExpire[0];
    // Damage and children come before Remove because they read this effect's source, sector and
    // transform.
    EventDamage(ev);
    SpawnEventEffects(ev, m_vVelocity.ToQuat(), true, water ? FXEV_WATEREXPIRE : FXEV_EXPIRE);
    Remove();
    SetParent(nullptr);
}

bool zavFx::OnCollide(zavCModel *cm) {
    if (m_pDefinition == nullptr || cm == nullptr) {
        return true;
    }
    // The collision model's state during the move.
    zavFxContact contact;
    contact.clipResult = cm->ClipResult();
    contact.intercept = cm->InterceptVector();
    contact.normal = cm->ContactNormal();
    contact.endSector = cm->EndSector();
    contact.contact = cm->ContactObject();
    return HandleContact(contact);
}

// Puts the effect at the contact point while the answer runs, so that impact damage, sounds and
// children start there. Only one of actor, wall and plane is answered, in that order: a result
// with both the wall and actor bits set goes to HitActor alone.
bool zavFx::HandleContact(const zavFxContact &c) {
    const fxInfo_s &def = *m_pDefinition;
    if (def.bBullet && (c.clipResult & CLIPRESULT_ADJUSTED) != 0) {
        return true;
    }
    const zavVec3 savedOrigin = m_vOrigin;
    zavSector *savedSector = m_pSector;
    m_vOrigin = c.intercept;
    if (c.endSector != nullptr) {
        SetSectorLinked(c.endSector);
    }

    if ((c.clipResult & (CLIPRESULT_ACTOR | CLIPRESULT_STATIC)) != 0) {
        HitActor(c.contact, c.normal);
    } else if ((c.clipResult & CLIPRESULT_WALL) != 0) {
        HitWall(c.normal);
    } else if ((c.clipResult & (CLIPRESULT_FLOOR | CLIPRESULT_CEILING)) != 0 && m_pSector != nullptr) {
        zavSector *sector = m_pSector;
        if ((c.clipResult & CLIPRESULT_FLOOR) != 0) {
            HitPlane(sector->floorPlane);
        }
        if ((c.clipResult & CLIPRESULT_CEILING) != 0) {
            HitPlane(sector->ceilingPlane);
        }
    } else {
        // None of the known surfaces was hit: the temporary position is undone and true tells the
        // caller that there was no response.
        m_vOrigin = savedOrigin;
        SetSectorLinked(savedSector);
        return true;
    }

    // A bullet stays where it hit; anything else goes on from where it was.
    if (!def.bBullet) {
        m_vOrigin = savedOrigin;
        if (c.endSector != nullptr) {
            SetSectorLinked(savedSector);
        }
    }
    return false;
}

int zavFx::SurfaceImpactType(bool wall) const {
    if (m_pSector == nullptr || m_pSector->area == nullptr) {
        return 0;
    }
    // The area's two impact-type bytes: floor, then wall.
    return wall ? m_pSector->area->tail[1] : m_pSector->area->tail[0];
}

// Changes only the part of the velocity along n, which must have unit length. With a damp of 0.5,
// falling at -10 onto a flat floor gives -10 + 10 * 1.55 = 5.5 upwards; a damp of 0.95 would
// mirror the speed fully.
void zavFx::ReflectVelocity(const zavVec3 &n) { m_vVelocity -= n * (n.Dot(m_vVelocity) * (m_bounceDamp + 1.05f)); }

void zavFx::HitPlane(const zavPlane &plane) {
    const fxInfo_s &def = *m_pDefinition;
    const zavVec3 n = plane.Normal();
    // A steep sector takes the wall's impact type, so a steep slope answers like a wall.
    const int type = SurfaceImpactType(m_pSector != nullptr && m_pSector->IsSteep());
    if (def.onCollideFloor == RESPONSE_DESTROY) {
        if (m_pSector != nullptr && !def.bNoGroundSpawn) {
            OnImpactEvent(type, n, true, true);
        }
        Remove();
        SetParent(nullptr);
    } else if (IsBounce(def.onCollideFloor)) {
        if (def.bStopAnimOnImpact) {
            m_bAnimating = false;
        }
        if (def.bBullet && m_pSector != nullptr && !def.bNoGroundSpawn) {
            OnImpactEvent(type, n, true, true);
            // The first two bounces let the bullet go on and the third removes it. HitWall raises
            // the same counter, so two floor bounces and one off a wall are enough.
            if (++m_bounceCount > 2) {
                Remove();
            }
        }
        ReflectVelocity(n);
    }
}

void zavFx::HitWall(const zavVec3 &normal) {
    const fxInfo_s &def = *m_pDefinition;
    const int type = SurfaceImpactType(true);
    if (def.onCollideWall == RESPONSE_DESTROY) {
        // bNoWallSpawn skips the whole impact event, damage and sound included, not just the child
        // effect.
        if (m_pSector != nullptr && !def.bNoWallSpawn) {
            OnImpactEvent(type, normal, true, true);
        }
        Remove();
        SetParent(nullptr);
    } else if (IsBounce(def.onCollideWall)) {
        if (def.bBullet && m_pSector != nullptr && !def.bNoWallSpawn) {
            OnImpactEvent(type, normal, true, true);
            if (++m_bounceCount > 2) {
                Remove();
            }
        }
        ReflectVelocity(normal);
    }
}

void zavFx::HitActor(zavWorldObject *actor, const zavVec3 &normal) {
    const fxInfo_s &def = *m_pDefinition;
    // A contact without an actor, such as a static one, uses slot 0.
    const fxEvent_s &slot = def.onImpact[actor != nullptr ? ImpactSlot(actor->ImpactType()) : 0];
    if (actor != nullptr && def.bStickOnTarget) {
        m_vOrigin = actor->Origin();
        SetSectorLinked(actor->Sector());
    }
    // A damage definition without bExplode hurts just the object that was struck; with it, or with
    // no actor, EventDamage deals radius damage around the effect. This happens whatever
    // onCollideActor says.
    if (slot.damage != nullptr && !slot.bExplode && actor != nullptr) {
        InflictDamage(const_cast<zavDict *>(slot.damage), actor, this);
    } else {
        EventDamage(slot);
    }
    if (def.onCollideActor == RESPONSE_DESTROY) {
        const bool noBlood = actor != nullptr && actor->IsActor() && (actor->ActorFlags() & AF_NOBLOOD) != 0;
        SpawnEventEffects(slot, normal.ToQuat(), !noBlood, FXEV_IMPACT);
        Remove();
        SetParent(nullptr);
    } else if (IsBounce(def.onCollideActor)) {
        ReflectVelocity(normal);
    }
}

void zavFx::OnImpactEvent(int impactType, const zavVec3 &normal, bool doDamage, bool bloodAllowed) {
    const fxEvent_s &slot = m_pDefinition->onImpact[ImpactSlot(impactType)];
    if (doDamage && slot.damage != nullptr) {
        zavWorldObject *instigator = m_pSource != nullptr ? m_pSource : this;
        // With bTargetPlayer the damage goes to the effect's own source, and only if that is a
        // zavPuppet; nothing near the impact is hurt.
        if (DictInt(slot.damage, "bTargetPlayer") != 0) {
            const zavRTTI *puppet = zavRTTI::Get("zavPuppet");
            if (m_pSource != nullptr && puppet != nullptr && m_pSource->InstanceOf(puppet)) {
                InflictDamage(const_cast<zavDict *>(slot.damage), m_pSource, instigator);
            }
        } else {
            EventDamage(slot);
        }
    }
    SpawnEventEffects(slot, normal.ToQuat(), bloodAllowed, FXEV_IMPACT);
}

void zavFx::RunEvent(const fxEvent_s &ev, zavFxEventKind kind) {
    SpawnEventEffects(ev, m_vVelocity.ToQuat(), true, kind);
}

void zavFx::SpawnEventEffects(const fxEvent_s &ev, const zavQuat &rotation, bool bloodAllowed, zavFxEventKind kind) {
    zavFx *child = nullptr;
    if (!ev.fx.IsEmpty()) {
        child = SpawnChild(ev.fx, rotation, bloodAllowed);
        // SpawnChild returns the last effect the file made, or null for none, and the adjustments
        // below apply to that one.
        if (child != nullptr) {
            child->SetSectorLinked(m_pSector);
            if (kind == FXEV_WATERIMPACT) {
                child->m_vOrigin.z = GetWaterHeight();
            }
            if (kind == FXEV_EXPIRE || kind == FXEV_WATEREXPIRE) {
                // This effect is about to be removed, so the child must not keep a counted
                // reference to it.
                child->SetParent(nullptr);
            }
        }
    }
    if (!ev.sound.IsEmpty()) {
        if (child != nullptr && kind != FXEV_TICK) {
            child->PlaySound(ev.sound);
        } else {
            PlaySound(ev.sound);
        }
    }
    // Damage is limited to every eighth level tick, and to those on which the event itself runs.
    if ((kind == FXEV_TICK || kind == FXEV_WATERTICK) && (levelState.Ticks() & 7) == 0) {
        TickDamage(ev);
    }
}

zavFx *zavFx::SpawnChild(const zavStr &fileName, const zavQuat &rotation, bool bloodAllowed) {
    zavMatrix T;
    GetTransform(&T);
    // The point (0, 1, 0) of the effect's frame.
    const zavVec3 position = m_vOrigin + zavVec3(T.m[4], T.m[5], T.m[6]) + T.Translation();
    return fxManager.Spawn(fileName, m_pSource, m_vVelocity, position, rotation, m_pSector, this, bloodAllowed);
}

void zavFx::EventDamage(const fxEvent_s &ev) {
    if (ev.damage == nullptr) {
        return;
    }
    // The blast hurts its source too unless its class says bNoDamageSource.
    zavWorldObject *source = m_pSource;
    const bool keepSource = DictInt(ev.damage, "bNoDamageSource") != 0;
    if (!keepSource) {
        // The pointer is swapped directly, not through SetSource, so the reference count does not
        // change. It has to be put back right after the blast, or the counted reference would be
        // lost.
        m_pSource = nullptr;
    }
    world.RadiusDamage(this, m_vOrigin, 0.0f, const_cast<zavDict *>(ev.damage));
    m_pSource = source;
}

// Hurts objects in the effect's own sector only, leaving out itself, its source, other effects and
// actors that are not solid.
void zavFx::TickDamage(const fxEvent_s &ev) {
    if (ev.damage == nullptr || m_pSector == nullptr) {
        return;
    }
    float range = 1.0f;
    ev.damage->GetFloat("range", range, 1.0f);

    // Gathered first: damage may move objects between sector lists.
    zavStack<zavWorldObject *> victims;
    for (zavWorldObject *obj = m_pSector->objects.Next(); obj != nullptr; obj = obj->NextInSector()) {
        if (obj == this || obj == m_pSource || obj->InstanceOf(&zavFx::Type)) {
            continue;
        }
        if (obj->IsActor() && (obj->ActorFlags() & AF_SOLID) == 0) {
            continue;
        }
        const zavVec3 centre(obj->Origin().x, obj->Origin().y, obj->Origin().z + obj->Height() * 0.5f);
        const float d = std::sqrt((centre - m_vOrigin).UnitSq());
        // Measured to the middle of the object's height. With a radius of 20 and a range of 1 the
        // limit is 30.24, so anything closer than 60.48 is hit.
        if (d * 0.5f < obj->Radius() + range * 10.24f) {
            victims.Push(obj);
        }
    }
    for (zavWorldObject *victim : victims) {
        InflictDamage(const_cast<zavDict *>(ev.damage), victim, this);
    }
}
