// Model manager and ".bin" model reading: cache and purge, node tree,
// surfaces and GPU buffers, morph stepping, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakeRHI.h"
#include "framework/cmd.h"
#include "framework/memHeap.h"
#include "math/mathlib.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelFile.h"
#include "renderer/modelManager.h"
#include "rendererFixtures.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"
#include "support/heapHolds.h"
#include "writers/modelWriter.h"

namespace {

// A GPU buffer that keeps a copy of its data and counts what is done to it.
class FakeBuffer : public zavFakeRHIBuffer {
public:
    // Copies count * elementSize bytes, so later writes through Map change this copy and not the
    // model's own vertices. The base class gets the list head, and the tests count live buffers
    // through that list.
    FakeBuffer(zavLinkList<zavRefResource> &head, const void *data, int count, int elementSize)
        : zavFakeRHIBuffer(head) {
        m_id = 1;
        m_size = count * elementSize;
        m_elementSize = elementSize;
        bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + m_size);
    }
    void Bind() override { binds++; }
    void Unbind() override { unbinds++; }
    // Returns a pointer into bytes, so writes land at once and Unmap has nothing to copy back. A
    // second Map before Unmap gives null and is not counted, which exposes a caller that leaves a
    // buffer mapped.
    void *Map(int access, bool discard) override {
        if (mapped) {
            return nullptr;
        }
        mapped = true;
        maps++;
        lastAccess = access;
        lastDiscard = discard;
        return bytes.data();
    }
    void Unmap() override { mapped = false; }

    // The index is not checked, and the cast holds only for a buffer created from modelVertex_s
    // data.
    const modelVertex_s &Vertex(int i) const { return reinterpret_cast<const modelVertex_s *>(bytes.data())[i]; }
    const int32_t *Indices() const { return reinterpret_cast<const int32_t *>(bytes.data()); }

    std::vector<uint8_t> bytes;
    bool mapped = false;
    // lastAccess and lastDiscard start at values the morph test does not accept, so its checks
    // cannot pass unless Map was really called.
    int maps = 0, binds = 0, unbinds = 0, lastAccess = -1;
    bool lastDiscard = true;
};

// Records the arguments of each creation in call order, then returns a FakeBuffer linked into the
// buffers list of the base. Vertex and index buffers share that list, so a surface that has both
// adds two to its count.
class ModelRHI : public FakeRHI {
public:
    zavRHIBuffer *CreateVertexBuffer(const void *data, int count, int elementSize, int usage) override {
        vertexArgs.push_back({count, elementSize, usage});
        return new FakeBuffer(buffers, data, count, elementSize);
    }
    zavRHIBuffer *CreateIndexBuffer(const void *data, int count, int elementSize, int usage) override {
        indexArgs.push_back({count, elementSize, usage});
        return new FakeBuffer(buffers, data, count, elementSize);
    }
    struct args {
        int count, elementSize, usage;
    };
    std::vector<args> vertexArgs, indexArgs;
};

// The downcast is unchecked: it is valid for buffers made by ModelRHI. A null pointer stays null.
FakeBuffer *Fake(zavRHIBuffer *b) { return static_cast<FakeBuffer *>(b); }

class Model : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so rhi still exists while the purge frees
    // GPU buffers. A test that takes an extra reference must release it before it ends, or the
    // model survives the purge and these checks fail.
    ~Model() override {
        zavModelManager::PurgeUnused();
        EXPECT_EQ(zavHeap::Usage(&g_heapModel), 0);
        EXPECT_EQ(rhi.buffers.Num(), 0);
    }

    // Mounts the bytes under a name no other test uses and loads them.
    zavHalvoModel *LoadBytes(const std::string &name, const std::string &bytes, bool morph = false) {
        paks.emplace_back(new MountedPak({{name, bytes}}));
        EXPECT_TRUE(paks.back()->ok);
        return zavModelManager::Load(name.c_str(), morph);
    }

    // Reads bytes into a model outside the cache.
    static bool ReadBytes(const std::string &bytes) {
        zavHalvoModel model("test.bin");
        return model.ReadBuffer(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    }

    ModelRHI rhi;
    std::vector<std::unique_ptr<MountedPak>> paks;
};

// What the "model" heap holds when every cached model is empty: the model
// objects themselves, no data.
int64_t EmptyModelBytes() {
    // Both factors are widened to 64 bits before the multiplication, to match the type of the heap
    // usage it is compared with.
    return static_cast<int64_t>(zavModelManager::NumModels()) * static_cast<int64_t>(sizeof(zavHalvoModel));
}

