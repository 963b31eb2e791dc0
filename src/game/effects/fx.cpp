/*
 * Starts one sprite effect from a shared definition, keeps it in an ordered draw list and builds
 * the matrix it is drawn with. Spawn first fills the object's state from the definition, then
 * measures its distance to the view and links it into the list, which is grouped by definition and
 * sorted by that distance. Setup may move the effect, so the distance must be taken after it.
 * Source and parent are counted references, changed through their setters and released on
 * unlinking and destruction. The drawing methods work out orientation on demand and reuse a stored
 * matrix while its inputs stay the same.
 */
#include "game/effects/fx.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/fatal.h"
#include "game/base/gameCvars.h"
#include "game/base/gameScene.h"
#include "game/base/levelState.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/world/sector.h"
#include "renderer/sprite.h"

ZAV_LISTED_CLASS_DECLARATION(zavWorldObject, zavFx)

namespace {

// RandFloat x range, drawn only when the range is not 0.
float RandPart(float range) { return range != 0.0f ? zavMath::RandFloat() * range : 0.0f; }

zavVec3 FastNormal(const zavVec3 &v) { return v * zavMath::InvSqrt(v.UnitSq()); }

// t is not clamped: 0 gives a, 1 gives b, and a value above 1 goes past b.
zavVec3 Lerp(const zavVec3 &a, const zavVec3 &b, float t) { return a + (b - a) * t; }

// A colour channel value as the byte it is stored in.
uint8_t ChannelByte(float f) { return static_cast<uint8_t>(Fx_TruncToInt(f)); }

}  // namespace

// The bound is inclusive on either side of zero. For a non-negative draw, n = 3 gives 0 to 3 and n
// = -3 gives -3 to 0. A number is drawn even when n is 0, so the generator still advances.
int64_t Fx_RandInt(int64_t n) {
    const int r = zavMath::Rand();
    return n > 0 ? r % (n + 1) : -(r % (1 - n));
}

