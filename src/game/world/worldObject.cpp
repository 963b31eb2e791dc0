/*
 * Keeps a map object's position, the sector it stands in, its cached floor and ceiling heights and
 * its place in the object tree in step with one another, and turns damage definitions into hits on
 * a victim. Placement runs from an origin to a sector, from the sector to its object list and the
 * two cached heights, and from the origin and radius to a tree link with a footprint for sweeps.
 * The height queries work from the sector's planes and the current origin, so m_pSector and
 * m_vOrigin must be set before they are called. The ground, water and damage code reads that same
 * state.
 */
#include "game/world/worldObject.h"

#include <cmath>

#include "framework/dict.h"
#include "framework/str.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/sound/soundShaderPlay.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "renderer/renderModel.h"

ZAV_LISTED_ABSTRACT_DECLARATION(zavGameObject, zavWorldObject)

namespace {

// Solves the plane through v0 for z at (x, y), so n.c must not be zero. With n = (0.6, 0, 0.8), v0
// at x = 0 and z0 = 10, the point x = 4 gives 10 + (-4 * 0.6) / 0.8 = 7.
float PlaneHeight(const zavPlane &n, const zavMapVertex *v0, float z0, float x, float y) {
    return z0 + ((v0->x - x) * n.a + (v0->y - y) * n.b) / n.c;
}

// A quaternion stores the sine and cosine of half the turn, hence the 0.5; angles are in radians.
zavQuat HalfAngleX(float angle) { return zavQuat(std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)); }
zavQuat HalfAngleZ(float angle) { return zavQuat(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

}  // namespace

float Sector_FloorHeight(const zavSector *sector, float x, float y) {
    const zavPlane &n = sector->floorPlane;
    // A plane with no z component has no single height at (x, y) and would divide by zero in
    // PlaneHeight, so the mean of the three corners stands in for it.
    if (n.c == 0.0f) {
        return (sector->vertex[0]->floorZ + sector->vertex[1]->floorZ + sector->vertex[2]->floorZ) / 3.0f;
    }
    return PlaneHeight(n, sector->vertex[0], sector->vertex[0]->floorZ, x, y);
}

float Sector_CeilingHeight(const zavSector *sector, float x, float y) {
    const zavPlane &n = sector->ceilingPlane;
    if (n.c == 0.0f) {
        return (sector->vertex[0]->ceilingZ + sector->vertex[1]->ceilingZ + sector->vertex[2]->ceilingZ) / 3.0f;
    }
    return PlaneHeight(n, sector->vertex[0], sector->vertex[0]->ceilingZ, x, y);
}

zavWorldObject::zavWorldObject()
    : m_radius(10.24f),
      m_height(10.24f),
      m_wallRadius(30.72f),
      m_friction(0.5f),
      m_airFriction(1.0f),
      m_waterFriction(0.5f),
      m_gravity(0.75f),
      m_mass(10.24f),
      m_bounceDamp(0.0f),
      m_vVelocity(0.0f, 0.0f, 0.0f),
      m_vMovement(0.0f, 0.0f, 0.0f),
      m_qRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_pSector(nullptr),
      m_floorHeight(0.0f),
      m_ceilingHeight(0.0f),
      m_vPrevOrigin(0.0f, 0.0f, 0.0f),
      m_impactType(0) {
    // Walking a list yields nodes, and Owner() is what leads from a node back to its object, so
    // the owners are set before anything can be linked.
    m_treeLink.list.SetOwner(this);
    m_treeLink.node = nullptr;
    m_sectorLink.SetOwner(this);
}

zavWorldObject::~zavWorldObject() {
    // Attached objects are only let go here; Unlink is the path that also calls Remove on them.
    m_attachments.Clear();
    m_treeLink.Unlink();
    m_sectorLink.Remove();
}

void zavWorldObject::Spawn() {
    m_treeLink.list.SetOwner(this);
    m_sectorLink.SetOwner(this);
    m_treeLink.Unlink();
    m_vPrevOrigin = m_vOrigin;
    m_vVelocity.Clear();
    // Without a sector the cached heights keep their earlier values, since there is no plane to
    // read them from.
    if (m_pSector != nullptr) {
        m_floorHeight = GetFloorHeight();
        m_ceilingHeight = GetCeilingHeight();
    }
    LinkToGrid();
}

void zavWorldObject::Tick() {
    const double x = m_vOrigin.x;
    const double y = m_vOrigin.y;
    const double z = m_vOrigin.z;
    const double s = x * x + y * y + z * z;
    const double limit = static_cast<double>(WORLD_BOUNDS);
    // Squared lengths are compared, so the square root is taken only for an object that is
    // outside. An origin of (40960, 0, 0) has length 40960, is scaled by 20480 / 40960 = 0.5 and
    // ends at (20480, 0, 0).
    if (s > limit * limit) {
        const double l = std::sqrt(s);
        if (l != 0.0) {
            m_vOrigin *= static_cast<float>(limit / l);
            // The scaling changed x and y without filing the object again, so its footprint in the
            // tree has to follow. OnOutOfBounds then runs with the origin already pulled back.
            RefreshTreeRecord();
        }
        OnOutOfBounds();
    }
}

void zavWorldObject::Unlink() {
    // An attached object's Remove may touch this list, so each node leaves
    // it before its owner hears of it.
    while (!m_attachments.IsEmpty()) {
        zavLinkList<zavWorldObject> *node = m_attachments.NextNode();
        zavWorldObject *attached = node->Owner();
        // Taking the node out on each pass is also what ends the loop, even for a node whose owner
        // is null.
        node->Remove();
        if (attached != nullptr) {
            attached->Remove();
        }
    }
    m_treeLink.Unlink();
    m_sectorLink.Remove();
    LeaveObjectList();
    SetTarget(nullptr);
}

void zavWorldObject::PrintInfo(FILE *f) {
    zavGameObject::PrintInfo(f);
    std::fprintf(f, "radius = %f\n", static_cast<double>(m_radius));
    std::fprintf(f, "height = %f\n", static_cast<double>(m_height));
    std::fprintf(f, "wallRadius = %f\n", static_cast<double>(m_wallRadius));
    std::fprintf(f, "friction = %f\n", static_cast<double>(m_friction));
    std::fprintf(f, "airFriction = %f\n", static_cast<double>(m_airFriction));
    std::fprintf(f, "waterFriction = %f\n", static_cast<double>(m_waterFriction));
    std::fprintf(f, "gravity = %f\n", static_cast<double>(m_gravity));
    std::fprintf(f, "mass = %f\n", static_cast<double>(m_mass));
    std::fprintf(f, "bounceDamp = %f\n", static_cast<double>(m_bounceDamp));
    std::fprintf(f, "vVelocity = %s\n", m_vVelocity.ToString().c_str());
    std::fprintf(f, "vMovement = %s\n", m_vMovement.ToString().c_str());
    std::fprintf(f, "qRotation = %s\n", m_qRotation.ToString().c_str());
    std::fprintf(f, "sector = %i\n", SectorIndex());
    // The heights printed are the cached ones, not fresh queries, so they can differ from the
    // floor at the current origin.
    std::fprintf(f, "floorHeight = %f\n", static_cast<double>(m_floorHeight));
    std::fprintf(f, "ceilingHeight = %f\n", static_cast<double>(m_ceilingHeight));
    std::fprintf(f, "vPrevOrigin = %s\n", m_vPrevOrigin.ToString().c_str());
    std::fprintf(f, "impactType = %i\n", m_impactType);
}

void zavWorldObject::OnTouch(zavWorldObject *) {}
void zavWorldObject::OnDamage(zavWorldObject *, zavDict *, int) {}
void zavWorldObject::OnActivate(zavWorldObject *) {}
void zavWorldObject::OnDeactivate(zavWorldObject *) {}
bool zavWorldObject::OnCollide(zavCModel *) { return true; }
void zavWorldObject::OnOutOfBounds() {}
zavRenderModel *zavWorldObject::RenderModel() { return nullptr; }
uint32_t zavWorldObject::MoveToMask(uint32_t mask) const { return mask; }
bool zavWorldObject::RidesMovingFloor() const { return false; }
float zavWorldObject::SweepBottom() const { return 0.0f; }
float zavWorldObject::FloorSnapHeight() const { return 10.24f; }
float zavWorldObject::CeilingFitHeight() const { return m_height; }
bool zavWorldObject::TouchesActors() const { return false; }
float zavWorldObject::RadiusDamageScale() const { return 1.0f; }
bool zavWorldObject::SwimsUnderwater() const { return false; }
zavWorldObject *zavWorldObject::EffectSource() const { return nullptr; }

void zavWorldObject::PlaySound(const zavStr &shader) {
    SoundShader_PlayShader(shader, 1.0f, this, &m_vOrigin.x, false, false);
}
void zavWorldObject::StopSounds() { SoundShader_StopObjectSounds(this); }
void zavWorldObject::StopLoopingSounds() { SoundShader_StopObjectLoopingSounds(this); }

zavBBox zavWorldObject::SweepBox() const {
    const zavVec3 r(m_radius, m_radius, m_radius);
    return zavBBox(-r, r);
}

int zavWorldObject::GetWaterLevel() {
    if (m_pSector == nullptr || m_pSector->area == nullptr || (m_pSector->area->flags & AAF_WATER) == 0) {
        return WLT_INVALID;
    }
    const float w = m_pSector->area->WaterHeight();
    // The top of the body decides first, then its origin. For origin z = 0 and height 10, water at
    // 12 gives WLT_UNDER, water at 10 or 5 gives WLT_BETWEEN, and water at 0 gives WLT_OVER.
    if (m_vOrigin.z + m_height < w) {
        return WLT_UNDER;
    }
    if (w > m_vOrigin.z) {
        return WLT_BETWEEN;
    }
    return WLT_OVER;
}

void zavWorldObject::LinkToGrid() {
    if (IsStale()) {
        return;
    }
    // Only actors can be met by a sweep (TraceActor turns the rest away):
    // the others are filed without a record, out of the sweeps' scans.
    if (m_treeLink.swept != IsActor()) {
        // The link leaves the tree while swept still has its old value; the flag changes only once
        // nothing is filed under it.
        m_treeLink.Unlink();
        m_treeLink.swept = IsActor();
    }
    // The tree is given a cube of the radius about the origin, whatever SweepBox returns; the
    // sweep box goes into the footprint instead.
    const zavVec3 r(m_radius, m_radius, m_radius);
    ObjectTreeLink(world.ObjectTree(), zavBBox(m_vOrigin - r, m_vOrigin + r), m_treeLink);
    RefreshTreeRecord();
}

void zavWorldObject::RefreshTreeRecord() {
    // An object that is not filed, or is filed without a record, has no footprint to write.
    if (m_treeLink.node == nullptr || !m_treeLink.swept) {
        return;
    }
    // The box as the collision's actor test builds it.
    const zavBBox box = SweepBox() + m_vOrigin;
    // SweepBox is virtual, so the footprint takes the subclass's box, together with the circle of
    // m_radius about the origin.
    m_treeLink.SetFootprint(box.min.x, box.min.y, box.max.x, box.max.y, m_vOrigin.x, m_vOrigin.y, m_radius);
}

void zavWorldObject::UnlinkFromGrid() { m_treeLink.Unlink(); }

void zavWorldObject::ObjectTreeLink(zavObjectTree &tree, const zavBBox &box, zavObjectTreeLink &link) {
    tree.Link(box, link);
}

void zavWorldObject::LinkToSector() {
    // Leaving the old list first keeps the node in one list at most; with a null sector it ends up
    // in none.
    m_sectorLink.Remove();
    if (m_pSector != nullptr) {
        m_sectorLink.AddToEnd(m_pSector->objects);
    }
}

void zavWorldObject::UnlinkFromSector() {
    if (m_pSector != nullptr) {
        m_sectorLink.Remove();
    }
}

void zavWorldObject::EnterSector(zavSector *sector) {
    m_pSector = sector;
    LinkToSector();
}

// The sector must not be null here, unlike in EnterSector, because both height functions read its
// planes. The point is passed in, so it may differ from the current origin.
void zavWorldObject::EnterSectorAt(zavSector *sector, float x, float y) {
    EnterSector(sector);
    m_floorHeight = Sector_FloorHeight(sector, x, y);
    m_ceilingHeight = Sector_CeilingHeight(sector, x, y);
}

void zavWorldObject::CacheFloorHeight(const zavSector *sector) {
    m_floorHeight = Sector_FloorHeight(sector, m_vOrigin.x, m_vOrigin.y);
}

void zavWorldObject::RideMovingFloor(float floorHeight, float snap) {
    m_floorHeight = floorHeight;
    // An object moving upwards is left alone, so a jump is not pulled back down. With the floor at
    // 100, a snap of 10 and the object at z = 95 and not rising, the gap of 5 puts it at 100; at z
    // = 85 it stays put.
    if (m_vVelocity.z <= 0.0f && std::fabs(m_vOrigin.z - floorHeight) < snap) {
        m_vOrigin.z = floorHeight;
    }
}

void zavWorldObject::UpdateNodesUnrotated(zavRenderModel *model) {
    const zavQuat saved = m_qRotation;
    // The rotation is replaced only for the length of the call, so code reading m_qRotation during
    // it does not see the real one. The model must not be null.
    m_qRotation = zavQuat();
    model->UpdateNodeTransforms();
    m_qRotation = saved;
}

void zavWorldObject::SetSector(uint32_t index) {
    // The index is unsigned, so a -1 passed in, as SectorIndex gives for no sector, becomes
    // 4294967295 and is ignored too. The cached heights are not refreshed here, unlike in
    // EnterSectorAt.
    if (index >= world.NumSectors()) {
        return;
    }
    m_pSector = world.GetSector(static_cast<int>(index));
    LinkToSector();
}

float zavWorldObject::GetFloorHeight() const {
    return m_pSector != nullptr ? Sector_FloorHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) : 0.0f;
}

