// The world objects' traces through the collision model: the sector a
// sweep reaches, the line of sight and the horizontal move. They sweep the
// object itself, so they live with the collision model they drive.
#include "framework/str.h"
#include "game/collision/cmodel.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"

namespace {

// Clip masks of the traces.
constexpr uint32_t MASK_FIND_SECTOR = 0x140A02FF;
constexpr uint32_t MASK_CAN_SEE = 0x1C0243E7;
constexpr uint32_t MASK_MOVE_TO = 0x1C023285;

}  // namespace

zavWorldObject::sweepEnd_s zavWorldObject::TrialSweep(const zavVec3 &start, const zavVec3 &movement, uint32_t mask) {
    const float savedFloor = m_floorHeight;
    const zavVec3 savedOrigin = m_vOrigin;
    const zavVec3 savedMovement = m_vMovement;
    zavSector *savedSector = m_pSector;

    m_vOrigin = start;
    m_vMovement = movement;
    cmodel.MoveObject(mask, this);
    const sweepEnd_s reached = {m_vOrigin, m_pSector};

    m_floorHeight = savedFloor;
    m_vOrigin = savedOrigin;
    m_vMovement = savedMovement;
    m_pSector = savedSector;
    // Back into the list it was in; an object that had no sector must not be
    // left in the list of the sector the sweep reached.
    if (savedSector != nullptr) {
        LinkToSector();
    } else {
        m_sectorLink.Remove();
    }
    return reached;
}

zavSector *zavWorldObject::FindSectorAtPoint(const zavVec3 &point, uint32_t clipFlags) {
    return TrialSweep(m_vOrigin, point - m_vOrigin, clipFlags != 0 ? (~clipFlags & MASK_FIND_SECTOR) : MASK_FIND_SECTOR)
        .sector;
}

int zavWorldObject::GetSectorIndexAtLocation(const zavVec3 &pos, uint32_t clipFlags) {
    return world.SectorIndex(FindSectorAtPoint(pos, clipFlags));
}

bool zavWorldObject::CanSee(zavWorldObject *other, uint32_t clipFlags) {
    if (other == nullptr) {
        return false;
    }
    zavVec3 eye = m_vOrigin;
    eye.z += m_height * 0.8f;
    const zavVec3 toOther(other->m_vOrigin.x - eye.x, other->m_vOrigin.y - eye.y,
                          other->m_vOrigin.z + other->m_height * 0.8f - eye.z);
    TrialSweep(eye, toOther, clipFlags != 0 ? (~clipFlags & MASK_CAN_SEE) : MASK_CAN_SEE);
    const float fraction = cmodel.Fraction();
    const bool hit = fraction < 1.0f || cmodel.ClipResult() != 0;
    return !hit || fraction == 1.0f;
}

void zavWorldObject::MoveToPosition(float x, float y) {
    const float above = m_vOrigin.z - GetFloorHeight();
    const zavVec3 savedMovement = m_vMovement;

    const uint32_t mask = MoveToMask(MASK_MOVE_TO);

    m_vMovement.Set(x - m_vOrigin.x, y - m_vOrigin.y, 0.0f);
    cmodel.MoveObject(mask, this);
    m_vMovement = savedMovement;

    m_vOrigin.z = GetFloorHeight() + above;

    if (m_pSector != nullptr) {
        if (m_pSector->ContainsPoint(m_vOrigin)) {
            return;
        }
        for (zavSector *n : m_pSector->neighbour) {
            if (n != nullptr && n->ContainsPoint(m_vOrigin)) {
                m_pSector = n;
                LinkToSector();
                LinkToGrid();
                return;
            }
        }
    }
    zavSector *found = world.FindSector(nullptr, m_vOrigin);
    if (found != nullptr) {
        m_pSector = found;
        LinkToSector();
        LinkToGrid();
        return;
    }
    if (m_pSector != nullptr) {
        const zavMapVertex *const *v = m_pSector->vertex;
        SetPosition(zavVec3((v[0]->x + v[1]->x + v[2]->x) / 3.0f, (v[0]->y + v[1]->y + v[2]->y) / 3.0f,
                            (v[0]->floorZ + v[1]->floorZ + v[2]->floorZ) / 3.0f));
    }
}
