// Map loading: a generated map read into sectors, areas, grid, static meshes
// and spawn records; the record-size and visibility rules; persistent masks,
// unloading and the spawn hook; and crafted or damaged files, each refused
// with one warning line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/lumpFile.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/world/objectManager.h"
#include "renderer/rendererFixtures.h"
#include "support/hubTableAccess.h"
#include "worldFixture.h"
#include "writers/modelWriter.h"

namespace {

// Builds the full printed line, closing newline included, because the tests compare the whole
// captured output for equality. Any extra print, or a second warning, therefore makes a comparison
// fail.
std::string Warning(const char *what) { return std::string("zavWorld::LoadMap - ") + what + "\n"; }

// The sample map with top-level block b replaced.
std::string SampleWithBlock(size_t b, const std::string &bytes) {
    // Works on finished bytes, so a block can hold things the structured writer would not produce.
    // Reassembling with Lump keeps the outer container valid, so a refusal comes from the replaced
    // block and not from the file's frame.
    std::vector<std::string> blocks = MapBlocks(SampleMap());
    blocks[b] = bytes;
    return Lump(blocks);
}

// Applies the change to the description before it is written, so the bytes stay well formed and
// only the value is wrong. SampleWithBlock is the counterpart for faults in the layout itself.
std::string SampleWith(const std::function<void(writtenMap_s &)> &change) {
    writtenMap_s m = SampleMap();
    change(m);
    return WriteMap(m);
}

// Overwrites four bytes in place, lowest byte first: -3 becomes FD FF FF FF. The cast to unsigned
// makes the shifts well defined for negative values. The string must already hold at + 4 bytes,
// since nothing here grows it.
void PutI32(std::string &s, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
}

// Gives the bare floats with no chunk header, the form in which the lighting lump holds its
// direction and colours. The number of values sets the block's length, which is how a direction of
// two floats is made.
std::string Floats(std::initializer_list<float> values) {
    zavWrittenBytes b;
    for (float f : values)
        b.F(f);
    return b.s;
}

// One string per record, ready for Chunk. Keeping the records apart from their header lets a case
// state a record size that differs from what was written.
std::vector<std::string> Records(const std::vector<writtenVertex3_s> &v) {
    std::vector<std::string> r;
    for (const writtenVertex3_s &x : v)
        r.push_back(WriteVertex(x));
    return r;
}

std::vector<std::string> Records(const std::vector<writtenArea_s> &a) {
    std::vector<std::string> r;
    for (const writtenArea_s &x : a)
        r.push_back(WriteArea(x));
    return r;
}

// The records are written in the 16-byte form whatever size the caller later gives to Chunk, so a
// wrong size there disagrees with the data on purpose.
std::vector<std::string> Records(const std::vector<writtenSector_s> &s) {
    std::vector<std::string> r;
    for (const writtenSector_s &x : s)
        r.push_back(WriteSector(x, 16));
    return r;
}

// Geometry block of the sample map with its three chunks given.
std::string Geometry(const std::string &vertices, const std::string &areas, const std::string &sectors) {
    return Lump({vertices, areas, sectors});
}

// The sizes that load are 16, 62 and 16. Each caller changes just one of them, so the expected
// warning shows which of the three chunks was refused.
std::string SampleGeometry(int vertexSize, int areaSize, int sectorSize) {
    const writtenMap_s m = SampleMap();
    return Geometry(Chunk(vertexSize, Records(m.vertices)), Chunk(areaSize, Records(m.areas)),
                    Chunk(sectorSize, Records(m.sectors)));
}

// minCount is the count stated in the header and minRecords the number of records really written,
// so the two can disagree: 4 and 2 claim four minima but hold two. maxCount serves as both, and a
// negative one writes a header with no records because the loop does not run.
std::string GridBlock(int columns, int rows, int minCount, int minRecords, int maxCount) {
    zavWrittenBytes size, minima, maxima;
    // Each hand-written chunk starts with the record size and then the record count. The grid size
    // is a single 4-byte record made of two 16-bit numbers.
    size.I32(4).I32(1).U16(static_cast<uint16_t>(columns)).U16(static_cast<uint16_t>(rows));
    minima.I32(8).I32(minCount);
    for (int i = 0; i < minRecords; i++)
        minima.F(0).F(0);
    maxima.I32(8).I32(maxCount);
    for (int i = 0; i < maxCount; i++)
        maxima.F(512).F(512);
    return Lump({size.s, minima.s, maxima.s});
}

// A cell lump of one mesh with the given record size and names lump.
std::string OneMeshCell(int recordSize, const std::string &names) {
    // The names lump comes from the caller, so it can hold fewer names than the one mesh, or a
    // name that lacks its chunk header.
    return Lump({Chunk(recordSize, {WriteStaticMesh(writtenStaticMesh_s())}), names});
}

// The sample has four cells and the loader wants exactly one lump for each. Three empty lumps keep
// that count right, so only the contents of cell 0 can cause the refusal.
std::string MeshBlock(const std::string &cell0) { return Lump({cell0, Lump({}), Lump({}), Lump({})}); }

// The sample's two actors are always written; the arguments set only the stated record size and
// the lengths of the two name lists. With 140, 2 and 2 nothing would be out of step, and each case
// moves one of them.
std::string ActorBlock(int recordSize, int names1, int names2) {
    const writtenMap_s m = SampleMap();
    std::vector<std::string> spawn, n1, n2;
    for (const writtenActor_s &a : m.actors)
        spawn.push_back(WriteSpawnRecord(a));
    for (int i = 0; i < names1; i++)
        n1.push_back(Chunk(0, {}));
    for (int i = 0; i < names2; i++)
        n2.push_back(Chunk(0, {}));
    return Lump({Chunk(recordSize, spawn), Lump(n1), Lump(n2)});
}

// The bytes come from a function, so each file is built when its case runs. The warning is the
// complete expected output, not a fragment to search for.
struct badMapCase {
    const char *name;
    std::function<std::string()> bytes;
    std::string warning;
};

// The cases follow the order of the blocks in the file: the outer lump, then lighting, text,
// geometry, grid, static meshes and actors. Every case spoils one thing, so the part named in the
// warning tells which check refused the file.
std::vector<badMapCase> BadMaps() {
    // The lambdas below capture this by value because they run after the function has returned; a
    // reference to the local would dangle.
    const std::string sample = WriteMap(SampleMap());
    return {
        {"empty file", [] { return std::string(); }, "zavWorld::LoadMap - test.map not found\n"},
        {"not a lump", [] { return std::string("this is no map file"); }, Warning("invalid map file")},
        {"six blocks",
         [] {
             std::vector<std::string> b = MapBlocks(SampleMap());
             // Seven blocks are the least a map may have. An eighth, for visibility, is optional.
             b.resize(6);
             return Lump(b);
         },
         Warning("invalid map file")},
        {"block offset past the end",
         [sample] {
             std::string s = sample;
             // The block count takes the first 4 bytes and the offsets follow, so 4 + 4 * 3 = 16
             // is the offset of block 3. The value is still positive but only 15 below the largest
             // 32-bit integer, so a test for negative offsets would not catch it, and adding a
             // length to it could overflow.
             PutI32(s, 4 + 4 * 3, 0x7FFFFFF0);
             return s;
         },
         Warning("invalid map file")},
        {"negative block count",
         [sample] {
             std::string s = sample;
             // The block count is the first number in the file.
             PutI32(s, 0, -3);
             return s;
         },
         Warning("invalid map file")},
        {"lighting of two blocks",
         [] {
             // Lighting needs at least three blocks: a direction of three floats and two colours
             // of four floats each. Here the second colour is left out.
             return SampleWithBlock(1, Lump({Floats({0, 0, 1}), Floats({1, 1, 1, 1})}));
         },
         Warning("invalid lighting")},
        {"light direction of two floats",
         [] {
             return SampleWithBlock(1, Lump({Floats({0, 1}), Floats({1, 1, 1, 1}), Floats({1, 1, 1, 1})}));
         },
         Warning("invalid lighting")},
        {"lighting not a lump", [] { return SampleWithBlock(1, "xy"); }, Warning("invalid lighting")},
        {"empty sky block",
         [] {
             // A fourth block of no bytes has no room for a chunk header and is refused. A fourth
             // block holding an empty chunk is accepted and means no sky material, as
             // SkyMaterialComesFromTheLightingBlock checks.
             return SampleWithBlock(1, Lump({Floats({0, 0, 1}), Floats({1, 1, 1, 1}), Floats({1, 1, 1, 1}), ""}));
         },
         Warning("invalid lighting")},
        {"empty text block", [] { return SampleWithBlock(2, ""); }, Warning("invalid map text")},
        {"no vertices", [] { return SampleWith([](writtenMap_s &m) { m.vertices.clear(); }); },
         Warning("invalid vertices")},
        {"vertex records of 12 bytes", [] { return SampleWithBlock(3, SampleGeometry(12, 62, 16)); },
         Warning("invalid vertices")},
        {"vertex count beyond the block",
         [] {
             std::string vertices = Chunk(16, Records(SampleMap().vertices));
             // Offset 4 in a chunk is its record count. The header now claims five vertices while
             // the data holds the sample's four, so reading the fifth would run past the block.
             PutI32(vertices, 4, 5);
             const writtenMap_s m = SampleMap();
             return SampleWithBlock(3, Geometry(vertices, Chunk(62, Records(m.areas)), Chunk(16, Records(m.sectors))));
         },
         Warning("invalid vertices")},
        {"huge vertex count with records of 0 bytes",
         [] {
             std::string vertices = Chunk(0, {});
             // A count of 0x7FFFFFFF times a record size of 0 is 0 bytes, which fits in any block.
             // A check on the total size alone would let it through, so the record size has to be
             // refused as well.
             PutI32(vertices, 4, 0x7FFFFFFF);
             const writtenMap_s m = SampleMap();
             return SampleWithBlock(3, Geometry(vertices, Chunk(62, Records(m.areas)), Chunk(16, Records(m.sectors))));
         },
         Warning("invalid vertices")},
        {"geometry of two blocks",
         [] {
             const writtenMap_s m = SampleMap();
             // The sectors chunk is left out. A wrong number of chunks is reported as bad
             // vertices, the first part read from this block.
             return SampleWithBlock(3, Lump({Chunk(16, Records(m.vertices)), Chunk(62, Records(m.areas))}));
         },
         Warning("invalid vertices")},
        {"no areas", [] { return SampleWith([](writtenMap_s &m) { m.areas.clear(); }); }, Warning("invalid areas")},
        {"area records of 60 bytes", [] { return SampleWithBlock(3, SampleGeometry(16, 60, 16)); },
         Warning("invalid areas")},
        {"no sectors", [] { return SampleWith([](writtenMap_s &m) { m.sectors.clear(); }); },
         Warning("invalid sectors")},
        {"sector records of 14 bytes", [] { return SampleWithBlock(3, SampleGeometry(16, 62, 14)); },
         Warning("invalid sectors")},
        {"area index past the areas", [] { return SampleWith([](writtenMap_s &m) { m.sectors[1].area = 2; }); },
         Warning("invalid sectors")},
        {"negative area index", [] { return SampleWith([](writtenMap_s &m) { m.sectors[0].area = -1; }); },
         Warning("invalid sectors")},
        {"vertex index past the vertices", [] { return SampleWith([](writtenMap_s &m) { m.sectors[1].v[2] = 4; }); },
         Warning("invalid sectors")},
        {"negative vertex index", [] { return SampleWith([](writtenMap_s &m) { m.sectors[0].v[1] = -2; }); },
         Warning("invalid sectors")},
        {"neighbour past the sectors", [] { return SampleWith([](writtenMap_s &m) { m.sectors[0].link[2] = 2; }); },
         Warning("invalid sectors")},
        {"no grid cells", [] { return SampleWith([](writtenMap_s &m) { m.cells.clear(); }); },
         Warning("invalid grid bounds")},
        {"minima and maxima counts differ", [] { return SampleWithBlock(4, GridBlock(2, 2, 4, 4, 3)); },
         Warning("invalid grid bounds")},
        {"minima shorter than the count", [] { return SampleWithBlock(4, GridBlock(2, 2, 4, 2, 4)); },
         Warning("invalid grid bounds")},
        {"negative cell count", [] { return SampleWithBlock(4, GridBlock(2, 2, -4, 0, -4)); },
         Warning("invalid grid bounds")},
        {"zero columns", [] { return SampleWith([](writtenMap_s &m) { m.columns = 0; }); },
         Warning("invalid grid bounds")},
        {"negative rows", [] { return SampleWith([](writtenMap_s &m) { m.rows = -1; }); },
         Warning("invalid grid bounds")},
        {"more columns x rows than cells", [] { return SampleWith([](writtenMap_s &m) { m.columns = 3; }); },
         Warning("invalid grid bounds")},
        {"grid of two blocks",
         [] {
             zavWrittenBytes size;
             // The size record itself is valid, with two columns and two rows; what is missing is
             // the third block with the maxima.
             size.I32(4).I32(1).U16(2).U16(2);
             return SampleWithBlock(4, Lump({size.s, Chunk(8, {"", "", "", ""})}));
         },
         Warning("invalid grid bounds")},
        {"grid size without columns and rows",
         [] {
             // Minima and maxima agree at four each, but the size chunk holds no record, so there
             // are no columns or rows to read.
             return SampleWithBlock(4, Lump({Chunk(0, {}), Chunk(8, {"", "", "", ""}), Chunk(8, {"", "", "", ""})}));
         },
         Warning("invalid grid bounds")},
        {"fewer mesh lumps than cells",
         [] {
             // Together with the next case this pins the rule that the number of mesh lumps equals
             // the sample's four cells: three and five are both refused.
             return SampleWithBlock(5, Lump({Lump({}), Lump({}), Lump({})}));
         },
         Warning("invalid static meshes")},
        {"more mesh lumps than cells",
         [] {
             return SampleWithBlock(5, Lump({Lump({}), Lump({}), Lump({}), Lump({}), Lump({})}));
         },
         Warning("invalid static meshes")},
        {"mesh records of 80 bytes",
         [] { return SampleWithBlock(5, MeshBlock(OneMeshCell(80, Lump({TextChunk("models/a.bin")})))); },
         Warning("invalid static meshes")},
        {"fewer names than meshes", [] { return SampleWithBlock(5, MeshBlock(OneMeshCell(88, Lump({})))); },
         Warning("invalid static meshes")},
        {"mesh without a names lump",
         [] { return SampleWithBlock(5, MeshBlock(Lump({Chunk(88, {WriteStaticMesh(writtenStaticMesh_s())})}))); },
         Warning("invalid static meshes")},
        {"name block without a chunk header", [] { return SampleWithBlock(5, MeshBlock(OneMeshCell(88, Lump({""})))); },
         Warning("invalid static meshes")},
        {"cell block not a lump", [] { return SampleWithBlock(5, MeshBlock("garbage!")); },
         Warning("invalid static meshes")},
        {"no actors", [] { return SampleWith([](writtenMap_s &m) { m.actors.clear(); }); }, Warning("invalid actors")},
        {"actor sector past the sectors", [] { return SampleWith([](writtenMap_s &m) { m.actors[1].sector = 2; }); },
         Warning("invalid actors")},
        {"actor records of 136 bytes", [] { return SampleWithBlock(6, ActorBlock(136, 2, 2)); },
         Warning("invalid actors")},
        {"fewer model names than actors", [] { return SampleWithBlock(6, ActorBlock(140, 1, 2)); },
         Warning("invalid actors")},
        {"fewer second model names than actors", [] { return SampleWithBlock(6, ActorBlock(140, 2, 1)); },
         Warning("invalid actors")},
        {"actor lump of two blocks",
         [] {
             const writtenMap_s m = SampleMap();
             // Both records and the first list of names are in order. Only the lump with the
             // second model names is absent.
             return SampleWithBlock(6, Lump({Chunk(140, {WriteSpawnRecord(m.actors[0]), WriteSpawnRecord(m.actors[1])}),
                                             Lump({Chunk(0, {}), Chunk(0, {})})}));
         },
         Warning("invalid actors")},
    };
}

class MapLoad : public WorldTest {};

// The sample map with its actor's model left out: the actor factory spawns
// the actors without looking for a model file, and the load prints nothing.
writtenMap_s QuietSampleMap() {
    writtenMap_s m = SampleMap();
    m.actors[0].hasModel = false;
    return m;
}

TEST_F(MapLoad, SampleMapLoadsEveryPart) {
    zavPrintCapture prints;
    // The capture is already running when the load starts, so the empty text below proves that a
    // good map prints nothing.
    ASSERT_TRUE(Load(QuietSampleMap()));
    EXPECT_EQ(prints.Text(), "");
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(w.Lump().GetBlockCount(), 7);

    EXPECT_EQ(w.LightDirection(), zavVec3(0, 0, -1));
    EXPECT_EQ(w.LightDirectionColor(), zavVec4(1, 1, 1, 1));
    EXPECT_EQ(w.LightAmbience(), zavVec4(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(w.LightScale(), 1.0f);
    EXPECT_STREQ(w.MapText().c_str(), "sample map");

    ASSERT_EQ(w.NumVertices(), 4u);
    EXPECT_EQ(w.Vertices()[2].x, 1024.0f);
    EXPECT_EQ(w.Vertices()[2].ceilingZ, 256.0f);

    ASSERT_EQ(w.NumAreas(), 2u);
    EXPECT_EQ(w.Areas()[1].flags, 1u);
    EXPECT_EQ(w.Areas()[1].WaterHeight(), 32.0f);
    EXPECT_EQ(w.Areas()[1].FootstepSurface(), 3);

    ASSERT_EQ(w.NumSectors(), 2u);
    const zavSector &s0 = w.Sectors()[0];
    const zavSector &s1 = w.Sectors()[1];
    // The file stores indices and the loader turns them into pointers into its own arrays, so the
    // addresses are compared, not the values.
    EXPECT_EQ(s0.area, &w.Areas()[0]);
    EXPECT_EQ(s1.area, &w.Areas()[1]);
    EXPECT_EQ(s0.vertex[1], &w.Vertices()[1]);
    EXPECT_EQ(s1.vertex[2], &w.Vertices()[3]);
    // A neighbour is kept both as its index and as a pointer. An edge with no sector behind it has
    // a null pointer.
    EXPECT_EQ(s0.link[0], 1);
    EXPECT_EQ(s0.neighbour[0], &s1);
    EXPECT_EQ(s0.neighbour[1], nullptr);
    EXPECT_EQ(s1.neighbour[1], &s0);
    EXPECT_EQ(s0.automapGroup, 0);
    EXPECT_EQ(s1.automapGroup, 1);
    EXPECT_FALSE(s0.geometryChanged);
    EXPECT_EQ(s0.numBridges, 0u);
    // The box lies flat at z 0 even though vertex 2 has a ceilingZ of 256, so ceiling heights do
    // not widen a sector's bounds.
    EXPECT_EQ(s0.bounds.min, zavVec3(0, 0, 0));
    EXPECT_EQ(s0.bounds.max, zavVec3(1024, 1024, 0));
    EXPECT_NE(s0.treeLink.node, nullptr);
    EXPECT_EQ(s0.treeLink.list.Owner(), &s0);
    EXPECT_EQ(w.GetSector(1), &s1);
    // With two sectors the valid indices are 0 and 1. One past the end gives null instead of an
    // address outside the array.
    EXPECT_EQ(w.GetSector(2), nullptr);
    EXPECT_EQ(w.SectorIndex(&s1), 1);

    ASSERT_EQ(w.NumGridCells(), 4u);
    EXPECT_EQ(w.GridColumns(), 2);
    EXPECT_EQ(w.GridRows(), 2);
    const zavGridCell *cells = w.GridCells();
    for (int c : {1, 2}) {  // a chunk of no meshes, and a lump of no blocks
        EXPECT_EQ(cells[c].meshCount, 0u) << c;
        // With no meshes to measure, a cell falls back to a height range of -1000 to 1000. Cell 0
        // below has a mesh and takes that mesh's range, 0 to 16.
        EXPECT_EQ(cells[c].bounds.min.z, -1000.0f) << c;
        EXPECT_EQ(cells[c].bounds.max.z, 1000.0f) << c;
    }
    EXPECT_EQ(cells[1].bounds.min, zavVec3(512, 0, -1000));
    EXPECT_EQ(cells[1].bounds.max, zavVec3(1024, 512, 1000));

    ASSERT_EQ(cells[0].meshCount, 1u);
    ASSERT_EQ(cells[3].meshCount, 1u);
    EXPECT_EQ(w.NumStaticMeshes(), 2u);
    const zavStaticMesh &crate = cells[0].meshes[0];
    const zavStaticMesh &pillar = cells[3].meshes[0];
    // Meshes are numbered through all the cells in order. Cells 1 and 2 hold none, so the mesh in
    // cell 3 gets index 1. This number also selects the mesh's bit in a visibility row.
    EXPECT_EQ(crate.index, 0u);
    EXPECT_EQ(pillar.index, 1u);
    EXPECT_EQ(crate.bounds.min, zavVec3(92, 92, 0));
    EXPECT_EQ(crate.bounds.max, zavVec3(108, 108, 16));
    EXPECT_EQ(cells[0].bounds.min.z, 0.0f);
    EXPECT_EQ(cells[0].bounds.max.z, 16.0f);
    EXPECT_EQ(pillar.flags, 5u);
    // Equal z and w parts of sqrt(0.5) are a quarter turn about the z axis.
    EXPECT_NEAR(pillar.rotation.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(pillar.rotation.w, std::sqrt(0.5f), 1e-6f);
    // The quarter turn sends x to y and y to -x, the z axis is scaled by 2, and the position 900,
    // 900, 0 stands in the last four numbers. Translation is therefore at elements 12 to 14.
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 900, 900, 0, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(pillar.transform.m[i], expected[i], 1e-6f) << i;
    }
    // The extent comes from the static meshes and not from the sectors, which reach from 0 to
    // 1024. The crate's minimum is 92 and the pillar's maximum 908, so the size is 908 - 92 = 816.
    EXPECT_EQ(w.ExtentMin(), zavVec2(92, 92));
    EXPECT_EQ(w.ExtentMax(), zavVec2(908, 908));
    EXPECT_EQ(w.ExtentSize(), zavVec2(816, 816));
    EXPECT_EQ(w.ExtentInvSize(), zavVec2(1.0f / 816, 1.0f / 816));

    ASSERT_EQ(w.NumActors(), 2u);
    const zavSpawnRecord &a0 = w.SpawnRecords()[0];
    EXPECT_EQ(a0.type, 1);
    EXPECT_EQ(a0.origin[0], 256.0f);
    EXPECT_EQ(a0.sector, 0);
    EXPECT_EQ(a0.TargetId(), 42);
    EXPECT_EQ(w.SpawnRecords()[1].type, 1000);
    EXPECT_EQ(w.SpawnRecords()[1].yaw, 1.5f);

    EXPECT_EQ(w.Visibility(), nullptr);
    EXPECT_NE(w.ObjectTree().Root(), nullptr);
    EXPECT_NE(w.SectorTree().Root(), nullptr);
    EXPECT_FALSE(w.IsSectorIndexMarked(0));
    // Shows that a loaded map really does draw on this heap; otherwise the checks for zero usage
    // after an unload would prove nothing.
    EXPECT_GT(zavHeap::Usage(&g_heapWorld), 0);
}

// Fills the record with values that differ from field to field, so two swapped or shifted fields
// cannot go unnoticed, then checks it once as raw bytes and once through the accessors.
TEST_F(MapLoad, SpawnRecordKeepsEveryFieldAtItsOffset) {
    writtenMap_s m = SampleMap();
    writtenActor_s &a = m.actors[0];
    for (int i = 0; i < 3; i++) {
        a.words0[i] = 0x1000u + static_cast<uint32_t>(i);
        a.words1[i] = 0x2000u + static_cast<uint32_t>(i);
        a.scale[i] = 2.0f + static_cast<float>(i);
    }
    for (int i = 0; i < 16; i++)
        a.values[i] = static_cast<float>(i) * 0.5f;
    for (int i = 0; i < 5; i++)
        a.shorts[i] = static_cast<int16_t>(-100 - i);
    // 200 does not fit a signed byte and -128 does not fit an unsigned one, so reading either with
    // the wrong sign would change it.
    a.ubytes[0] = 200;
    a.ubytes[1] = 3;
    a.sbytes[0] = -2;
    a.sbytes[1] = 5;
    a.sbytes[3] = -128;
    ASSERT_TRUE(Load(m));
    const zavSpawnRecord &r = w.SpawnRecords()[0];
    // The bytes in memory are the file's 140 bytes.
    const std::string file = WriteSpawnRecord(a);
    // Holds only while this actor's yaw already lies within one turn, because the loader rewrites
    // a yaw outside it.
    EXPECT_EQ(std::memcmp(&r, file.data(), sizeof(r)), 0);
    // The accessors return the values set above: values[15] is 15 * 0.5 = 7.5, shorts[2] is -100 -
    // 2 = -102, ubytes[1] is 3, and the first two signed bytes are -2 and 5.
    EXPECT_EQ(r.TriggerDelay(), 7.5f);
    EXPECT_EQ(r.TargetId(), -102);
    EXPECT_EQ(r.Activation(), 3);
    EXPECT_EQ(r.ModelVariation(), -2);
    EXPECT_EQ(r.TextureVariant(), 5);
    // Fixes the place of the byte fields by position: the two unsigned bytes are at 134 and 135
    // and the four signed ones at 136 to 139, the end of the 140-byte record.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&r)[135], 3);
    EXPECT_EQ(reinterpret_cast<const int8_t *>(&r)[137], 5);
}

// All the cases run on one world object, so whatever a refused load left behind would also show up
// in the cases after it.
TEST_F(MapLoad, CraftedFilesFailWithOneWarning) {
    for (const badMapCase &c : BadMaps()) {
        SCOPED_TRACE(c.name);
        zavPrintCapture prints;
        EXPECT_FALSE(Load(c.bytes()));
        EXPECT_EQ(prints.Text(), c.warning);
        EXPECT_FALSE(w.IsLoaded());
        // A refused load may leave the parts it had already built. Unloading must free them even
        // though the map never counted as loaded, and the heap has to return to exactly zero.
        w.UnloadMap();
        EXPECT_EQ(zavHeap::Usage(&g_heapWorld), 0);
        EXPECT_EQ(w.NumSectors(), 0u);
    }
}

// Changes one byte at a time through the whole file. Whether a given change is refused is left
// open; the test asks only that the result, the number of warnings and the loaded state agree.
TEST_F(MapLoad, EveryDamagedByteLoadsOrFailsWithOneLoadWarning) {
    const std::string sample = WriteMap(SampleMap());
    for (size_t i = 0; i < sample.size(); i++) {
        // The three masks invert the whole byte, its top bit and its lowest bit. That gives wild
        // values, flipped signs in the last byte of a number, and off-by-one counts and indices.
        for (char flip : {'\xFF', '\x80', '\x01'}) {
            std::string bytes = sample;
            bytes[i] = static_cast<char>(bytes[i] ^ flip);
            zavPrintCapture prints;
            const bool ok = Load(bytes);
            const std::string &text = prints.Text();
            size_t lines = 0;
            // Counts only lines with the loader's own prefix. A damaged model name, for instance,
            // may make other code print something, and that is allowed.
            for (size_t at = text.find("zavWorld::LoadMap - "); at != std::string::npos;
                 at = text.find("zavWorld::LoadMap - ", at + 1)) {
                lines++;
            }
            EXPECT_EQ(lines, ok ? 0u : 1u) << "byte " << i << ": " << text;
            EXPECT_EQ(w.IsLoaded(), ok);
            w.UnloadMap();
        }
    }
}

// Loads by path from a mounted package, so the models named by the static meshes can be found,
// which the other sample loads do without.
TEST_F(MapLoad, LoadsFromPackagesAndHoldsStaticMeshModels) {
    writtenModel_s model;
    model.nodes.resize(1);
    const std::string modelBytes = WriteModel(model);
    MountedPak pak({{"maps/pak.map", WriteMap(SampleMap())},
                    {"models/world/crate.bin", modelBytes},
                    {"models/world/pillar.bin", modelBytes}});
    ASSERT_TRUE(pak.ok);
    ASSERT_TRUE(w.LoadMap("maps/pak.map"));
    zavHalvoModel *crate = w.GridCells()[0].meshes[0].model;
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->Name(), "models/world/crate.bin");
    EXPECT_EQ(crate->RefCount(), 2);  // the cache and the mesh
    EXPECT_FALSE(crate->RandomColors());
    // The switch acts on the models of a map that is already loaded, and setting it back to 0
    // undoes it.
    w.SetStaticMeshDebugColors(1);
    EXPECT_TRUE(crate->RandomColors());
    w.SetStaticMeshDebugColors(0);
    EXPECT_FALSE(crate->RandomColors());
    w.UnloadMap();
    // The mesh has given up its reference and the cache still holds one. That remaining reference
    // keeps the pointer valid for this check after the unload.
    EXPECT_EQ(crate->RefCount(), 1);
}

TEST_F(MapLoad, MissingFileWarnsNotFound) {
    zavPrintCapture prints;
    EXPECT_FALSE(w.LoadMap("maps/absent.map"));
    EXPECT_EQ(prints.Text(), "zavWorld::LoadMap - maps/absent.map not found\n");
    EXPECT_FALSE(w.IsLoaded());
}

// Only records of exactly 18 bytes supply the automap group. Shorter and longer ones, 16, 20 and
// 24, fall back to the sector's own index.
TEST_F(MapLoad, SectorRecordSizeDecidesTheAutomapGroup) {
    const struct {
        int recordSize;
        uint16_t group0, group1;
    } cases[] = {{16, 0, 1}, {18, 7, 9}, {20, 0, 1}, {24, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recordSize);
        writtenMap_s m = SampleMap();
        m.sectorRecordSize = c.recordSize;
        // 7 and 9 differ from the sector indices 0 and 1, so the result tells which of the two
        // sources was used.
        m.sectors[0].automapGroup = 7;
        m.sectors[1].automapGroup = 9;
        ASSERT_TRUE(Load(m));
        EXPECT_EQ(w.Sectors()[0].automapGroup, c.group0);
        EXPECT_EQ(w.Sectors()[1].automapGroup, c.group1);
        // Records are chunkSize apart whatever is read of them.
        EXPECT_EQ(w.Sectors()[1].vertex[2], &w.Vertices()[3]);
        EXPECT_EQ(w.Sectors()[1].link[1], 0);
        w.UnloadMap();
    }
}

// The sample has two sectors and two meshes, so a fitting block has two rows of at least one byte,
// a bit for each mesh. One that does not fit is dropped without a warning and the map still loads.
TEST_F(MapLoad, VisibilityBlockIsKeptOnlyWhenItFits) {
    const struct {
        const char *name;
        bool present;
        int rowSize;
        std::vector<std::string> rows;
        bool kept;
    } cases[] = {
        {"seven blocks", false, 1, {}, false},
        {"rows for each sector", true, 1, {"\x01", "\x02"}, true},
        {"fewer rows than sectors", true, 1, {"\x01"}, false},
        {"more rows than sectors", true, 1, {"\x01", "\x02", "\x03"}, false},
        {"rows too short for the meshes", true, 0, {"", ""}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = QuietSampleMap();
        m.visibility = c.present;
        m.visibilityRowSize = c.rowSize;
        m.visibilityRows = c.rows;
        zavPrintCapture prints;
        ASSERT_TRUE(Load(m));
        EXPECT_EQ(prints.Text(), "");
        EXPECT_EQ(w.Visibility() != nullptr, c.kept);
        w.UnloadMap();
    }
    // A block 7 that is no chunk at all is ignored the same way.
    zavPrintCapture prints;
    std::vector<std::string> blocks = MapBlocks(QuietSampleMap());
    // Three bytes cannot even hold the chunk header of two 32-bit numbers.
    blocks.push_back("xyz");
    ASSERT_TRUE(Load(Lump(blocks)));
    EXPECT_EQ(w.Visibility(), nullptr);
    EXPECT_EQ(prints.Text(), "");
}

TEST_F(MapLoad, VisibilityRowsTellWhichMeshesASectorSees) {
    writtenMap_s m = SampleMap();
    m.visibility = true;
    // Row n belongs to sector n and bit n of a row to the mesh with index n. 0x01 lets sector 0
    // see only the crate, and 0x02 lets sector 1 see only the pillar.
    m.visibilityRows = {"\x01", "\x02"};
    ASSERT_TRUE(Load(m));
    const zavStaticMesh &crate = w.GridCells()[0].meshes[0];
    const zavStaticMesh &pillar = w.GridCells()[3].meshes[0];
    EXPECT_TRUE(w.IsVisibleFromSector(&w.Sectors()[0], crate));
    EXPECT_FALSE(w.IsVisibleFromSector(&w.Sectors()[0], pillar));
    EXPECT_FALSE(w.IsVisibleFromSector(&w.Sectors()[1], crate));
    EXPECT_TRUE(w.IsVisibleFromSector(&w.Sectors()[1], pillar));
    // With no sector to look from there is no row to consult, so the mesh counts as visible.
    EXPECT_TRUE(w.IsVisibleFromSector(nullptr, pillar));
}

// Areas with flag 0x800 get a running number in args[5], in place of what the file says. Area 0
// gets 0, area 1 lacks the flag, keeps its 77 and uses up no number, and area 2 gets 1 instead of
// 55.
TEST_F(MapLoad, NumberedAreasCountInAreaOrder) {
    writtenMap_s m = SampleMap();
    m.areas.resize(3);
    m.areas[0].flags = 0x800;
    m.areas[1].flags = 0;
    m.areas[1].args[5] = 77;
    // The extra low bit shows that the flag is tested as a bit and not by comparing the whole
    // value.
    m.areas[2].flags = 0x801;
    m.areas[2].args[5] = 55;
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(w.Areas()[0].args[5], 0);
    EXPECT_EQ(w.Areas()[1].args[5], 77);
    EXPECT_EQ(w.Areas()[2].args[5], 1);
}

TEST_F(MapLoad, YawIsWrappedIntoOneTurn) {
    const float twoPi = 6.2831854820251465f;
    const struct {
        // The comparison is exact, so the expected values take off one turn at a time: 20 - twoPi
        // - twoPi - twoPi, about 1.15, can round differently from 20 - 3 * twoPi. A yaw of
        // 3.1415927 stays as it is, so that end of the range is included.
        float yaw, expected;
    } cases[] = {{7.0f, 7.0f - twoPi},
                 {-7.0f, -7.0f + twoPi},
                 {1.5f, 1.5f},
                 {3.1415927f, 3.1415927f},
                 {20.0f, 20.0f - twoPi - twoPi - twoPi}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaw);
        writtenMap_s m = SampleMap();
        m.actors[0].yaw = c.yaw;
        ASSERT_TRUE(Load(m));
        EXPECT_EQ(w.SpawnRecords()[0].yaw, c.expected);
        w.UnloadMap();
    }
    // Far outside one turn it still ends inside it, without a long loop.
    writtenMap_s m = SampleMap();
    // At this size neighbouring floats are far more than a turn apart, so subtracting one turn
    // leaves the value unchanged and a loop that did so would not end.
    m.actors[0].yaw = 1e30f;
    ASSERT_TRUE(Load(m));
    EXPECT_LE(std::fabs(w.SpawnRecords()[0].yaw), 3.1415927f);
}

// Actors are checked last, so the sectors, grid and meshes are already in place when the load
// fails. They stay until the next unload, and IsLoaded is what tells such a half-built world from
// a usable one.
TEST_F(MapLoad, ZeroActorsFailsAfterEverythingElseWasBuilt) {
    writtenMap_s m = SampleMap();
    m.actors.clear();
    zavPrintCapture prints;
    EXPECT_FALSE(Load(m));
    EXPECT_EQ(prints.Text(), Warning("invalid actors"));
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(w.NumSectors(), 2u);
    EXPECT_EQ(w.NumGridCells(), 4u);
    EXPECT_EQ(w.NumStaticMeshes(), 2u);
    EXPECT_NE(w.SectorTree().Root(), nullptr);
    EXPECT_EQ(w.NumActors(), 0u);
}

TEST_F(MapLoad, FailedLoadReleasesItsModelsAtTheNextUnload) {
    writtenModel_s model;
    model.nodes.resize(1);
    writtenMap_s m = SampleMap();
    m.actors.clear();
    // Only the crate's model is supplied, since it is the one whose references are counted. The
    // missing actors make the load fail after the meshes have taken their models.
    MountedPak pak({{"maps/noactors.map", WriteMap(m)}, {"models/world/crate.bin", WriteModel(model)}});
    ASSERT_TRUE(pak.ok);
    EXPECT_FALSE(w.LoadMap("maps/noactors.map"));
    zavHalvoModel *crate = w.GridCells()[0].meshes[0].model;
    ASSERT_NE(crate, nullptr);
    // The failed load still holds its reference beside the cache's, so skipping the unload after a
    // failure would keep the model in use.
    EXPECT_EQ(crate->RefCount(), 2);
    w.UnloadMap();
    EXPECT_EQ(crate->RefCount(), 1);
    EXPECT_EQ(zavHeap::Usage(&g_heapWorld), 0);
}

// The game's persistent record of the current map, for the test's length.
class GamePersistentRecord {
public:
    GamePersistentRecord() = default;
    // The hub table holds a bare pointer to the masks, so it is cleared first. Freeing the masks
    // before that would leave the table pointing at released memory.
    ~GamePersistentRecord() {
        Leave();
        masks.actorMask.Free();
        masks.sectorMask.Free();
    }
    // Not copyable: the table would keep pointing at the masks of the original, and both objects
    // would free theirs.
    GamePersistentRecord(const GamePersistentRecord &) = delete;
    GamePersistentRecord &operator=(const GamePersistentRecord &) = delete;
    // Persistence is off until this is called, so one test can load first without a record and
    // then with one.
    void Enter() { zavHubTableTestAccess::PersistentData(hubTable) = &masks; }
    static void Leave() { zavHubTableTestAccess::PersistentData(hubTable) = nullptr; }
    zavWorldPersistentMasks masks;
};

TEST_F(MapLoad, PersistentMasksAreCreatedAndMarkMappedSectors) {
    GamePersistentRecord record;

    // No persistent data: nothing is created.
    ASSERT_TRUE(Load(SampleMap()));
    EXPECT_EQ(record.masks.sectorMask.Size(), 0u);
    EXPECT_EQ(record.masks.actorMask.Size(), 0u);

    // Missing masks are made for the map: whole 64-bit words.
    record.Enter();
    ASSERT_TRUE(Load(SampleMap()));
    // Two sectors need only two bits, but the size is rounded up to one 64-bit word of 8 bytes.
    // Fresh masks are clear, so no sector starts as mapped.
    EXPECT_EQ(record.masks.sectorMask.Size(), 8u);
    EXPECT_EQ(record.masks.actorMask.Size(), 8u);
    EXPECT_FALSE(w.Sectors()[1].flags & AAF_MAPPED);

    // A set bit marks its sector on the automap.
    record.masks.sectorMask.Set(1);
    ASSERT_TRUE(Load(SampleMap()));
    EXPECT_FALSE(w.Sectors()[0].flags & AAF_MAPPED);
    EXPECT_TRUE(w.Sectors()[1].flags & AAF_MAPPED);
}

TEST_F(MapLoad, ShorterPersistentSectorMaskIsReadOnlyAsFarAsItGoes) {
    GamePersistentRecord record;
    // A mask that already exists is used as it is, not enlarged. Its 8 bits cover sectors 0 to 7,
    // and sectors 8 to 11 have to count as unmapped without a read past its end.
    record.masks.sectorMask.CreateBytes(1);  // 8 bits for 12 sectors
    record.masks.sectorMask.Set(0);
    record.Enter();
    writtenMap_s m = SampleMap();
    while (m.sectors.size() < 12) {
        writtenSector_s copy = m.sectors[0];
        // Sector 0 names sector 1 as its neighbour here. The copies drop that link, since sector 1
        // links back only to sector 0.
        copy.link[0] = -1;
        m.sectors.push_back(copy);
    }
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(w.NumSectors(), 12u);
    EXPECT_TRUE(w.Sectors()[0].flags & AAF_MAPPED);
    EXPECT_FALSE(w.Sectors()[11].flags & AAF_MAPPED);
    EXPECT_EQ(record.masks.sectorMask.Size(), 1u);
}

// The lighting lump's fourth block names the sky's material; without it,
// or with an empty chunk, there is none, and an unload forgets it.
TEST_F(MapLoad, SkyMaterialComesFromTheLightingBlock) {
    // The last two cases both expect an empty name but differ in the file: one has no fourth block
    // at all, the other has one with an empty chunk.
    const struct {
        const char *sky;
        bool fourthBlock;
    } cases[] = {{"materials/world/sky", true}, {"", false}, {"", true}};
    for (const auto &c : cases) {
        writtenMap_s m = QuietSampleMap();
        m.skyMaterial = c.sky;
        std::vector<std::string> blocks = MapBlocks(m);
        if (c.fourthBlock && m.skyMaterial.empty()) {
            // Written by hand because an empty name makes the map writer leave the fourth block
            // out. The light values repeat the sample's, so the checks below hold for this case
            // too.
            blocks[1] =
                Lump({Floats({0, 0, -1}), Floats({1, 1, 1, 1}), Floats({0.25f, 0.25f, 0.25f, 1}), Chunk(0, {})});
        }
        zavPrintCapture prints;
        ASSERT_TRUE(Load(Lump(blocks))) << c.sky;
        EXPECT_EQ(prints.Text(), "");
        EXPECT_STREQ(w.SkyMaterial().c_str(), c.sky);
        EXPECT_EQ(w.LightDirection(), zavVec3(0, 0, -1));
        EXPECT_EQ(w.LightAmbience(), zavVec4(0.25f, 0.25f, 0.25f, 1));
    }
    writtenMap_s m = QuietSampleMap();
    m.skyMaterial = "materials/world/sky";
    ASSERT_TRUE(Load(m));
    w.UnloadMap();
    EXPECT_EQ(w.SkyMaterial().Length(), 0);
    // A map without one after a map with one has none.
    ASSERT_TRUE(Load(m));
    ASSERT_TRUE(Load(QuietSampleMap()));
    EXPECT_EQ(w.SkyMaterial().Length(), 0);
}

// The game's objects: one spawned; how many there are.
void SpawnGameObject() { (new zavActor)->CallSpawn(); }
// Walks from the list's head to the null that ends it. The head itself is not an object and is not
// counted.
int NumGameObjects() {
    int n = 0;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        n++;
    }
    return n;
}

TEST_F(MapLoad, UnloadRemovesGameObjectsOnlyForALoadedMap) {
    zavPuppet pawn;  // never spawned: only the game's pointer to it matters
    ASSERT_TRUE(Load(SampleMap()));
    // The map's own actors are objects too, so later counts are measured against this number and
    // not against zero.
    const int mapObjects = NumGameObjects();  // what the map's records became
    SpawnGameObject();
    levelPawn.Set(&pawn);
    // Loading over a loaded map unloads it first: only the new map's actors are left.
    ASSERT_TRUE(Load(SampleMap()));
    // The extra object and the first map's actors are both gone and the second map has spawned as
    // many as the first. A leftover from either would raise the count.
    EXPECT_EQ(NumGameObjects(), mapObjects);
    EXPECT_EQ(levelPawn.Puppet(), nullptr);
    SpawnGameObject();
    levelPawn.Set(&pawn);
    w.UnloadMap();
    EXPECT_EQ(NumGameObjects(), 0);
    EXPECT_EQ(levelPawn.Puppet(), nullptr);
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(w.NumSectors(), 0u);
    EXPECT_EQ(w.Sectors(), nullptr);
    EXPECT_EQ(w.MapText().Length(), 0);
    // Nothing is loaded: the game's objects stay.
    SpawnGameObject();
    w.UnloadMap();
    // An unload with no map loaded leaves the objects alone, so objects that exist without a map
    // survive it.
    EXPECT_EQ(NumGameObjects(), 1);

    writtenMap_s bad = SampleMap();
    bad.actors.clear();
    // A failed load is not a loaded map, so the unload after it must spare the object as well. The
    // count of 1 also shows that the failed load spawned nothing.
    EXPECT_FALSE(Load(bad));
    w.UnloadMap();
    EXPECT_EQ(NumGameObjects(), 1);
    // The last object would outlive this test, because an unload without a loaded map does not
    // remove it.
    objectManager.RemoveAllObjects();
}

TEST_F(MapLoad, CheatFlagGivesStaticMeshesRandomColours) {
    writtenModel_s model;
    model.nodes.resize(1);
    MountedPak pak({{"maps/cheat.map", WriteMap(SampleMap())}, {"models/world/crate.bin", WriteModel(model)}});
    // The flag has to be set before the load, which is when the colours are applied to the static
    // mesh models.
    runState.SetCheatFlags(WORLD_CHEAT_PURDYCOLORS);
    const bool loaded = w.LoadMap("maps/cheat.map");
    // Reset before the first assertion: a failing ASSERT leaves the function at once and would
    // otherwise leave the global flag on for later tests.
    runState.SetCheatFlags(0);
    ASSERT_TRUE(loaded);
    ASSERT_NE(w.GridCells()[0].meshes[0].model, nullptr);
    EXPECT_TRUE(w.GridCells()[0].meshes[0].model->RandomColors());
}

// Stands in for the actor factory and notes what the loader hands over. The names are copied, but
// the record is kept as a pointer, valid only while that map stays loaded.
class RecordingSpawner : public zavWorldActorSpawner {
public:
    struct call {
        zavSpawnRecord *record;
        bool hasModel;
        std::string model, model2;
    };
    bool SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) override {
        // hasModel keeps a null name apart from an empty one, which the copied strings cannot do.
        // The null test is also needed because a std::string must not be built from a null
        // pointer.
        calls.push_back({&record, modelName != nullptr, modelName ? modelName : "", modelName2 ? modelName2 : ""});
        return true;
    }
    std::vector<call> calls;
};