// Converting a float that does not fit the integer type is undefined in C++, so NaN becomes 0 and
// large values are held to the 32-bit range before the cast.
int64_t Fx_TruncToInt(float f) {
    if (!(f == f)) {
        return 0;
    }
    // As a float this constant rounds up to 2147483648, so the test catches exactly the values too
    // big for 32 bits.
    if (f >= 2147483647.0f) {
        return 2147483647;
    }
    if (f <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int64_t>(f);
}

// The cached plane and rotation start at all zeros, which no real plane or unit quaternion equals,
// so the first GetDrawMatrix call that needs a matrix builds it.
zavFx::zavFx()
    : m_pSource(nullptr),
      m_pDefinition(nullptr),
      m_pFile(nullptr),
      m_bAnimating(false),
      m_bRestart(false),
      m_startDelay(0.0f),
      m_scale(0.0f),
      m_scaleDest(0.0f),
      m_angle(0.0f),
      m_angleSpeed(0.0f),
      m_forwardSpeed(0.0f),
      m_initialSpeedSq(0.0f),
      m_color1(0.0f, 0.0f, 0.0f),
      m_alpha1(0.0f),
      m_color2(0.0f, 0.0f, 0.0f),
      m_alpha2(0.0f),
      m_pParent(nullptr),
      m_offset(0.0f, 0.0f, 0.0f),
      m_spawnVelocity(0.0f, 0.0f, 0.0f),
      m_muzzleOffset(0.0f, 0.0f, 0.0f),
      m_cachedPlane{0.0f, 0.0f, 0.0f, 0.0f},
      m_cachedRotation(0.0f, 0.0f, 0.0f, 0.0f),
      m_instances(0),
      m_life(0.0f),
      m_frame(0),
      m_animTimer(0),
      m_viewDistSq(0.0f),
      m_eventTimer(0.0f),
      m_bounceCount(0),
      m_renderMode(0),
      m_bBloodRecolored(false),
      m_bAnimReverse(false),
      m_bCounted(false) {
    m_traits.effect = true;
    m_traits.looks = true;
    m_radius = 8.0f;
    m_height = 8.0f;
    m_drawLink.SetOwner(this);
    s_instances++;
}

int zavFx::s_instances = 0;

// The listener a sound fades for is the player's body, a world object.
bool zavFx::Sees(zavGameObject *other, int clipFlags) {
    // The cast has no runtime check, so the caller must pass a world object. Null is allowed, as
    // CanSee answers false for it. Non-zero clipFlags remove bits from the sight mask.
    return CanSee(static_cast<zavWorldObject *>(other), static_cast<uint32_t>(clipFlags));
}

// Releases what Unlink would, for an effect destroyed without it. After an Unlink the parent and
// source are already null and their setters return at once.
zavFx::~zavFx() {
    s_instances--;
    SetParent(nullptr);
    SetSource(nullptr);
    SetTarget(nullptr);
    m_drawLink.Remove();
}

// The early return keeps the count unchanged when the same object is set again. Without it,
// RemoveRef could release the last reference before AddRef takes it back.
void zavFx::SetSource(zavWorldObject *obj) {
    if (obj == m_pSource) {
        return;
    }
    if (m_pSource != nullptr) {
        m_pSource->RemoveRef();
    }
    m_pSource = obj;
    if (obj != nullptr) {
        obj->AddRef();
    }
}

void zavFx::SetParent(zavWorldObject *obj) {
    if (obj == m_pParent) {
        return;
    }
    if (m_pParent != nullptr) {
        m_pParent->RemoveRef();
    }
    m_pParent = obj;
    if (obj != nullptr) {
        obj->AddRef();
    }
}

void zavFx::Spawn() {
    SetupFromDefinition();
    m_viewDistSq = (levelState.RenderView().origin - m_vOrigin).UnitSq();
    InsertInDrawList();
}

// Effects sharing a definition form one unbroken run, farthest first. With squared distances 90,
// 50, 20 in the run, a new 60 goes in after the 90. The search below relies on this order, so
// insert only through here.
void zavFx::InsertInDrawList() {
    m_drawLink.SetOwner(this);
    zavLinkList<zavFx> &head = fxManager.DrawList();
    if (head.IsEmpty()) {
        m_drawLink.AddToFront(head);
        return;
    }
    zavFx *run = head.Next();
    while (run != nullptr && run->m_pDefinition != m_pDefinition) {
        run = run->m_drawLink.Next();
    }
    if (run == nullptr) {
        // Only the first effect of a definition picks an end of the list; later ones join its run
        // wherever that is.
        if (m_pDefinition != nullptr && m_pDefinition->bDrawOnBottom) {
            m_drawLink.AddToEnd(head);
        } else {
            m_drawLink.AddToFront(head);
        }
        return;
    }
    // The run's first member is its farthest, so an effect with a larger distance becomes the new
    // start of the run.
    if (run->m_viewDistSq < m_viewDistSq) {
        // Nearer than the whole run: goes before it.
        m_drawLink.AddToEnd(run->m_drawLink);
        return;
    }
    // Steps over members at the same or a greater distance, so effects at equal distance stay in
    // order of arrival.
    zavFx *lastFar = run;
    for (zavFx *next = run->m_drawLink.Next();
         next != nullptr && next->m_pDefinition == m_pDefinition && next->m_viewDistSq >= m_viewDistSq;
         next = next->m_drawLink.Next()) {
        lastFar = next;
    }
    m_drawLink.AddToFront(lastFar->m_drawLink);
}

// Clearing m_bCounted makes a second call harmless to the manager's count. The definition must
// still be set at this point for the effect to be counted out.
void zavFx::Unlink() {
    if (m_bCounted && m_pDefinition != nullptr) {
        fxManager.CountGone(*m_pDefinition);
    }
    m_bCounted = false;
    m_drawLink.Remove();
    SetParent(nullptr);
    SetSource(nullptr);
    zavWorldObject::Unlink();
}

void zavFx::OnOutOfBounds() { Remove(); }

// With no sector the link has to be removed, or the object would stay in the list of the sector it
// left.
void zavFx::SetSectorLinked(zavSector *sector) {
    m_pSector = sector;
    if (sector != nullptr) {
        LinkToSector();
    } else {
        m_sectorLink.Remove();
    }
}

// Origin, rotation, sector, source and spawn velocity must be set before this call, as they are
// inputs here. Without a definition the state is left untouched.
void zavFx::SetupFromDefinition() {
    if (m_pDefinition == nullptr) {
        return;
    }
    const fxInfo_s &def = *m_pDefinition;

    m_vVelocity.Set(0.0f, 0.0f, 0.0f);
    m_startDelay = 0.0f;
    m_scale = 1.0f;
    m_scaleDest = 1.0f;
    m_angle = 0.0f;
    m_angleSpeed = 0.0f;
    m_forwardSpeed = 0.0f;
    m_initialSpeedSq = 0.0f;
    m_instances = 0;
    m_life = 0.0f;
    m_frame = 0;
    m_animTimer = 0;
    m_bounceCount = 0;
    m_bBloodRecolored = false;
    m_renderMode = 2;
    m_bAnimReverse = false;
    m_muzzleOffset.Set(0.0f, 0.0f, 0.0f);

    zavMatrix M;
    if (!def.bNoDirection) {
        const zavQuat q =
            def.bProjectile && m_pSource != nullptr ? m_pSource->GetRotationToTarget(m_vOrigin) : m_qRotation;
        M = q.ToMatrix();
    }

    m_bRestart = false;
    // A missing sprite counts as one frame.
    m_bAnimating = def.sprite != nullptr && def.sprite->NumSprites() > 1;
    m_animTimer = def.animSpeed;
    m_instances = def.instances;

    m_startDelay = static_cast<float>(Fx_RandInt(Fx_TruncToInt(def.restart)));
    // The random part is a whole number and may be negative: a life of 20 with 5 gives 20 to 25,
    // with -5 it gives 15 to 20.
    m_life = static_cast<float>(static_cast<int64_t>(def.lifeTime) + Fx_RandInt(Fx_TruncToInt(def.lifeTimeRandom)));

    m_scale = def.scale + RandPart(def.scaleRandom);
    m_scaleDest = def.scaleDest + RandPart(def.scaleDestRandom);
    m_forwardSpeed = def.forwardSpeed + RandPart(def.forwardSpeedRandom);
    m_angle = def.rotationOffset + RandPart(def.rotationOffsetRandom);
    m_angleSpeed = def.rotationSpeed + RandPart(def.rotationSpeedRandom);
    m_gravity = def.gravity + RandPart(def.gravityRandomScale);

    // Direction: each axis in turn pulled toward a random value, then the
    // rotated direction pulled toward a fully random one.
    zavVec3 D =
        Lerp(FastNormal(def.translation),
             FastNormal(zavVec3(zavMath::RandCFloat(), def.translation.y, def.translation.z)), def.translationRandom.x);
    // A blend of two unit vectors can be shorter than 1, so D is normalised again before each pull
    // to keep the weights comparable.
    D = Lerp(FastNormal(D), FastNormal(zavVec3(D.x, zavMath::RandCFloat(), D.z)), def.translationRandom.y);
    D = Lerp(FastNormal(D), FastNormal(zavVec3(D.x, D.y, zavMath::RandCFloat())), def.translationRandom.z);
    if (D != zavVec3(0.0f, 0.0f, 0.0f)) {
        // Drawn into locals because C++ does not fix the order in which arguments are evaluated.
        // The last draw becomes x.
        const float c1 = zavMath::RandCFloat();
        const float c2 = zavMath::RandCFloat();
        const float c3 = zavMath::RandCFloat();
        const zavVec3 W = M.TransformPoint(D);
        D = Lerp(FastNormal(W), FastNormal(zavVec3(c3, c2, c1)), def.translationRandomGlobal);
    }

    // D is not normalised after the last blend, so random spread can also slow the effect. Halfway
    // between two perpendicular directions its length is about 0.71, turning a forward speed of 10
    // into about 7.1.
    m_vVelocity = D * m_forwardSpeed;
    if (def.bAddOffset) {
        m_vVelocity += m_spawnVelocity;
    }

    m_offset.Set(def.offset.x + RandPart(def.offsetRandom.x), def.offset.y + RandPart(def.offsetRandom.y),
                 def.offset.z + RandPart(def.offsetRandom.z));
    if (m_offset != zavVec3(0.0f, 0.0f, 0.0f)) {
        const zavVec3 rotated = M.TransformVector(m_offset);
        const zavVec3 P = m_vOrigin + rotated;
        const float z = m_vOrigin.z;
        const bool collides = def.onCollideActor != 0 || def.onCollideWall != 0 || def.onCollideFloor != 0;
        // An effect that collides is swept to its offset so that walls can stop it, which needs a
        // sector. The others are placed there directly and keep their sector.
        if (!def.bWeaponView && m_pSector != nullptr && collides) {
            MoveToPosition(P.x, P.y);
        } else {
            m_vOrigin.x = P.x;
            m_vOrigin.y = P.y;
        }
        // Set after the move because MoveToPosition rewrites z to keep the height above the floor.
        // From z 40 with an offset of 5 the result is 45.
        m_vOrigin.z = z + rotated.z;
    }

    // Keep a fast effect from starting on the far side of its floor or ceiling.
    if (def.onCollideFloor != 0 && m_pSector != nullptr && m_vVelocity.UnitSq() > 0.1f) {
        const zavVec3 next = m_vOrigin + m_vVelocity;
        const zavPlane &floor = m_pSector->floorPlane;
        if (m_vOrigin.z < Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y)) {
            const float d0 = floor.Distance(m_vOrigin);
            const float d1 = floor.Distance(next);
            if (d0 >= 0.0f && d1 <= 0.0f && d1 < d0) {
                const float t = d0 / (d0 - d1);
                if (t != 1.0f) {
                    m_vOrigin += (next - m_vOrigin) * t;
                }
            }
        }
        if ((m_pSector->flags & AAF_CEILING) != 0 &&
            next.z > Sector_CeilingHeight(m_pSector, m_vOrigin.x, m_vOrigin.y)) {
            const zavPlane &ceiling = m_pSector->ceilingPlane;
            const float d0 = ceiling.Distance(m_vOrigin);
            const float d1 = ceiling.Distance(next);
            if (d0 >= 0.0f && d1 <= 0.0f && d1 < d0) {
                // The distances have opposite signs when the step crosses the plane. With d0 = 6
                // and d1 = -2, t is 0.75, so the origin moves three quarters of the step, onto the
                // plane. The d1 < d0 test rules out a division by zero.
                const float t = d0 / (d0 - d1);
                if (t != 1.0f) {
                    m_vOrigin += (next - m_vOrigin) * t;
                }
            }
        }
    }

    SetupColors();

    // Without a fade-in time the effect starts at full alpha; otherwise it starts at 0.
    m_alpha1 = m_alpha2 = def.fadeInTime == 0 ? 1.0f : 0.0f;

    // Friction and water friction are stored as the share that remains, so 0.1 becomes 0.9. Air
    // friction keeps the definition's value unchanged.
    m_friction = 1.0f - def.friction;
    m_airFriction = def.airFriction;
    m_waterFriction = 1.0f - def.waterFriction;
    m_bounceDamp = def.mass;
    m_initialSpeedSq = m_vVelocity.UnitSq();

    // Trails are spawned after the offset and velocity are settled, since they are handed this
    // effect.
    for (const zavStr &trail : def.trailDefinition) {
        if (!trail.IsEmpty()) {
            trailManager.SpawnTrail(trail, this);
        }
    }

    m_eventTimer = 1.0f;

    if (m_pSource != nullptr && def.bMuzzleEffect) {
        m_muzzleOffset = def.muzzleOffset;
    }
    if (def.bFlash) {
        gameScene->SetFlashFx(this);
    }
}

