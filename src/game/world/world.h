// The world: the level that is loaded, its sectors, areas, grid of static
// meshes, spawn records and the two object trees, with the spatial queries
// on them. One static implementation (zavWorld) is reached through
// `world`.
//
//   if (!world.LoadMap("maps/e1m1.map")) {  // one warning line was printed
//       ...
//   }
//   zavSector *s = world.FindSector(nullptr, origin);
//   zavGridCell *cell = world.GetGridCellAtPoint(origin);
//   world.UnloadMap();                      // removes the game objects first
//
// In play the world also runs the level's events and changes (area events,
// target-id triggers, area flags and values, moving floors), radius damage
// and the area sounds and music; those read the game, its pawn and its
// environment table directly and run map scripts through the game.scripts slot:
//
//   world.TriggerArea(puppet);              // every movement tick
//   world.ChangeSectorHeight(12, 64.0f);    // a lift
//   world.RadiusDamage(bomb, bomb->m_vOrigin, 0.0f, zavStr("explosion"));
//
// Map files come from outside: every count, offset, size and index of the
// file is checked before it is used, and a bad file fails the load with one
// warning. A built world never indexes outside its arrays. All map data lives
// in the heap "world" until UnloadMap; nothing may keep pointers into it
// past that. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "framework/array.h"
#include "framework/lumpFile.h"
#include "framework/memHeap.h"
#include "framework/stack.h"
#include "framework/str.h"
#include "game/base/gameRun.h"
#include "game/world/objectTree.h"
#include "game/world/sector.h"

class zavActor;
class zavChunkFile;
class zavDict;
class zavWorldObject;
struct modelSurface_s;

// The game's cheat flag of random static-mesh colours.
constexpr uint32_t WORLD_CHEAT_PURDYCOLORS = 0x8;

// Spawns the map's actors: the actor factory, which the game object's Init
// puts in as the default (zavWorld::SetDefaultActorSpawner), or a test's own
// spawner put into the world in its place.
class zavWorldActorSpawner {
public:
    // Creates the actor of record.type at the record's origin, yaw and
    // sector, hands it the record and, when modelName is not null, sets its
    // model from modelName and modelName2. Whether an actor resulted.
    virtual bool SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) = 0;

protected:
    ~zavWorldActorSpawner() = default;
};

// A sector record of the file with its indices still unresolved.
struct zavSectorRecord {
    int16_t area;
    uint16_t flags;
    int16_t vertex[3];
    int16_t link[3];
    uint16_t automapGroup;  // the area index unless the record is 18 bytes
};

class zavWorld : public zavRunObject {
public:
    zavWorld() : zavRunObject("zavWorld") {}
    ~zavWorld();
    zavWorld(const zavWorld &) = delete;
    zavWorld &operator=(const zavWorld &) = delete;

    // Record sizes in the map file.
    static constexpr int VERTEX_RECORD_SIZE = 16;
    static constexpr int AREA_RECORD_SIZE = 62;
    static constexpr int SECTOR_RECORD_SIZE = 16;
    static constexpr int SECTOR_RECORD_SIZE_GROUP = 18;
    static constexpr int STATIC_MESH_RECORD_SIZE = 88;
    static constexpr int SPAWN_RECORD_SIZE = 140;
    // What a map may hold, far above what a level needs. Records name
    // vertices, areas and neighbouring sectors by signed 16-bit numbers; the
    // walks over the level a script call makes are bounded by these. A map
    // past one is refused with a warning naming the file and the cap.
    static constexpr int MAX_MAP_VERTICES = 32768;
    static constexpr int MAX_MAP_AREAS = 32768;
    static constexpr int MAX_MAP_SECTORS = 32768;
    static constexpr int MAX_MAP_STATIC_MESHES = 65536;
    static constexpr int MAX_MAP_ACTORS = 32768;

    // Loads the named map (the name used as given) and says whether it is now
    // loaded. A map still loaded is unloaded first.
    bool LoadMap(const char *fileName);
    // The same from bytes already in memory (copied); name is for messages.
    bool LoadMapBuffer(const char *name, const void *data, int size);
    // Removes the game objects, releases the models and frees the map.
    void UnloadMap();

