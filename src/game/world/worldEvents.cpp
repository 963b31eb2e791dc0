// The world's area changes: area flag floods, area values and moving sector
// floors. Actors found and triggered by target id and the area events are
// the actors' (actors/actorTriggers.cpp).
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "framework/str.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"

namespace {

bool SharesVertex(const zavSector &a, const zavSector &b) {
    for (const zavMapVertex *va : a.vertex) {
        for (const zavMapVertex *vb : b.vertex) {
            if (va == vb) {
                return true;
            }
        }
    }
    return false;
}

void ChangeBits(uint32_t &flags, uint32_t bits, bool set) { flags = set ? (flags | bits) : (flags & ~bits); }

void ChangeBits(uint16_t &flags, uint32_t bits, bool set) {
    const uint16_t b = static_cast<uint16_t>(bits & 0xFFFF);
    flags = static_cast<uint16_t>(set ? (flags | b) : (flags & ~b));
}

// The area and sector flag change every flood makes to one sector.
void ChangeSectorFlags(zavSector &s, uint32_t bits, bool set) {
    if (s.area != nullptr) {
        ChangeBits(s.area->flags, bits, set);
    }
    ChangeBits(s.flags, bits, set);
}

constexpr float FLOOR_SNAP = 20.48f;
constexpr float LEVEL_EPSILON = 1e-5f;

}  // namespace

void zavWorld::ChangeSectorHeight(int sector, float height) {
    zavSector *s = GetSector(sector);
    if (s != nullptr) {
        ChangeSectorHeight(s, height);
    }
}

void zavWorld::ChangeSectorHeight(zavSector *start, float height) {
    if (start == nullptr || SectorIndex(start) < 0) {
        return;
    }
    m_heightWork.Reset();
    ClearSectorMarks();
    m_heightWork.Push(start);
    MarkSector(start);

    for (unsigned i = 0; i < m_heightWork.CurrentLength(); i++) {
        zavSector *s = m_heightWork[i];
        s->ComputeGeometry();
        s->geometryChanged = true;

        for (int k = 0; k < 3; k++) {
            zavSector *n = GetSector(s->link[k]);
            if (n == nullptr) {
                continue;
            }
            n->ComputeGeometry();
            n->geometryChanged = true;
            if (!IsSectorMarked(n) && SharesVertex(*n, *start)) {
                MarkSector(n);
                m_heightWork.Push(n);
            }
        }

        bool level = true;
        for (const zavMapVertex *v : s->vertex) {
            if (!(v->floorZ - LEVEL_EPSILON < height && height < v->floorZ + LEVEL_EPSILON)) {
                level = false;
            }
        }
        if (level || s->area != start->area) {
            continue;
        }

        for (int k = 0; k < 3; k++) {
            s->vertex[k]->floorZ = height;
            zavSector *n = GetSector(s->link[k]);
            if (n != nullptr && !IsSectorIndexMarked(s->link[k])) {
                MarkSectorIndex(s->link[k]);
                m_heightWork.Push(n);
            }
        }
        // Planes from the moved corners: the ones of step 3 came from the old
        // floor, and a sector without neighbours would never get new ones.
        s->ComputeGeometry();

        for (zavLinkList<zavWorldObject> *l = s->objects.NextNode(); l != &s->objects; l = l->NextNode()) {
            zavWorldObject *a = l->Owner();
            if (a == nullptr || !a->RidesMovingFloor()) {
                continue;
            }
            const float floorHeight = s->FloorHeight(a->m_vOrigin);
            a->m_floorHeight = floorHeight;
            if (a->m_vVelocity.z <= 0.0f && std::fabs(a->m_vOrigin.z - floorHeight) < FLOOR_SNAP) {
                a->m_vOrigin.z = floorHeight;
            }
        }
    }

    // A sector recomputed before a later sector of the walk moved a corner it
    // shares keeps planes of the old floor; one more pass over everything the
    // walk touched leaves every plane matching its corners.
    for (unsigned i = 0; i < m_heightWork.CurrentLength(); i++) {
        zavSector *s = m_heightWork[i];
        s->ComputeGeometry();
        for (zavSector *n : s->neighbour) {
            if (n != nullptr) {
                n->ComputeGeometry();
            }
        }
    }
}