// Three surfaces in file order, a, b and c, with 3, 4 and 3 vertices. The second object of node 0
// has no surfaces, and node 1 hangs below node 0, so a reader that loses its place at the empty
// object or between nodes gets c wrong.
writtenModel_s TwoNodeModel() {
    writtenModel_s m;
    m.nodes.resize(2);
    m.nodes[0].children = {1};
    m.nodes[0].variants = {0, 1, -1};
    writtenSurface_s quad;
    quad.material = "models/test/b";
    quad.indices = {0, 1, 2, 2, 1, 3};
    // The last two vertices have z = 5 and z = -5, so the surface bounds differ from the flat
    // outline in z and neither the first nor the last vertex alone gives both ends.
    quad.vertices = {testVertex{-1, -1, 0, 0, 0, 0, 0, 1}, testVertex{1, -1, 0, 1, 0, 0, 0, 1},
                     testVertex{-1, 1, 5, 0, 1, 0, 0, 1}, testVertex{1, 1, -5, 1, 1, 0, 0, 1}};
    m.nodes[0].objects = {writtenObject_s{{TriangleSurface("models/test/a"), quad}}, writtenObject_s{}};
    m.nodes[1].objects = {writtenObject_s{{TriangleSurface("models/test/c", 10)}}};
    return m;
}

// Follows one load from the file to the node tree, then to the vertices in memory, then to the
// copies handed to the RHI.
TEST_F(Model, ReadsNodesVariantsAndSurfaces) {
    zavHalvoModel *model = LoadBytes("models/two.bin", WriteModel(TwoNodeModel()));
    ASSERT_NE(model, nullptr);
    // The one reference belongs to the cache. Load gives the caller none, so a user who wants to
    // keep the model calls AddRef.
    EXPECT_EQ(model->RefCount(), 1);
    EXPECT_STREQ(model->Name(), "models/two.bin");
    // The model bounds are taken from the file and not computed: a vertex of node 1 has x = 11,
    // yet the upper x here is 4.
    const float bounds[6] = {-1, -2, -3, 4, 5, 6};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(model->Bounds()[i], bounds[i]);
    }

    const zavArray<modelNode_s> &nodes = model->Nodes();
    ASSERT_EQ(nodes.Length(), 2u);
    ASSERT_EQ(nodes[0].children.Length(), 1u);
    EXPECT_EQ(nodes[0].children[0], 1);
    ASSERT_EQ(nodes[0].variants.Length(), 3u);
    EXPECT_EQ(nodes[0].variants[1], 1);
    // Variants are 16 bits wide in the file and signed, so -1 must survive the widening.
    EXPECT_EQ(nodes[0].variants[2], -1);
    ASSERT_EQ(nodes[0].objects.Length(), 2u);
    EXPECT_EQ(nodes[0].objects[1].surfaces.Length(), 0u);
    EXPECT_EQ(nodes[1].children.Length(), 0u);

    const modelSurface_s &tri = nodes[0].objects[0].surfaces[0];
    const modelSurface_s &quad = nodes[0].objects[0].surfaces[1];
    // Ids are compared with one another, not with fixed numbers. They run on past the empty object
    // and into the next node.
    EXPECT_EQ(quad.id, tri.id + 1);
    EXPECT_EQ(nodes[1].objects[0].surfaces[0].id, quad.id + 1);
    EXPECT_EQ(quad.numVerts, 4);
    EXPECT_EQ(quad.numIndices, 6);
    // Surface bounds come from the vertices: x and y span -1 to 1, and z spans -5 to 5.
    const float quadBounds[6] = {-1, -1, -5, 1, 1, 5};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(quad.bounds[i], quadBounds[i]);
    }

    // In-memory vertices: t flipped, white, the tail cleared.
    const modelVertex_s &v = tri.vertices[2];
    EXPECT_EQ(v.xyz[2], 2.0f);
    EXPECT_EQ(v.st[1], 0.0f);
    EXPECT_EQ(tri.vertices[0].st[1], 0.75f);
    EXPECT_EQ(v.normal[2], 1.0f);
    for (uint8_t c : v.rgba) {
        EXPECT_EQ(c, 255);
    }
    for (uint8_t b : v.unused) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(quad.indices[3], 2);

    // GPU buffers hold the same bytes: 64-byte vertices, 32-bit indices.
    ASSERT_EQ(rhi.vertexArgs.size(), 3u);
    // Entry 1 is the quad, because buffers are created in file order. The object without surfaces
    // adds no entry.
    EXPECT_EQ(rhi.vertexArgs[1].count, 4);
    EXPECT_EQ(rhi.vertexArgs[1].elementSize, 64);
    EXPECT_EQ(rhi.vertexArgs[1].usage, 0);
    EXPECT_EQ(rhi.indexArgs[1].count, 6);
    EXPECT_EQ(rhi.indexArgs[1].elementSize, 4);
    ASSERT_NE(quad.vertexBuffer.Get(), nullptr);
    // The comparison covers whole vertices, the unused tail included, which is one reason the tail
    // has to be cleared.
    EXPECT_EQ(std::memcmp(Fake(quad.vertexBuffer)->bytes.data(), quad.vertices, 4 * 64), 0);
    EXPECT_EQ(Fake(quad.indexBuffer)->Indices()[5], 3);
    // The surface is the sole holder, so the buffer goes when the surface does.
    EXPECT_EQ(quad.vertexBuffer->RefCount(), 1);
}

