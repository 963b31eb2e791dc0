/*
 * Turns a map file's bytes into the running world, throws that world away again and answers
 * questions about places in it. A load puts the bytes in m_pFileBuffer, then LoadFromBlocks runs
 * one reader after another in a fixed order, because later readers point into or count against
 * what earlier ones stored. The arrays lie in g_heapWorld, which DiscardMapData purges as a whole,
 * also for what a failed load left behind. The queries use two trees, the mesh grid and two
 * caches, the plain-entry flags and the blocker sums, each with a flag that says whether it still
 * holds.
 */
#include "game/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/world/objectManager.h"
#include "platform/endian.h"
#include "platform/system.h"
#include "renderer/modelManager.h"

ZAV_RUN_OBJECT(zavWorld, world);

// The level's hold on the world: the map and the game objects a level's load
// made go with the level's end, whoever ends it.
class zavLevelMap : public zavLevelObject {
public:
    zavLevelMap() : zavLevelObject("zavLevelMap") {}
    ~zavLevelMap() {
        world.UnloadMap();
        // Objects made with no map loaded too.
        objectManager.RemoveAllObjects();
    }
    // A copy would unload the map when it was destroyed, so copying is ruled out.
    zavLevelMap(const zavLevelMap &) = delete;
    zavLevelMap &operator=(const zavLevelMap &) = delete;
};

ZAV_LEVEL_OBJECT(zavLevelMap, levelMap);
// ReadActorBlock falls back on this spawner when the world has none of its own. One of the two
// must be set before a map is loaded, or the load ends in zavFatal.
zavWorldActorSpawner *zavWorld::s_pDefaultActorSpawner = nullptr;

namespace {

// Top-level blocks of a map file.
enum {
    // The numbers are block indices in the file, counted from 0; no reader here takes block 0.
    MAP_BLOCK_LIGHTING = 1,
    MAP_BLOCK_TEXT = 2,
    MAP_BLOCK_GEOMETRY = 3,
    MAP_BLOCK_GRID = 4,
    MAP_BLOCK_STATIC_MESHES = 5,
    MAP_BLOCK_ACTORS = 6,
    MAP_BLOCK_VISIBILITY = 7,
    // Blocks 0 to 6 are required, which makes 7. A file with exactly 7 blocks has no visibility
    // block, since that one would have index 7.
    MAP_NUM_BLOCKS = 7,  // without visibility
};

// Two 32-bit integers stand before a chunk's data: the chunk size at byte 0 and the chunk count at
// byte 4.
constexpr int CHUNK_HEADER = 8;
// The lighting lump's optional block naming the sky material.
constexpr int LIGHTING_SKY_BLOCK = 3;
// Largest single allocation of map data.
constexpr uint64_t MAX_ARRAY_BYTES = 0x7FFFFF00u;

// The bytes are copied out because a field may stand at an address that is not aligned for a
// 32-bit read. The swap then turns the file's little-endian order into the machine's.
uint32_t U32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return endianSys.SwapLE32(v);
}
// The same bits read as signed: bytes FF FF FF FF give -1, which several records use for "none".
int32_t I32(const uint8_t *p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return endianSys.SwapLE16(v);
}
int16_t I16(const uint8_t *p) { return static_cast<int16_t>(U16(p)); }
// Goes through U32 so that the byte order is put right before the bits are taken as a float.
float F32(const uint8_t *p) {
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
zavVec3 Vec3(const uint8_t *p) { return zavVec3(F32(p), F32(p + 4), F32(p + 8)); }

void Warn(const char *what) { sys->Warning("zavWorld::LoadMap - %s\n", what); }

// A quit signal stops a long map load between its steps: the map is dropped
// as a damaged one is, and the quit comes at the next input poll.
bool QuitStops() {
    if (!zavSystem::QuitSignalled()) {
        return false;
    }
    Warn("loading stopped, the program is quitting");
    return true;
}

// A block that holds at least minBytes; its data.
const uint8_t *RawBlock(const zavLumpFile &parent, int block, int minBytes, int *size = nullptr) {
    // The index is tested before the size is asked for. A non-null result promises minBytes
    // readable bytes, and callers read fixed offsets below that with no further check.
    if (block < 0 || block >= parent.GetBlockCount() || parent.GetBlockSize(block) < minBytes) {
        return nullptr;
    }
    // Written on success only, so after a null result the caller's variable still has its old
    // value.
    if (size != nullptr) {
        *size = parent.GetBlockSize(block);
    }
    return parent.GetBlock(block);
}

// The NUL-terminated text of a chunk block, never read past the block.
zavStr ChunkText(const uint8_t *block, int size) {
    const char *text = reinterpret_cast<const char *>(block + CHUNK_HEADER);
    // The block must hold at least the 8 header bytes, or this difference would wrap to a huge
    // size; callers get their blocks from RawBlock with that minimum. A 13-byte block with "door"
    // and its NUL has room 5 and gives length 4.
    const size_t room = static_cast<size_t>(size - CHUNK_HEADER);
    const void *end = std::memchr(text, 0, room);
    const size_t len = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - text) : room;
    return zavStr(text, static_cast<int>(len));
}

// A text chunk block: out gets its text when the chunk size is above 0;
// false when the block is missing or too small for a chunk.
bool ReadTextBlock(const zavLumpFile &parent, int block, zavStr &out) {
    int size = 0;
    const uint8_t *data = RawBlock(parent, block, CHUNK_HEADER, &size);
    if (data == nullptr) {
        return false;
    }
    // A chunk size of 0 or less is valid but leaves out as it was, so the caller must have cleared
    // it beforehand if old text must not stay.
    if (I32(data) > 0) {
        out = ChunkText(data, size);
    }
    return true;
}

// Divides the limit instead of multiplying the count, so the test itself can't overflow. With
// 16-byte elements the largest count let through is 134217712. A count of 0 is refused as well.
bool ArrayFits(uint64_t count, size_t elementSize) { return count > 0 && count <= MAX_ARRAY_BYTES / elementSize; }

// count default-constructed elements from the heap "world" (ArrayFits first).
template <typename T>
T *WorldArray(uint32_t count) {
    // The cast to int holds because ArrayFits keeps the byte size at or below 0x7FFFFF00. The
    // elements are not freed one by one: they go when the whole heap is purged.
    T *p = static_cast<T *>(zavCalloc(static_cast<int>(count * sizeof(T)), &g_heapWorld));
    for (uint32_t i = 0; i < count; i++) {
        new (&p[i]) T();
    }
    return p;
}

// A float converted toward zero as a 32-bit integer, saturated (NaN gives 0).
int64_t Trunc32(double v) {
    // NaN and values out of range are sorted out first, because converting them straight to an
    // integer is undefined in C++. So -3.7 gives -3 and 3e9 gives 2147483647.
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(v);
}