float zavWorldObject::GetCeilingHeight() const {
    return m_pSector != nullptr ? Sector_CeilingHeight(m_pSector, m_vOrigin.x, m_vOrigin.y) : 0.0f;
}

bool zavWorldObject::UpdateSectorAtPosition() {
    // The current sector is handed to the search along with the origin. If nothing is found, the
    // sector, its list and the cached heights all stay as they were.
    zavSector *s = world.FindSector(m_pSector, m_vOrigin);
    if (s == nullptr) {
        return false;
    }
    m_pSector = s;
    LinkToSector();
    // GetFloorHeight and GetCeilingHeight read m_pSector, so they must come after it is assigned.
    m_floorHeight = GetFloorHeight();
    m_ceilingHeight = GetCeilingHeight();
    return true;
}

void zavWorldObject::SetPosition(const zavVec3 &pos) {
    zavSector *s = world.FindSector(nullptr, pos);
    if (s != nullptr) {
        // m_vOrigin still holds the old place at this point, so the heights are taken at pos.
        EnterSectorAt(s, pos.x, pos.y);
    }
    m_vOrigin = pos;
    // The tree box is built from m_vOrigin, so filing has to wait until the new origin is stored.
    LinkToGrid();
}

int zavWorldObject::SectorIndex() const { return world.SectorIndex(m_pSector); }