TEST_F(Model, SurfacesWithoutVerticesOrTrianglesGetNoBuffers) {
    writtenModel_s m;
    m.nodes.resize(1);
    writtenSurface_s noVerts;
    noVerts.material = "models/t/x";
    // None of these indices has a vertex to refer to, yet the load succeeds: the range check that
    // fails other files does not apply to a surface with no vertices.
    noVerts.indices = {0, 40000, 65535};  // sign-extended in memory
    writtenSurface_s noTris = TriangleSurface("models/t/y");
    noTris.indices.clear();
    // The surface after the triangle-less one is still found where the
    // converter put it.
    m.nodes[0].objects = {writtenObject_s{{noVerts, noTris, TriangleSurface("models/t/z", 3)}}};
    zavHalvoModel *model = LoadBytes("models/empty_surfaces.bin", WriteModel(m));
    ASSERT_NE(model, nullptr);
    const zavArray<modelSurface_s> &s = model->Nodes()[0].objects[0].surfaces;
    ASSERT_EQ(s.Length(), 3u);
    EXPECT_EQ(s[0].numVerts, 0);
    // The count reads 0 although the index array below is still present, so code that goes by
    // numIndices draws nothing.
    EXPECT_EQ(s[0].numIndices, 0);
    ASSERT_NE(s[0].indices, nullptr);
    // The 16-bit value is read as signed: 40000 becomes 40000 - 65536 = -25536, and 65535 becomes
    // -1.
    EXPECT_EQ(s[0].indices[1], 40000 - 65536);
    EXPECT_EQ(s[0].indices[2], -1);
    EXPECT_EQ(s[0].vertexBuffer.Get(), nullptr);
    // The file does hold three vertices for this surface, but without triangles they are not kept.
    EXPECT_EQ(s[1].numVerts, 0);
    EXPECT_EQ(s[1].vertexBuffer.Get(), nullptr);
    EXPECT_EQ(s[1].indexBuffer.Get(), nullptr);
    EXPECT_EQ(s[2].numVerts, 3);
    // Vertex 1 has x = 1 plus the shift of 3. Any other value means the reader did not step over
    // the vertices of the surface before it.
    EXPECT_EQ(s[2].vertices[1].xyz[0], 4.0f);
    EXPECT_EQ(rhi.vertexArgs.size(), 1u);
}

TEST_F(Model, SurfacesHoldTheirMaterialsUntilTheModelGoes) {
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects = {writtenObject_s{{TriangleSurface("models/mt/wood"), TriangleSurface("models/mt/wood")}}};
    // Mounted ahead of the model, so the declaration can be found when the surfaces look up their
    // material. The file name and the word wood together form the name models/mt/wood.
    paks.emplace_back(new MountedPak({{"models/mt.zmat", "material wood { }"}}));
    zavHalvoModel *model = LoadBytes("models/materials.bin", WriteModel(m));
    ASSERT_NE(model, nullptr);
    zavMaterial *wood = model->Nodes()[0].objects[0].surfaces[0].material;
    ASSERT_NE(wood, nullptr);
    EXPECT_STREQ(wood->Name(), "models/mt/wood");
    EXPECT_EQ(model->Nodes()[0].objects[0].surfaces[1].material.Get(), wood);
    // One reference for each of the two surfaces. The material cache adds none of its own, which
    // is why the material can go once the model does.
    EXPECT_EQ(wood->RefCount(), 2);
    EXPECT_EQ(materialManager.FindCached("models/mt/wood"), wood);
    zavModelManager::PurgeUnused();
    // Purging the model releases both references and the material leaves its cache, so wood must
    // not be used after this.
    EXPECT_EQ(materialManager.FindCached("models/mt/wood"), nullptr);
}