// Needs a definition, which SetupFromDefinition has already checked.
void zavFx::SetupColors() {
    const fxInfo_s &def = *m_pDefinition;
    // The C library's generator, not the engine's.
    int8_t hue = 0;
    int8_t sat = 0;
    int8_t bright = 0;
    // A hueRandom of 0.5 gives h = 127 and a shift of -63 to 63. Zero must be skipped, as it would
    // be the divisor of the remainder.
    const uint8_t h = static_cast<uint8_t>(Fx_TruncToInt(def.hueRandom * 255.0f));
    if (h != 0) {
        hue = static_cast<int8_t>((std::rand() % h) - h / 2);
    }
    const uint8_t s = static_cast<uint8_t>(Fx_TruncToInt(def.saturationRandom * 255.0f));
    if (s != 0) {
        sat = static_cast<int8_t>(std::rand() % s);
    }
    const uint8_t b = static_cast<uint8_t>(Fx_TruncToInt(def.brightnessRandom * 255.0f));
    if (b != 0) {
        bright = static_cast<int8_t>(std::rand() % b);
    }

    // Both colours get the same three shifts, so they vary together. The helpers work on 0 to 255,
    // hence the scaling in and out.
    m_color1 = Brightness(Saturation(Hue(def.whiteColor * 255.0f, hue), sat), bright) * (1.0f / 255.0f);
    m_color2 = Brightness(Saturation(Hue(def.blackColor * 255.0f, hue), sat), bright) * (1.0f / 255.0f);
    // At violence level 1, blood has its red and green swapped, after the random shifts, and the
    // flag records it.
    if (def.bBlood && g_violencelevel.GetInt() == 1) {
        std::swap(m_color1.x, m_color1.y);
        std::swap(m_color2.x, m_color2.y);
        m_bBloodRecolored = true;
    }
}