int zavWorldObject::AreaID() const {
    if (m_pSector == nullptr || m_pSector->area == nullptr || world.Areas() == nullptr) {
        return -1;
    }
    // The area's index is its pointer offset from the start of the world's area array; an offset
    // outside the array gives -1.
    const long index = m_pSector->area - world.Areas();
    return index >= 0 && static_cast<unsigned long>(index) < world.NumAreas() ? static_cast<int>(index) : -1;
}

float zavWorldObject::GetWaterHeight() const {
    // Unlike GetWaterLevel, this does not test AAF_WATER, so a height alone does not tell that the
    // area holds water.
    return m_pSector != nullptr && m_pSector->area != nullptr ? m_pSector->area->WaterHeight() : 0.0f;
}

bool zavWorldObject::InWater() {
    // An antigravity area counts as dry whatever its water level. Elsewhere only a fully covered
    // body is in water, so wading does not count.
    if (m_pSector != nullptr && m_pSector->area != nullptr && (m_pSector->area->flags & AAF_ANTIGRAVITY) != 0) {
        return false;
    }
    return GetWaterLevel() == WLT_UNDER;
}

bool zavWorldObject::OnGround() const {
    if (m_pSector == nullptr) {
        return false;
    }
    if (m_pSector->area != nullptr && (m_pSector->area->flags & AAF_DEATHPIT) != 0) {
        return false;
    }
    // The floor is computed afresh at the origin, not taken from m_floorHeight. There is no lower
    // limit: z = 100.5 over a floor at 100 is on the ground, and so is an object below the floor.
    return m_vOrigin.z - GetFloorHeight() <= 0.5f;
}