// An empty surface is valid data, not damage: the load returns a model and the RHI is never asked
// for a buffer.
TEST_F(Model, NoVerticesAnywhereLoadsWithoutBuffers) {
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects = {writtenObject_s{{writtenSurface_s{"models/t/a", {}, {}}}}};
    ASSERT_NE(LoadBytes("models/novert.bin", WriteModel(m)), nullptr);
    EXPECT_TRUE(rhi.vertexArgs.empty());
    EXPECT_TRUE(rhi.indexArgs.empty());
}

TEST_F(Model, CacheReturnsTheSameModelAndKeepsFailures) {
    PrintLog log;
    const int before = zavModelManager::NumModels();
    zavHalvoModel *a = LoadBytes("models/cached.bin", WriteModel(TwoNodeModel()));
    ASSERT_NE(a, nullptr);
    // The model object is a block of the "model" heap.
    EXPECT_TRUE(HeapHolds(&g_heapModel, dynamic_cast<void *>(a)));
    EXPECT_EQ(zavModelManager::Load("models/cached.bin", false), a);
    // A cache hit returns the same pointer and adds no reference.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_NE(zavModelManager::Load("models/Cached.bin", false), a);  // case-sensitive: a missing file

    // Missing: null, no message; the second time the empty cached model.
    EXPECT_EQ(zavModelManager::Load("models/absent.bin", false), nullptr);
    zavHalvoModel *empty = zavModelManager::Load("models/absent.bin", false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Nodes().Length(), 0u);
    EXPECT_FALSE(log.Contains("absent"));

    EXPECT_EQ(zavModelManager::Load("models/thing.obj", false), nullptr);
    EXPECT_TRUE(log.Contains("zavModelManager::Load(models/thing.obj) - Unknown file format\n"));
    // Failures take a cache entry too: cached.bin, Cached.bin, absent.bin and thing.obj make four.
    EXPECT_EQ(zavModelManager::NumModels(), before + 4);
}

TEST_F(Model, PurgeDropsOnlyModelsNobodyHolds) {
    zavHalvoModel *held = LoadBytes("models/held.bin", WriteModel(TwoNodeModel()));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(LoadBytes("models/loose.bin", WriteModel(TwoNodeModel())), nullptr);
    // The count is now 2. A purge drops models whose count is 1, where the cache alone holds them.
    held->AddRef();
    const int64_t usage = zavHeap::Usage(&g_heapModel);
    const int buffers = rhi.buffers.Num();

    // Goes through the console command, so the test also covers its link to the purge.
    Cmd_Execute("purgemodels");
    EXPECT_EQ(zavModelManager::NumModels(), 1);
    EXPECT_LT(zavHeap::Usage(&g_heapModel), usage);
    // Both models come from the same bytes: three surfaces with two buffers each, so 12 buffers in
    // all and 6 after one model goes.
    EXPECT_EQ(rhi.buffers.Num(), buffers / 2);
    EXPECT_EQ(zavModelManager::Load("models/held.bin", false), held);
    EXPECT_EQ(held->RefCount(), 2);

    // The user lets go; the next purge frees it.
    held->Release();
    zavModelManager::PurgeUnused();
    EXPECT_EQ(zavModelManager::NumModels(), 0);
}

// Node 0 with object 0 drawn and key frames 1..frames-1; key frame k puts
// every x at 10 * k.
writtenModel_s MorphModel(int frames) {
    writtenModel_s m;
    m.nodes.resize(1);
    for (int k = 0; k < frames; k++) {
        m.nodes[0].objects.push_back(writtenObject_s{{TriangleSurface("models/m/skin", 10.0f * k)}});
    }
    return m;
}

TEST_F(Model, MorphFramesStepEveryEightTicks) {
    zavHalvoModel *model = LoadBytes("models/step_morph.bin", WriteModel(MorphModel(4)), true);
    ASSERT_NE(model, nullptr);
    // Stepping starts at 1 because object 0 is the drawn mesh and not a key frame.
    EXPECT_EQ(model->m_morphFrame, 1);
    std::vector<int> shown;
    for (int tick = 0; tick < 8 * 7; tick++) {
        zavModelManager::TickMorphs();
        // Samples after the first tick of each group of eight, so 56 ticks give seven values and a
        // step that came a tick late would show.
        if (tick % 8 == 0) {
            shown.push_back(model->m_morphFrame);
        }
    }
    // Key frame 1 is shown once. After the last key frame the loop returns to 2, so the sequence
    // goes on as 2, 3, 2, 3.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 2, 3, 2, 3}));
}