zavVec3 zavFx::Hue(const zavVec3 &c, int8_t h) {
    if (h == 0) {
        return c;
    }
    // u weighs a channel's own value, v and w the other two. For h = 20 they become 195, 0 and 60,
    // so pure red (255, 0, 0) gains blue and ends as (255, 0, 78). For h = -20 it gains green
    // instead.
    int64_t u = h >= 0 ? 85 - h : h + 85;
    int64_t v = h >= -85 ? -h : h + 170;
    int64_t w = h >= 86 ? 170 - h : (h >= 0 ? h : 0);
    u = (u < 0 ? 0 : u) * (255 / 85);
    v = (v < 0 ? 0 : v) * (255 / 85);
    w = (w < 0 ? 0 : w) * (255 / 85);
    const int64_t r = Fx_TruncToInt(c.x);
    const int64_t g = Fx_TruncToInt(c.y);
    const int64_t b = Fx_TruncToInt(c.z);
    int64_t nr = r * u + g * w + b * v;
    int64_t ng = g * u + b * w + r * v;
    int64_t nb = b * u + r * w + g * v;
    // Mixing changes the overall level, so the result is scaled until its largest channel equals
    // the old largest. Black gives a newMax of 0 and is returned before the division.
    const int64_t oldMax = std::max(r, std::max(g, b));
    const int64_t newMax = std::max(nr, std::max(ng, nb));
    if (newMax == 0) {
        return c;
    }
    nr = nr * oldMax / newMax;
    ng = ng * oldMax / newMax;
    nb = nb * oldMax / newMax;
    return zavVec3(static_cast<float>(nr), static_cast<float>(ng), static_cast<float>(nb));
}

