// The map's data as the world holds it: shared vertices, areas (the rules of
// a region: water, climbing, events, damage, music), triangle sectors that
// point at both, grid cells of static meshes, and the actors' spawn records.
// The world (game/world.h) builds them from the map file and owns them until
// the map is unloaded; everyone else reads them through the world.
//
//   zavSector *s = world.FindSector(nullptr, origin);
//   if (s != nullptr && (s->area->flags & AAF_WATER)) ...
//
// Records that the file and the save games share keep their field order and
// sizes (see the static_asserts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/linkList.h"
#include "game/world/objectTree.h"
#include "math/mathlib.h"

class zavHalvoModel;
class zavWorldObject;

// Area flags: the u32 of an area; the low 16 bits also in each sector's flags.
enum zavAreaFlags : uint32_t {
    AAF_WATER = 0x1,
    AAF_BLOCK = 0x2,
    AAF_TOGGLE = 0x4,
    AAF_CLIFF = 0x8,
    AAF_CLIMB = 0x10,
    AAF_ONESIDED = 0x20,
    AAF_CEILING = 0x40,
    AAF_CRAWL = 0x80,
    AAF_ENTERCRAWL = 0x100,
    AAF_HIDDEN = 0x200,
    AAF_ENTERED = 0x400,
    AAF_NUMBERED = 0x800,  // no script name; the loader numbers these areas in arg 5
    AAF_RESTRICTED = 0x1000,
    AAF_SLOPETEST = 0x2000,
    AAF_DEATHPIT = 0x4000,
    AAF_MAPPED = 0x8000,
    AAF_EVENT = 0x10000,
    AAF_REPEATABLE = 0x20000,
    AAF_TELEPORT = 0x40000,
    AAF_DAMAGE = 0x80000,
    AAF_DRAWSKY = 0x100000,
    AAF_TELEPORTAIR = 0x200000,
    AAF_LAVA = 0x400000,
    AAF_EVENTSOUND = 0x800000,
    AAF_ANTIGRAVITY = 0x1000000,
    AAF_LADDER = 0x2000000,
    AAF_CHECKPOINT = 0x4000000,
    AAF_SAVEGAME = 0x8000000,
    AAF_WARPRETURN = 0x10000000,
    AAF_SHALLOWWATER = 0x20000000,
    AAF_DRAWSUN = 0x40000000,
};

// Where an object is against the water of its area.
enum zavWaterLevel : int32_t {
    WLT_INVALID = 0,
    WLT_OVER = 1,
    WLT_BETWEEN = 2,
    WLT_UNDER = 3,
};

// A map vertex. Sectors share them, so moving one moves every sector using it.
struct zavMapVertex {
    float x;
    float y;
    float floorZ;
    float ceilingZ;
};
static_assert(sizeof(zavMapVertex) == 16, "map vertex is 16 bytes");

// An area: the file record's 62 bytes, field for field.
struct zavArea {
    uint32_t flags;
    uint8_t bytes[8];  // stored as read
    float values[8];   // values[4] is the water height
    int16_t args[6];
    uint8_t tail[6];  // footstep surface, -, ambient set, -, music index, -

    static constexpr int WATER_HEIGHT = 4;
    static constexpr int FOOTSTEP_SURFACE = 0;
    static constexpr int AMBIENT_SET = 2;
    static constexpr int MUSIC_INDEX = 4;

    float WaterHeight() const { return values[WATER_HEIGHT]; }
    uint8_t FootstepSurface() const { return tail[FOOTSTEP_SURFACE]; }
    // 1-based environment sound set; 0 none.
    uint8_t AmbientSet() const { return tail[AMBIENT_SET]; }
    uint8_t MusicIndex() const { return tail[MUSIC_INDEX]; }
};
static_assert(offsetof(zavArea, bytes) == 4 && offsetof(zavArea, values) == 12 && offsetof(zavArea, args) == 44 &&
                  offsetof(zavArea, tail) == 56,
              "area keeps the file's field offsets");

// A walkable triangle. Corners V0, V1, V2 run counter-clockwise seen from
// above; edge i is the side toward neighbour link[i].
struct zavSector {
    zavArea *area;
    uint16_t flags;  // low 16 bits of the area flag values
    zavMapVertex *vertex[3];
    int16_t link[3];                      // neighbour across edge 0, 1, 2; negative: none
    zavPlane edgePlane[3];                // vertical, normals pointing into the sector
    zavLine2D edge[3];                    // edge 0 V0->V2, edge 1 V1->V0, edge 2 V2->V1
    zavSector *neighbour[3];              // the sectors of link[i], null for none
    zavPlane floorPlane;                  // normal up for counter-clockwise corners
    zavPlane ceilingPlane;                // normal down
    zavLinkList<zavWorldObject> objects;  // world objects standing in the sector
    zavBBox bounds;                       // of the three floor points
    zavSector **bridges;                  // one-sided sectors overlapping this one
    uint32_t numBridges;
    zavObjectTreeLink treeLink;  // filed in the sector tree, owner = this sector
    bool geometryChanged;        // planes recomputed in play; skip visibility tests from here
    // Whether any walk may step into this sector without a closer look: no
    // bridges, no blocking, ceiling, water or crawl flag, no event or
    // restricted area, not steep. Worth reading only while the world says its
    // plain entries are fresh (zavWorld::PlainEntriesFresh).
    bool plainEntry;
    uint64_t walkMark;  // the stamp of the world's sector walk that last marked it
    int32_t index;      // its place in the loaded map's sectors; -1 for none
    double plainReach;  // zavWorld::PlainReach; negative until worked out
    uint16_t automapGroup;