TEST_F(Model, MorphUpdateBlendsKeyFramesIntoTheDrawnBuffer) {
    zavHalvoModel *model = LoadBytes("models/blend_morph.bin", WriteModel(MorphModel(4)), true);
    ASSERT_NE(model, nullptr);
    modelSurface_s &drawn = model->Nodes()[0].objects[0].surfaces[0];
    FakeBuffer *vb = Fake(drawn.vertexBuffer);

    for (int i = 0; i < 4; i++) {
        zavModelManager::TickMorphs();  // frame 1, time 0.5
    }
    zavModelManager::UpdateMorphs();  // not drawn: untouched
    EXPECT_EQ(vb->maps, 0);

    // The mark stands for the model having been drawn. UpdateMorphs clears it, so a model that is
    // no longer drawn costs no further rewrites.
    model->m_morphDirty = 1;
    zavModelManager::UpdateMorphs();
    EXPECT_EQ(model->m_morphDirty, 0);
    EXPECT_EQ(vb->maps, 1);
    EXPECT_EQ(vb->lastAccess, 2);
    EXPECT_FALSE(vb->lastDiscard);
    // The buffer must be left unmapped and each Bind matched by an Unbind, or the next Map on it
    // returns null and later draws see a stray binding.
    EXPECT_FALSE(vb->mapped);
    EXPECT_EQ(vb->binds, vb->unbinds);
    // Between key frame 1 (x = 10 + x0) and 2 (x = 20 + x0).
    EXPECT_FLOAT_EQ(vb->Vertex(0).xyz[0], 15.0f);
    // Vertex 1 lies at 11 in key frame 1 and 21 in key frame 2; halfway is 16. The z of vertex 2
    // is the same in both, so it stays 2.
    EXPECT_FLOAT_EQ(vb->Vertex(1).xyz[0], 16.0f);
    EXPECT_FLOAT_EQ(vb->Vertex(2).xyz[2], 2.0f);
    EXPECT_EQ(drawn.vertices[0].xyz[0], 0.0f);  // memory keeps object 0
}