    // Grid cell of a point, each clamped into the grid.
    void PointToGrid(const zavVec3 &point, int &column, int &row);
    zavGridCell *GetGridCellAtPoint(const zavVec3 &point);
    // Clamped into the grid; null without cells. Inline: a sweep asks for the
    // nine cells around its end.
    zavGridCell *GetGridCell(int column, int row) const {
        if (m_numGridCells == 0) {
            return nullptr;
        }
        column = std::clamp(column, 0, m_gridColumns - 1);
        row = std::clamp(row, 0, m_gridRows - 1);
        // The load made sure columns x rows cells exist.
        const int64_t index = static_cast<int64_t>(m_gridColumns) * row + column;
        zavCheck(index >= 0 && index < static_cast<int64_t>(m_numGridCells));
        return &m_pGridCells[index];
    }

    // Area events and changes. A sector or area index outside the map's
    // arrays is ignored (0 for the readers), as is an area argument index
    // outside 0..5.
    //
    // The newest actor (front of gameObjectList) with a spawn record whose
    // target id is tid, of type number type unless type is -1; null when none.
    zavActor *GetActorByTID(int tid, int type = -1) const;
    // Fires the event of obj's area while obj stands in it: the area's event
    // sound on entering, then the actors of the area's target id (arg 3), or
    // the map script of that number when none was triggered.
    void TriggerArea(zavActor *obj);
    // Triggers the actors with target id tid that are not yet activated
    // (never the instigator); whether one was.
    bool TriggerActorsByTID(zavWorldObject *instigator, int tid);
    bool TriggerActorsWithTID(zavWorldObject *instigator, int tid);
    // Moves the floor of the sector's area to height (platforms, lifts),
    // recomputes the planes around it and carries the actors standing on it.
    // What is drawn moves with it: the static meshes' vertices standing on a
    // moved corner at its old height. When none does, a warning says the
    // drawn floor stayed. The drawn vertices are put back when the map goes.
    void ChangeSectorHeight(int sector, float height);
    void ChangeSectorHeight(zavSector *sector, float height);
    // Sets or clears bits in the area flags and sector flags of every sector
    // of the start sector's area linked to it.
    void FloodMatchingAreaFlags(int sector, uint32_t bits, bool set);
    void FloodMatchingAreaFlags(zavSector *sector, uint32_t bits, bool set);
    // Point form: the sector under point, then the matching flood above.
    void FloodFillAreaFlags(const zavVec3 &point, uint32_t bits, bool set);
    // Sets or clears bits over the linked sectors that carry one of them
    // (only the low 16 bits can match a sector).
    void FloodFillAreaFlags(int sector, uint32_t bits, bool set);
    void FloodFillAreaFlags(zavSector *sector, uint32_t bits, bool set);
    void ChangeAreaFlag(int area, uint32_t bits, bool set);
    uint32_t GetAreaFlags(int area) const;
    void ChangeAreaWaterHeight(int area, float height);
    int16_t GetAreaArg(int area, int index) const;
    void ChangeAreaArg(int area, int index, int16_t value);