// Moves each channel toward the largest one, so a higher s means a paler colour. With s = 51,
// (200, 100, 0) becomes (200, 120, 40).
zavVec3 zavFx::Saturation(const zavVec3 &c, int8_t s) {
    if (s == 0) {
        return c;
    }
    const int r = ChannelByte(c.x);
    const int g = ChannelByte(c.y);
    const int b = ChannelByte(c.z);
    const int m = std::max(r, std::max(g, b));
    return zavVec3(static_cast<float>((r * (255 - s) + s * m) / 255), static_cast<float>((g * (255 - s) + s * m) / 255),
                   static_cast<float>((b * (255 - s) + s * m) / 255));
}

// A higher b darkens: with b = 51 a channel of 200 becomes 160.
zavVec3 zavFx::Brightness(const zavVec3 &c, int8_t b) {
    if (b == 0) {
        return c;
    }
    return zavVec3(static_cast<float>(ChannelByte(c.x) * (255 - b) / 255),
                   static_cast<float>(ChannelByte(c.y) * (255 - b) / 255),
                   static_cast<float>(ChannelByte(c.z) * (255 - b) / 255));
}

namespace {

// A quarter turn in radians, built on the first call and shared by reference afterwards.
const zavMatrix &FloorMatrix() {
    static const zavMatrix s_floor(90.0f * 0.017453292f, 1);
    return s_floor;
}

}  // namespace