zavQuat zavWorldObject::GetFloorRotation() const {
    if (m_pSector != nullptr && OnGround()) {
        return m_pSector->floorPlane.Normal().NormalToQuat();
    }
    return zavQuat(0.0f, 0.0f, 0.0f, 1.0f);
}

float zavWorldObject::DistanceToPoint(float x, float y, float z) const {
    // The origin is at the foot of the body, so half the height is added to reach the centre.
    const zavVec3 centre(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z + m_height * 0.5f);
    return (centre - zavVec3(x, y, z)).UnitSq();
}

zavQuat zavWorldObject::GetRotationToTarget(const zavVec3 &from) const {
    const zavGameObject *target = m_pTarget;
    // Only an emitter falls back to the level's pawn; other classes without a target get the
    // identity rotation.
    if (target == nullptr && zavRTTI::InstanceOf("zavEmitter", GetInfo())) {
        target = levelPawn.Object();
    }
    if (target == nullptr) {
        return zavQuat(0.0f, 0.0f, 0.0f, 1.0f);
    }
    zavVec3 dir = target->Origin() + zavVec3(0.0f, 0.0f, 30.72f) - from;
    dir.Normalize();
    // With x as the first argument, yaw is zero along +y and a quarter turn along +x. Straight up
    // or down has no heading, and the test fixes it at 0, where atan2 could return pi for a
    // negative zero.
    const float yaw = (dir.x == 0.0f && dir.y == 0.0f) ? 0.0f : std::atan2(dir.x, dir.y);
    const float pitch = dir.ToPitch();
    return HalfAngleX(-pitch) * HalfAngleZ(yaw);
}