TEST_F(MapLoad, SpawnerGetsEveryRecordWithItsModelNames) {
    RecordingSpawner spawner;
    w.SetActorSpawner(&spawner);
    ASSERT_TRUE(Load(SampleMap()));
    ASSERT_EQ(spawner.calls.size(), 2u);
    // The spawner receives the world's own record and not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(spawner.calls[0].record, &w.SpawnRecords()[0]);
    EXPECT_TRUE(spawner.calls[0].hasModel);
    EXPECT_EQ(spawner.calls[0].model, "models/actors/thing.bin");
    EXPECT_EQ(spawner.calls[0].model2, "_morph");
    EXPECT_EQ(spawner.calls[1].record, &w.SpawnRecords()[1]);
    EXPECT_FALSE(spawner.calls[1].hasModel);

    // A bad record anywhere spawns nothing at all.
    spawner.calls.clear();
    writtenMap_s bad = SampleMap();
    // Record 0 is still good. That it is not spawned either shows that all the records are checked
    // before the first actor is made.
    bad.actors[1].sector = 5;
    EXPECT_FALSE(Load(bad));
    EXPECT_TRUE(spawner.calls.empty());
}

// Calls the readers directly, without a world. Each must refuse an index outside the chunk and a
// record size too small for its type, so that callers can rely on the result alone.
TEST_F(MapLoad, RecordReadersRefuseRecordsThatDoNotFit) {
    const std::string sectors = Chunk(14, {WriteSector(writtenSector_s(), 16)});
    zavChunkFile chunk;
    // The chunk works on the string's own bytes, so the string has to live as long as the chunk is
    // read. The cast only satisfies the parameter type.
    chunk.SetData(const_cast<char *>(sectors.data()));
    zavSectorRecord record;
    EXPECT_FALSE(zavWorld::ReadSectors(chunk, 0, record));
    const std::string vertices = Chunk(16, {WriteVertex({1, 2, 3, 4})});
    chunk.SetData(const_cast<char *>(vertices.data()));
    zavMapVertex v;
    EXPECT_TRUE(zavWorld::ReadVertices(chunk, 0, v));
    EXPECT_EQ(v.ceilingZ, 4.0f);
    // The chunk holds one vertex, so 0 is the only valid index; both the one just past the end and
    // a negative one are refused.
    EXPECT_FALSE(zavWorld::ReadVertices(chunk, 1, v));
    EXPECT_FALSE(zavWorld::ReadVertices(chunk, -1, v));
    zavArea area;
    // The chunk still holds the 16-byte vertex record, far short of the 62 bytes an area needs.
    EXPECT_FALSE(zavWorld::ReadAreas(chunk, 0, area));
}

}  // namespace