// The reference may point at shared or member storage, so copy it if it must outlive a later call.
// Without a definition the effect is treated as type 0 and uses a view-aligned matrix.
const zavMatrix &zavFx::GetDrawMatrix() {
    const int drawType = m_pDefinition != nullptr ? m_pDefinition->drawType : 0;
    switch (drawType) {
        case 1:
            return FloorMatrix();
        case 2:
            // Rebuilt only when one of the plane's four values changes. With no sector, the last
            // matrix is returned.
            if (m_pSector != nullptr) {
                const zavPlane &p = m_pSector->floorPlane;
                if (p.a != m_cachedPlane[0] || p.b != m_cachedPlane[1] || p.c != m_cachedPlane[2] ||
                    p.d != m_cachedPlane[3]) {
                    m_cachedPlane[0] = p.a;
                    m_cachedPlane[1] = p.b;
                    m_cachedPlane[2] = p.c;
                    m_cachedPlane[3] = p.d;
                    m_drawMatrix = p.Normal().NormalToQuat().ToMatrix() * FloorMatrix();
                }
            }
            return m_drawMatrix;
        case 3:
            return m_drawMatrix;
        case 4:
            if (m_qRotation != m_cachedRotation) {
                m_cachedRotation = m_qRotation;
                m_drawMatrix = m_qRotation.ToMatrix();
            }
            return m_drawMatrix;
        case 5:
            return levelState.ViewAlignedMatrix(1);
        default:
            return levelState.ViewAlignedMatrix(0);
    }
}

// Gives orientation and pivot only; m_vOrigin and m_scale are not applied here.
void zavFx::GetTransform(zavMatrix *out) {
    zavMatrix R(-m_angle, 0);
    // Adding the rotated negative pivot makes the sprite turn about that point: with a pivot of
    // (4, 0), the point (4, 0) lands on the origin at every angle.
    if (m_pDefinition != nullptr && (m_pDefinition->rotationPivotX != 0.0f || m_pDefinition->rotationPivotY != 0.0f)) {
        const zavVec3 pivot =
            R.TransformVector(zavVec3(-m_pDefinition->rotationPivotX, -m_pDefinition->rotationPivotY, 0.0f));
        R.SetTranslation(R.Translation() + pivot);
    }
    *out = R * GetDrawMatrix();
}