    // Explosion damage of a damage definition around origin: every solid or
    // dead actor within radius (0: the definition's "radius" x 10.24) that
    // source can see, scaled by a square-root falloff. Only definitions with
    // "bExplode" do anything; a missing name or definition does nothing.
    void RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, const zavStr &damageName);
    void RadiusDamage(zavWorldObject *source, const zavVec3 &origin, float radius, zavDict *def);
    // Once per play tick with the player's sector: random sounds of the
    // area's environment sound set around the player (g_environmentsounds).
    void PlayAmbientSounds(zavSector *sector);
    // Once per play tick with the player's sector: changes the music when
    // the area's music index differs from the current one.
    void UpdateEnvironment(zavSector *sector);

    // The marks of the sector walks. Inline, not virtual: every sweep walks
    // sectors, and asks of each sector and of each neighbour. A mark is the
    // stamp of the walk that set it, and every clear takes a stamp never
    // given before (by any world), so clearing touches no sector and a
    // sector of another world never reads as marked here.
    void ClearSectorMarks() { m_markStamp = NextMarkStamp(); }
    // Only this world's sectors take marks; others are ignored.
    void MarkSector(const zavSector *sector) { MarkSectorIndex(SectorIndex(sector)); }
    // An index outside the sectors is ignored.
    void MarkSectorIndex(int index) {
        if (index >= 0 && static_cast<uint32_t>(index) < m_numSectors) {
            m_pSectors[index].walkMark = m_markStamp;
        }
    }
    bool IsSectorMarked(const zavSector *sector) const { return sector != nullptr && sector->walkMark == m_markStamp; }
    bool IsSectorIndexMarked(int index) const { return IsSectorMarked(GetSector(index)); }
    // The sectors' plainEntry holds only while this is true: a load, a flag
    // change or a floor that moves makes it false until RefreshPlainEntries.
    bool PlainEntriesFresh() const { return m_bPlainEntriesFresh; }
    void RefreshPlainEntries();
    // How far the sector's bounds may grow (in x and y) while every sector
    // they reach from it, neighbour by neighbour, has only edges into plain
    // entries and neither the one-sided nor the water flag: a walk of a box
    // within that reach meets no edge that could block it. 0 for a sector of
    // no map, or one that is not so itself; infinite where nothing that
    // could block is reachable at all. Worked out at the first asking after
    // the plain entries were, and kept in the sector; it uses the walk marks.
    // Only while the plain entries are fresh.
    double PlainReach(zavSector *sector);
    // Whether a walk from start over box in x and y can meet only sectors
    // whose every edge leads into a plain entry, out of a sector neither
    // one-sided nor water: start itself and every sector whose bounds
    // overlap box. Such a walk meets no edge that could block it, however far
    // the box reaches. A grid of where the sectors that could block lie,
    // summed from its corner, answers at once; it is built at the first
    // asking after the plain entries were. False whenever unsure: the plain
    // entries not fresh, a NaN box, no sectors. Only while the plain entries
    // are fresh.
    bool OnlyPlainUnder(const zavSector *start, const zavBBox &box);
    // Whether mesh may be seen from sector; true without visibility data.
    bool IsVisibleFromSector(const zavSector *sector, const zavStaticMesh &mesh);
    // The sector under point with the smallest floor gap (the first one
    // found on a tie), skipping skip; null when none.
    zavSector *FindSector(const zavSector *skip, const zavVec3 &point);
    void SetStaticMeshDebugColors(int on);

    // Record readers of the geometry block, shared with the tools: record
    // index of a checked chunk into out; false when the record does not fit
    // the chunk.
    static bool ReadVertices(const zavChunkFile &chunk, int index, zavMapVertex &out);
    static bool ReadAreas(const zavChunkFile &chunk, int index, zavArea &out);
    // Applies the 18-byte rule for the automap group.
    static bool ReadSectors(const zavChunkFile &chunk, int index, zavSectorRecord &out);

    // The map's data; every count is 0 and every array null while no map is loaded.
    bool IsLoaded() const { return m_bLoaded; }
    uint32_t NumVertices() const { return m_numVertices; }
    uint32_t NumAreas() const { return m_numAreas; }
    uint32_t NumSectors() const { return m_numSectors; }
    uint32_t NumGridCells() const { return m_numGridCells; }
    uint32_t NumActors() const { return m_numActors; }
    uint32_t NumStaticMeshes() const { return m_numStaticMeshes; }
    // Those a sweep can meet (STATICMESH_SOLID), counted at the load.
    uint32_t NumSolidStaticMeshes() const { return m_numSolidStaticMeshes; }
    zavMapVertex *Vertices() const { return m_pVertices; }
    zavArea *Areas() const { return m_pAreas; }
    zavSector *Sectors() const { return m_pSectors; }
    zavGridCell *GridCells() const { return m_pGridCells; }
    zavSpawnRecord *SpawnRecords() const { return m_pSpawnRecords; }
    // The loaded map's persistent bits of spawn records, in the hub table's
    // current record. Nothing happens (and nothing reads as set) without
    // persistent data, for a record that is not one of the loaded map's, or
    // for a bit beyond the mask.
    void MarkPersistentBit(const zavSpawnRecord *record, bool clear);
    bool IsPersistentMarked(const zavSpawnRecord *record) const;
    // null outside the array.
    zavSector *GetSector(int index) const {
        return index >= 0 && static_cast<uint32_t>(index) < m_numSectors ? &m_pSectors[index] : nullptr;
    }
    zavArea *GetArea(int index) const {
        return index >= 0 && static_cast<uint32_t>(index) < m_numAreas ? &m_pAreas[index] : nullptr;
    }
    // The sector's position in the sector array; -1 for a sector of no map.
    // The sector keeps the index the load gave it; the array's entry there
    // must be the sector itself, for it may belong to no array of ours.
    int SectorIndex(const zavSector *sector) const {
        if (sector == nullptr) {
            return -1;
        }
        const int index = sector->index;
        return index >= 0 && static_cast<uint32_t>(index) < m_numSectors && &m_pSectors[index] == sector ? index : -1;
    }

    const zavVec4 &LightDirectionColor() const { return m_lightDirectionColor; }
    const zavVec4 &LightAmbience() const { return m_lightAmbience; }
    const zavVec3 &LightDirection() const { return m_lightDirection; }
    float LightScale() const { return m_lightScale; }
    const zavStr &MapText() const { return m_mapText; }
    // The sky's cloud material named by the map's lighting block; empty:
    // no cloud layers.
    const zavStr &SkyMaterial() const { return m_skyMaterial; }
    int GridColumns() const { return m_gridColumns; }
    int GridRows() const { return m_gridRows; }
    const zavVec2 &ExtentMin() const { return m_extentMin; }
    const zavVec2 &ExtentMax() const { return m_extentMax; }
    const zavVec2 &ExtentSize() const { return m_extentSize; }
    const zavVec2 &ExtentInvSize() const { return m_extentInvSize; }
    // Current music area index, -1 none; kept across maps.
    int8_t MusicIndex() const { return m_musicIndex; }
    void SetMusicIndex(int8_t index) { m_musicIndex = index; }
    // Tree A files world objects, tree B the sectors.
    zavObjectTree &ObjectTree() { return m_treeA; }
    zavObjectTree &SectorTree() { return m_treeB; }
    // Per-sector visibility rows, or null.
    const zavChunkFile *Visibility() const { return m_pVisibility; }

    // Map actors are made by the actor factory. A test that must see the
    // records handed over, or keep a map's actors out, puts its own spawner
    // in; null puts the factory back.
    void SetActorSpawner(zavWorldActorSpawner *spawner) { m_pActorSpawner = spawner; }
    // The actor factory's constructor: the spawner of every world that has
    // none of its own.
    static void SetDefaultActorSpawner(zavWorldActorSpawner *spawner) { s_pDefaultActorSpawner = spawner; }

    // Links every sector to the one-sided candidates that overlap it; the
    // number of links.
    static int LinkSectorBridges(zavWorld &w, zavSector *const *candidates, int numCandidates);

    const zavLumpFile &Lump() const { return m_lump; }