// Whether p lies inside s by the edge lines' cross products (edges included).
bool PointInsideEdges(const zavSector &s, const zavVec2 &p) {
    for (int k = 0; k < 3; k++) {
        const zavLine2D &e = s.edge[k];
        // The inner side depends on the direction the edges run. For an edge from (0,0) with dir
        // (4,0), the point (1,-1) gives 4 and is inside, while (1,1) gives -4 and is outside. The
        // negated test makes a NaN count as outside.
        if (!(e.dir.y * (p.x - e.start.x) - e.dir.x * (p.y - e.start.y) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

// Compares pointers into the vertex array, not coordinates: two vertices at the same place but
// with different indices are not shared.
bool SharesVertex(const zavSector &s, const zavSector &b) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            if (s.vertex[i] == b.vertex[j]) {
                return true;
            }
        }
    }
    return false;
}

// Tries each pair of edges in two ways: b's edge meets the line through s's edge, or b's edge lies
// wholly within s. The second covers an edge that runs inside s without reaching its border.
bool BridgeTouches(const zavSector &s, const zavSector &b) {
    for (int i = 0; i < 3; i++) {
        const zavLine2D &se = s.edge[i];
        for (int j = 0; j < 3; j++) {
            const zavLine2D &be = b.edge[j];
            // Zero means the two edges are parallel, so there is no meeting point to divide for.
            const float denom = be.dir.Dot(se.perp);
            if (denom != 0.0f) {
                // The place along b's edge, in units of its dir, where it meets the line. With
                // se.start (0,0), perp (0,1), be.start (1,2) and be.dir (0,-4), denom is -4 and t
                // is 2 / 4 = 0.5, which is a hit.
                const float t =
                    (se.perp.y * (be.start.y - se.start.y) + se.perp.x * (be.start.x - se.start.x)) / -denom;
                if (t >= 0.0f && t <= 1.0f) {
                    return true;
                }
            }
            if (PointInsideEdges(s, be.start) && PointInsideEdges(s, be.end)) {
                return true;
            }
        }
    }
    return false;
}

// Every cell of the static meshes' block holds its records and a name for
// each; checked before any model is loaded.
bool StaticMeshCellsWhole(const zavLumpFile &meshLumps, uint32_t numCells, int64_t &meshes) {
    // ReadStaticMeshBlock walks the same blocks again without looking at the return values, so
    // what it relies on must be tested here.
    meshes = 0;
    for (uint32_t c = 0; c < numCells; c++) {
        zavLumpFile cell;
        if (!meshLumps.GetLumpBlock(static_cast<int>(c), 0, cell)) {
            return false;
        }
        // A cell with no blocks, or with no records, is a valid empty cell and needs no names.
        if (cell.GetBlockCount() == 0) {
            continue;
        }
        zavChunkFile records;
        if (!cell.GetChunkBlock(0, zavWorld::STATIC_MESH_RECORD_SIZE, records)) {
            return false;
        }
        const int count = records.GetChunkCount();
        if (count == 0) {
            continue;
        }
        // Summed in 64 bits over all cells, since the caller compares the total with the map's cap
        // only afterwards.
        meshes += count;
        zavLumpFile names;
        if (!ArrayFits(static_cast<uint64_t>(count), sizeof(zavStaticMesh)) || !cell.GetLumpBlock(1, count, names)) {
            return false;
        }
        for (int j = 0; j < count; j++) {
            if (RawBlock(names, j, CHUNK_HEADER) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// A static mesh's record: its placement, bounds and flags.
void ReadStaticMeshRecord(zavStaticMesh &mesh, const uint8_t *p) {
    // The fields are packed without gaps and the last one ends at byte 88. The bounds are still
    // relative to the origin here; ReadStaticMeshBlock moves them into the world once the mesh is
    // placed.
    mesh.origin = Vec3(p);
    mesh.scale = Vec3(p + 12);
    mesh.rotation = zavQuat(F32(p + 24), F32(p + 28), F32(p + 32), F32(p + 36));
    mesh.bounds = zavBBox(Vec3(p + 40), Vec3(p + 52));
    mesh.word0 = U32(p + 64);
    mesh.flags = U32(p + 68);
    mesh.word2 = U32(p + 72);
    mesh.radius = F32(p + 76);
    mesh.height = F32(p + 80);
    mesh.drawMask = U32(p + 84);
}

// The mesh's rotation made unit length, and its transform from the rotation,
// scale and origin.
void PlaceStaticMesh(zavStaticMesh &mesh) {
    zavQuat &q = mesh.rotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A rotation of all zeros can't be made unit length and is left alone, which makes the nine
    // rotation terms below zero.
    if (length != 0.0f) {
        q.x /= length;
        q.y /= length;
        q.z /= length;
        q.w /= length;
    }
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float *m = mesh.transform.m;
    // m[0] to m[2] say where the mesh's x axis points, m[4] to m[6] its y axis and m[8] to m[10]
    // its z axis. A quarter turn about z has z = w = 0.7071, so m[0] = 0 and m[1] = 1: the x axis
    // turns to +y.
    m[0] = w * w + x * x - y * y - z * z;
    m[1] = 2.0f * x * y + 2.0f * w * z;
    m[2] = 2.0f * x * z - 2.0f * w * y;
    m[3] = 0.0f;
    m[4] = 2.0f * x * y - 2.0f * w * z;
    m[5] = w * w - x * x + y * y - z * z;
    m[6] = 2.0f * y * z + 2.0f * w * x;
    m[7] = 0.0f;
    m[8] = 2.0f * x * z + 2.0f * w * y;
    m[9] = 2.0f * y * z - 2.0f * w * x;
    m[10] = w * w - x * x - y * y + z * z;
    m[11] = 0.0f;
    // Each axis is stretched by its own factor, so the scale works along the mesh's axes before
    // the rotation. In the quarter turn above, a scale.x of 2 makes m[1] 2.
    for (int k = 0; k < 3; k++) {
        m[k] *= mesh.scale.x;
        m[4 + k] *= mesh.scale.y;
        m[8 + k] *= mesh.scale.z;
    }
    m[12] = mesh.origin.x;
    m[13] = mesh.origin.y;
    m[14] = mesh.origin.z;
    m[15] = 1.0f;
}

// A sweep looks at the cells around where it ends: one count tells it
// whether any of them holds something solid (and the map's whether
// anything does).
void CountSolidAround(zavGridCell *cells, int32_t columns, int32_t rows) {
    // Needs the solidCount of all cells finished, because it also reads cells that come later in
    // the array. Cells past columns * rows keep their 0.
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < columns; c++) {
            // The cell itself is counted too. In a 3 by 3 grid with one solid mesh in each cell,
            // the middle gets 9, a corner 4 and a side 6.
            uint32_t around = 0;
            for (int32_t dr = -1; dr <= 1; dr++) {
                for (int32_t dc = -1; dc <= 1; dc++) {
                    const int32_t nr = r + dr;
                    const int32_t nc = c + dc;
                    if (nr >= 0 && nc >= 0 && nr < rows && nc < columns) {
                        around += cells[static_cast<int64_t>(columns) * nr + nc].solidCount;
                    }
                }
            }
            cells[static_cast<int64_t>(columns) * r + c].solidAround = around;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Record readers

bool zavWorld::ReadVertices(const zavChunkFile &chunk, int index, zavMapVertex &out) {
    // Wider records are accepted and their extra bytes ignored; narrower ones are refused, as the
    // reads below would leave the record. On false, out is untouched.
    if (index < 0 || index >= chunk.GetChunkCount() || chunk.GetChunkSize() < VERTEX_RECORD_SIZE) {
        return false;
    }
    const uint8_t *p = chunk.GetChunk(index);
    out.x = F32(p);
    out.y = F32(p + 4);
    out.floorZ = F32(p + 8);
    out.ceilingZ = F32(p + 12);
    return true;
}

bool zavWorld::ReadAreas(const zavChunkFile &chunk, int index, zavArea &out) {
    if (index < 0 || index >= chunk.GetChunkCount() || chunk.GetChunkSize() < AREA_RECORD_SIZE) {
        return false;
    }
    const uint8_t *p = chunk.GetChunk(index);
    out.flags = U32(p);
    std::memcpy(out.bytes, p + 4, sizeof(out.bytes));
    for (int i = 0; i < 8; i++) {
        out.values[i] = F32(p + 12 + 4 * i);
    }
    for (int i = 0; i < 6; i++) {
        // args[5] of an area with AAF_NUMBERED doesn't keep the file's value: ReadAreaBlock puts a
        // running number there.
        out.args[i] = I16(p + 44 + 2 * i);
    }
    std::memcpy(out.tail, p + 56, sizeof(out.tail));
    return true;
}

bool zavWorld::ReadSectors(const zavChunkFile &chunk, int index, zavSectorRecord &out) {
    if (index < 0 || index >= chunk.GetChunkCount() || chunk.GetChunkSize() < SECTOR_RECORD_SIZE) {
        return false;
    }
    const uint8_t *p = chunk.GetChunk(index);
    // Read as signed, so FFFF becomes -1 and ReadSectorBlock can refuse it with a plain test for
    // negatives.
    out.area = I16(p);
    out.flags = U16(p + 2);
    for (int i = 0; i < 3; i++) {
        // Vertex and link indices lie in two separate runs of three, at bytes 4 and 10. A negative
        // link means that edge has no neighbour.
        out.vertex[i] = I16(p + 4 + 2 * i);
        out.link[i] = I16(p + 10 + 2 * i);
    }
    // Only records of exactly 18 bytes carry the automap group.
    out.automapGroup = chunk.GetChunkSize() == SECTOR_RECORD_SIZE_GROUP ? U16(p + 16) : static_cast<uint16_t>(out.area);
    return true;
}

// ---------------------------------------------------------------------------
// Loading

zavWorld::~zavWorld() {
    // Exit: the map's heap blocks and models are not ours to touch any more.
    delete m_pVisibility;
    m_pVisibility = nullptr;
}

// The old map goes before the new file is even opened, so a file that is not found leaves no map
// loaded.
bool zavWorld::LoadMap(const char *fileName) {
    if (m_bLoaded) {
        UnloadMap();
    } else {
        // A load that failed leaves m_bLoaded false but can leave arrays, models and the file
        // buffer behind; they are dropped here.
        DiscardMapData();
    }
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(fileName, &data, &g_heapWorld);
    if (size <= 0 || data == nullptr) {
        if (data != nullptr) {
            zavFree(data);
        }
        sys->Warning("zavWorld::LoadMap - %s not found\n", fileName != nullptr ? fileName : "(null)");
        return false;
    }
    // From here the buffer belongs to the world: LoadFromBlocks frees it on success, and the purge
    // in DiscardMapData takes it otherwise.
    m_pFileBuffer = data;
    return LoadFromFileBuffer(fileName, size);
}

// Does the same as LoadMap from bytes in memory, which are copied. They must not lie in
// g_heapWorld, because that heap is purged before the copy is made.
bool zavWorld::LoadMapBuffer(const char *name, const void *data, int size) {
    if (m_bLoaded) {
        UnloadMap();
    } else {
        DiscardMapData();
    }
    if (data == nullptr || size <= 0 || size > zavPakFile::MAX_FILE_SIZE) {
        sys->Warning("zavWorld::LoadMap - %s not found\n", name != nullptr ? name : "(null)");
        return false;
    }
    // One byte more than the data, for the closing zero set below.
    m_pFileBuffer = static_cast<uint8_t *>(zavMalloc(size + 1, &g_heapWorld));
    std::memcpy(m_pFileBuffer, data, static_cast<size_t>(size));
    m_pFileBuffer[size] = 0;
    return LoadFromFileBuffer(name, size);
}

// A count equal to the cap still passes. When it refuses, it gives the exact reason itself and
// sets m_bLoadRefusalSaid, which keeps LoadFromBlocks from adding its general warning for the same
// failure.
bool zavWorld::WithinMapCap(int64_t count, int cap, const char *what) {
    if (count <= cap) {
        return true;
    }
    sys->Warning("zavWorld::LoadMap - %s: more than %d %s; the map is not loaded\n",
                 m_pLoadingName != nullptr ? m_pLoadingName : "(null)", cap, what);
    m_bLoadRefusalSaid = true;
    return false;
}

// The name is borrowed for the length of the load, for WithinMapCap's warning, and let go on
// success and failure alike. A failed load is not cleared away here; its remains wait for the next
// DiscardMapData.
bool zavWorld::LoadFromFileBuffer(const char *name, int size) {
    m_bLoaded = false;
    m_pLoadingName = name;
    m_bLoadRefusalSaid = false;
    const bool loaded = LoadFromBlocks(size);
    m_pLoadingName = nullptr;
    return loaded;
}

// Each failure returns with m_bLoaded still false. It is set in the last step, after the actors
// are spawned and the file buffer is freed.
bool zavWorld::LoadFromBlocks(int size) {
    // Goes before any block is looked up, as the sizes and offsets come from the file itself.
    if (!zavLumpFile::Validate(m_pFileBuffer, size)) {
        Warn("invalid map file");
        return false;
    }
    zavLumpFile raw;
    raw.SetData(m_pFileBuffer);
    if (raw.GetBlockCount() < MAP_NUM_BLOCKS) {
        Warn("invalid map file");
        return false;
    }
    m_lump.Copy(raw);

    if (!ReadLighting()) {
        Warn("invalid lighting");
        return false;
    }
    if (!ReadMapText()) {
        Warn("invalid map text");
        return false;
    }
    static const struct {
        bool (zavWorld::*read)();
        const char *failure;
    } readers[] = {
        {&zavWorld::ReadVertexBlock, "invalid vertices"},          {&zavWorld::ReadAreaBlock, "invalid areas"},
        {&zavWorld::ReadSectorBlock, "invalid sectors"},           {&zavWorld::ReadGridBlock, "invalid grid bounds"},
        {&zavWorld::ReadStaticMeshBlock, "invalid static meshes"},
    };
    // The order matters: sectors hold pointers to vertices and areas, so those two come first, and
    // static meshes are filed in the grid's cells, so the grid comes before them.
    for (const auto &reader : readers) {
        if (QuitStops()) {
            return false;
        }
        if (!(this->*reader.read)()) {
            // When the quit signal came while the reader was at work, QuitStops gives the warning
            // and the reader's own message is left out.
            if (!QuitStops() && !m_bLoadRefusalSaid) {
                Warn(reader.failure);
            }
            return false;
        }
    }

    // Visibility is checked against the final counts of sectors and meshes, and the trees take the
    // cell bounds that the meshes have stretched, so both wait for the readers. Visibility returns
    // nothing because a map can do without it.
    ReadVisibilityBlock();
    BuildObjectTrees();
    ClearSectorMarks();

    if (QuitStops()) {
        return false;
    }
    if (!ReadActorBlock()) {
        // Apart from a quit, ReadActorBlock fails before its first spawn, so only this branch has
        // actors to take away.
        if (QuitStops()) {
            // The actors spawned so far go, as at an unload.
            m_treeA.UnlinkAll();
            // m_bLoaded is still false, so a later UnloadMap would pass over the objects; they
            // have to go now.
            objectManager.RemoveAllObjects();
        } else if (!m_bLoadRefusalSaid) {
            Warn("invalid actors");
        }
        return false;
    }

    zavFree(m_pFileBuffer);
    m_pFileBuffer = nullptr;
    m_bLoaded = true;
    return true;
}

bool zavWorld::ReadLighting() {
    zavLumpFile lighting;
    if (!m_lump.GetLumpBlock(MAP_BLOCK_LIGHTING, 3, lighting)) {
        return false;
    }
    // These three blocks are bare floats with no chunk header: three for the direction, four for
    // each colour.
    const uint8_t *dir = RawBlock(lighting, 0, 12);
    const uint8_t *colour = RawBlock(lighting, 1, 16);
    const uint8_t *ambient = RawBlock(lighting, 2, 16);
    if (dir == nullptr || colour == nullptr || ambient == nullptr) {
        return false;
    }
    m_lightDirection = Vec3(dir);
    m_lightDirectionColor = zavVec4(F32(colour), F32(colour + 4), F32(colour + 8), F32(colour + 12));
    m_lightAmbience = zavVec4(F32(ambient), F32(ambient + 4), F32(ambient + 8), F32(ambient + 12));
    m_lightScale = 1.0f;
    // A fourth block, when there is one, names the sky's material.
    m_skyMaterial.Clear();
    // With three blocks the load goes on without a sky material. With four or more, the fourth
    // must be a readable text chunk, or the lighting as a whole is refused.
    return lighting.GetBlockCount() <= LIGHTING_SKY_BLOCK || ReadTextBlock(lighting, LIGHTING_SKY_BLOCK, m_skyMaterial);
}

// An empty text chunk passes, and m_mapText then stays empty from DiscardMapData.
bool zavWorld::ReadMapText() { return ReadTextBlock(m_lump, MAP_BLOCK_TEXT, m_mapText); }

bool zavWorld::ReadVertexBlock() {
    zavLumpFile geometry;
    zavChunkFile chunk;
    // The geometry block holds three chunk blocks: 0 for vertices, 1 for areas and 2 for sectors.
    if (!m_lump.GetLumpBlock(MAP_BLOCK_GEOMETRY, 3, geometry) ||
        !geometry.GetChunkBlock(0, VERTEX_RECORD_SIZE, chunk)) {
        return false;
    }
    const int count = chunk.GetChunkCount();
    // A map without vertices is refused. The cap is tested before ArrayFits so that a map that is
    // too large gets the warning with the number in it.
    if (count == 0 || !WithinMapCap(count, MAX_MAP_VERTICES, "vertices") ||
        !ArrayFits(static_cast<uint64_t>(count), sizeof(zavMapVertex))) {
        return false;
    }
    zavMapVertex *vertices = WorldArray<zavMapVertex>(static_cast<uint32_t>(count));
    for (int i = 0; i < count; i++) {
        // The result needs no check: the loop stays within the count, and the chunk was asked for
        // with this record size.
        ReadVertices(chunk, i, vertices[i]);
    }
    m_pVertices = vertices;
    m_numVertices = static_cast<uint32_t>(count);
    return true;
}

bool zavWorld::ReadAreaBlock() {
    zavLumpFile geometry;
    zavChunkFile chunk;
    if (!m_lump.GetLumpBlock(MAP_BLOCK_GEOMETRY, 3, geometry) || !geometry.GetChunkBlock(1, AREA_RECORD_SIZE, chunk)) {
        return false;
    }
    const int count = chunk.GetChunkCount();
    if (count == 0 || !WithinMapCap(count, MAX_MAP_AREAS, "areas") ||
        !ArrayFits(static_cast<uint64_t>(count), sizeof(zavArea))) {
        return false;
    }
    zavArea *areas = WorldArray<zavArea>(static_cast<uint32_t>(count));
    // Counts just the areas that carry the flag. With the flag on areas 0, 2 and 5, their args[5]
    // become 0, 1 and 2.
    int16_t numbered = 0;
    for (int i = 0; i < count; i++) {
        ReadAreas(chunk, i, areas[i]);
        if (areas[i].flags & AAF_NUMBERED) {
            areas[i].args[5] = numbered++;
        }
    }
    m_pAreas = areas;
    m_numAreas = static_cast<uint32_t>(count);
    return true;
}

bool zavWorld::ReadSectorBlock() {
    zavLumpFile geometry;
    zavChunkFile chunk;
    if (m_pVertices == nullptr || m_pAreas == nullptr || !m_lump.GetLumpBlock(MAP_BLOCK_GEOMETRY, 3, geometry) ||
        !geometry.GetChunkBlock(2, SECTOR_RECORD_SIZE, chunk)) {
        return false;
    }
    const int count = chunk.GetChunkCount();
    if (count == 0 || !WithinMapCap(count, MAX_MAP_SECTORS, "sectors") ||
        !ArrayFits(static_cast<uint64_t>(count), sizeof(zavSector))) {
        return false;
    }
    // Every index is checked before anything is built from the records.
    std::vector<zavSectorRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        zavSectorRecord &r = records[static_cast<size_t>(i)];
        ReadSectors(chunk, i, r);
        if (r.area < 0 || static_cast<uint32_t>(r.area) >= m_numAreas) {
            return false;
        }
        for (int k = 0; k < 3; k++) {
            // A link has an upper limit only, since any negative value stands for an edge without
            // a neighbour.
            if (r.vertex[k] < 0 || static_cast<uint32_t>(r.vertex[k]) >= m_numVertices || r.link[k] >= count) {
                return false;
            }
        }
    }

    zavWorldPersistentMasks *persistent = hubTable.PersistentData();
    // Made on the first load and kept in g_heapStatic, which the map's purge doesn't touch. That
    // is how AAF_MAPPED comes back on the sectors when the map is loaded again.
    if (persistent != nullptr && persistent->sectorMask.Size() == 0) {
        persistent->sectorMask.Create(count, &g_heapStatic);
    }

    zavSector *sectors = WorldArray<zavSector>(static_cast<uint32_t>(count));
    std::vector<zavSector *> candidates;
    for (int s = 0; s < count; s++) {
        const zavSectorRecord &r = records[static_cast<size_t>(s)];
        zavSector &sector = sectors[s];
        sector.index = s;
        sector.area = &m_pAreas[r.area];
        sector.flags = r.flags;
        for (int k = 0; k < 3; k++) {
            sector.vertex[k] = &m_pVertices[r.vertex[k]];
            sector.link[k] = r.link[k];
            // The neighbour may be a sector this loop has not filled in yet. Its address is
            // already final, as the array has its full size from the start.
            sector.neighbour[k] = r.link[k] >= 0 ? &sectors[r.link[k]] : nullptr;
        }
        sector.automapGroup = r.automapGroup;
        sector.geometryChanged = false;
        sector.ComputeGeometry();
        // Both the area and the sector must carry the flag for the sector to be offered as a
        // bridge.
        if ((sector.area->flags & AAF_ONESIDED) && (sector.flags & AAF_ONESIDED)) {
            candidates.push_back(&sector);
        }
        // A mask of an older version of the map may be shorter.
        if (persistent != nullptr && static_cast<uint32_t>(s) < persistent->sectorMask.Bits() &&
            persistent->sectorMask.Check(s)) {
            sector.flags |= AAF_MAPPED;
        }
    }
    m_pSectors = sectors;
    m_numSectors = static_cast<uint32_t>(count);
    // Comes after m_pSectors and m_numSectors are set, because it walks the sectors through them,
    // and after the loop has worked out each sector's geometry.
    LinkSectorBridges(*this, candidates.data(), static_cast<int>(candidates.size()));
    m_bPlainEntriesFresh = false;
    return true;
}

// Gives each sector a list of the candidates that cross it without being joined to it. The link
// goes one way, from the sector to the candidate, and the result is the number of links. Once a
// quit is signalled, the remaining sectors get no list.
int zavWorld::LinkSectorBridges(zavWorld &w, zavSector *const *candidates, int numCandidates) {
    int linked = 0;
    std::vector<zavSector *> found;
    // Sectors against candidates: seconds on a map of many of both.
    for (uint32_t si = 0; si < w.m_numSectors && !zavSystem::QuitSignalled(); si++) {
        zavSector &s = w.m_pSectors[si];
        found.clear();
        for (int ci = 0; ci < numCandidates; ci++) {
            zavSector &b = *candidates[ci];
            if (!(b.flags & AAF_ONESIDED)) {
                continue;
            }
            // A sector with AAF_CEILING takes a candidate only if it has an opening for it.
            if ((s.flags & AAF_CEILING) && !s.HasOpening(b)) {
                continue;
            }
            // A cheap test that spares most pairs the edge work. Bounds that just touch count as
            // overlapping, and a NaN bound fails the test.
            if (!(s.bounds.min.x <= b.bounds.max.x && s.bounds.min.y <= b.bounds.max.y &&
                  b.bounds.min.x <= s.bounds.max.x && b.bounds.min.y <= s.bounds.max.y)) {
                continue;
            }
            // Sectors joined by an edge or a corner are neighbours already, not bridges. This also
            // keeps a candidate from being linked to itself, since it shares its own vertices.
            if (s.neighbour[0] == &b || s.neighbour[1] == &b || s.neighbour[2] == &b || SharesVertex(s, b)) {
                continue;
            }
            if (BridgeTouches(s, b)) {
                found.push_back(&b);
                linked++;
            }
        }
        if (!found.empty()) {
            // Sized once: counted in the file's sectors, so ArrayFits holds.
            s.bridges = static_cast<zavSector **>(
                zavMalloc(static_cast<int>(found.size() * sizeof(zavSector *)), &g_heapWorld));
            std::memcpy(s.bridges, found.data(), found.size() * sizeof(zavSector *));
            s.numBridges = static_cast<uint32_t>(found.size());
        }
    }
    sys->DPrintf("zavWorld::LinkSectorBridges: %i bridges linked\n", linked);
    // Flags worked out before the links changed no longer count, so OnlyPlainUnder answers false
    // until RefreshPlainEntries has run.
    w.m_bPlainEntriesFresh = false;
    return linked;
}

bool zavWorld::ReadGridBlock() {
    zavLumpFile grid;
    if (!m_lump.GetLumpBlock(MAP_BLOCK_GRID, 3, grid)) {
        return false;
    }
    int minSize = 0;
    int maxSize = 0;
    // The columns and rows follow the chunk header as two 16-bit numbers, hence the 4 extra bytes.
    const uint8_t *size = RawBlock(grid, 0, CHUNK_HEADER + 4);
    const uint8_t *minima = RawBlock(grid, 1, CHUNK_HEADER, &minSize);
    const uint8_t *maxima = RawBlock(grid, 2, CHUNK_HEADER, &maxSize);
    if (size == nullptr || minima == nullptr || maxima == nullptr) {
        return false;
    }
    const int columns = I16(size + CHUNK_HEADER);
    const int rows = I16(size + CHUNK_HEADER + 2);
    const int32_t count = I32(minima + 4);
    // The lower and upper corners come in two separate chunks and are paired by index, so both
    // must hold the same number of cells.
    if (count <= 0 || I32(maxima + 4) != count) {
        return false;
    }
    // Cell records are 8 bytes apart whatever the chunk size says.
    if (static_cast<int64_t>(count) * 8 > minSize - CHUNK_HEADER ||
        static_cast<int64_t>(count) * 8 > maxSize - CHUNK_HEADER) {
        return false;
    }
    // Every cell the grid's columns and rows can name must exist.
    if (columns < 1 || rows < 1 || static_cast<int64_t>(columns) * rows > count ||
        !ArrayFits(static_cast<uint64_t>(count), sizeof(zavGridCell))) {
        return false;
    }
    zavGridCell *cells = WorldArray<zavGridCell>(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *lo = minima + CHUNK_HEADER + 8 * i;
        const uint8_t *hi = maxima + CHUNK_HEADER + 8 * i;
        // The file gives x and y only. The height of -1000 to 1000 stays for cells without meshes;
        // ReadStaticMeshBlock replaces it in the others.
        cells[i].bounds = zavBBox(zavVec3(F32(lo), F32(lo + 4), -1000.0f), zavVec3(F32(hi), F32(hi + 4), 1000.0f));
        cells[i].meshCount = 0;
        cells[i].meshes = nullptr;
        cells[i].solidCount = 0;
        cells[i].solidAround = 0;
    }
    m_gridColumns = columns;
    m_gridRows = rows;
    m_pGridCells = cells;
    m_numGridCells = static_cast<uint32_t>(count);
    return true;
}

bool zavWorld::ReadStaticMeshBlock() {
    m_numStaticMeshes = 0;
    zavLumpFile meshLumps;
    // The grid must be read already, and there must be exactly one block for each of its cells, as
    // cell c takes block c.
    if (m_numGridCells == 0 || !m_lump.GetLumpBlock(MAP_BLOCK_STATIC_MESHES, 0, meshLumps) ||
        static_cast<uint32_t>(meshLumps.GetBlockCount()) != m_numGridCells) {
        return false;
    }
    int64_t meshes = 0;
    // All cells are checked and counted before the first model is loaded, so a damaged block or
    // too many meshes costs no model loads.
    if (!StaticMeshCellsWhole(meshLumps, m_numGridCells, meshes) ||
        !WithinMapCap(meshes, MAX_MAP_STATIC_MESHES, "static meshes")) {
        return false;
    }

    const bool randomColours = (runState.CheatFlags() & WORLD_CHEAT_PURDYCOLORS) != 0;
    // Starts inside out, so that the first mesh corner sets both ends.
    zavVec2 extentMin(1e30f, 1e30f);
    zavVec2 extentMax(-1e30f, -1e30f);
    m_numSolidStaticMeshes = 0;
    for (uint32_t c = 0; c < m_numGridCells; c++) {
        zavGridCell &gridCell = m_pGridCells[c];
        gridCell.meshCount = 0;
        gridCell.solidCount = 0;
        // Each mesh loads its model: a quit signal stops between cells, which stay whole.
        if (zavSystem::QuitSignalled()) {
            // The reader still returns true after a quit; LoadFromBlocks asks for the signal right
            // after the readers and drops the map there.
            continue;
        }
        zavLumpFile cell;
        // The results of this and the next two lookups are not tested because StaticMeshCellsWhole
        // has made the same ones with success.
        meshLumps.GetLumpBlock(static_cast<int>(c), 0, cell);
        if (cell.GetBlockCount() == 0) {
            continue;
        }
        zavChunkFile records;
        cell.GetChunkBlock(0, STATIC_MESH_RECORD_SIZE, records);
        const int count = records.GetChunkCount();
        if (count == 0) {
            continue;
        }
        zavLumpFile names;
        cell.GetLumpBlock(1, count, names);
        zavStaticMesh *meshes = WorldArray<zavStaticMesh>(static_cast<uint32_t>(count));
        gridCell.meshes = meshes;
        gridCell.meshCount = static_cast<uint32_t>(count);
        gridCell.bounds.min.z = 1e30f;
        gridCell.bounds.max.z = -1e30f;
        for (int j = 0; j < count; j++) {
            zavStaticMesh &mesh = meshes[j];
            ReadStaticMeshRecord(mesh, records.GetChunk(j));
            if (mesh.flags & STATICMESH_SOLID) {
                gridCell.solidCount++;
                m_numSolidStaticMeshes++;
            }

            int nameSize = 0;
            const uint8_t *nameBlock = RawBlock(names, j, CHUNK_HEADER, &nameSize);
            const zavStr name = ChunkText(nameBlock, nameSize);
            // No model is not an error: the mesh keeps its place, bounds and index with a null
            // model, and the loops that use models here test for that.
            zavHalvoModel *model = zavModelManager::Load(name.c_str(), false);
            if (model != nullptr) {
                // Matched by the Release in DiscardMapData, once for each mesh, so meshes that
                // share a model each hold it.
                model->AddRef();
                model->SetRandomVertexColors(randomColours);
            }
            mesh.model = model;
            PlaceStaticMesh(mesh);

            // The file's bounds are relative to the mesh: with origin.x 100, a minimum of -2
            // becomes 98.
            mesh.bounds.min += mesh.origin;
            mesh.bounds.max += mesh.origin;
            // Numbered straight through all cells in file order. The number is also the mesh's bit
            // in a visibility row, so the order must not change.
            mesh.index = m_numStaticMeshes++;

            for (const zavVec3 &corner : {mesh.bounds.min, mesh.bounds.max}) {
                extentMin.x = corner.x < extentMin.x ? corner.x : extentMin.x;
                extentMin.y = corner.y < extentMin.y ? corner.y : extentMin.y;
                extentMax.x = corner.x > extentMax.x ? corner.x : extentMax.x;
                extentMax.y = corner.y > extentMax.y ? corner.y : extentMax.y;
            }
            if (mesh.bounds.max.z > gridCell.bounds.max.z) {
                gridCell.bounds.max.z = mesh.bounds.max.z;
            }
            if (mesh.bounds.min.z < gridCell.bounds.min.z) {
                gridCell.bounds.min.z = mesh.bounds.min.z;
            }
        }
    }
    // With no mesh at all the size comes out as -2e30, which PointToGrid turns into cell 0 for any
    // point.
    m_extentMin = extentMin;
    m_extentMax = extentMax;
    m_extentSize = zavVec2(extentMax.x - extentMin.x, extentMax.y - extentMin.y);
    m_extentInvSize = zavVec2(1.0f / m_extentSize.x, 1.0f / m_extentSize.y);
    CountSolidAround(m_pGridCells, m_gridColumns, m_gridRows);
    return true;
}

// When the block is missing or doesn't fit the map, m_pVisibility stays null, which
// IsVisibleFromSector takes as "everything is visible".
void zavWorld::ReadVisibilityBlock() {
    delete m_pVisibility;
    m_pVisibility = nullptr;
    if (m_lump.GetBlockCount() == MAP_NUM_BLOCKS) {
        return;
    }
    zavChunkFile rows;
    if (!m_lump.GetChunkBlock(MAP_BLOCK_VISIBILITY, 0, rows)) {
        return;
    }
    // A row must hold a bit for every static mesh, or the test would read past it.
    const int64_t rowBits = static_cast<int64_t>(rows.GetChunkSize()) * 8;
    // There must be exactly one row for each sector. With 100 meshes a row needs at least 13
    // bytes, which is 104 bits; 12 bytes hold 96 and are refused.
    if (rows.GetChunkCount() <= 0 || static_cast<uint32_t>(rows.GetChunkCount()) != m_numSectors ||
        rowBits < static_cast<int64_t>(m_numStaticMeshes)) {
        return;
    }
    // IsVisibleFromSector reads the rows long after the load has freed the file buffer, hence the
    // Copy.
    m_pVisibility = new zavChunkFile;
    m_pVisibility->Copy(rows);
}

void zavWorld::BuildObjectTrees() {
    // Shaped by the grid cells' bounds and left without entries here. Each tree takes its bounds
    // first, is built, and can have things linked after that.
    m_treeA.Init();
    for (uint32_t c = 0; c < m_numGridCells; c++) {
        m_treeA.AddBounds(m_pGridCells[c].bounds);
    }
    m_treeA.Build();

    // Shaped by the vertices as points at floor height, then filled with the sectors. FindSector
    // walks this tree.
    m_treeB.Init();
    for (uint32_t v = 0; v < m_numVertices; v++) {
        const zavMapVertex &p = m_pVertices[v];
        const zavVec3 point(p.x, p.y, p.floorZ);
        m_treeB.AddBounds(zavBBox(point, point));
    }
    m_treeB.Build();
    for (uint32_t s = 0; s < m_numSectors; s++) {
        m_treeB.Link(m_pSectors[s].bounds, m_pSectors[s].treeLink);
    }
}

bool zavWorld::ReadActorBlock() {
    zavLumpFile actors;
    zavChunkFile chunk;
    zavLumpFile names1;
    zavLumpFile names2;
    if (!m_lump.GetLumpBlock(MAP_BLOCK_ACTORS, 3, actors) || !actors.GetChunkBlock(0, SPAWN_RECORD_SIZE, chunk)) {
        return false;
    }
    // A map places at least one actor.
    const int count = chunk.GetChunkCount();
    // Both name lists are asked for with one block for each actor, as they are read by the actor's
    // number.
    if (count == 0 || !WithinMapCap(count, MAX_MAP_ACTORS, "actors") ||
        !ArrayFits(static_cast<uint64_t>(count), sizeof(zavSpawnRecord)) || !actors.GetLumpBlock(1, count, names1) ||
        !actors.GetLumpBlock(2, count, names2)) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        const uint8_t *name1 = RawBlock(names1, i, CHUNK_HEADER);
        // The second name is needed only when the first chunk's size isn't 0; the spawn loop below
        // makes the same distinction. Checking it all up front means a damaged record can't leave
        // half the actors spawned.
        if (name1 == nullptr || (I32(name1) != 0 && RawBlock(names2, i, CHUNK_HEADER) == nullptr)) {
            return false;
        }
        // Negative: no sector; anything else must name one of ours.
        if (I32(chunk.GetChunk(i) + 32) >= static_cast<int64_t>(m_numSectors)) {
            return false;
        }
    }

    zavSpawnRecord *records = WorldArray<zavSpawnRecord>(static_cast<uint32_t>(count));
    zavWorldPersistentMasks *persistent = hubTable.PersistentData();
    // Like the sector mask, made once in g_heapStatic so that the marks outlive the map.
    if (persistent != nullptr && persistent->actorMask.Size() == 0) {
        persistent->actorMask.Create(count, &g_heapStatic);
    }
    for (int i = 0; i < count; i++) {
        zavSpawnRecord &r = records[i];
        const uint8_t *p = chunk.GetChunk(i);
        r.type = I32(p);
        for (int k = 0; k < 3; k++) {
            r.origin[k] = F32(p + 4 + 4 * k);
            r.scale[k] = F32(p + 16 + 4 * k);
        }
        // The angle is wrapped, so the spawner doesn't get the file's raw value.
        r.yaw = zavAngle::Wrap(F32(p + 28));
        r.sector = I32(p + 32);
        for (int k = 0; k < 3; k++) {
            r.words0[k] = U32(p + 36 + 4 * k);
            r.words1[k] = U32(p + 112 + 4 * k);
        }
        for (int k = 0; k < 16; k++) {
            r.values[k] = F32(p + 48 + 4 * k);
        }
        for (int k = 0; k < 5; k++) {
            r.shorts[k] = I16(p + 124 + 2 * k);
        }
        std::memcpy(r.ubytes, p + 134, sizeof(r.ubytes));
        std::memcpy(r.sbytes, p + 136, sizeof(r.sbytes));
    }
    // Set before the spawning starts, because the persistent marks find an actor's bit from its
    // place in this array. Asked any earlier, they would know none of the records.
    m_pSpawnRecords = records;
    m_numActors = static_cast<uint32_t>(count);

    // The world's own spawner goes before the default one.
    zavWorldActorSpawner *spawner = m_pActorSpawner != nullptr ? m_pActorSpawner : s_pDefaultActorSpawner;
    if (spawner == nullptr) {
        zavFatal("zavWorld: no actor spawner (the actor factory is not in the program)");
    }
    // Spawning is the longest step of a map of many actors: a quit signal
    // stops it between actors.
    for (int i = 0; i < count; i++) {
        if (zavSystem::QuitSignalled()) {
            return false;
        }
        int size1 = 0;
        const uint8_t *name1 = RawBlock(names1, i, CHUNK_HEADER, &size1);
        const int32_t chunkSize1 = I32(name1);
        zavStr model;
        zavStr model2;
        // A size of 0 gives the spawner a null first name, and a negative one gives it an empty
        // text, so the two can be told apart. The second name is at least an empty text in all
        // cases.
        if (chunkSize1 != 0) {
            int size2 = 0;
            const uint8_t *name2 = RawBlock(names2, i, CHUNK_HEADER, &size2);
            if (chunkSize1 > 0) {
                model = ChunkText(name1, size1);
            }
            if (I32(name2) > 0) {
                model2 = ChunkText(name2, size2);
            }
        }
        // The texts belong to this turn of the loop and die with it, so a spawner that needs them
        // later must copy them. The record stays until the map is discarded.
        spawner->SpawnMapActor(records[i], chunkSize1 != 0 ? model.c_str() : nullptr, model2.c_str());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Unloading

void zavWorld::UnloadMap() {
    if (m_bLoaded) {
        // Everything leaves the object tree at once first: one by one, each
        // would shift the records filed after it.
        m_treeA.UnlinkAll();
        // The pawn goes with the objects.
        objectManager.RemoveAllObjects();
    }
    // Runs with or without a loaded map, so what a failed load left is dropped too.
    DiscardMapData();
}

void zavWorld::DiscardMapData() {
    // Both caches describe sectors that are about to go; the next map must not be answered from
    // them.
    m_bPlainEntriesFresh = false;
    m_bBlockerSumsFresh = false;
    m_blockerSums.Resize(0);
    m_blockerCover.Resize(0);
    // Also after a failed load, whose models and trees would otherwise stay held.
    delete m_pVisibility;
    m_pVisibility = nullptr;
    m_treeA.Destroy();
    m_mapText.Clear();
    m_skyMaterial.Clear();
    // The sectors leave their tree at once: one by one, each would shift the
    // records filed after it.
    m_treeB.Destroy();
    for (uint32_t s = 0; s < m_numSectors; s++) {
        // The lists lie in g_heapWorld and go with the purge below, so they are not freed one by
        // one.
        m_pSectors[s].bridges = nullptr;
        m_pSectors[s].numBridges = 0;
    }
    RestoreDrawnFloor();
    for (uint32_t c = 0; c < m_numGridCells; c++) {
        zavGridCell &cell = m_pGridCells[c];
        for (uint32_t j = 0; j < cell.meshCount; j++) {
            // The models are held by count, not by the heap, so each must be released while the
            // mesh that points to it is still there.
            if (cell.meshes[j].model != nullptr) {
                cell.meshes[j].model->Release();
                cell.meshes[j].model = nullptr;
            }
        }
    }
    // Takes vertices, areas, sectors, cells, meshes, spawn records and the file buffer in one go.
    // That is why the pointers after it are set to null without being freed.
    zavPurge(&g_heapWorld);
    m_pFileBuffer = nullptr;

    m_bLoaded = false;
    // With the counts at 0 the loops above find nothing to do on a second call, so discarding
    // twice in a row does no harm.
    m_numVertices = m_numAreas = m_numSectors = m_numGridCells = m_numActors = 0;
    m_numStaticMeshes = 0;
    m_numSolidStaticMeshes = 0;
    m_pVertices = nullptr;
    m_pAreas = nullptr;
    m_pSectors = nullptr;
    m_pGridCells = nullptr;
    m_pSpawnRecords = nullptr;
    m_gridColumns = m_gridRows = 0;
}

// ---------------------------------------------------------------------------
// Queries

uint64_t zavWorld::NextMarkStamp() {
    // 64 bits: no walk count in any run comes near a wrap.
    static uint64_t s_stamps = 0;
    // Counted up before it is returned, so the first stamp is 1 and 0 is not handed out.
    return ++s_stamps;
}

// To be called after a change to the sectors and before OnlyPlainUnder is asked, which answers
// false while the flags are stale.
void zavWorld::RefreshPlainEntries() {
    for (uint32_t i = 0; i < m_numSectors; i++) {
        m_pSectors[i].RefreshPlainEntry();
        // Below zero stands for "not worked out yet"; PlainReach puts in a value of 0 or more when
        // it is first asked.
        m_pSectors[i].plainReach = -1.0;
    }
    // The sums are built from the plain entries, so they are stale from here on and are built
    // again when next needed.
    m_bBlockerSumsFresh = false;
    m_bPlainEntriesFresh = true;
}

namespace {

// Whether each edge of s leads into a plain entry, out of a sector that is
// neither one-sided nor water.
bool PlainAllRound(const zavSector &s) {
    if ((s.flags & (AAF_ONESIDED | AAF_WATER)) != 0) {
        return false;
    }
    for (const zavSector *n : s.neighbour) {
        // An edge without a neighbour fails too, so a sector at the map's border doesn't count as
        // plain all round. It also means callers may use the neighbours without a null test after
        // a true result.
        if (n == nullptr || !n->plainEntry) {
            return false;
        }
    }
    return true;
}

// How far a grows in x and y before it touches b.
double Gap(const zavBBox &a, const zavBBox &b) {
    // Growth goes out on all sides at once, so the boxes touch when the larger of the x and y
    // distances is covered. With b 3 units to the right and 5 units above, the result is 5; boxes
    // that overlap give 0.
    const double gaps[] = {static_cast<double>(b.min.x) - a.max.x, static_cast<double>(a.min.x) - b.max.x,
                           static_cast<double>(b.min.y) - a.max.y, static_cast<double>(a.min.y) - b.max.y};
    double gap = 0.0;
    for (const double g : gaps) {
        // A NaN bound counts as touching.
        if (!(g <= gap)) {
            gap = std::isnan(g) ? gap : g;
        }
    }
    return gap;
}

// The sectors taken in the order of the growth that reaches them; a few
// hundred are enough to know the room is wide.
constexpr int PLAIN_REACH_STEPS = 256;

struct reachStep_s {
    // The growth needed to come this far, at its largest along the way, and not just the distance
    // to this one sector.
    double gap;
    zavSector *sector;
};
// The heap of PlainReach, kept between calls.
std::vector<reachStep_s> s_reachHeap;

}  // namespace

// Tells how far the start's bounds can grow before they touch a sector that could block, going
// from neighbour to neighbour. The result is kept in plainReach until RefreshPlainEntries resets
// it, and rests on the plain entries as that method left them. It is infinity when all sectors
// that can be reached are plain, and 0 for a sector that isn't one of this world's.
double zavWorld::PlainReach(zavSector *start) {
    if (SectorIndex(start) < 0) {
        return 0.0;
    }
    if (start->plainReach >= 0.0) {
        return start->plainReach;
    }
    // Nearest first by the growth each sector needs, taken as the largest
    // along the way there: the first sector found that could block gives the
    // reach, and so does the growth reached when the steps run out.
    const auto later = [](const reachStep_s &a, const reachStep_s &b) { return a.gap > b.gap; };
    s_reachHeap.clear();
    s_reachHeap.push_back({0.0, start});
    // The marks belong to the world and are shared, so this must not be called in the middle of
    // another walk that uses them.
    ClearSectorMarks();
    double reach = std::numeric_limits<double>::infinity();
    int steps = 0;
    while (!s_reachHeap.empty()) {
        // The standard heap puts the largest first; the reversed comparison makes that the
        // smallest gap.
        std::pop_heap(s_reachHeap.begin(), s_reachHeap.end(), later);
        const reachStep_s step = s_reachHeap.back();
        s_reachHeap.pop_back();
        // A sector can be in the heap once for each neighbour that led to it. The entry with the
        // smallest gap comes out first, and the later ones are passed over.
        if (IsSectorMarked(step.sector)) {
            continue;
        }
        MarkSector(step.sector);
        // The start is tested like the others, so a start that isn't plain all round gives a reach
        // of 0. When 256 plain sectors have been counted, the next one ends the search with its
        // own gap, which is then a lower estimate.
        if (!PlainAllRound(*step.sector) || ++steps > PLAIN_REACH_STEPS) {
            reach = step.gap;
            break;
        }
        for (zavSector *n : step.sector->neighbour) {
            if (!IsSectorMarked(n)) {
                const double gap = Gap(start->bounds, n->bounds);
                // The gap never shrinks along a way: a sector 2 units off that is reached through
                // one 4 units off needs a growth of 4. This keeps the order in which sectors leave
                // the heap rising.
                s_reachHeap.push_back({gap > step.gap ? gap : step.gap, n});
                std::push_heap(s_reachHeap.begin(), s_reachHeap.end(), later);
            }
        }
    }
    start->plainReach = reach;
    return reach;
}

// The same function files sectors when the sums are built and looks up boxes when they are read,
// which keeps the two in step. With minimum 0 and cells of 16, coordinate 50 gives 3.125 and so
// cell 3; in a grid of 3 cells it is held to cell 2.
int32_t zavWorld::BlockerCell(double coordinate, double minimum, double invCell, int32_t count) {
    // Monotonic in the coordinate, so that bounds that overlap in x and y
    // share a cell; clamped before the conversion (an infinite bound).
    const double cell = std::floor((coordinate - minimum) * invCell);
    // Written so that a NaN falls to cell 0 along with coordinates below the minimum.
    if (!(cell > 0.0)) {
        return 0;
    }
    return cell >= static_cast<double>(count - 1) ? count - 1 : static_cast<int32_t>(cell);
}

// Builds a table from which the number of blocked cells in any rectangle can be read with four
// lookups. First each cell gets the count of sectors over it that could block, then that becomes 0
// or 1, then the running sums are taken.
void zavWorld::BuildBlockerSums() {
    m_bBlockerSumsFresh = true;
    m_blockerColumns = m_blockerRows = 0;
    // A bound with a NaN overlaps nothing in a walk's test, so such a sector
    // is never walked into: only finite and infinite bounds count here.
    const auto ordered = [](const zavBBox &b) { return b.min.x <= b.max.x && b.min.y <= b.max.y; };
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (uint32_t i = 0; i < m_numSectors; i++) {
        const zavBBox &b = m_pSectors[i].bounds;
        if (!ordered(b)) {
            continue;
        }
        // The grid spans the finite bounds; the rest are clamped onto it.
        const float xs[2] = {b.min.x, b.max.x};
        const float ys[2] = {b.min.y, b.max.y};
        for (int k = 0; k < 2; k++) {
            if (std::isfinite(xs[k])) {
                minX = std::min(minX, static_cast<double>(xs[k]));
                maxX = std::max(maxX, static_cast<double>(xs[k]));
            }
            if (std::isfinite(ys[k])) {
                minY = std::min(minY, static_cast<double>(ys[k]));
                maxY = std::max(maxY, static_cast<double>(ys[k]));
            }
        }
    }
    // With no finite bound at all the grid shrinks to a single cell at the origin.
    if (!(minX <= maxX) || !(minY <= maxY)) {
        minX = minY = maxX = maxY = 0.0;
    }
    // Built again after every change of the plain entries (while a floor
    // moves, once a tick): at most 64 cells a side, none narrower than 16 units.
    constexpr double MAX_CELLS = 64.0;
    const double cell = std::max({16.0, (maxX - minX) / MAX_CELLS, (maxY - minY) / MAX_CELLS});
    m_blockerMinX = minX;
    m_blockerMinY = minY;
    m_blockerInvCell = 1.0 / cell;
    // The extra cell takes a coordinate right at the maximum. A map 4096 wide and 1000 high has
    // cells of 64 units, 65 columns and 16 rows.
    const int32_t columns = static_cast<int32_t>(std::floor((maxX - minX) * m_blockerInvCell)) + 1;
    const int32_t rows = static_cast<int32_t>(std::floor((maxY - minY) * m_blockerInvCell)) + 1;
    // One entry more than there are columns, because a rectangle's end and the sums both use the
    // index one past the last cell.
    const size_t stride = static_cast<size_t>(columns) + 1;
    // Each sector that could block adds its rectangle of cells as four
    // corners; the sums over them give each cell's count of such sectors.
    const size_t entries = stride * (static_cast<size_t>(rows) + 1);
    m_blockerCover.Resize(static_cast<unsigned>(entries));
    int32_t *const cover = m_blockerCover.Data();
    std::fill(cover, cover + entries, 0);
    for (uint32_t i = 0; i < m_numSectors; i++) {
        const zavSector &s = m_pSectors[i];
        if (!ordered(s.bounds) || PlainAllRound(s)) {
            continue;
        }
        const size_t c0 = static_cast<size_t>(BlockerCell(s.bounds.min.x, minX, m_blockerInvCell, columns));
        // One past the last cell covered, as the corners below mark where the rectangle starts and
        // where it has ended.
        const size_t c1 = static_cast<size_t>(BlockerCell(s.bounds.max.x, minX, m_blockerInvCell, columns)) + 1;
        const size_t r0 = static_cast<size_t>(BlockerCell(s.bounds.min.y, minY, m_blockerInvCell, rows));
        const size_t r1 = static_cast<size_t>(BlockerCell(s.bounds.max.y, minY, m_blockerInvCell, rows)) + 1;
        // A sector over row 1 and columns 2 to 3 adds 1 at (1,2) and (2,4) and takes 1 at (1,4)
        // and (2,2). Summed from the top left, this gives 1 in the two cells and 0 elsewhere, at
        // four writes however large the sector is.
        cover[r0 * stride + c0]++;
        cover[r0 * stride + c1]--;
        cover[r1 * stride + c0]--;
        cover[r1 * stride + c1]++;
    }
    for (size_t r = 0; r < static_cast<size_t>(rows); r++) {
        for (size_t c = 0; c < static_cast<size_t>(columns); c++) {
            // Done in place: the entries to the left and above are finished sums by now, so the
            // loops must run upward. The entry up and to the left is in both of them and is taken
            // off once.
            int32_t v = cover[r * stride + c];
            if (c > 0) {
                v += cover[r * stride + c - 1];
            }
            if (r > 0) {
                v += cover[(r - 1) * stride + c];
            }
            if (r > 0 && c > 0) {
                v -= cover[(r - 1) * stride + c - 1];
            }
            cover[r * stride + c] = v;
        }
    }
    // Sums of the cells a sector that could block covers: entry (r, c) for
    // the cells of rows below r and columns below c.
    m_blockerSums.Resize(static_cast<unsigned>(entries));
    int32_t *const sums = m_blockerSums.Data();
    std::fill(sums, sums + entries, 0);
    for (size_t r = 1; r <= static_cast<size_t>(rows); r++) {
        for (size_t c = 1; c <= static_cast<size_t>(columns); c++) {
            // Cut down to 0 or 1, so that the sums count cells and not sectors that lie on top of
            // each other.
            const int32_t covered = cover[(r - 1) * stride + c - 1] > 0 ? 1 : 0;
            sums[r * stride + c] =
                covered + sums[(r - 1) * stride + c] + sums[r * stride + c - 1] - sums[(r - 1) * stride + c - 1];
        }
    }
    m_blockerColumns = columns;
    m_blockerRows = rows;
}

// True means that start is plain all round and no cell the box touches has a sector that could
// block. False means only that this isn't known: a blocking sector may share a cell with the box
// and still lie outside it. A caller then has to look at the sectors themselves.
bool zavWorld::OnlyPlainUnder(const zavSector *start, const zavBBox &box) {
    if (!m_bPlainEntriesFresh || m_numSectors == 0 || SectorIndex(start) < 0 || !PlainAllRound(*start)) {
        return false;
    }
    // A box that is inside out or has a NaN gets no answer from the table.
    if (!(box.min.x <= box.max.x) || !(box.min.y <= box.max.y)) {
        return false;
    }
    // Built on the first question after a change, so changes that nobody asks about cost nothing.
    if (!m_bBlockerSumsFresh) {
        BuildBlockerSums();
    }
    const size_t stride = static_cast<size_t>(m_blockerColumns) + 1;
    const size_t c0 = static_cast<size_t>(BlockerCell(box.min.x, m_blockerMinX, m_blockerInvCell, m_blockerColumns));
    const size_t c1 =
        static_cast<size_t>(BlockerCell(box.max.x, m_blockerMinX, m_blockerInvCell, m_blockerColumns)) + 1;
    const size_t r0 = static_cast<size_t>(BlockerCell(box.min.y, m_blockerMinY, m_blockerInvCell, m_blockerRows));
    const size_t r1 = static_cast<size_t>(BlockerCell(box.max.y, m_blockerMinY, m_blockerInvCell, m_blockerRows)) + 1;
    const int32_t *sums = m_blockerSums.Data();
    // For cells in rows 1 to 2 and columns 2 to 3 this takes entry (3,4), less (1,4) and (3,2),
    // plus (1,2), which had been taken off twice. Zero means none of these cells is covered.
    return sums[r1 * stride + c1] - sums[r0 * stride + c1] - sums[r1 * stride + c0] + sums[r0 * stride + c0] == 0;
}

// Maps x and y to a column and row by whole-number arithmetic, with a divisor and offset kept for
// each axis. Points outside the grid are given the nearest border cell.
void zavWorld::PointToGrid(const zavVec3 &point, int &column, int &row) {
    const int counts[2] = {m_gridColumns, m_gridRows};
    const float sizes[2] = {m_extentSize.x, m_extentSize.y};
    const float minima[2] = {m_extentMin.x, m_extentMin.y};
    int cells[2] = {0, 0};
    for (int a = 0; a < 2; a++) {
        gridAxis_s &axis = m_gridAxes[a];
        // The divisor and offset follow from the map alone; worked out again
        // only when the grid or the extent is another.
        if (!axis.valid || axis.count != counts[a] || !(axis.size == sizes[a]) || !(axis.minimum == minima[a])) {
            const int n = counts[a];
            const float size = sizes[a];
            // Take 10 columns over a size of 1000 from -500: 10 / 1000 * 2 rounds down to 0, so q
            // becomes 1. The divisor is then 100 and the offset 10 + 500 = 510. A point at 0 gives
            // 510 / 100 = cell 5, and one at 495 gives 10, which is cut to the last cell, 9.
            float q = std::floor(static_cast<float>(static_cast<double>(n) / static_cast<double>(size) * 2.0));
            if (!(q > 1.0f)) {
                q = 1.0f;
            }
            axis.count = n;
            axis.size = size;
            axis.minimum = minima[a];
            // Cells narrower than one unit, or no extent at all (a map without
            // static meshes), give no usable divisor: everything is in cell 0.
            axis.divisor = Trunc32(size / static_cast<float>(n));
            axis.offset = Trunc32(static_cast<float>(n) / q) - Trunc32(minima[a]);
            // Kept at 0 or above even for an axis without cells, so that the limits below stay in
            // order.
            axis.last = n - 1 > 0 ? n - 1 : 0;
            // A NaN size or minimum never compares equal: such an axis is
            // worked out at every call, as it always was.
            axis.valid = true;
        }
        int64_t cell = 0;
        if (axis.divisor > 0) {
            // Added up in 64 bits, because both parts can be at the ends of the 32-bit range.
            cell = (Trunc32(point[a]) + axis.offset) / axis.divisor;
        }
        cells[a] = static_cast<int>(cell < 0 ? 0 : (cell > axis.last ? axis.last : cell));
    }
    column = cells[0];
    row = cells[1];
}

zavGridCell *zavWorld::GetGridCellAtPoint(const zavVec3 &point) {
    if (m_numGridCells == 0) {
        return nullptr;
    }
    int column = 0;
    int row = 0;
    PointToGrid(point, column, row);
    // The cells are stored row by row, each row as many cells long as the grid has columns.
    uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(m_gridColumns) * row + column);
    if (index >= m_numGridCells) {
        index = m_numGridCells - 1;
    }
    return &m_pGridCells[index];
}

// Without visibility data or without a sector the answer is true, so a missing block makes more
// visible and not less.
bool zavWorld::IsVisibleFromSector(const zavSector *sector, const zavStaticMesh &mesh) {
    if (m_pVisibility == nullptr || sector == nullptr) {
        return true;
    }
    const int sectorNum = SectorIndex(sector);
    zavCheck(sectorNum >= 0 && static_cast<uint32_t>(sectorNum) < m_numSectors);
    zavCheck(sectorNum < m_pVisibility->GetChunkCount());
    zavCheck(mesh.index < m_numStaticMeshes);
    const uint8_t *row = m_pVisibility->GetChunk(sectorNum);
    // One bit for each mesh, lowest bit first: mesh 13 is bit 5 of byte 1, mask 0x20.
    return (row[mesh.index >> 3] & (1u << (mesh.index & 7))) != 0;
}

// Finds the sector under a point whose floor is nearest below it, or null if there is none. A
// caller can leave out one sector through skip.
zavSector *zavWorld::FindSector(const zavSector *skip, const zavVec3 &point) {
    zavSector *best = nullptr;
    float bestGap = 0.0f;
    // Goes down a single path from the root to a leaf and tests the sectors linked at each node on
    // the way, not just those at the leaf.
    for (zavObjectTreeNode *node = m_treeB.Root(); node != nullptr;) {
        for (zavLinkList<void> *l = node->links.NextNode(); l != &node->links; l = l->NextNode()) {
            zavSector *s = static_cast<zavSector *>(l->Owner());
            if (s == skip || !s->ContainsPoint(point)) {
                continue;
            }
            const float h = s->FloorHeight(point);
            // The small margin lets a point that stands right on a floor count as above it. With
            // floors at 0 and 64 under a point at height 70, the gaps are 70 and 6, so the upper
            // one is taken.
            if (h - 0.001f < point.z && (best == nullptr || point.z - h < bestGap)) {
                best = s;
                bestGap = point.z - h;
            }
        }
        if (node->IsLeaf()) {
            break;
        }
        // The sign tells the side of the node's plane; a point right on the plane goes to child 0.
        const float d = node->plane.Normal().Dot(point) - node->split;
        node = d >= 0.0f ? node->child[0] : node->child[1];
    }
    return best;
}

// Changes the models that are loaded now; a later load sets each model anew from the cheat flags.
void zavWorld::SetStaticMeshDebugColors(int on) {
    for (uint32_t c = 0; c < m_numGridCells; c++) {
        const zavGridCell &cell = m_pGridCells[c];
        for (uint32_t j = 0; j < cell.meshCount; j++) {
            if (cell.meshes[j].model != nullptr) {
                cell.meshes[j].model->SetRandomVertexColors(on != 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Persistent bits

namespace {

// Bit number of a record of the loaded map in the persistent actor mask; -1
// for anything else.
int PersistentIndex(const zavWorldPersistentMasks *data, const zavSpawnRecord *record, const zavSpawnRecord *first,
                    uint32_t count) {
    if (data == nullptr || record == nullptr) {
        return -1;
    }
    // A spawn record that isn't in the loaded map's array has no bit, and neither has any record
    // while no map is loaded.
    if (first == nullptr || record < first || record >= first + count) {
        return -1;
    }
    const long index = record - first;
    // The mask keeps the size of the load that made it, so it can be shorter than the array:
    // record 5 has no bit in a mask of 4 bits.
    if (static_cast<unsigned long>(index) >= data->actorMask.Bits()) {
        return -1;
    }
    return static_cast<int>(index);
}

}  // namespace

// Clears the bit when clear is true and sets it otherwise. Records without a bit are passed over
// silently.
void zavWorld::MarkPersistentBit(const zavSpawnRecord *record, bool clear) {
    zavWorldPersistentMasks *data = hubTable.PersistentData();
    const int index = PersistentIndex(data, record, m_pSpawnRecords, m_numActors);
    if (index < 0) {
        return;
    }
    if (clear) {
        data->actorMask.Unset(index);
    } else {
        data->actorMask.Set(index);
    }
}

bool zavWorld::IsPersistentMarked(const zavSpawnRecord *record) const {
    zavWorldPersistentMasks *data = hubTable.PersistentData();
    const int index = PersistentIndex(data, record, m_pSpawnRecords, m_numActors);
    // An index of 0 or more also proves that data isn't null, so the order of the two tests
    // matters.
    return index >= 0 && data->actorMask.Check(index);
}
