// A small writer of map files for the world's tests and the fuzz seeds:
// describe the map, get the file's bytes. Only the standard library, so the
// seed maker can use it too.
//
//   writtenMap_s m = SampleMap();
//   m.actors[0].yaw = 7.0f;
//   std::string bytes = WriteMap(m);
//
// For broken files, MapBlocks gives the seven or eight top-level blocks to
// change before Lump puts them together.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Little-endian bytes.
class zavWrittenBytes {
public:
    zavWrittenBytes &U32(uint32_t v) {
        for (int i = 0; i < 4; i++) {
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return *this;
    }
    zavWrittenBytes &I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    zavWrittenBytes &U16(uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    zavWrittenBytes &U8(uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        return *this;
    }
    zavWrittenBytes &F(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    zavWrittenBytes &Raw(const std::string &t) {
        s += t;
        return *this;
    }
    std::string s;
};

// A lump: block count, count + 1 offsets (the last one the size), the header
// and every block padded to 8 bytes.
inline std::string Lump(const std::vector<std::string> &blocks) {
    const size_t n = blocks.size();
    const size_t header = (8 + 4 * n + 7) & ~static_cast<size_t>(7);
    std::vector<size_t> offsets;
    size_t at = header;
    for (const std::string &b : blocks) {
        offsets.push_back(at);
        at += (b.size() + 7) & ~static_cast<size_t>(7);
    }
    offsets.push_back(at);
    zavWrittenBytes out;
    out.I32(static_cast<int32_t>(n));
    for (size_t o : offsets) {
        out.U32(static_cast<uint32_t>(o));
    }
    out.s.resize(header, '\0');
    for (const std::string &b : blocks) {
        out.s += b;
        out.s.resize((out.s.size() + 7) & ~static_cast<size_t>(7), '\0');
    }
    return out.s;
}

// A chunk: chunk size, record count, each record padded or cut to chunkSize.
inline std::string Chunk(int chunkSize, const std::vector<std::string> &records) {
    zavWrittenBytes out;
    out.I32(chunkSize).I32(static_cast<int32_t>(records.size()));
    for (std::string r : records) {
        r.resize(static_cast<size_t>(chunkSize), '\0');
        out.s += r;
    }
    return out.s;
}

// A chunk holding one NUL-terminated text (chunk size 1 per byte, count = length + 1).
inline std::string TextChunk(const std::string &text) {
    zavWrittenBytes out;
    out.I32(text.empty() ? 0 : 1).I32(static_cast<int32_t>(text.size() + 1)).Raw(text).U8(0);
    return out.s;
}

struct writtenVertex3_s {
    float x, y, floorZ, ceilingZ;
};

struct writtenArea_s {
    uint32_t flags = 0;
    uint8_t bytes[8] = {};
    float values[8] = {};
    int16_t args[6] = {};
    uint8_t tail[6] = {};
};

struct writtenSector_s {
    int area = 0;
    uint32_t flags = 0;
    int v[3] = {0, 0, 0};
    int link[3] = {-1, -1, -1};
    uint32_t automapGroup = 0;  // written only with 18-byte records
};

struct writtenStaticMesh_s {
    float origin[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float rotation[4] = {0, 0, 0, 1};
    float boundsMin[3] = {-8, -8, 0};
    float boundsMax[3] = {8, 8, 16};
    uint32_t word0 = 0;
    uint32_t flags = 0;
    uint32_t word2 = 0;
    float radius = 0;
    float height = 0;
    uint32_t drawMask = 0;
    std::string model;
};

struct writtenCell_s {
    float min[2] = {0, 0};
    float max[2] = {0, 0};
    bool noBlocks = true;                     // a cell lump without blocks, else a chunk (maybe empty)
    std::vector<writtenStaticMesh_s> meshes;  // any mesh makes the lump have blocks
};

struct writtenActor_s {
    int32_t type = 0;
    float origin[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float yaw = 0;
    int32_t sector = -1;
    uint32_t words0[3] = {};
    float values[16] = {};
    uint32_t words1[3] = {};
    int16_t shorts[5] = {};
    uint8_t ubytes[2] = {};
    int8_t sbytes[4] = {};
    bool hasModel = false;  // a chunk with text, else an empty chunk (size 0)
    std::string model;
    std::string model2;
};

struct writtenMap_s {
    float lightDirection[3] = {0, 0, -1};
    float lightColor[4] = {1, 1, 1, 1};
    float lightAmbient[4] = {0.25f, 0.25f, 0.25f, 1};
    std::string skyMaterial;  // a fourth lighting block when not empty
    std::string text;
    std::vector<writtenVertex3_s> vertices;
    std::vector<writtenArea_s> areas;
    std::vector<writtenSector_s> sectors;
    int sectorRecordSize = 16;  // 16, 18 or more
    int columns = 1;
    int rows = 1;
    std::vector<writtenCell_s> cells;
    std::vector<writtenActor_s> actors;
    bool visibility = false;  // an eighth block
    int visibilityRowSize = 1;
    std::vector<std::string> visibilityRows;  // one per sector, bytes of a bit row
};

inline std::string WriteVertex(const writtenVertex3_s &v) {
    return zavWrittenBytes().F(v.x).F(v.y).F(v.floorZ).F(v.ceilingZ).s;
}

inline std::string WriteArea(const writtenArea_s &a) {
    zavWrittenBytes b;
    b.U32(a.flags);
    for (uint8_t x : a.bytes)
        b.U8(x);
    for (float x : a.values)
        b.F(x);
    for (int16_t x : a.args)
        b.U16(static_cast<uint16_t>(x));
    for (uint8_t x : a.tail)
        b.U8(x);
    return b.s;
}

inline std::string WriteSector(const writtenSector_s &s, int recordSize) {
    zavWrittenBytes b;
    b.U16(static_cast<uint16_t>(s.area)).U16(s.flags);
    for (int v : s.v)
        b.U16(static_cast<uint16_t>(v));
    for (int l : s.link)
        b.U16(static_cast<uint16_t>(l));
    if (recordSize >= 18) {
        b.U16(s.automapGroup);
    }
    return b.s;
}

inline std::string WriteStaticMesh(const writtenStaticMesh_s &m) {
    zavWrittenBytes b;
    for (float x : m.origin)
        b.F(x);
    for (float x : m.scale)
        b.F(x);
    for (float x : m.rotation)
        b.F(x);
    for (float x : m.boundsMin)
        b.F(x);
    for (float x : m.boundsMax)
        b.F(x);
    b.U32(m.word0).U32(m.flags).U32(m.word2).F(m.radius).F(m.height).U32(m.drawMask);
    return b.s;
}

inline std::string WriteSpawnRecord(const writtenActor_s &a) {
    zavWrittenBytes b;
    b.I32(a.type);
    for (float x : a.origin)
        b.F(x);
    for (float x : a.scale)
        b.F(x);
    b.F(a.yaw).I32(a.sector);
    for (uint32_t x : a.words0)
        b.U32(x);
    for (float x : a.values)
        b.F(x);
    for (uint32_t x : a.words1)
        b.U32(x);
    for (int16_t x : a.shorts)
        b.U16(static_cast<uint16_t>(x));
    for (uint8_t x : a.ubytes)
        b.U8(x);
    for (int8_t x : a.sbytes)
        b.U8(static_cast<uint8_t>(x));
    return b.s;
}

// A model whose local bounds are mins..maxs placed in a cell: turned by yaw
// degrees about z, then moved to (x, y, z); its bounds are the turned corners
// of the local box, relative to the origin.
inline writtenStaticMesh_s PlaceMesh(const std::string &model, float x, float y, float z, float yawDegrees,
                                     const float mins[3], const float maxs[3], uint32_t drawMask) {
    writtenStaticMesh_s mesh;
    mesh.model = model;
    mesh.origin[0] = x;
    mesh.origin[1] = y;
    mesh.origin[2] = z;
    const float half = yawDegrees * 3.14159265f / 360.0f;
    mesh.rotation[0] = 0;
    mesh.rotation[1] = 0;
    mesh.rotation[2] = std::sin(half);
    mesh.rotation[3] = std::cos(half);
    const float c = std::cos(2 * half);
    const float s = std::sin(2 * half);
    for (int k = 0; k < 2; k++) {
        mesh.boundsMin[k] = 1e30f;
        mesh.boundsMax[k] = -1e30f;
    }
    for (float lx : {mins[0], maxs[0]}) {
        for (float ly : {mins[1], maxs[1]}) {
            const float wx = std::round(c * lx - s * ly);
            const float wy = std::round(s * lx + c * ly);
            mesh.boundsMin[0] = std::fmin(mesh.boundsMin[0], wx);
            mesh.boundsMax[0] = std::fmax(mesh.boundsMax[0], wx);
            mesh.boundsMin[1] = std::fmin(mesh.boundsMin[1], wy);
            mesh.boundsMax[1] = std::fmax(mesh.boundsMax[1], wy);
        }
    }
    mesh.boundsMin[2] = mins[2];
    mesh.boundsMax[2] = maxs[2];
    mesh.drawMask = drawMask;
    return mesh;
}

// Top-level blocks 0 to 6, and 7 when the map has visibility.
inline std::vector<std::string> MapBlocks(const writtenMap_s &m) {
    std::vector<std::string> blocks(7);
    blocks[0] = "unused";
    zavWrittenBytes dir, colour, ambient;
    for (float x : m.lightDirection)
        dir.F(x);
    for (float x : m.lightColor)
        colour.F(x);
    for (float x : m.lightAmbient)
        ambient.F(x);
    std::vector<std::string> lighting = {dir.s, colour.s, ambient.s};
    if (!m.skyMaterial.empty()) {
        lighting.push_back(TextChunk(m.skyMaterial));
    }
    blocks[1] = Lump(lighting);
    blocks[2] = TextChunk(m.text);

    std::vector<std::string> vertices, areas, sectors;
    for (const writtenVertex3_s &v : m.vertices)
        vertices.push_back(WriteVertex(v));
    for (const writtenArea_s &a : m.areas)
        areas.push_back(WriteArea(a));
    for (const writtenSector_s &s : m.sectors)
        sectors.push_back(WriteSector(s, m.sectorRecordSize));
    blocks[3] = Lump({Chunk(16, vertices), Chunk(62, areas), Chunk(m.sectorRecordSize, sectors)});

    zavWrittenBytes size, minima, maxima;
    size.I32(4).I32(1).U16(static_cast<uint16_t>(m.columns)).U16(static_cast<uint16_t>(m.rows));
    minima.I32(8).I32(static_cast<int32_t>(m.cells.size()));
    maxima.I32(8).I32(static_cast<int32_t>(m.cells.size()));
    for (const writtenCell_s &c : m.cells) {
        minima.F(c.min[0]).F(c.min[1]);
        maxima.F(c.max[0]).F(c.max[1]);
    }
    blocks[4] = Lump({size.s, minima.s, maxima.s});

    std::vector<std::string> cellLumps;
    for (const writtenCell_s &c : m.cells) {
        if (c.noBlocks && c.meshes.empty()) {
            cellLumps.push_back(Lump({}));
            continue;
        }
        std::vector<std::string> records, names;
        for (const writtenStaticMesh_s &mesh : c.meshes) {
            records.push_back(WriteStaticMesh(mesh));
            names.push_back(TextChunk(mesh.model));
        }
        cellLumps.push_back(Lump({Chunk(88, records), Lump(names)}));
    }
    blocks[5] = Lump(cellLumps);

    std::vector<std::string> spawn, names1, names2;
    for (const writtenActor_s &a : m.actors) {
        spawn.push_back(WriteSpawnRecord(a));
        names1.push_back(a.hasModel ? TextChunk(a.model) : Chunk(0, {}));
        names2.push_back(a.hasModel ? TextChunk(a.model2) : Chunk(0, {}));
    }
    blocks[6] = Lump({Chunk(140, spawn), Lump(names1), Lump(names2)});

    if (m.visibility) {
        blocks.push_back(Chunk(m.visibilityRowSize, m.visibilityRows));
    }
    return blocks;
}

inline std::string WriteMap(const writtenMap_s &m) { return Lump(MapBlocks(m)); }

// A 1024 x 1024 square of two counter-clockwise sectors sharing the edge
// V0-V2 (sector 0: V0 V1 V2 with link 0 -> 1; sector 1: V0 V2 V3 with
// link 1 -> 0), floors at 0 and ceilings at 256, two areas, a 2 x 2 grid
// with a mesh in cells 0 and 3, and two actors.
inline writtenMap_s SampleMap() {
    writtenMap_s m;
    m.text = "sample map";
    m.vertices = {{0, 0, 0, 256}, {1024, 0, 0, 256}, {1024, 1024, 0, 256}, {0, 1024, 0, 256}};
    m.areas.resize(2);
    m.areas[1].flags = 0x1;        // water
    m.areas[1].values[4] = 32.0f;  // water height
    m.areas[1].tail[0] = 3;        // footstep surface
    m.sectors.resize(2);
    m.sectors[0].area = 0;
    m.sectors[0].v[0] = 0;
    m.sectors[0].v[1] = 1;
    m.sectors[0].v[2] = 2;
    m.sectors[0].link[0] = 1;
    m.sectors[1].area = 1;
    m.sectors[1].v[0] = 0;
    m.sectors[1].v[1] = 2;
    m.sectors[1].v[2] = 3;
    m.sectors[1].link[1] = 0;
    m.columns = 2;
    m.rows = 2;
    m.cells.resize(4);
    for (int i = 0; i < 4; i++) {
        const float x = static_cast<float>((i % 2) * 512);
        const float y = static_cast<float>((i / 2) * 512);
        m.cells[static_cast<size_t>(i)].min[0] = x;
        m.cells[static_cast<size_t>(i)].min[1] = y;
        m.cells[static_cast<size_t>(i)].max[0] = x + 512;
        m.cells[static_cast<size_t>(i)].max[1] = y + 512;
    }
    writtenStaticMesh_s crate;
    crate.origin[0] = 100;
    crate.origin[1] = 100;
    crate.model = "models/world/crate.bin";
    m.cells[0].meshes.push_back(crate);
    writtenStaticMesh_s pillar;
    pillar.origin[0] = 900;
    pillar.origin[1] = 900;
    pillar.scale[2] = 2;
    pillar.rotation[2] = 1;  // a quarter turn about z once normalised
    pillar.rotation[3] = 1;
    pillar.flags = 0x5;
    pillar.model = "models/world/pillar.bin";
    m.cells[3].meshes.push_back(pillar);
    m.cells[1].noBlocks = false;  // a chunk of no meshes
    m.actors.resize(2);
    m.actors[0].type = 1;
    m.actors[0].origin[0] = 256;
    m.actors[0].origin[1] = 128;
    m.actors[0].sector = 0;
    m.actors[0].shorts[2] = 42;
    m.actors[0].hasModel = true;
    m.actors[0].model = "models/actors/thing.bin";
    m.actors[0].model2 = "_morph";
    m.actors[1].type = 1000;
    m.actors[1].origin[0] = 128;
    m.actors[1].origin[1] = 900;
    m.actors[1].sector = 1;
    m.actors[1].yaw = 1.5f;
    return m;
}

// floors more sectors on m, one triangle each over three new vertices: every
// floor at the same place (a record names its vertices in 16 bits, so the
// floors cannot each have their own).
inline void StackFloors(writtenMap_s &m, int floors) {
    const int first = static_cast<int>(m.vertices.size());
    m.vertices.push_back({100, 50, 100, 300});
    m.vertices.push_back({1000, 50, 100, 300});
    m.vertices.push_back({1000, 950, 100, 300});
    writtenSector_s s;
    s.v[0] = first;
    s.v[1] = first + 1;
    s.v[2] = first + 2;
    m.sectors.insert(m.sectors.end(), static_cast<size_t>(floors), s);
}

// One cell of 1024 units with one dry triangle.
inline writtenMap_s OneCellMap() {
    writtenMap_s m;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = m.cells[0].max[1] = 1024.0f;
    m.vertices = {{0, 0, 0, 256}, {1024, 0, 0, 256}, {1024, 1024, 0, 256}};
    m.areas.resize(1);
    m.sectors.resize(1);
    m.sectors[0].v[0] = 0, m.sectors[0].v[1] = 1, m.sectors[0].v[2] = 2;
    m.actors.resize(1);
    m.lightDirection[0] = 0.0f, m.lightDirection[1] = 0.6f, m.lightDirection[2] = -0.8f;
    return m;
}

// Seed files for the map fuzzer: name and bytes.
inline std::vector<std::pair<std::string, std::string>> MapSeeds() {
    std::vector<std::pair<std::string, std::string>> seeds;
    writtenMap_s m = SampleMap();
    seeds.emplace_back("sample.map", WriteMap(m));
    m.sectorRecordSize = 18;
    m.sectors[0].automapGroup = 7;
    m.visibility = true;
    m.visibilityRows = {std::string(1, '\x1'), std::string(1, '\x3')};
    seeds.emplace_back("visibility.map", WriteMap(m));
    writtenMap_s bridges = SampleMap();
    bridges.areas[0].flags = 0x20;
    bridges.sectors[0].flags = 0x20;
    bridges.vertices.push_back({200, 200, 64, 300});
    bridges.vertices.push_back({800, 200, 64, 300});
    bridges.vertices.push_back({500, 700, 64, 300});
    writtenSector_s top;
    top.area = 0;
    top.flags = 0x20;
    top.v[0] = 4;
    top.v[1] = 5;
    top.v[2] = 6;
    bridges.sectors.push_back(top);
    seeds.emplace_back("bridges.map", WriteMap(bridges));
    return seeds;
}
