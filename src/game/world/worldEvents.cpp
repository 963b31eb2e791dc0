// The world's area changes: area flag floods, area values and moving sector
// floors. Actors found and triggered by target id and the area events are
// the actors' (actors/actorTriggers.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "framework/str.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "platform/system.h"
#include "renderer/modelManager.h"

namespace {

// Applies changes to areas and sectors during play and keeps what depends on them in step. A floor
// move walks outward from one sector through its links, sets corner heights, rebuilds planes,
// carries riding actors along and then shifts the drawn vertices that stood on the moved corners.
// Those vertices are edited in the models themselves, so their old positions are logged in
// m_movedDrawn until RestoreDrawnFloor writes them back. The flag floods follow the same links,
// one bounded by the area and the other by the flags. The floor walk and the area-bounded flood
// share one set of sector marks, so each clears it first and neither may run inside the other.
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

// Only the low 16 bits fit here. For bits 0x10001 this overload changes bit 0 alone, while the
// 32-bit one changes both.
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

// Works through a queue that grows while it is read, and the marks let a sector enter it once.
// Sectors touching the start's corners are queued whatever their area, so their planes are
// refreshed, but only sectors of the start's area have their corners set and pass the move on to
// their links.
void zavWorld::ChangeSectorHeight(zavSector *start, float height) {
    m_bPlainEntriesFresh = false;
    if (start == nullptr || SectorIndex(start) < 0) {
        return;
    }
    zavArray<movedCorner_s> corners;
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

        // A sector already at the target height stops the spread here; the tolerance absorbs
        // rounding in the stored corner heights.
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
            zavMapVertex *v = s->vertex[k];
            // Corners are shared between sectors. The first sector to reach one logs its old
            // height and moves it; for later sectors the heights are equal, so each corner is
            // logged once and with the height it had before the move.
            if (v->floorZ != height) {
                corners.Push({v->x, v->y, v->floorZ});
            }
            v->floorZ = height;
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
            a->RideMovingFloor(s->FloorHeight(a->Origin()), FLOOR_SNAP);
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

    // A move that changed no corner logs nothing and stays silent; the warning is for corners that
    // moved with no drawn vertex matching them.
    if (corners.Length() > 0 && MoveDrawnFloor(corners, height) == 0) {
        sys->Warning(
            "ChangeSectorHeight: the floor of sector %i moved to %g, but no drawn vertex stands on its "
            "corners: what is drawn there stays where it was\n",
            SectorIndex(start), static_cast<double>(height));
    }
}

namespace {

// The model-space step that moves a transformed point dz up in the world:
// the third column of the inverse of the transform's 3x3 part, times dz.
bool ModelStepForWorldZ(const float *m, float dz, float out[3]) {
    const float c0[3] = {m[0], m[1], m[2]};
    const float c1[3] = {m[4], m[5], m[6]};
    const float c2[3] = {m[8], m[9], m[10]};
    auto cross = [](const float *a, const float *b, float *r) {
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
    };
    float r0[3], r1[3], r2[3];
    cross(c1, c2, r0);
    cross(c2, c0, r1);
    cross(c0, c1, r2);
    const float det = c0[0] * r0[0] + c0[1] * r0[1] + c0[2] * r0[2];
    // A flattened transform has no inverse; the caller then leaves the vertex alone. The negated
    // test catches a NaN determinant as well.
    if (!(std::fabs(det) > 1e-12f)) {
        return false;
    }
    out[0] = dz * r0[2] / det;
    out[1] = dz * r1[2] / det;
    out[2] = dz * r2[2] / det;
    return true;
}

constexpr float CORNER_MATCH = 0.05f;

// The models that more than one static mesh places.
std::vector<const zavHalvoModel *> SharedMeshModels(const zavGridCell *cells, uint32_t numCells) {
    std::vector<const zavHalvoModel *> seen, shared;
    for (uint32_t c = 0; c < numCells; c++) {
        for (uint32_t j = 0; j < cells[c].meshCount; j++) {
            const zavHalvoModel *model = cells[c].meshes[j].model;
            if (model == nullptr) {
                continue;
            }
            if (std::find(seen.begin(), seen.end(), model) != seen.end()) {
                // A third placement adds the model again, which does no harm because the list is
                // only searched.
                shared.push_back(model);
            } else {
                seen.push_back(model);
            }
        }
    }
    return shared;
}

}  // namespace

// Returns how many vertices moved, which the caller uses to tell whether the drawn floor followed.
// Only surfaces with a moved vertex are uploaded again.
int zavWorld::MoveDrawnFloor(const zavArray<movedCorner_s> &corners, float height) {
    // A model placed twice would move under both placements: leave it.
    const std::vector<const zavHalvoModel *> shared = SharedMeshModels(m_pGridCells, m_numGridCells);
    int moved = 0;
    for (uint32_t c = 0; c < m_numGridCells; c++) {
        zavGridCell &cell = m_pGridCells[c];
        for (uint32_t j = 0; j < cell.meshCount; j++) {
            zavStaticMesh &mesh = cell.meshes[j];
            if (mesh.model == nullptr || std::find(shared.begin(), shared.end(), mesh.model) != shared.end()) {
                continue;
            }
            for (modelNode_s &node : mesh.model->Nodes()) {
                for (modelObject_s &object : node.objects) {
                    for (modelSurface_s &surface : object.surfaces) {
                        const int surfaceMoved = MoveDrawnSurface(surface, mesh.transform.m, corners, height);
                        if (surfaceMoved == 0) {
                            continue;
                        }
                        moved += surfaceMoved;
                        zavHalvoModel::UploadPositions(surface);
                        // Vertices move only along world z, so x and y bounds still hold. The z
                        // bounds are only widened: they take in the new height and keep the old
                        // extent, which the surface's other vertices may still need.
                        mesh.bounds.min.z = std::min(mesh.bounds.min.z, height);
                        mesh.bounds.max.z = std::max(mesh.bounds.max.z, height);
                        cell.bounds.min.z = std::min(cell.bounds.min.z, height);
                        cell.bounds.max.z = std::max(cell.bounds.max.z, height);
                    }
                }
            }
        }
    }
    return moved;
}

// The matching is done in world space, the edit in model space, because the corners are world
// positions and the vertices are stored before the mesh transform.
int zavWorld::MoveDrawnSurface(modelSurface_s &surface, const float *m, const zavArray<movedCorner_s> &corners,
                               float height) {
    int moved = 0;
    for (int32_t i = 0; i < surface.numVerts && surface.vertices != nullptr; i++) {
        float *p = surface.vertices[i].xyz;
        const float wx = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        const float wy = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        const float wz = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
        for (const movedCorner_s &k : corners) {
            float step[3];
            // The step is worked out last, after all three axes match. It starts from the vertex's
            // own height, so one at 10.03 matched to a corner at 10 and sent to 20 moves by 9.97
            // and lands level.
            if (std::fabs(wx - k.x) > CORNER_MATCH || std::fabs(wy - k.y) > CORNER_MATCH ||
                std::fabs(wz - k.oldZ) > CORNER_MATCH || !ModelStepForWorldZ(m, height - wz, step)) {
                continue;
            }
            // Logged before the edit, since this is the only record of the old position. The entry
            // keeps a surface pointer and an index, so the surface and its vertex array must stay
            // in place until RestoreDrawnFloor has run.
            m_movedDrawn.Push({&surface, i, {p[0], p[1], p[2]}});
            p[0] += step[0];
            p[1] += step[1];
            p[2] += step[2];
            moved++;
            // One corner per vertex: wx, wy and wz are now out of date, and a second match would
            // apply the step twice.
            break;
        }
    }
    return moved;
}

void zavWorld::RestoreDrawnFloor() {
    // Latest first: a vertex moved twice ends at its first position.
    std::vector<modelSurface_s *> surfaces;
    // A vertex raised from 0 to 10 and then to 20 has logged 0 and 10; going backwards writes 10,
    // then 0. The decrement inside the test lets the unsigned counter end cleanly, also for an
    // empty log.
    for (unsigned k = m_movedDrawn.Length(); k-- > 0;) {
        const movedDrawnVertex_s &moved = m_movedDrawn[k];
        std::memcpy(moved.surface->vertices[moved.index].xyz, moved.xyz, sizeof(moved.xyz));
        if (std::find(surfaces.begin(), surfaces.end(), moved.surface) == surfaces.end()) {
            surfaces.push_back(moved.surface);
        }
    }
    // Uploaded after all positions are back, once per surface however many of its vertices were
    // logged.
    for (modelSurface_s *s : surfaces) {
        zavHalvoModel::UploadPositions(*s);
    }
    m_movedDrawn.Reset();
}

void zavWorld::FloodMatchingAreaFlags(int sector, uint32_t bits, bool set) {
    zavSector *s = GetSector(sector);
    if (s != nullptr) {
        FloodMatchingAreaFlags(s, bits, set);
    }
}

// Spreads by area alone and ignores the flags a sector already has, so every sector of the area
// linked to the start through that area is changed. Parts of the area reachable only through
// another area keep their sector flags.
void zavWorld::FloodMatchingAreaFlags(zavSector *start, uint32_t bits, bool set) {
    m_bPlainEntriesFresh = false;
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
            // The null test comes first, so a side without a neighbour never reaches the mark
            // lookup.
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

// Crosses area borders and stops at sectors carrying none of the bits. With bits 0x3 and set true,
// a start holding 0x1 and a neighbour holding 0x2 both end with 0x3, while a neighbour holding 0x4
// ends the spread. If the start carries none of the low 16 bits, nothing changes.
void zavWorld::FloodFillAreaFlags(zavSector *start, uint32_t bits, bool set) {
    m_bPlainEntriesFresh = false;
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
        // The flags are tested before they are changed, because clearing would remove the very
        // bits that let the sector match. An index may be pending several times; visited drops the
        // repeats.
        if (s == nullptr || visited[static_cast<size_t>(index)] || (s->flags & match) == 0) {
            continue;
        }
        visited[static_cast<size_t>(index)] = true;
        ChangeSectorFlags(*s, bits, set);
        // Pushed in reverse so that link 0 is popped first.
        for (int k = 2; k >= 0; k--) {
            if (s->link[k] >= 0) {
                pending.push_back(s->link[k]);
            }
        }
    }
}

// Changes the area's own word only; the flags stored in its sectors stay as they are.
void zavWorld::ChangeAreaFlag(int area, uint32_t bits, bool set) {
    m_bPlainEntriesFresh = false;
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
    // The cast turns a negative index into a huge one, so a single comparison admits just 0 to 5.
    // A returned 0 may therefore be a stored value or a rejected request.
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