void zavWorld::FloodMatchingAreaFlags(int sector, uint32_t bits, bool set) {
    zavSector *s = GetSector(sector);
    if (s != nullptr) {
        FloodMatchingAreaFlags(s, bits, set);
    }
}

void zavWorld::FloodMatchingAreaFlags(zavSector *start, uint32_t bits, bool set) {
    if (start == nullptr || SectorIndex(start) < 0) {
        return;
    }
    zavStack<zavSector *> queue;
    ClearSectorMarks();
    queue.Push(start);
    MarkSector(start);
    for (unsigned i = 0; i < queue.CurrentLength(); i++) {
        zavSector *s = queue[i];
        ChangeSectorFlags(*s, bits, set);
        for (int k = 0; k < 3; k++) {
            zavSector *n = GetSector(s->link[k]);
            if (n != nullptr && n->area == start->area && !IsSectorIndexMarked(s->link[k])) {
                MarkSectorIndex(s->link[k]);
                queue.Push(n);
            }
        }
    }
}

void zavWorld::FloodFillAreaFlags(const zavVec3 &point, uint32_t bits, bool set) {
    zavSector *s = FindSector(nullptr, point);
    if (s != nullptr) {
        FloodMatchingAreaFlags(s, bits, set);
    }
}

void zavWorld::FloodFillAreaFlags(int sector, uint32_t bits, bool set) {
    zavSector *s = GetSector(sector);
    if (s != nullptr) {
        FloodFillAreaFlags(s, bits, set);
    }
}

void zavWorld::FloodFillAreaFlags(zavSector *start, uint32_t bits, bool set) {
    const int startIndex = SectorIndex(start);
    if (startIndex < 0) {
        return;
    }
    // Every linked sector still carrying one of the bits, each once: setting
    // never takes a bit away, so the walk alone would not end, and an explicit
    // stack keeps a large map from running out of call stack.
    const uint32_t match = bits & 0xFFFF;
    std::vector<bool> visited(m_numSectors, false);
    std::vector<int> pending{startIndex};
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        zavSector *s = GetSector(index);
        if (s == nullptr || visited[static_cast<size_t>(index)] || (s->flags & match) == 0) {
            continue;
        }
        visited[static_cast<size_t>(index)] = true;
        ChangeSectorFlags(*s, bits, set);
        for (int k = 2; k >= 0; k--) {
            if (s->link[k] >= 0) {
                pending.push_back(s->link[k]);
            }
        }
    }
}

void zavWorld::ChangeAreaFlag(int area, uint32_t bits, bool set) {
    zavArea *a = GetArea(area);
    if (a != nullptr) {
        ChangeBits(a->flags, bits, set);
    }
}

uint32_t zavWorld::GetAreaFlags(int area) const {
    const zavArea *a = GetArea(area);
    return a != nullptr ? a->flags : 0;
}

void zavWorld::ChangeAreaWaterHeight(int area, float height) {
    zavArea *a = GetArea(area);
    if (a != nullptr) {
        a->values[zavArea::WATER_HEIGHT] = height;
    }
}

int16_t zavWorld::GetAreaArg(int area, int index) const {
    const zavArea *a = GetArea(area);
    if (a == nullptr || static_cast<unsigned>(index) > 5) {
        return 0;
    }
    return a->args[index];
}

void zavWorld::ChangeAreaArg(int area, int index, int16_t value) {
    zavArea *a = GetArea(area);
    if (a != nullptr && static_cast<unsigned>(index) <= 5) {
        a->args[index] = value;
    }
}