    zavSector();

    // Edge planes, floor and ceiling planes, edge lines and bounds from the
    // current vertices.
    void ComputeGeometry();
    // plainEntry from the flags, area, bridges and floor plane.
    void RefreshPlainEntry();
    // n . p - dist >= 0 for all three edge planes (edges included).
    bool ContainsPoint(const zavVec3 &p) const;
    // A cliff: flagged so, or, under the slope test, a floor steeper than 60 degrees.
    bool IsSteep() const {
        if ((flags & AAF_SLOPETEST) == 0) {
            return (flags & AAF_CLIFF) != 0;
        }
        return floorPlane.c <= 0.5f;
    }
    // Floor height under (p.x, p.y); the corners' average for a vertical floor plane.
    float FloorHeight(const zavVec3 &p) const;
    // False when some corner of other has its floor at or above all three of
    // this sector's ceilings: no way from other into this sector.
    bool HasOpening(const zavSector &other) const;
};

// A static mesh of a grid cell: the file record with bounds in world space,
// its transform, its model (one counted reference) and its running index
// (the bit number in the visibility rows).
struct zavStaticMesh {
    zavVec3 origin;
    zavVec3 scale;
    zavQuat rotation;  // normalised at load
    zavBBox bounds;    // world space
    uint32_t word0;    // stored as read
    uint32_t flags;    // STATICMESH_SOLID, STATICMESH_RENDERBIT, ...
    uint32_t word2;    // stored as read
    float radius;      // collision cylinder
    float height;
    uint32_t drawMask;
    zavMatrix transform;
    zavHalvoModel *model;
    uint32_t index;
};

constexpr uint32_t STATICMESH_SOLID = 0x1;
constexpr uint32_t STATICMESH_RENDERBIT = 0x4;

struct zavGridCell {
    zavBBox bounds;
    uint32_t meshCount;
    zavStaticMesh *meshes;
    uint32_t solidCount;   // meshes with STATICMESH_SOLID: a sweep passes a cell without any
    uint32_t solidAround;  // the same in this cell and the eight around it
};

// An actor placement of the map: the file's 140-byte record, kept whole.
// The world reads type, origin, yaw, sector and target id; the actor and
// gameplay read the rest.
struct zavSpawnRecord {
    int32_t type;
    float origin[3];
    float scale[3];
    float yaw;       // wrapped into [-pi, pi] at load
    int32_t sector;  // negative: none; else below the world's sector count
    uint32_t words0[3];
    float values[16];  // values[15] is the trigger delay
    uint32_t words1[3];
    int16_t shorts[5];  // shorts[2] is the target id
    uint8_t ubytes[2];  // ubytes[1] is the activation number
    int8_t sbytes[4];   // sbytes[0] model variation, sbytes[1] texture variant

    float TriggerDelay() const { return values[15]; }
    int16_t TargetId() const { return shorts[2]; }
    uint8_t Activation() const { return ubytes[1]; }
    int8_t ModelVariation() const { return sbytes[0]; }
    int8_t TextureVariant() const { return sbytes[1]; }
};
static_assert(sizeof(zavSpawnRecord) == 140, "spawn record is 140 bytes");
static_assert(offsetof(zavSpawnRecord, origin) == 4 && offsetof(zavSpawnRecord, scale) == 16 &&
                  offsetof(zavSpawnRecord, yaw) == 28 && offsetof(zavSpawnRecord, sector) == 32 &&
                  offsetof(zavSpawnRecord, words0) == 36 && offsetof(zavSpawnRecord, values) == 48 &&
                  offsetof(zavSpawnRecord, words1) == 112 && offsetof(zavSpawnRecord, shorts) == 124 &&
                  offsetof(zavSpawnRecord, ubytes) == 134 && offsetof(zavSpawnRecord, sbytes) == 136,
              "spawn record keeps the file's field offsets");
static_assert(offsetof(zavSpawnRecord, values) + 15 * sizeof(float) == 108, "trigger delay at offset 108");
static_assert(offsetof(zavSpawnRecord, shorts) + 2 * sizeof(int16_t) == 128, "target id at offset 128");
static_assert(offsetof(zavSpawnRecord, ubytes) + 1 == 135, "activation number at offset 135");
static_assert(offsetof(zavSpawnRecord, sbytes) + 1 == 137, "texture variant at offset 137");
