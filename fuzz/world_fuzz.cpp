// The map loader over random bytes. A map that loads must be safe to use:
// every pointer of a sector, bridge and spawn record inside the world's
// arrays, and every query (sector search, grid lookups, marks, visibility)
// answered without leaving them. A refused map must leave nothing loaded.
#include <cstdint>

#include "fuzzCommon.h"
#include "game/world/world.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"

namespace {

volatile uintptr_t g_sink;

// The map reader alone: the records are kept, no actor is spawned.
class NoActors : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &, const char *, const char *) override { return false; }
};
NoActors s_noActors;

template <typename T>
bool Inside(const T *p, const T *base, uint32_t count) {
    return p >= base && p < base + count;
}

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void CheckLoadedWorld(zavWorld &w) {
    const uint32_t numSectors = w.NumSectors();
    zavSector *sectors = w.Sectors();
    for (uint32_t s = 0; s < numSectors; s++) {
        const zavSector &sector = sectors[s];
        Check(Inside(sector.area, w.Areas(), w.NumAreas()));
        for (int k = 0; k < 3; k++) {
            Check(Inside(sector.vertex[k], w.Vertices(), w.NumVertices()));
            Check(sector.neighbour[k] == nullptr || Inside(sector.neighbour[k], sectors, numSectors));
        }
        for (uint32_t b = 0; b < sector.numBridges; b++) {
            Check(Inside(sector.bridges[b], sectors, numSectors));
        }
        Check(sector.treeLink.node != nullptr);
    }
    for (uint32_t a = 0; a < w.NumActors(); a++) {
        Check(w.SpawnRecords()[a].sector < static_cast<int32_t>(numSectors));
    }

    // Sector search from each corner and centre (bounded work per input).
    const uint32_t probe = numSectors < 256 ? numSectors : 256;
    for (uint32_t s = 0; s < probe; s++) {
        const zavSector &sector = sectors[s];
        for (int k = 0; k < 3; k++) {
            const zavMapVertex *v = sector.vertex[k];
            zavSector *found = w.FindSector(nullptr, zavVec3(v->x, v->y, v->floorZ + 1.0f));
            Check(found == nullptr || Inside(found, sectors, numSectors));
        }
        g_sink = g_sink + reinterpret_cast<uintptr_t>(w.FindSector(&sector, sector.bounds.Center()));
        w.MarkSector(&sector);
        Check(w.IsSectorMarked(&sector));
    }
    w.ClearSectorMarks();

    // Grid lookups at every cell and at every static mesh.
    const int columns = w.GridColumns() < 64 ? w.GridColumns() : 64;
    const int rows = w.GridRows() < 64 ? w.GridRows() : 64;
    for (int r = -1; r <= rows; r++) {
        for (int c = -1; c <= columns; c++) {
            zavGridCell *cell = w.GetGridCell(c, r);
            Check(Inside(cell, w.GridCells(), w.NumGridCells()));
        }
    }
    uint32_t meshes = 0;
    for (uint32_t c = 0; c < w.NumGridCells() && meshes < 4096; c++) {
        const zavGridCell &cell = w.GridCells()[c];
        for (uint32_t j = 0; j < cell.meshCount && meshes < 4096; j++, meshes++) {
            const zavStaticMesh &mesh = cell.meshes[j];
            Check(mesh.index < w.NumStaticMeshes());
            Check(Inside(w.GetGridCellAtPoint(mesh.origin), w.GridCells(), w.NumGridCells()));
            for (uint32_t s = 0; s < probe && s < 64; s++) {
                g_sink = g_sink + w.IsVisibleFromSector(&sectors[s], mesh);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    world.SetActorSpawner(&s_noActors);
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    // No GPU here: static-mesh models keep their data and get no buffers.
    rhiState = nullptr;
    try {
        if (world.LoadMapBuffer("fuzz.map", data, static_cast<int>(size))) {
            Check(world.IsLoaded());
            CheckLoadedWorld(world);
        } else {
            Check(!world.IsLoaded());
        }
        world.UnloadMap();
        Check(world.NumSectors() == 0 && world.Sectors() == nullptr);
    } catch (const zavFuzzFatal &) {
        // A map file must never stop the program.
        __builtin_trap();
    }
    zavModelManager::PurgeUnused();
    return 0;
}