void zavWorldObject::InflictDamage(zavDict *def, zavWorldObject *victim, zavWorldObject *instigator) {
    if (def == nullptr) {
        return;
    }
    // A quake can be dropped for distance only when both parties are known and the definition has
    // a positive radius; otherwise it goes on to the branches below.
    if (def->GetBool("bQuake") && instigator != nullptr && victim != nullptr) {
        float r = 0.0f;
        if (def->GetFloat("radius", r) && r > 0.0f && instigator->DistanceToPoint(victim->m_vOrigin) > r * r * 10.24f) {
            return;
        }
    }
    // An explosion leaves the choice of who is hurt to RadiusDamage, so the victim is not used and
    // may be null; that is why the null check on it comes after this branch.
    if (def->GetBool("bExplode")) {
        // The blast is centred on the instigator; without one there is nowhere to centre it.
        if (instigator != nullptr) {
            world.RadiusDamage(instigator, instigator->m_vOrigin, 0.0f, def);
        }
        return;
    }
    if (victim == nullptr) {
        return;
    }
    int damage = 1;
    def->GetInt("damage", damage, 1);
    float f = 1.0f;
    def->GetFloat("randomFactor", f, 1.0f);
    zavMath::Clamp(f, 0.0f, 1.0f);
    // The factor is the lowest share of the damage that can be dealt. With damage 10 and
    // randomFactor 0.5 the product lies between 5 and 10, and the cast drops the fraction, so 7.9
    // becomes 7. Without a randomFactor the full damage is dealt.
    const int amount = static_cast<int>(zavMath::RandRange(f, 1.0f) * static_cast<float>(damage));

    zavStr sound;
    if (def->GetString("sound", sound)) {
        int interval = 0;
        // The interval works as a bit mask on the tick counter, not as a divisor. A value of 7
        // lets the sound through only when the low three bits are zero, one tick in eight.
        // Throttling silences the sound but not the damage.
        const bool throttled =
            def->GetInt("soundInterval", interval) && interval != 0 && (levelState.Ticks() & interval) != 0;
        if (!throttled) {
            victim->PlaySound(sound);
        }
    }
    victim->OnDamage(instigator, def, amount);
}

void zavWorldObject::InflictDamageByName(const zavStr &name, zavWorldObject *victim, zavWorldObject *instigator) {
    // A null result from the lookup is harmless, since InflictDamage returns at once for a null
    // definition.
    InflictDamage(gameDefs.GetDamageDef(name.c_str()), victim, instigator);
}