// What a map may hold is capped where it is read: one record past a cap is
// refused with one warning naming the file and the cap (not "invalid ..."),
// whatever else the records say; the cap itself still loads. The counts are
// the modding guide's limits table.
TEST_F(MapLoad, RecordsPastAMapCapAreRefusedNamingTheFile) {
    struct capCase {
        const char *what;
        int cap;
        // Grows the whole map to the given number of records, not by that number. For static
        // meshes cells 0 and 3 already hold one each, so cell 1 receives n - 2: for 65537 that is
        // 65535, plus the two others.
        std::function<void(writtenMap_s &, int)> grow;  // to that many records
    };
    const capCase cases[] = {
        {"vertices", 32768, [](writtenMap_s &m, int n) { m.vertices.resize(static_cast<size_t>(n)); }},
        {"areas", 32768, [](writtenMap_s &m, int n) { m.areas.resize(static_cast<size_t>(n)); }},
        {"sectors", 32768, [](writtenMap_s &m, int n) { m.sectors.resize(static_cast<size_t>(n), m.sectors[0]); }},
        {"static meshes", 65536,
         [](writtenMap_s &m, int n) {
             // Spread over the cells; none is loaded before the count is checked.
             m.cells[1].meshes.resize(static_cast<size_t>(n) - 2, m.cells[0].meshes[0]);
         }},
        {"actors", 32768, [](writtenMap_s &m, int n) { m.actors.resize(static_cast<size_t>(n), m.actors[1]); }},
    };
    for (const capCase &c : cases) {
        SCOPED_TRACE(c.what);
        writtenMap_s m = QuietSampleMap();
        // One record too many is the smallest excess, so a cap that is off by one would be noticed
        // here or in the loop at the cap below.
        c.grow(m, c.cap + 1);
        zavPrintCapture prints;
        EXPECT_FALSE(Load(m));
        EXPECT_EQ(prints.Text(), std::string("zavWorld::LoadMap - test.map: more than ") + std::to_string(c.cap) + " " +
                                     c.what + "; the map is not loaded\n");
        EXPECT_FALSE(w.IsLoaded());
        w.UnloadMap();
        EXPECT_EQ(zavHeap::Usage(&g_heapWorld), 0);
    }
    // At the cap the records load: the cap is the figure the guide gives.
    for (const capCase &c : {cases[0], cases[1], cases[2]}) {
        SCOPED_TRACE(c.what);
        writtenMap_s m = QuietSampleMap();
        c.grow(m, c.cap);
        zavPrintCapture prints;
        EXPECT_TRUE(Load(m));
        EXPECT_EQ(prints.Text(), "");
        objectManager.RemoveAllObjects();
        w.UnloadMap();
    }
}