TEST_F(Model, MorphModelsThatDoNotFitAreLeftAlone) {
    // Too few key frames, and key frames with fewer vertices or surfaces
    // than the drawn mesh: never read past their arrays.
    writtenModel_s shortFrames = MorphModel(4);
    // Key frame 2 is left with two vertices. Its indices change too, since index 2 would now be
    // out of range and the file would fail to load before any morphing.
    shortFrames.nodes[0].objects[2].surfaces[0].vertices.pop_back();
    shortFrames.nodes[0].objects[2].surfaces[0].indices = {0, 1, 1};
    writtenModel_s fewerSurfaces = MorphModel(3);
    // The drawn object now has two surfaces and the key frames have one. The first surface still
    // has its partners and is blended; the extra one is skipped, hence one map.
    fewerSurfaces.nodes[0].objects[0].surfaces.push_back(TriangleSurface("models/m/extra"));
    writtenModel_s noObjects;
    noObjects.nodes.resize(1);
    // maps is the expected number of Map calls over all vertex buffers of the model. The model
    // with two objects expects 0 because its single key frame has no second one to blend with.
    const struct {
        const char *name;
        writtenModel_s model;
        int maps;
    } cases[] = {
        {"models/two_morph.bin", MorphModel(2), 0},
        {"models/short_morph.bin", shortFrames, 0},
        {"models/fewer_morph.bin", fewerSurfaces, 1},
        {"models/none_morph.bin", noObjects, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavHalvoModel *model = LoadBytes(c.name, WriteModel(c.model), true);
        ASSERT_NE(model, nullptr);
        // Twenty ticks are two and a half frames. The model with three key frames is then at key
        // frame 3, from which the loop goes back to 2, the shortened one.
        for (int i = 0; i < 20; i++) {
            zavModelManager::TickMorphs();
        }
        model->m_morphDirty = 1;
        zavModelManager::UpdateMorphs();
        int maps = 0;
        for (const modelNode_s &n : model->Nodes()) {
            for (const modelObject_s &o : n.objects) {
                for (const modelSurface_s &s : o.surfaces) {
                    // Sums over every surface, not just the drawn ones, so a write into a key
                    // frame's own buffer would be noticed as well.
                    maps += s.vertexBuffer ? Fake(s.vertexBuffer)->maps : 0;
                }
            }
        }
        EXPECT_EQ(maps, c.maps);
    }
}

// SetRandomVertexColors acts on a change of state: repeating the current setting must not map the
// buffer. The counts therefore go 0, 1, 1, 2 over the four calls.
TEST_F(Model, RandomVertexColorsRewriteTheBufferOnlyOnChange) {
    zavHalvoModel *model = LoadBytes("models/colors.bin", WriteModel(TwoNodeModel()));
    ASSERT_NE(model, nullptr);
    FakeBuffer *vb = Fake(model->Nodes()[0].objects[0].surfaces[1].vertexBuffer);

    model->SetRandomVertexColors(false);  // already white
    EXPECT_EQ(vb->maps, 0);
    model->SetRandomVertexColors(true);
    EXPECT_EQ(vb->maps, 1);
    // A copy, because the next call could change the buffer's bytes in place.
    const std::vector<uint8_t> first = vb->bytes;
    model->SetRandomVertexColors(true);  // no new random numbers
    EXPECT_EQ(vb->maps, 1);
    EXPECT_EQ(vb->bytes, first);
    bool anyColoured = false;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(vb->Vertex(i).rgba[3], 255);
        // The colours are random, so one channel may happen to be 255. The test fails by chance
        // only if red and green are 255 in all four vertices.
        anyColoured |= vb->Vertex(i).rgba[0] != 255 || vb->Vertex(i).rgba[1] != 255;
    }
    EXPECT_TRUE(anyColoured);
    EXPECT_EQ(model->Nodes()[0].objects[0].surfaces[1].vertices[0].rgba[0], 255);  // memory untouched

    model->SetRandomVertexColors(false);
    EXPECT_EQ(vb->maps, 2);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(std::memcmp(vb->Vertex(i).rgba, "\xff\xff\xff\xff", 4), 0);
    }
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(Model, EveryPrefixOfAFileFailsCleanly) {
    // Cuts the file at every length, so each count, array and string is truncated somewhere. The
    // whole file must load first, or the failures in the loop would prove nothing.
    const std::string bytes = WriteModel(TwoNodeModel());
    EXPECT_TRUE(ReadBytes(bytes));
    PrintLog log;
    for (size_t n = 0; n < bytes.size(); n++) {
        // A copy of exactly n bytes, so the sanitizers see any read past it.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
        zavHalvoModel model("prefix.bin");
        // Length 0 is passed with a null pointer, so the reader must refuse it before it reads
        // anything.
        EXPECT_FALSE(model.ReadBuffer(prefix.empty() ? nullptr : prefix.data(), static_cast<int>(n))) << n;
        // Nodes read before the cut must not stay behind: a failed read leaves the model empty.
        EXPECT_EQ(model.Nodes().Length(), 0u);
    }
    EXPECT_TRUE(log.Contains("zavHalvoModel::Read: prefix.bin is damaged ("));
    EXPECT_EQ(rhi.buffers.Num(), 0);
}

TEST_F(Model, FilesOverThePackageLimitAreRefusedUnread) {
    // The claimed size alone refuses it; nothing past the real bytes is read.
    const std::string bytes = WriteModel(TwoNodeModel());
    PrintLog log;
    zavHalvoModel model("huge.bin");
    // The pointer leads to far fewer bytes than the size claims, so the limit has to be checked
    // before any read that relies on the size.
    EXPECT_FALSE(model.ReadBuffer(reinterpret_cast<const uint8_t *>(bytes.data()), zavPakFile::MAX_FILE_SIZE + 1));
    EXPECT_TRUE(log.Contains("zavHalvoModel::Read: huge.bin is too large\n"));
    EXPECT_EQ(model.Nodes().Length(), 0u);
}

// Byte offsets in a one-node, one-object, one-triangle file.
struct layout {
    static constexpr size_t numNodes = 28;
    static constexpr size_t numChildren = 32;
    static constexpr size_t numVariant = 36;
    static constexpr size_t numObjects = 40;
    static constexpr size_t variant0 = 44;
    // The one variant takes two bytes, so the 32-bit counts from here on are not all on 4-byte
    // boundaries.
    static constexpr size_t numSurfaces = 46;
    // A longer name would move every offset below it, which is why the fixture uses a single
    // letter.
    static constexpr size_t material = 50;  // "m" and its 0 byte
    static constexpr size_t numTris = 52;
    static constexpr size_t indices = 56;
    // Three 16-bit indices take the 6 bytes from 56 to 61. The vertices start right after this
    // count, at 66.
    static constexpr size_t numVert = 62;
};

