// The actor's per-tick life and movement, and the script helpers that aim,
// probe positions, spawn effects and hit other actors.
#include <cmath>
#include <cstring>

#include "core/fatal.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/effects/fxManager.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/achievements.h"
#include "platform/system.h"
#include "renderer/renderModel.h"

namespace {

// Sector flag of water an AF_AVOIDWATER actor must not be in.
constexpr uint16_t SECTOR_WATER = 0x1;
// Clip mask bits a dead actor's move adds.
constexpr uint32_t DEAD_MOVE_BITS = 0x8000140;
// Hit flags of a move that count as running into a wall.
constexpr uint32_t WALL_HIT_FLAGS = 0x4 | 0x40;
// spawnFlags3 bit of an actor held in its idle variation.
constexpr uint32_t SPAWN3_HOLD_IDLE = 0x20;
// Unnamed actor flag: an AF_AVOIDWATER actor that may walk walls.
constexpr uint32_t AF_UNNAMED_WALKWALLS = 0x8;

// Animations during which the head does not track.
constexpr int HEAD_RELAX_ANIMS[] = {6, 9, 10, 11, 12, 134, 137, 138, 139, 140};

constexpr float RING_STEP = 51.2f;
constexpr float CLEAR_SPOT_RADIUS = 102.4f;

zavQuat HalfAngle(float angle, int axis) {
    const float s = std::sin(angle * 0.5f);
    const float c = std::cos(angle * 0.5f);
    switch (axis) {
        case 0:
            return zavQuat(s, 0.0f, 0.0f, c);
        case 1:
            return zavQuat(0.0f, s, 0.0f, c);
        default:
            return zavQuat(0.0f, 0.0f, s, c);
    }
}

float Wrap(float a) {
    if (!std::isfinite(a)) {
        return a;
    }
    return zavAngle::Wrap(a);
}

zavVec3 UnitNormal(const zavPlane &p) {
    zavVec3 n = p.Normal();
    const float sq = n.UnitSq();
    if (sq > 0.0f) {
        n *= 1.0f / std::sqrt(sq);
    }
    return n;
}

float Axis(const zavVec3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The nodes of tree A a box reaches, root first: a node's list, then its
// first child when the box reaches above the split, its second when below.
// visit returns false to skip the rest of that node's walk.
template <typename Visit>
void WalkObjectTree(zavObjectTreeNode *node, const zavBBox &box, Visit &visit, int depth = 0) {
    // The tree is at most 9 levels deep; a damaged one must not recurse forever.
    if (node == nullptr || depth > 64) {
        return;
    }
    if (!visit(node)) {
        return;
    }
    if (node->axis < 0 || node->axis > 2) {
        return;
    }
    if (Axis(box.max, node->axis) > node->split) {
        WalkObjectTree(node->child[0], box, visit, depth + 1);
    }
    if (Axis(box.min, node->axis) < node->split) {
        WalkObjectTree(node->child[1], box, visit, depth + 1);
    }
}

// The actors filed at one node. Copied out first: damage and script calls
// may move actors between nodes while they run.
zavArray<zavActor *> NodeActors(const zavObjectTreeNode *node) {
    zavArray<zavActor *> out;
    for (const zavLinkList<void> *l = node->links.NextNode(); l != &node->links; l = l->NextNode()) {
        if (zavActor *a = AsActor(static_cast<zavWorldObject *>(l->Owner()))) {
            out.Push(a);
        }
    }
    return out;
}

}  // namespace

// ---- tick ----

void zavActor::Tick() {
    if (IsStale() && RefCount() <= 0) {
        return;
    }
    m_flags &= ~AF_COLLIDEDWITHWALL;

    if ((m_flags & AF_AVOIDWATER) && m_pSector != nullptr && (m_pSector->flags & SECTOR_WATER)) {
        Remove();
        return;
    }
    if ((m_flags & AF_ALWAYSACTIVE) == 0) {
        UpdateSleep();
    }

    UpdateFx();

    if ((m_flags & (AF_NOMOVEMENT | AF_DORMANT)) == 0) {
        UpdateMovement();
        if ((m_flags & AF_HOLDTRIGGERANIM) == 0) {
            UpdateHeadTrack();
        }
    }

    zavWorldObject::Tick();

    UpdateTrigger();

    m_qRotation = HalfAngle(m_roll, 1) * HalfAngle(m_pitch, 0) * HalfAngle(m_yaw, 2);

    AlignToFloor();

    if ((m_flags & (AF_DORMANT | AF_DISABLED)) == 0) {
        m_animState.Update();
    }

    if ((m_flags & AF_DORMANT) == 0) {
        UpdateBBox();
        if (m_pScriptObject != nullptr) {
            m_pScriptObject->OnTick();
        }
    }

    m_gameTicks++;
}

void zavActor::UpdateSleep() {
    // Without a player there is no view to sleep beyond.
    const zavGameObject *player = levelPawn.Object();
    if (player == nullptr) {
        return;
    }
    const float d2 = (player->Origin() - m_vOrigin).UnitSq();
    const float limit = hubTable.ExtendedDrawDistanceSquared() + m_sleepRange;
    if (d2 >= limit) {
        if ((m_flags & AF_DORMANT) == 0) {
            m_flags |= AF_DORMANT;
            OnSleep();
        }
    } else if (m_flags & AF_DORMANT) {
        m_flags &= ~AF_DORMANT;
        OnWake();
    }
}

void zavActor::UpdateTrigger() {
    if (!m_bTriggering) {
        return;
    }
    m_triggerDelay -= 0.05f;
    // NaN counts as run out, as in Trigger.
    if (m_triggerDelay > 0.0f) {
        return;
    }
    m_flags &= ~AF_TRIGGERNAIMDELAY;
    m_bTriggering = false;
    // Taken out first: OnActivate may trigger the actor again and hold a new one.
    zavWorldObject *activator = m_pActivator;
    m_pActivator = nullptr;
    OnActivate(activator);
    if (activator != nullptr) {
        activator->RemoveRef();
    }
}

void zavActor::UpdateBBox() {
    // Looked up once: run-time classes register while the program initialises.
    static const zavRTTI *const s_pickup = zavRTTI::Get("zavPickup");
    if (m_pRenderModel == nullptr || InstanceOf(s_pickup)) {
        return;
    }
    const float *b = m_pRenderModel->Bounds();
    const zavBBox bounds(zavVec3(b[0], b[1], b[2]), zavVec3(b[3], b[4], b[5]));
    const float diag = (bounds.max - bounds.min).UnitSq();
    if (std::fabs(diag) <= 1e-5f) {
        return;
    }
    zavMatrix m = m_qRotation.ToMatrix();
    m.RotateZ(zavMath::pi);
    m.Scale(m_vScale);
    m_bbox = bounds * m;
    RefreshTreeRecord();
}

// ---- movement ----

void zavActor::UpdateMovement() {
    if (m_pSector == nullptr || (m_flags & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) ||
        (m_spawnFlags3 & SPAWN3_HOLD_IDLE)) {
        return;
    }
    const float speed = runState.GameSpeed();
    zavVec3 &v = m_vVelocity;

    if (std::fabs(m_gravity) >= 1e-5f) {
        if (!OnGround()) {
            v.x *= m_airFriction;
            v.y *= m_airFriction;
            v.z -= m_gravity * speed;
        } else {
            const bool steep = m_pSector->IsSteep();
            if ((m_flags & AF_DEAD) && steep) {
                SlideDownSlope(m_gravity);
            }
            v.x *= m_friction;
            v.y *= m_friction;
            if ((m_flags & AF_DEAD) == 0 && (m_clipFlags & CF_WALKWALLS) && steep) {
                v.z = 0.0f;
            } else if (steep) {
                v.z -= m_gravity * speed;
            } else if (v.z >= -0.01f) {
                // Resting or rising: nothing to stop.
            } else if (m_bounceDamp <= 0.0f) {
                v.z = 0.0f;
            } else {
                const zavVec3 n = UnitNormal(m_pSector->floorPlane);
                const float k = v.Dot(n) * (m_bounceDamp + 1.05f);
                v -= n * k;
                if (v.z < 0.5f) {
                    v.z = 0.0f;
                }
            }
        }
    }

    if (v.UnitSq() > 0.1f) {
        m_vMovement = v * speed;
        Move();
    }
}

void zavActor::SlideDownSlope(float gravity) {
    const zavVec3 n = UnitNormal(m_pSector->floorPlane);
    const zavVec3 up(0.0f, 0.0f, 1.0f);
    zavVec3 d = n.Cross(n.Cross(up));
    const float len = d.UnitSq();
    if (len > 0.0f) {
        d *= 1.0f / std::sqrt(len);
    }
    if (d.z > 0.0f) {
        d = d * -1.0f;
    }
    const zavVec3 s = d * (gravity * std::fabs(d.z));
    const zavVec3 o = m_vOrigin;
    const zavVec3 p = o + s;
    const float floorO = Sector_FloorHeight(m_pSector, o.x, o.y);
    const float floorP = Sector_FloorHeight(m_pSector, p.x, p.y);
    float k = 1.0f;
    if (floorP > floorO) {
        const float h = std::sqrt((p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y));
        const float q = h / (floorP - floorO);
        // No horizontal step leaves nothing to divide by.
        if (q > 0.0f) {
            k = q;
        }
    }
    m_vVelocity.x += m_mass * s.x / k;
    m_vVelocity.y += m_mass * s.y / k;
    m_vVelocity.z += m_mass * s.z;
    m_vVelocity += n * 5.12f;
}

void zavActor::Move() {
    if (m_flags & AF_NOMOVEMENT) {
        return;
    }
    uint32_t mask = m_clipFlags;
    if (m_flags & AF_DEAD) {
        mask |= DEAD_MOVE_BITS;
    }
    cmodel.MoveObject(mask, this);
    if (cmodel.ClipResult() & WALL_HIT_FLAGS) {
        m_flags |= AF_COLLIDEDWITHWALL;
    }
}

void zavActor::AlignToFloor() {
    if ((m_flags & AF_ALIGNTOFLOOR) == 0 || m_pSector == nullptr) {
        return;
    }
    if (OnGround()) {
        m_qGroundRotation = GetFloorRotation();
    }
    const float c = m_qGroundRotation.Dot(m_qLerpRotation);
    // ACos answers 0 at the table's end, so c <= -1 comes out as pi.
    float a = zavMath::ACos(std::fabs(c));
    if (c < 0.0f) {
        a = zavMath::pi - a;
    }
    if (a != 0.0f && a == a) {
        float t = 1.0f - (a - (zavMath::Deg2Rad(0.01f) + a / 7.2f) * 0.8f) / a;
        zavMath::Clamp(t, 0.0f, 1.0f);
        m_qLerpRotation = m_qLerpRotation.Slerp(m_qGroundRotation, t);
    }
    m_qRotation = m_qLerpRotation * m_qRotation;
}

void zavActor::UpdateHeadTrack() {
    if (m_pHeadTrack == nullptr) {
        return;
    }
    const headTrackInfo_s &h = *m_pHeadTrack;
    bool relax = m_pHeadTrackTarget == nullptr || m_health <= 0;
    const int anim = m_animState.PlayingID();
    for (int id : HEAD_RELAX_ANIMS) {
        if (anim == id) {
            relax = true;
        }
    }

    if (relax) {
        m_headTrackBlend = zavMath::NLerp(m_headTrackBlend, 0.13333334f, 0.0f);
        m_headTurnAngle = zavMath::NLerp(m_headTurnAngle, h.maxTurnSpeed * 0.06666667f, 0.0f);
        m_headTiltAngle = zavMath::NLerp(m_headTiltAngle, h.minLookSpeed * 0.06666667f, 0.0f);
        return;
    }

    m_headTrackBlend += 0.53333336f;
    if (m_headTrackBlend > 1.0f) {
        m_headTrackBlend = 1.0f;
    }

    const zavActor *target = m_pHeadTrackTarget;
    float turn = ((h.turnOffset - GetTurnYaw(target->m_vOrigin)) - m_headTurnAngle) * 0.5f;
    zavMath::Clamp(turn, -h.maxTurnSpeed, h.maxTurnSpeed);
    m_headTurnAngle += turn * 0.26666668f;
    zavMath::Clamp(m_headTurnAngle, h.turnOffset - h.maxTurn, h.turnOffset + h.maxTurn);

    const zavVec3 eye(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z + h.eyeHeight);
    const zavVec3 head(target->m_vOrigin.x, target->m_vOrigin.y, target->m_vOrigin.z + target->m_height * 0.75f);
    const float pitch = (head - eye).ToPitch();
    float tilt = (-pitch - m_headTiltAngle) * 0.5f;
    zavMath::Clamp(tilt, -h.minLookSpeed, h.minLookSpeed);
    m_headTiltAngle += tilt * 0.26666668f;
    zavMath::Clamp(m_headTiltAngle, -h.minLookDown, h.minLookDown);
}

// ---- helpers ----

zavVec3 zavActor::GetTransformedVector(const zavVec3 &offset) const {
    const zavQuat q = HalfAngle(Wrap(m_yaw), 2) * m_qGroundRotation;
    return (offset * m_vScale) * q + m_vOrigin;
}

void zavActor::SpawnFx(const zavStr &name, const zavVec3 &offset) { SpawnFx(name, offset, m_qRotation); }

void zavActor::SpawnFx(const zavStr &name, const zavVec3 &offset, const zavQuat &rotation) {
    const zavVec3 p = GetTransformedVector(offset);
    zavSector *sector = FindSectorAtPoint(p, 0);
    fxManager.Spawn(name, this, m_vMovement, p, rotation, sector, nullptr, true);
}

zavActor::projectileStart_s zavActor::ProjectileStart(const zavVec3 &offset, const zavVec3 &target, float maxPitch) {
    projectileStart_s out;
    const zavVec3 p = GetTransformedVector(offset);
    // Without a sector there is no sweep, and the collision model's last
    // intercept belongs to some other move.
    const bool swept = m_pSector != nullptr;
    out.sector = FindSectorAtPoint(p, 0);
    out.origin = swept ? cmodel.InterceptVector() : p;

    zavVec3 dir = target + zavVec3(0.0f, 0.0f, 30.72f) - out.origin;
    if (dir.UnitSq() > 0.0f) {
        dir.Normalize();
    }
    float pitch = dir.ToPitch();
    if (pitch > maxPitch) {
        pitch = maxPitch;
    }
    const float yaw = (dir.x == 0.0f && dir.y == 0.0f) ? 0.0f : std::atan2(dir.x, dir.y);
    out.rotation = HalfAngle(-pitch, 0) * HalfAngle(yaw, 2);
    return out;
}

void zavActor::SpawnProjectile(const zavStr &name, const zavVec3 &offset, const zavVec3 &target, float maxPitch) {
    const projectileStart_s start = ProjectileStart(offset, target, maxPitch);
    fxManager.Spawn(name, this, m_vMovement, start.origin, start.rotation, start.sector, nullptr, true);
}

void zavActor::MeleeObject(const zavStr &damageName, const zavVec3 &offset, float radius) {
    const zavVec3 p = GetTransformedVector(offset);
    // The bbox is about the origin, so it takes the point in those terms.
    m_bbox.AddPoint(p - m_vOrigin);
    RefreshTreeRecord();
    const float reach = radius * 10.24f;
    const zavBBox box = ((m_bbox + m_vOrigin) + m_radius) + reach;

    zavArray<zavActor *> hits;
    auto visit = [&](zavObjectTreeNode *node) {
        zavArray<zavActor *> list = NodeActors(node);
        for (unsigned i = 0; i < list.Length(); i++) {
            zavActor *a = list[i];
            if (a == this || a->m_type == m_type || (a->m_flags & AF_SOLID) == 0) {
                continue;
            }
            const zavVec3 centre(a->m_vOrigin.x, a->m_vOrigin.y, a->m_vOrigin.z + a->m_height * 0.5f);
            if (a->m_radius + reach > 0.5f * std::sqrt((p - centre).UnitSq())) {
                hits.Push(a);
            }
        }
        return true;
    };
    WalkObjectTree(world.ObjectTree().Root(), box, visit);

    zavDict *def = gameDefs.GetDamageDef(damageName.c_str());
    for (unsigned i = 0; i < hits.Length(); i++) {
        InflictDamage(def, hits[i], this);
    }
}

void zavActor::InteractActorsAtPosition(const zavVec3 &position, const zavStr &function, float a, float b, float c,
                                        float d) {
    if (m_pScriptObject == nullptr || function.Length() == 0) {
        return;
    }
    void *fn = m_pScriptObject->FindModuleFunction(function.c_str());
    if (fn == nullptr) {
        sys->Warning("Function void %s(zActor@, const float, const float, const float, const float) not found\n",
                     function.c_str());
        return;
    }

    zavBBox box = m_bbox + position;
    box += m_radius;

    int killed = 0;
    auto visit = [&](zavObjectTreeNode *node) {
        zavArray<zavActor *> list = NodeActors(node);
        for (unsigned i = 0; i < list.Length(); i++) {
            zavActor *other = list[i];
            if (other == this || (other->m_flags & AF_SOLID) == 0) {
                continue;
            }
            // The script object may be gone with a Remove inside a call.
            if (m_pScriptObject == nullptr) {
                return false;
            }
            const bool alive = other->m_health > 0;
            if (!m_pScriptObject->CallModuleFunction(fn, other, a, b, c, d)) {
                sys->Printf("Unable to execute (%s)\n", function.c_str());
                return false;
            }
            if (alive && other->m_health <= 0) {
                killed++;
            }
        }
        return true;
    };
    WalkObjectTree(world.ObjectTree().Root(), box, visit);

    if (killed >= 3 && levelPawn.Object() == this && std::strcmp(function.c_str(), "KnifeAttack") == 0) {
        socialAchievements->SetAchievement(ACHIEVEMENT_KNIFE_ENEMIES);
    }
}

float zavActor::TrialMove(const zavVec3 &movement, uint32_t mask, zavVec3 &reached) {
    const bool filed = m_treeLink.node != nullptr;
    reached = TrialSweep(m_vOrigin, movement, mask).origin;
    const float fraction = cmodel.Fraction();
    // The move filed the actor in the object tree where the trial ended;
    // queries must find it where it stands.
    if (filed) {
        LinkToGrid();
    } else {
        UnlinkFromGrid();
    }
    return fraction;
}

bool zavActor::CheckPosition(const zavVec3 &position) {
    uint32_t hitFlags = 0;
    return CheckPosition(position, hitFlags);
}

bool zavActor::CheckPosition(const zavVec3 &position, uint32_t &hitFlags) {
    uint32_t mask = m_clipFlags;
    if (m_flags & AF_AVOIDWATER) {
        mask |= CF_NOENTERWATER;
        mask &= ~CF_NOEXITWATER;
        if (m_flags & AF_UNNAMED_WALKWALLS) {
            mask |= CF_WALKWALLS;
        }
    } else if (m_flags & AF_STAYINWATER) {
        mask |= CF_NOEXITWATER;
        mask &= ~CF_NOENTERWATER;
    } else {
        mask &= ~(CF_NOENTERWATER | CF_NOEXITWATER);
    }
    mask &= ~CF_COLLIDEFLOORS;
    const zavVec3 movement = position - m_vOrigin;
    if (m_pTrialMoves != nullptr) {
        return m_pTrialMoves->Clear(this, movement, mask, hitFlags);
    }
    return ModelTrialMove(movement, mask, hitFlags);
}

bool zavActor::ModelTrialMove(const zavVec3 &movement, uint32_t mask, uint32_t &hitFlags) {
    // The answer is all a probe wants: the collision model finds it without
    // moving the actor, filing it again or calling its handlers. What the
    // query does not answer takes the trial move.
    bool clear = false;
    if (zavCModel::QueryMove(mask, this, movement, clear, hitFlags)) {
        // The trial move left the actor last in its tree node's list, and the
        // order in which sweeps meet things picks the contact among equals
        // in a crowd: filed again here, the game plays as it did.
        if (m_treeLink.node != nullptr) {
            LinkToGrid();
        }
        return clear;
    }
    zavVec3 reached;
    clear = TrialMove(movement, mask, reached) >= 1.0f;
    hitFlags = cmodel.ClipResult();
    return clear;
}

bool zavActor::ProbeMove(const zavVec3 &movement, zavVec3 &reached) {
    const zavVec3 origin = m_vOrigin;
    TrialMove(movement, m_clipFlags & ~static_cast<uint32_t>(CF_COLLIDEFLOORS), reached);
    return !(reached == origin);
}

bool zavActor::CheckPosition(float angle, float distance) {
    const float r = m_radius * distance;
    return CheckPosition(m_vOrigin + zavVec3(std::sin(angle) * r, std::cos(angle) * r, 0.0f));
}

bool zavActor::IsAreaBlocked(const zavVec3 &point, float radius) {
    for (int i = 0; i <= 10; i++) {
        const float a = zavMath::Deg2Rad(static_cast<float>(i * 11));
        if (!CheckPosition(zavVec3(point.x + std::sin(a) * radius, point.y + std::cos(a) * radius, point.z))) {
            return true;
        }
    }
    return false;
}

bool zavActor::FindClearSpot(zavVec3 &out, float distance) {
    const zavVec3 origin = m_vOrigin;
    // An endless distance would mean endless rings.
    if (std::isfinite(distance)) {
        const float far = std::fabs(distance);
        for (int ring = 0; static_cast<float>(ring) * RING_STEP <= far; ring++) {
            const float r =
                distance > 0.0f ? static_cast<float>(ring) * RING_STEP : far - static_cast<float>(ring) * RING_STEP;
            for (int deg = 0; deg < 360; deg += 11) {
                const float a = zavMath::Deg2Rad(static_cast<float>(deg));
                const zavVec3 spot(origin.x + std::sin(a) * r, origin.y + std::cos(a) * r, origin.z);
                if (!IsAreaBlocked(spot, CLEAR_SPOT_RADIUS)) {
                    out = spot;
                    return false;
                }
            }
        }
    }
    out = origin;
    return true;
}

float zavActor::GetTurnYaw(const zavVec3 &point) const {
    const float heading = Wrap(std::atan2(point.x - m_vOrigin.x, point.y - m_vOrigin.y));
    const float yaw = Wrap(m_yaw);
    return Wrap(heading - yaw);
}

float zavActor::GetAvoidanceAngle(const zavVec3 &point, float distance) {
    if (m_flags & AF_STATIONARY) {
        return m_yaw;
    }
    const float h = std::atan2(point.x - m_vOrigin.x, point.y - m_vOrigin.y);
    const float side = (m_objID & 1) != 0 ? 1.0f : -1.0f;
    uint32_t hitFlags = 0;
    if (CheckPosition(point, hitFlags)) {
        return h;
    }
    if (hitFlags & WALL_HIT_FLAGS) {
        m_flags |= AF_COLLIDEDWITHWALL;
    }
    const float nudge = zavMath::Deg2Rad(11.25f) * side;
    for (int i = 1; i <= 7; i++) {
        const float o = static_cast<float>(i) * (zavMath::pi / 8.0f) * side;
        if (CheckPosition(h + o, distance)) {
            return Wrap(h + o + nudge);
        }
        if (CheckPosition(h - o, distance)) {
            return Wrap(h - o - nudge);
        }
    }
    return h;
}

bool zavActor::RandomDecision(int bits) {
    const uint32_t seed = runState.StepRandomSeed();
    uint32_t r = ((seed >> 15) & 0x7FFFu) + (seed >> 31) + (seed & 0x7FFFu);
    r += r >> 15;
    // A shift of 32 or more (or below 0) from a script is undefined; keep it in the word.
    if (bits < 0) {
        bits = 0;
    }
    if (bits > 31) {
        bits = 31;
    }
    const uint32_t m = static_cast<uint32_t>((static_cast<int64_t>(1) << bits) - 2);
    return (r & m & 0x7FFFu) == (static_cast<uint32_t>(m_gameTicks) & m);
}