private:
    // The load after the file's bytes are in m_pFileBuffer.
    bool LoadFromFileBuffer(const char *name, int size);
    bool LoadFromBlocks(int size);
    // Whether count records of what fit under cap; past it, the warning
    // naming the file (said for the load, in place of "invalid ...").
    bool WithinMapCap(int64_t count, int cap, const char *what);
    bool ReadLighting();
    bool ReadMapText();
    bool ReadVertexBlock();
    bool ReadAreaBlock();
    bool ReadSectorBlock();
    bool ReadGridBlock();
    bool ReadStaticMeshBlock();
    void ReadVisibilityBlock();
    void BuildObjectTrees();
    bool ReadActorBlock();

    // Everything a load built, released and forgotten; the heap "world" purged.
    void DiscardMapData();

    // Radius damage below one node of the object tree.
    struct RadiusDamageWalk;
    void RadiusDamageNode(const zavObjectTreeNode *node, const RadiusDamageWalk &walk);

    zavLumpFile m_lump;                               // owned copy of the map file
    uint8_t *m_pFileBuffer = nullptr;                 // the raw file while loading ("world")
    zavWorldActorSpawner *m_pActorSpawner = nullptr;  // null: the default spawner
    static zavWorldActorSpawner *s_pDefaultActorSpawner;
    // ChangeSectorHeight's queue of sectors; kept for the program's life.
    zavStack<zavSector *> m_heightWork;
    // A corner a floor change moved: where it is and its height before.
    struct movedCorner_s {
        float x, y, oldZ;
    };
    // Moves the static meshes' vertices standing on the corners to height;
    // how many moved.
    int MoveDrawnFloor(const zavArray<movedCorner_s> &corners, float height);
    // The same for one surface of a mesh placed by the transform m; how many
    // of its vertices moved (each kept in m_movedDrawn).
    int MoveDrawnSurface(modelSurface_s &surface, const float *m, const zavArray<movedCorner_s> &corners, float height);
    // Puts the drawn vertices that floor changes moved back (the models are
    // shared with the next load of the map).
    void RestoreDrawnFloor();
    struct movedDrawnVertex_s {
        modelSurface_s *surface;
        int32_t index;
        float xyz[3];
    };
    zavArray<movedDrawnVertex_s> m_movedDrawn;

    // The file being loaded, for its warnings; whether one was said.
    const char *m_pLoadingName = nullptr;
    bool m_bLoadRefusalSaid = false;
    uint32_t m_numVertices = 0;
    uint32_t m_numAreas = 0;
    uint32_t m_numSectors = 0;
    uint32_t m_numGridCells = 0;
    uint32_t m_numActors = 0;
    zavMapVertex *m_pVertices = nullptr;
    zavArea *m_pAreas = nullptr;
    zavSector *m_pSectors = nullptr;
    zavGridCell *m_pGridCells = nullptr;
    zavSpawnRecord *m_pSpawnRecords = nullptr;
    zavVec4 m_lightDirectionColor;
    zavVec4 m_lightAmbience;
    zavVec3 m_lightDirection;
    float m_lightScale = 0.0f;
    zavStr m_mapText;
    zavStr m_skyMaterial;
    int32_t m_gridColumns = 0;
    int32_t m_gridRows = 0;
    zavVec2 m_extentMin;
    zavVec2 m_extentMax;
    zavVec2 m_extentSize;
    zavVec2 m_extentInvSize;
    // What PointToGrid works out per axis from the grid and the extent.
    struct gridAxis_s {
        bool valid = false;
        int32_t count = 0;
        float size = 0.0f;
        float minimum = 0.0f;
        int64_t divisor = 0;
        int64_t offset = 0;
        int64_t last = 0;
    };
    gridAxis_s m_gridAxes[2];
    bool m_bPlainEntriesFresh = false;
    // OnlyPlainUnder's grid: (columns + 1) by (rows + 1) counts of the cells,
    // from the corner up to each, that a sector that could block overlaps.
    zavArray<int32_t> m_blockerSums;
    zavArray<int32_t> m_blockerCover;  // BuildBlockerSums' counts per cell, kept for the next build
    int32_t m_blockerColumns = 0;
    int32_t m_blockerRows = 0;
    double m_blockerMinX = 0.0;
    double m_blockerMinY = 0.0;
    double m_blockerInvCell = 0.0;
    bool m_bBlockerSumsFresh = false;
    void BuildBlockerSums();
    // The grid's column or row of a coordinate, clamped to the grid.
    static int32_t BlockerCell(double coordinate, double minimum, double invCell, int32_t count);
    bool m_bLoaded = false;
    zavObjectTree m_treeA;
    int8_t m_musicIndex = -1;
    static uint64_t NextMarkStamp();
    uint64_t m_markStamp = NextMarkStamp();
    zavObjectTree m_treeB;
    uint32_t m_numStaticMeshes = 0;
    uint32_t m_numSolidStaticMeshes = 0;
    zavChunkFile *m_pVisibility = nullptr;
};

extern zavWorld &world;