// The node has no children and keeps the writer's default variants, which the offsets above count
// as one entry.
std::string OneTriangle() {
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects = {writtenObject_s{{TriangleSurface("m")}}};
    return WriteModel(m);
}

// Writes v as four little-endian bytes: -5 becomes FB FF FF FF. s is passed by value, so base
// stays intact for the next case. The caller must keep at + 3 inside the string.
std::string Patch32(std::string s, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    return s;
}

// Keeps the low 16 bits, lowest byte first. The reader takes them as signed, so 0x8000 arrives as
// -32768 and 0xFFFF as -1.
std::string Patch16(std::string s, size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
}

// Guards the offsets used by the damage tests. If the written format changes, this fails first and
// shows that the patches would hit the wrong fields.
TEST_F(Model, LayoutOfTheSmallFixtureIsAsExpected) {
    const std::string s = OneTriangle();
    ASSERT_EQ(s.size(), layout::numVert + 4 + 3 * sizeof(modelFileVertex_s));
    EXPECT_EQ(s[layout::material], 'm');
    EXPECT_EQ(s[layout::numTris], 1);
    EXPECT_EQ(s[layout::numVert], 3);
    EXPECT_EQ(s[layout::numSurfaces], 1);
}

TEST_F(Model, AbsurdCountsAndBadIndicesFailTheLoad) {
    const std::string base = OneTriangle();
    // A second node for the child-index cases.
    writtenModel_s two;
    // Node 2 is not listed as a child of any node, and the tree still loads unpatched.
    two.nodes.resize(3);
    two.nodes[0].children = {1};
    const std::string tree = WriteModel(two);
    // Node 0 has three 32-bit counts, for children, variants and objects. The child indices follow
    // them, at 32 + 12 = 44.
    const size_t child0 = layout::numChildren + 12;  // first child of node 0

    // Some values aim at arithmetic: 0x55555556 triangles times 3 is 0x100000002, which 32 bits
    // would cut to 2, and 0x40000000 variants of two bytes make 2^31, one more than an int holds.
    // The index cases sit at the edge: 3 with vertices 0 to 2, and child 3 with nodes 0 to 2. Node
    // 0 is the root, so it may not be a child.
    const struct {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"huge node count", Patch32(base, layout::numNodes, 0x7FFFFFFF), "node count beyond the end of the file"},
        {"huge child count", Patch32(base, layout::numChildren, 0x7FFFFFFF), "node arrays beyond the end of the file"},
        {"huge variant count", Patch32(base, layout::numVariant, 0x40000000), "node arrays beyond the end of the file"},
        {"huge object count", Patch32(base, layout::numObjects, 0x7FFFFFFF), "node arrays beyond the end of the file"},
        {"huge surface count", Patch32(base, layout::numSurfaces, 0x7FFFFFFF),
         "surface count beyond the end of the file"},
        {"negative surface count", Patch32(base, layout::numSurfaces, -1), "negative surface count"},
        {"no terminator", base.substr(0, layout::material) + std::string(12, 'm'), "truncated material name"},
        {"huge triangle count", Patch32(base, layout::numTris, 0x7FFFFFFF),
         "triangle count beyond the end of the file"},
        {"triangle count wrapping at 3x", Patch32(base, layout::numTris, 0x55555556),
         "triangle count beyond the end of the file"},
        {"huge vertex count", Patch32(base, layout::numVert, 0x7FFFFFFF), "vertex count beyond the end of the file"},
        {"index = vertex count", Patch16(base, layout::indices + 2, 3), "vertex index out of range"},
        {"negative index", Patch16(base, layout::indices + 4, 0x8000), "vertex index out of range"},
        {"child out of range", Patch16(tree, child0, 3), "bad child node index"},
        {"negative child", Patch16(tree, child0, 0xFFFF), "bad child node index"},
        {"node 0 as a child", Patch16(tree, child0, 0), "bad child node index"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, since all of them use the name test.bin and an earlier
        // message could otherwise satisfy the check.
        PrintLog log;
        EXPECT_FALSE(ReadBytes(c.bytes));
        EXPECT_TRUE(log.Contains(std::string("zavHalvoModel::Read: test.bin is damaged (") + c.reason + ")\n"))
            << log.All();
    }
    // The unpatched tree loads, so the child cases above failed because of the patched index
    // alone.
    EXPECT_TRUE(ReadBytes(tree));
    EXPECT_EQ(rhi.buffers.Num(), 0);
}

// A node may be reached once only. The three trees break this in different ways: one parent lists
// node 1 twice, nodes 1 and 2 form a loop, and node 2 has both 0 and 1 as parents. Without the
// rule the loop would never end.
TEST_F(Model, ChildListedTwiceOrCycleFails) {
    writtenModel_s twice;
    twice.nodes.resize(2);
    twice.nodes[0].children = {1, 1};
    writtenModel_s cycle;  // a loop reached from node 0 (one away from it is never walked)
    cycle.nodes.resize(3);
    cycle.nodes[0].children = {1};
    cycle.nodes[1].children = {2};
    cycle.nodes[2].children = {1};
    writtenModel_s shared;
    shared.nodes.resize(3);
    shared.nodes[0].children = {1, 2};
    shared.nodes[1].children = {2};
    for (const writtenModel_s *m : {&twice, &cycle, &shared}) {
        PrintLog log;
        EXPECT_FALSE(ReadBytes(WriteModel(*m)));
        EXPECT_TRUE(log.Contains("(bad child node index)"));
    }
}

TEST_F(Model, DamagedFileStaysCachedEmpty) {
    PrintLog log;
    // Index 7 with three vertices: the damage comes after the node and surface have been read, so
    // there is partial data to drop.
    const std::string bad = Patch16(OneTriangle(), layout::indices, 7);
    EXPECT_EQ(LoadBytes("models/bad.bin", bad), nullptr);
    // The second load finds the cached entry and returns the empty model, not null. Callers must
    // therefore cope with a model that has no nodes.
    zavHalvoModel *again = zavModelManager::Load("models/bad.bin", false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Nodes().Length(), 0u);
    // The lower x bound is at its cleared value and not at the -1 stored in the file.
    EXPECT_EQ(again->Bounds()[0], 1e30f);
    EXPECT_EQ(rhi.buffers.Num(), 0);
    EXPECT_EQ(zavHeap::Usage(&g_heapModel), EmptyModelBytes());
}

// A damaged model from a package or a mod must never stop the program: every
// count out of range is a warning naming the fault and a failed load, and the
// name stays cached empty.
TEST_F(Model, CountsOutOfRangeWarnAndFailTheLoad) {
    const std::string base = OneTriangle();
    // Zero is refused for nodes and variants but is valid for children, objects, triangles and
    // vertices, so those cases start at -1. INT32_MIN has no positive counterpart in 32 bits, so a
    // check built on the absolute value would miss it.
    const struct {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"no nodes", Patch32(base, layout::numNodes, 0), "no nodes"},
        {"negative node count", Patch32(base, layout::numNodes, -5), "no nodes"},
        {"most negative node count", Patch32(base, layout::numNodes, INT32_MIN), "no nodes"},
        {"negative child count", Patch32(base, layout::numChildren, -1), "negative child count"},
        {"no variants", Patch32(base, layout::numVariant, 0), "no variants"},
        {"negative variant count", Patch32(base, layout::numVariant, -3), "no variants"},
        {"negative object count", Patch32(base, layout::numObjects, -1), "negative object count"},
        {"negative surface count", Patch32(base, layout::numSurfaces, INT32_MIN), "negative surface count"},
        {"negative triangle count", Patch32(base, layout::numTris, -1), "negative triangle count"},
        {"most negative triangle count", Patch32(base, layout::numTris, INT32_MIN), "negative triangle count"},
        {"negative vertex count", Patch32(base, layout::numVert, -1), "negative vertex count"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own name, because a failed name stays cached and loading it again
        // would return the empty model where null is expected.
        const std::string name = "models/crafted" + std::to_string(n++) + ".bin";
        PrintLog log;
        zavHalvoModel *loaded = nullptr;
        // A fatal error would come back as text here. loaded starts as null and would still be
        // null after one, so the text is what tells a refused file from a stopped load.
        const std::string fatal = zavCatchFatal([&] { loaded = LoadBytes(name, c.bytes); });
        EXPECT_EQ(fatal, "<no fatal error>");
        EXPECT_EQ(loaded, nullptr);
        EXPECT_TRUE(log.Contains("zavHalvoModel::Read: " + name + " is damaged (" + c.reason + ")\n")) << log.All();
        zavHalvoModel *cached = zavModelManager::Load(name.c_str(), false);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->Nodes().Length(), 0u);
    }
    EXPECT_EQ(rhi.buffers.Num(), 0);
    // All eleven names are still cached, so the heap must hold exactly their model objects and no
    // leftover node or surface data.
    EXPECT_EQ(zavHeap::Usage(&g_heapModel), EmptyModelBytes());
}

}  // namespace
