// OBJ export: the exact text of the bind-pose and posed exports built from
// models put together in memory, the node walk and its matrices, the
// console commands end to end (model and animation files under the base
// path, OBJ files in the current folder), failures that must write nothing,
// and a round trip through the OBJ converter and the model loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "game/animation/animation.h"
#include "renderer/fakeRHI.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "support/fakeToolProgress.h"
#include "tools/objConvert.h"
#include "tools/objExport.h"
#include "tools/toolCommands.h"
#include "tools/toolProgress.h"
#include "writers/modelWriter.h"

namespace {

using Files = zavArray<zavObjExport::file_s>;

// One section as the test describes it: material (may be null), triangle
// indices, vertices (position, texture coordinate, normal).
struct sectionDesc {
    zavMaterial *material;
    std::vector<int> indices;
    std::vector<testVertex> vertices;
};

// A child is given as the number of a node in the same list. builtModel copies these numbers
// without checking them, which lets a test build loops and links to nodes that do not exist.
struct nodeDesc {
    std::vector<int> children;
    // Objects of the node; only the first is exported.
    std::vector<std::vector<sectionDesc>> objects;
};

// A model made in memory, so that any shape can be had (a section with
// vertices but no triangles, say, which the loader never keeps).
class builtModel {
public:
    explicit builtModel(const std::vector<nodeDesc> &nodes) : m_model(new zavHalvoModel("models/built.bin")) {
        // The builder holds one reference from here to its destructor. Tests export through
        // operator*, which gives a const model, and must not use the result after the builder has
        // gone.
        m_model->AddRef();
        m_model->Nodes().Resize(static_cast<unsigned>(nodes.size()));
        for (size_t n = 0; n < nodes.size(); n++) {
            modelNode_s &node = m_model->Nodes()[static_cast<unsigned>(n)];
            node.children.Resize(static_cast<unsigned>(nodes[n].children.size()));
            for (size_t c = 0; c < nodes[n].children.size(); c++) {
                node.children[static_cast<unsigned>(c)] = nodes[n].children[c];
            }
            node.objects.Resize(static_cast<unsigned>(nodes[n].objects.size()));
            for (size_t o = 0; o < nodes[n].objects.size(); o++) {
                const std::vector<sectionDesc> &sections = nodes[n].objects[o];
                zavArray<modelSurface_s> &surfaces = node.objects[static_cast<unsigned>(o)].surfaces;
                surfaces.Resize(static_cast<unsigned>(sections.size()));
                for (size_t s = 0; s < sections.size(); s++) {
                    Fill(surfaces[static_cast<unsigned>(s)], sections[s]);
                }
            }
        }
    }
    ~builtModel() { m_model->Release(); }
    builtModel(const builtModel &) = delete;
    builtModel &operator=(const builtModel &) = delete;

    const zavHalvoModel &operator*() const { return *m_model; }

private:
    // Fills one surface from its description. The arrays come from the model heap and are not
    // freed by this class; they belong to the surface from here on. An empty list sets a count of
    // zero and makes no array.
    static void Fill(modelSurface_s &surf, const sectionDesc &d) {
        surf.material = d.material;
        surf.numIndices = static_cast<int32_t>(d.indices.size());
        if (!d.indices.empty()) {
            surf.indices = static_cast<int32_t *>(zavCalloc(d.indices.size() * sizeof(int32_t), &g_heapModel));
            for (size_t i = 0; i < d.indices.size(); i++) {
                surf.indices[i] = d.indices[i];
            }
        }
        surf.numVerts = static_cast<int32_t>(d.vertices.size());
        if (!d.vertices.empty()) {
            surf.vertices =
                static_cast<modelVertex_s *>(zavCalloc(d.vertices.size() * sizeof(modelVertex_s), &g_heapModel));
            for (size_t i = 0; i < d.vertices.size(); i++) {
                const testVertex &v = d.vertices[i];
                // A testVertex is eight floats in a row: position from 0, texture coordinate from
                // 3, normal from 5. They are copied piece by piece, so the order of the members in
                // modelVertex_s does not matter.
                std::memcpy(surf.vertices[i].xyz, &v[0], 3 * sizeof(float));
                std::memcpy(surf.vertices[i].st, &v[3], 2 * sizeof(float));
                std::memcpy(surf.vertices[i].normal, &v[5], 3 * sizeof(float));
            }
        }
    }

    zavHalvoModel *m_model;
};

// n vertices along x, 256 engine units (one OBJ unit) apart, t = 0.25.
std::vector<testVertex> Row(int n, float y = 0.0f) {
    // Row(3) gives x = 0, 256, 512, which an export prints as 0, 1 and 2. The t of 0.25 is chosen
    // off the middle: turned over it becomes 0.75, whereas 0.5 would hide the difference.
    std::vector<testVertex> v;
    for (int i = 0; i < n; i++) {
        v.push_back(testVertex{256.0f * static_cast<float>(i), y, 0, 0.25f, 0.25f, 0, 0, 1});
    }
    return v;
}

std::string Lines(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) {
        s += l + "\n";
    }
    return s;
}

std::string Text(const zavObjExport::file_s &file) { return file.text.c_str(); }

std::vector<std::string> Names(const Files &files) {
    std::vector<std::string> names;
    for (const zavObjExport::file_s &f : files) {
        names.push_back(f.name.c_str());
    }
    return names;
}

// The lines of text that start with the prefix, in order.
std::vector<std::string> LinesStarting(const std::string &text, const std::string &prefix) {
    // Cuts the text at line breaks and keeps the matching lines without their breaks. A last line
    // that has no break is still looked at, since end then falls on the end of the text.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        // Matches at the start of the line. Callers end the prefix with a space where it matters:
        // "v " finds positions, while "v" would take the vt and vn lines as well.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
        pos = end + 1;
    }
    return out;
}

// A one-frame animation: node n at the given rotation and translation.
struct nodeKey {
    // The rotation comes first here, but animFrame_s is filled with the translation first further
    // down. A nodeKey cannot be passed on member by member in the same order.
    zavQuat rotation;
    zavVec3 translation;
};

std::string AnimationBytes(const std::vector<nodeKey> &keys) {
    // Builds an animation with one track for each key and a single frame, then encodes it as a
    // file that holds this one animation. The result is a string because WriteData takes one; its
    // bytes may include zeros.
    zavAnimation a;
    EXPECT_TRUE(a.Allocate(static_cast<uint32_t>(keys.size()), 1, 0));
    for (size_t n = 0; n < keys.size(); n++) {
        a.Track(static_cast<int>(n))[0].rotation = keys[n].rotation;
        a.Track(static_cast<int>(n))[0].translation = keys[n].translation;
        // The base pose is set to the same key as the frame, so the file describes one pose
        // whichever of the two is read.
        a.basePose[n] = a.Track(static_cast<int>(n))[0];
    }
    zavArray<uint8_t> bytes;
    EXPECT_TRUE(zavAnimManager::EncodeBinary(&a, 1, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// A quaternion holds the sine and cosine of half the angle. For 90 degrees that half is 45, where
// both are the square root of one half, about 0.7071. The last component is the cosine, as in
// IDENTITY, where it is 1.
const float HALF = std::sqrt(0.5f);
const zavQuat IDENTITY(0, 0, 0, 1);
const zavQuat QUARTER_TURN_Z(0, 0, HALF, HALF);  // 90 degrees about z

class ObjExport : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", data.Path().c_str());
        Cvar_Set("developer", 1);
        // The current folder belongs to the whole process and not to the test. It is kept here so
        // that TearDown can set it back, before the scratch folder it points to is removed with
        // the fixture.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(out.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldCwd);
        zavModelManager::PurgeUnused();
        materialManager.Release();
        EXPECT_EQ(zavParser::NumLexers(), 0);
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }

    // A material of that name with a diffuse colour and, when given, a
    // texture on its first sampler.
    zavMaterial *Material(const char *name, const zavVec4 &color, const char *texture = nullptr) {
        // Makes a material without going through the material manager. The pointer returned is a
        // plain one; the entry in m_materials is what keeps the material alive until the fixture
        // is destroyed, so tests need not release it.
        zavMaterial *m = new zavMaterial(m_resources, name);
        m->SetDefaults();
        m->SetDiffuseColor(color);
        if (texture != nullptr) {
            m->GetSampler(0).texture = new zavTexture(4, 4, 0, 0, 0, 0, m_resources, texture);
        }
        m_materials.push_back(m);
        return m;
    }

    void WriteData(const std::string &name, const std::string &bytes) { WriteAll(data / name, bytes); }
    // Written under the base path, beside the folders the model is read from;
    // the current folder (out) stays empty.
    std::string Output(const std::string &name) const { return ReadAll(data / name); }
    bool OutputExists(const std::string &name) const { return std::filesystem::exists(data / name); }
    // Lists the files directly under the base path. Folders are left out, because models, anims
    // and any folder put in the way of a temporary file are input. A directory is read in no fixed
    // order, hence the sort before a comparison.
    std::vector<std::string> OutputFiles() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(data.Path())) {
            if (!e.is_directory()) {
                names.push_back(e.path().filename().string());
            }
        }
        // Made on each call, so that a test which lists its output also finds out if something
        // went to the current folder instead.
        EXPECT_TRUE(std::filesystem::is_empty(out.Path())) << "a file was written to the current folder";
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so m_materials goes before m_resources and rhi goes
    // last. Moving a declaration changes what is still there when the materials let go.
    FakeRHI rhi;
    zavLinkList<zavResource> m_resources;  // outlives the models using them
    std::vector<zavRefPtr<zavMaterial>> m_materials;
    zavScratchDir data;  // the base path: models and animations
    zavScratchDir out;   // the current folder: what the export writes
    std::filesystem::path m_oldCwd;
};

// ---------------------------------------------------------------------------
// Names

TEST(ObjExportNames, TheBaseNameIsTheFilePartCutAtItsFirstDot) {
    // The folder part is taken off before the dot is looked for: the dot in a/b.c/door.bin lies in
    // a folder and cuts nothing. Both kinds of slash end a folder. A name that starts with its dot
    // gives an empty base.
    const struct {
        const char *model, *base;
    } cases[] = {
        {"models/crate.bin", "crate"}, {"models/crate.old.bin", "crate"},
        {"crate.bin", "crate"},        {"models\\imp\\imp.bin", "imp"},
        {"a/b.c/door.bin", "door"},    {"models/noext", "noext"},
        {"models/.bin", ""},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(zavObjExport::BaseName(c.model).c_str(), c.base) << c.model;
    }
}

// ---------------------------------------------------------------------------
// exportobj's texts

TEST_F(ObjExport, BindPoseTextIsExact) {
    // The two colours differ in each component or are all zero, so a mixed-up channel shows in the
    // Kd line. Ks is white in both, as it does not follow the material's diffuse colour.
    zavMaterial *wood = Material("models/crate/wood", zavVec4(1.0f, 0.5f, 0.25f, 1.0f), "textures/wood.png");
    zavMaterial *metal = Material("models/crate/metal", zavVec4(0, 0, 0, 1), "textures/metal.png");
    // Two sections of 4 and 3 vertices: faces use 1..4, then 5..7.
    builtModel model({{{},
                       {{{wood,
                          {0, 1, 2, 0, 2, 3},
                          {testVertex{256, 512, 768, 0.25f, 0.25f, 0, 0, 1}, testVertex{-128, 0, 64, 1, 0, 0, 1, 0},
                           testVertex{0, 0, 0, 0, 1, 1, 0, 0}, testVertex{512, 256, 0, 0.5f, 0.5f, 0, 0, -1}}},
                         {metal, {2, 1, 0}, Row(3)}}}}});
    Files files;
    // Builds names and texts in memory and touches no disk; WriteFiles does that in a separate
    // step. This is why the exact text can be compared here without reading anything back.
    zavObjExport::ModelFiles(*model, "crate", files);
    ASSERT_EQ(Names(files), (std::vector<std::string>{"crate.mtl", "crate_node00.obj"}));
    EXPECT_EQ(Text(files[0]),
              Lines({"newmtl models/crate/wood", "map_Kd textures/wood.png", "Kd 1.000000 0.500000 0.250000",
                     "Ks 1.000000 1.000000 1.000000", "", "newmtl models/crate/metal", "map_Kd textures/metal.png",
                     "Kd 0.000000 0.000000 0.000000", "Ks 1.000000 1.000000 1.000000", ""}));
    // Positions are divided by 256, so 256, 512, 768 becomes 1, 2, 3, while texture coordinates
    // and normals appear as stored. Each vertex writes its own v, vt and vn, which makes the three
    // numbers of a corner equal. In the second section index 2 becomes 2 + 4 + 1 = 7.
    EXPECT_EQ(Text(files[1]), Lines({"mtllib crate.mtl",
                                     "o section_000",
                                     "usemtl models/crate/wood",
                                     "v 1.000000 2.000000 3.000000",
                                     "vt 0.250000 0.250000",
                                     "vn 0.000000 0.000000 1.000000",
                                     "v -0.500000 0.000000 0.250000",
                                     "vt 1.000000 0.000000",
                                     "vn 0.000000 1.000000 0.000000",
                                     "v 0.000000 0.000000 0.000000",
                                     "vt 0.000000 1.000000",
                                     "vn 1.000000 0.000000 0.000000",
                                     "v 2.000000 1.000000 0.000000",
                                     "vt 0.500000 0.500000",
                                     "vn 0.000000 0.000000 -1.000000",
                                     "f 1/1/1 2/2/2 3/3/3",
                                     "f 1/1/1 3/3/3 4/4/4",
                                     "o section_001",
                                     "usemtl models/crate/metal",
                                     "v 0.000000 0.000000 0.000000",
                                     "vt 0.250000 0.250000",
                                     "vn 0.000000 0.000000 1.000000",
                                     "v 1.000000 0.000000 0.000000",
                                     "vt 0.250000 0.250000",
                                     "vn 0.000000 0.000000 1.000000",
                                     "v 2.000000 0.000000 0.000000",
                                     "vt 0.250000 0.250000",
                                     "vn 0.000000 0.000000 1.000000",
                                     "f 7/7/7 6/6/6 5/5/5"}));
}

TEST_F(ObjExport, EveryNodeGetsItsOwnFileAndTheLibraryListsEverySection) {
    zavMaterial *wood = Material("wood", zavVec4(1, 1, 1, 1));
    zavMaterial *metal = Material("metal", zavVec4(1, 1, 1, 1));
    zavMaterial *unseen = Material("unseen", zavVec4(1, 1, 1, 1));
    builtModel model({
        {{1, 2}, {{{wood, {0, 1, 2}, Row(3)}}}},
        // Only the first object of a node is exported.
        {{}, {{{metal, {0, 1, 2}, Row(3)}, {wood, {0, 1, 2}, Row(3)}}, {{unseen, {0, 1, 2}, Row(3)}}}},
        {{}, {}},  // a node without objects: its file names the library only
    });
    Files files;
    // The library is collected over the nodes: one section from node 0, two from the first object
    // of node 1, none from node 2. "unseen" belongs to a second object and must appear neither in
    // a node's file nor in the library.
    zavObjExport::ModelFiles(*model, "crate", files);
    ASSERT_EQ(Names(files),
              (std::vector<std::string>{"crate.mtl", "crate_node00.obj", "crate_node01.obj", "crate_node02.obj"}));
    // A material used twice is listed twice.
    EXPECT_EQ(LinesStarting(Text(files[0]), "newmtl "),
              (std::vector<std::string>{"newmtl wood", "newmtl metal", "newmtl wood"}));
    EXPECT_EQ(LinesStarting(Text(files[2]), "o "), (std::vector<std::string>{"o section_000", "o section_001"}));
    EXPECT_EQ(LinesStarting(Text(files[2]), "usemtl "), (std::vector<std::string>{"usemtl metal", "usemtl wood"}));
    // Each file numbers its vertices from 1.
    EXPECT_EQ(LinesStarting(Text(files[1]), "f "), (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3"}));
    EXPECT_EQ(LinesStarting(Text(files[2]), "f "),
              (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 4/4/4 5/5/5 6/6/6"}));
    // A node that has nothing to draw still gets its file, so the numbers in the file names match
    // the node numbers without gaps.
    EXPECT_EQ(Text(files[3]), "mtllib crate.mtl\n");
}

TEST_F(ObjExport, ASectionWithoutTrianglesStillMovesTheBase) {
    zavMaterial *m = Material("m", zavVec4(1, 1, 1, 1));
    // The first section has two vertices and no faces. Its vertices are written all the same, so
    // the next section starts at 3: index 0 becomes 0 + 2 + 1. Skipping the count would make the
    // face point at vertices of the first section.
    builtModel model({{{}, {{{m, {}, Row(2)}, {m, {0, 1, 2}, Row(3)}}}}});
    // The two exports are separate paths through the exporter, and both number vertices on from
    // section to section. The same model therefore goes through each.
    for (int posed = 0; posed < 2; posed++) {
        Files files;
        if (posed != 0) {
            zavObjExport::PosedFiles(*model, nullptr, "b", files);
        } else {
            zavObjExport::ModelFiles(*model, "b", files);
        }
        ASSERT_EQ(files.Length(), 2u);
        EXPECT_EQ(LinesStarting(Text(files[1]), "v ").size(), 5u) << posed;
        EXPECT_EQ(LinesStarting(Text(files[1]), "f "), (std::vector<std::string>{"f 3/3/3 4/4/4 5/5/5"})) << posed;
    }
}

TEST_F(ObjExport, MaterialsWithoutTextureOrWithOddNames) {
    zavMaterial *plain = Material("plain", zavVec4(0.5f, 0.5f, 0.5f, 1));
    zavMaterial *odd = Material("two\nlines", zavVec4(1, 1, 1, 1), "tex\rname");
    builtModel model({{{}, {{{plain, {0, 1, 2}, Row(3)}, {odd, {0, 1, 2}, Row(3)}, {nullptr, {0, 1, 2}, Row(3)}}}}});
    Files files;
    zavObjExport::ModelFiles(*model, "m", files);
    ASSERT_EQ(files.Length(), 2u);
    // No texture: an empty map; a line break inside a name would start a
    // statement of its own; no material at all (only a model made outside
    // the loader has one): empty names and white.
    EXPECT_EQ(Text(files[0]), Lines({"newmtl plain", "map_Kd ", "Kd 0.500000 0.500000 0.500000",
                                     "Ks 1.000000 1.000000 1.000000", "", "newmtl two_lines", "map_Kd tex_name",
                                     "Kd 1.000000 1.000000 1.000000", "Ks 1.000000 1.000000 1.000000", "", "newmtl ",
                                     "map_Kd ", "Kd 1.000000 1.000000 1.000000", "Ks 1.000000 1.000000 1.000000", ""}));
    // The names in usemtl must be cleaned in the same way as those in newmtl. A reader matches the
    // two by their text, and a name changed on one side alone would leave the faces without a
    // material.
    EXPECT_EQ(LinesStarting(Text(files[1]), "usemtl"),
              (std::vector<std::string>{"usemtl plain", "usemtl two_lines", "usemtl "}));
}

// ---------------------------------------------------------------------------
// exportanimobj's texts

TEST_F(ObjExport, PosedTextIsExactWithoutAnimation) {
    zavMaterial *wood = Material("wood", zavVec4(1, 1, 1, 1), "wood.png");
    builtModel model({{{},
                       {{{wood,
                          {0, 1, 2},
                          {testVertex{256, 512, 768, 0.25f, 0.25f, 0, 0, 1}, testVertex{0, 0, 0, 1, 0, 0, 1, 0},
                           testVertex{256, 0, 0, 0, 1, 1, 0, 0}}}}}}});
    Files files;
    // A null animation leaves the vertices where they are, apart from the division by 256. This
    // gives one file for the whole model, against one for each node from ModelFiles.
    zavObjExport::PosedFiles(*model, nullptr, "imp", files);
    ASSERT_EQ(Names(files), (std::vector<std::string>{"imp.mtl", "imp.obj"}));
    EXPECT_EQ(Text(files[0]), Lines({"newmtl wood", "map_Kd wood.png", "Kd 1.000000 1.000000 1.000000",
                                     "Ks 1.000000 1.000000 1.000000", ""}));
    // The texture coordinate is turned over: 0.25 becomes 0.75.
    EXPECT_EQ(Text(files[1]),
              Lines({"o node_000", "mtllib imp.mtl", "usemtl wood", "v 1.000000 2.000000 3.000000",
                     "vt 0.250000 0.750000", "vn 0.000000 0.000000 1.000000", "v 0.000000 0.000000 0.000000",
                     "vt 1.000000 1.000000", "vn 0.000000 1.000000 0.000000", "v 1.000000 0.000000 0.000000",
                     "vt 0.000000 0.000000", "vn 1.000000 0.000000 0.000000", "f 1/1/1 2/2/2 3/3/3"}));
}

TEST_F(ObjExport, NodesAreVisitedDepthFirstWithOneRunningBase) {
    zavMaterial *m = Material("m", zavVec4(1, 1, 1, 1));
    // 0 -> {3, 1}, 1 -> {2}; node 4 hangs from nothing and is not visited.
    builtModel model({
        {{3, 1}, {{{m, {0, 1, 2}, Row(3)}}}},
        {{2}, {{{m, {0, 1, 2}, Row(3)}}}},
        {{}, {{{m, {0, 1, 2}, Row(3)}, {m, {0, 1, 2}, Row(3)}}}},
        {{}, {{{m, {0, 1, 2}, Row(3)}}}},
        {{}, {{{m, {0, 1, 2}, Row(3)}}}},
    });
    Files files;
    zavObjExport::PosedFiles(*model, nullptr, "tree", files);
    ASSERT_EQ(files.Length(), 2u);
    // Children are taken in the order listed, so node 3 comes before node 1, and node 2 follows
    // its parent 1. The sections have 3 vertices each and node 2 has two of them, so the numbers
    // run through to 15.
    EXPECT_EQ(LinesStarting(Text(files[1]), "o "),
              (std::vector<std::string>{"o node_000", "o node_003", "o node_001", "o node_002"}));
    // The library line is repeated for each node written, here four times, and not once at the top
    // of the file.
    EXPECT_EQ(LinesStarting(Text(files[1]), "mtllib ").size(), 4u);
    EXPECT_EQ(LinesStarting(Text(files[1]), "f "),
              (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 4/4/4 5/5/5 6/6/6", "f 7/7/7 8/8/8 9/9/9",
                                        "f 10/10/10 11/11/11 12/12/12", "f 13/13/13 14/14/14 15/15/15"}));
    // Follows the walk and not the node list: nodes 0, 3 and 1 give one entry each and node 2
    // gives two. The material of the unreachable node 4 is not among them.
    EXPECT_EQ(LinesStarting(Text(files[0]), "newmtl ").size(), 5u);
}

TEST_F(ObjExport, AModelNotMadeByTheLoaderStillEnds) {
    zavMaterial *m = Material("m", zavVec4(1, 1, 1, 1));
    // A cycle back to node 0, a node listed twice and children that do not
    // exist: each node is written once, the others are passed over.
    builtModel model({
        {{1, 1, 7, -3}, {{{m, {0, 1, 2}, Row(3)}}}},
        {{0, 2}, {{{m, {0, 1, 2}, Row(3)}}}},
        {{1}, {{{m, {0, 1, 2}, Row(3)}}}},
    });
    Files files;
    // The walk goes from 0 to 1, finds 0 already done, goes on to 2, and finds 1 done. Back at
    // node 0, the second 1 is done as well, and 7 and -3 are outside the list. Without the record
    // of visited nodes it would not end.
    zavObjExport::PosedFiles(*model, nullptr, "odd", files);
    ASSERT_EQ(files.Length(), 2u);
    EXPECT_EQ(LinesStarting(Text(files[1]), "o "),
              (std::vector<std::string>{"o node_000", "o node_001", "o node_002"}));
}

// Node 0 of a two-node chain is keyed by parent, node 1 by child; node 1's
// single vertex at p. Positions in engine units, expected in OBJ units.
TEST_F(ObjExport, APosedNodeIsItsKeyTimesItsParentsPose) {
    const struct {
        const char *name;
        // The expected values tell the possible orders apart. With the rotation first, (256, 0, 0)
        // turns to (0, 256, 0) and moves to (512, 256, 0), printed as 2 1 0; with the translation
        // first it would end at 0 3 0.
        nodeKey parent, child;
        testVertex p;
        const char *v;
    } cases[] = {
        {"nothing moves",
         {IDENTITY, {}},
         {IDENTITY, {}},
         {256, 512, 768, 0, 0, 0, 0, 1},
         "v 1.000000 2.000000 3.000000"},
        {"the child's translation",
         {IDENTITY, {}},
         {IDENTITY, {256, 0, -512}},
         {0, 0, 0, 0, 0, 0, 0, 1},
         "v 1.000000 0.000000 -2.000000"},
        {"a quarter turn about z takes x to y",
         {IDENTITY, {}},
         {QUARTER_TURN_Z, {}},
         {256, 0, 0, 0, 0, 0, 0, 1},
         "v 0.000000 1.000000 0.000000"},
        {"the rotation comes before the translation",
         {IDENTITY, {}},
         {QUARTER_TURN_Z, {512, 0, 0}},
         {256, 0, 0, 0, 0, 0, 0, 1},
         "v 2.000000 1.000000 0.000000"},
        // The child's key first, then the parent's: (256,0,0) turned to (0,256,0), then moved.
        {"the parent's pose comes after the child's",
         {QUARTER_TURN_Z, {256, 0, 0}},
         {IDENTITY, {256, 0, 0}},
         {0, 0, 0, 0, 0, 0, 0, 1},
         "v 1.000000 1.000000 0.000000"},
        // A quaternion of length 2 scales by 4: the formula is used as it stands.
        {"an unnormalised quaternion scales",
         {IDENTITY, {}},
         {zavQuat(0, 0, 0, 2), {}},
         {256, 0, 0, 0, 0, 0, 0, 1},
         "v 4.000000 0.000000 0.000000"},
    };
    zavMaterial *m = Material("m", zavVec4(1, 1, 1, 1));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Node 0 has no object and serves as the parent alone, so the file has the one vertex of
        // node 1. A face that names index 0 three times is enough to make it a section with a
        // triangle.
        builtModel model({{{1}, {}}, {{}, {{{m, {0, 0, 0}, {c.p}}}}}});
        zavAnimation anim;
        ASSERT_TRUE(anim.Allocate(2, 1, 0));
        // Key 0 of each track is set by hand, with the translation in front. Track numbers are
        // node numbers: track 0 moves the parent and track 1 the child.
        anim.Track(0)[0] = animFrame_s{c.parent.translation, c.parent.rotation};
        anim.Track(1)[0] = animFrame_s{c.child.translation, c.child.rotation};
        Files files;
        zavObjExport::PosedFiles(*model, &anim, "chain", files);
        ASSERT_EQ(files.Length(), 2u);
        EXPECT_EQ(LinesStarting(Text(files[1]), "v "), (std::vector<std::string>{c.v}));
        // Normals are written as stored.
        EXPECT_EQ(LinesStarting(Text(files[1]), "vn "), (std::vector<std::string>{"vn 0.000000 0.000000 1.000000"}));
    }
}

TEST_F(ObjExport, OnlyTheFirstKeyOfTheFirstAnimationPoses) {
    zavMaterial *m = Material("m", zavVec4(1, 1, 1, 1));
    builtModel model({{{}, {{{m, {0, 0, 0}, {testVertex{0, 0, 0, 0, 0, 0, 0, 1}}}}}}});
    zavAnimation anim;
    // One node with three keys. The vertex lies at the origin, so the rotations, which are not set
    // here, cannot move it. The three translations would print as 1, 2 and 3, and the 1 shows that
    // the first key was used.
    ASSERT_TRUE(anim.Allocate(1, 3, 0));
    anim.Track(0)[0].translation = zavVec3(256, 0, 0);
    anim.Track(0)[1].translation = zavVec3(512, 0, 0);
    anim.Track(0)[2].translation = zavVec3(768, 0, 0);
    Files files;
    zavObjExport::PosedFiles(*model, &anim, "k", files);
    EXPECT_EQ(LinesStarting(Text(files[1]), "v "), (std::vector<std::string>{"v 1.000000 0.000000 0.000000"}));
}

// ---------------------------------------------------------------------------
// The commands, end to end

class ObjExportCommands : public ObjExport {
protected:
    void SetUp() override {
        // The base class has to go first: it points the base path at the scratch folder, which the
        // files written below are read from.
        ObjExport::SetUp();
        zavTools_LinkCommands();
        static int s_count = 0;  // the caches keep names across tests
        base = "crate" + std::to_string(s_count++);
        // The material is made by name before the model is loaded, so that the surfaces find this
        // colour under the name in the model file. It has no texture, hence the empty map_Kd in
        // the expected library.
        materialManager.CreateFromText("material \"models/crate/wood\" { color_diffuse \"1 0.5 0.25 1\" }",
                                       "models/crate/wood");
        writtenModel_s m;
        // Node 1 hangs from node 0. Its triangle is the same one moved by 1 engine unit in x, or
        // 1/256 = 0.003906 in the OBJ text, so the two nodes can be told apart by their vertices.
        m.nodes.resize(2);
        m.nodes[0].children = {1};
        m.nodes[0].objects.push_back({{TriangleSurface("models/crate/wood")}});
        m.nodes[1].objects.push_back({{TriangleSurface("models/crate/wood", 1.0f)}});
        WriteData("models/" + base + ".bin", WriteModel(m));
    }
    // Kept out of SetUp because several tests need the animation to be missing. The exporter
    // derives this file name from the model's name, so both have to use the same base.
    void WriteAnimation() {
        WriteData("anims/" + base + "_anim.bin", AnimationBytes({{IDENTITY, {256, 0, 0}}, {IDENTITY, {0, 0, 512}}}));
    }

    std::string base;
};

TEST_F(ObjExportCommands, ExportObjWritesAFilePerNodeInTheCurrentFolder) {
    zavPrintCapture prints;
    Cmd_Execute(("exportobj models/" + base + ".bin").c_str());
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{base + ".mtl", base + "_node00.obj", base + "_node01.obj"}))
        << prints.Text();
    // Both nodes use the same material, and it is listed once for each section. The number
    // 0.003906 in the node file below is one engine unit divided by 256.
    EXPECT_EQ(Output(base + ".mtl"), Lines({"newmtl models/crate/wood", "map_Kd ", "Kd 1.000000 0.500000 0.250000",
                                            "Ks 1.000000 1.000000 1.000000", "", "newmtl models/crate/wood", "map_Kd ",
                                            "Kd 1.000000 0.500000 0.250000", "Ks 1.000000 1.000000 1.000000", ""}));
    // TriangleSurface: t 0.25 in the file, turned over by the loader and
    // written as loaded.
    EXPECT_EQ(
        Output(base + "_node01.obj"),
        Lines({"mtllib " + base + ".mtl", "o section_000", "usemtl models/crate/wood", "v 0.003906 0.000000 0.000000",
               "vt 0.000000 0.750000", "vn 0.000000 0.000000 1.000000", "v 0.007812 0.000000 0.000000",
               "vt 1.000000 0.750000", "vn 0.000000 0.000000 1.000000", "v 0.003906 0.003906 0.007812",
               "vt 0.000000 0.000000", "vn 0.000000 0.000000 1.000000", "f 1/1/1 2/2/2 3/3/3"}));
    // The log names each file written, its size and the model.
    const std::string line = "exportobj: wrote " + base + ".mtl (" + std::to_string(Output(base + ".mtl").size()) +
                             " bytes), " + base + "_node00.obj (" +
                             std::to_string(Output(base + "_node00.obj").size()) + " bytes), " + base +
                             "_node01.obj (" + std::to_string(Output(base + "_node01.obj").size()) +
                             " bytes) under the base path, from models/" + base + ".bin\n";
    EXPECT_TRUE(prints.Contains(line)) << prints.Text();
    // The command's reference is gone again: only the cache holds the model.
    zavHalvoModel *model = zavModelManager::Load(("models/" + base + ".bin").c_str(), false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->RefCount(), 1);
}

TEST_F(ObjExportCommands, ExportAnimObjPosesTheTreeIntoOneFile) {
    WriteAnimation();
    zavPrintCapture prints;
    // The command gets the model's name and no animation; the file that WriteAnimation made is
    // found through the name. Two files come out, although the model has two nodes.
    Cmd_Execute(("exportanimobj models/" + base + ".bin").c_str());
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{base + ".mtl", base + ".obj"}));
    EXPECT_TRUE(prints.Contains("exportanimobj: wrote " + base + ".mtl (" +
                                std::to_string(Output(base + ".mtl").size()) + " bytes), " + base + ".obj (" +
                                std::to_string(Output(base + ".obj").size()) +
                                " bytes) under the base path, from models/" + base + ".bin\n"))
        << prints.Text();
    // Node 1 gets its own key and then its parent's. Its first vertex at x = 1 ends at 1 + 256 =
    // 257, and 257 / 256 = 1.003906; its z is 512 / 256 = 2. The parent's move alone would leave z
    // at 0.
    const std::string obj = Output(base + ".obj");
    EXPECT_EQ(LinesStarting(obj, "o "), (std::vector<std::string>{"o node_000", "o node_001"}));
    EXPECT_EQ(LinesStarting(obj, "mtllib "), (std::vector<std::string>(2, "mtllib " + base + ".mtl")));
    // Node 0 moved by 1 OBJ unit in x; node 1 by 2 in z on top of that.
    EXPECT_EQ(LinesStarting(obj, "v "),
              (std::vector<std::string>{"v 1.000000 0.000000 0.000000", "v 1.003906 0.000000 0.000000",
                                        "v 1.000000 0.003906 0.007812", "v 1.003906 0.000000 2.000000",
                                        "v 1.007812 0.000000 2.000000", "v 1.003906 0.003906 2.007812"}));
    // The loader turned t over; the posed export turns it back.
    EXPECT_EQ(LinesStarting(obj, "vt ")[0], "vt 0.000000 0.250000");
    EXPECT_EQ(LinesStarting(obj, "f "), (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 4/4/4 5/5/5 6/6/6"}));
    EXPECT_EQ(LinesStarting(Output(base + ".mtl"), "newmtl ").size(), 2u);
}

TEST_F(ObjExportCommands, EachCommandTakesExactlyOneArgument) {
    // With the animation in place, the number of arguments is the one thing that can stop
    // exportanimobj here. Without it, an empty output would prove nothing about the check.
    WriteAnimation();
    const std::string model = "models/" + base + ".bin";
    const struct {
        std::string line;
        const char *usage;
    } cases[] = {
        {"exportobj", "exportobj <file.bin>\n"},
        {"exportobj " + model + " extra", "exportobj <file.bin>\n"},
        {"exportanimobj", "exportanimobj <file.bin>\n"},
        {"exportanimobj " + model + " " + model, "exportanimobj <file.bin>\n"},
    };
    for (const auto &c : cases) {
        zavPrintCapture prints;
        Cmd_Execute(c.line.c_str());
        EXPECT_EQ(prints.Text(), c.usage) << c.line;
    }
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(ObjExportCommands, AMissingModelOrAnimationWritesNothing) {
    const struct {
        std::string line;
    } cases[] = {
        {"exportobj models/none.bin"},
        {"exportanimobj models/none.bin"},
        {"exportanimobj models/" + base + ".bin"},  // no animation
        {"exportobj models/" + base + ".obj"},      // not a model file
    };
    for (const auto &c : cases) {
        // A new capture for each line, so a message from an earlier case cannot stand in for the
        // present one.
        zavPrintCapture prints;
        Cmd_Execute(c.line.c_str());
        EXPECT_FALSE(prints.Contains("zavObjExport")) << prints.Text();
        EXPECT_TRUE(OutputFiles().empty()) << c.line;
    }
    // A second try finds the failed names in the caches, empty: still nothing.
    for (const auto &c : cases) {
        // The results of the first round, failures included, may now be in the caches. An entry
        // that exists but holds nothing must not be exported as an empty model.
        Cmd_Execute(c.line.c_str());
    }
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_FALSE(zavObjExport::ExportModel(nullptr));
    EXPECT_FALSE(zavObjExport::ExportPosed(nullptr));
}

// The animation copied in after a first try that did not find it (as the
// guide tells a modder to do, while the game runs) is read at the next try,
// though the first left the name in the animation cache; one damaged at the
// first try and mended since, too.
TEST_F(ObjExportCommands, AnAnimationCopiedInAfterAFailedTryIsRead) {
    // base changes in the loop, and WriteAnimation and the expected names follow it. The name of
    // the model that SetUp wrote is kept here, as it is the source of each copy.
    const std::string first = base;
    const struct {
        bool damaged;
        const char *said;
    } cases[] = {
        {false, " was not found"},
        {true, " could not be used"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        // The names grow by one letter in each round, so the second case does not meet the cache
        // entries of the first.
        base += "x";  // names the caches have not seen
        const std::string model = "models/" + base + ".bin";
        std::filesystem::copy_file(data / ("models/" + first + ".bin"), data / model);
        const std::string anim = "anims/" + base + "_anim.bin";
        if (c.damaged) {
            WriteData(anim, "damaged");
        }
        {
            // The first try has a scope of its own, so that its capture ends before the second try
            // starts its own. The reason given must tell a missing animation from one that cannot
            // be read, and the .obj file must not exist yet.
            zavPrintCapture prints;
            Cmd_Execute(("exportanimobj " + model).c_str());
            EXPECT_TRUE(prints.Contains("exportanimobj: nothing written: the animation " + anim + c.said))
                << prints.Text();
            EXPECT_FALSE(OutputExists(base + ".obj"));
        }
        // Puts a good file in the place of the missing or damaged one. The second try uses the
        // same name as the first, so it succeeds only if the failed entry is not taken as the
        // answer.
        WriteAnimation();
        zavPrintCapture prints;
        Cmd_Execute(("exportanimobj " + model).c_str());
        EXPECT_TRUE(prints.Contains("exportanimobj: wrote " + base + ".mtl")) << prints.Text();
        EXPECT_TRUE(OutputExists(base + ".obj"));
    }
}

TEST_F(ObjExportCommands, AnAnimationFileWithoutAnimationsCountsAsMissing) {
    // Version 1, no animations.
    WriteData("anims/" + base + "_anim.bin", std::string("\1\0\0\0\0\0\0\0", 8));
    EXPECT_FALSE(zavObjExport::ExportPosed(("models/" + base + ".bin").c_str()));
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(ObjExportCommands, AFailedWriteIsReportedAndKeepsTheOldFile) {
    WriteAll(data / (base + "_node00.obj"), "the good old file");
    std::filesystem::create_directories(data / (base + "_node00.obj.tmp"));  // the temporary file cannot be made
    zavPrintCapture prints;
    // A failure partway does not undo what came before. The library, written first, stays beside
    // the old node file, so the folder can hold output from two different exports.
    EXPECT_FALSE(zavObjExport::ExportModel(("models/" + base + ".bin").c_str()));
    EXPECT_TRUE(prints.Contains("Couldn't write " + HostForm(data / (base + "_node00.obj")))) << prints.Text();
    EXPECT_EQ(Output(base + "_node00.obj"), "the good old file");
    // The files are written in order and the first failure stops the rest.
    EXPECT_TRUE(OutputExists(base + ".mtl"));
    EXPECT_FALSE(OutputExists(base + "_node01.obj"));
}

TEST_F(ObjExportCommands, OutputNamesThatLeaveTheFolderAreRefused) {
    // The names lead out in three ways: by a step up at the start, by an absolute path, and by
    // steps up hidden behind a folder. In the last case a good name comes first, so the check must
    // reach the later entries too.
    const std::vector<std::vector<zavObjExport::file_s>> cases = {
        {{"../escape.obj", "x"}},
        {{"/tmp/escape.obj", "x"}},
        {{"ok.obj", "x"}, {"sub/../../escape.obj", "x"}},
    };
    for (const auto &listed : cases) {
        Files files;
        for (const zavObjExport::file_s &f : listed) {
            files.Push(f);
        }
        zavPrintCapture prints;
        EXPECT_FALSE(zavObjExport::WriteFiles(files));
        EXPECT_TRUE(prints.Contains("zavObjExport: refusing ")) << prints.Text();
    }
    // Looks where the names would lead from either folder, because a relative name could be taken
    // from the base path or from the current folder.
    EXPECT_FALSE(std::filesystem::exists(data / "../escape.obj"));
    EXPECT_FALSE(std::filesystem::exists(out / "../escape.obj"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.obj"));
}

TEST_F(ObjExportCommands, ToolCommandsAreRegisteredInTheirOrder) {
    std::vector<std::string> tools;
    for (zavCmd *cmd = Cmd_First(); cmd != nullptr; cmd = cmd->Next()) {
        const std::string name = cmd->GetName();
        if (name == "convertobj" || name == "exportobj" || name == "exportanimobj" || name == "makesprite" ||
            name == "buildvis") {
            tools.push_back(name);
        }
    }
    // buildvis comes last once it is there.
    ASSERT_GE(tools.size(), 4u);
    // Compares the first four entries and leaves open what follows them. The size test above is
    // needed, since begin() + 4 on a shorter list would be out of range.
    EXPECT_EQ(std::vector<std::string>(tools.begin(), tools.begin() + 4),
              (std::vector<std::string>{"convertobj", "exportobj", "exportanimobj", "makesprite"}));
}

// ---------------------------------------------------------------------------
// Round trip: a one-node model exported posed (identity key) and converted
// back gives the same sections, indices and texture coordinates; the
// converter turns positions and normals 90 degrees about x, which the export
// does not undo.
TEST_F(ObjExport, APosedExportConvertsBackToTheSameModel) {
    zavMaterial *wood = Material("wood", zavVec4(1, 1, 1, 1));
    zavMaterial *metal = Material("metal", zavVec4(1, 1, 1, 1));
    // The four vertices differ from each other, and most t values are off the middle, so a swapped
    // corner or a t turned over once too often changes the result.
    const std::vector<testVertex> quad = {testVertex{256, 512, 768, 0.25f, 0.125f, 0, 0, 1},
                                          testVertex{-128, 0, 64, 1, 0, 0, 1, 0}, testVertex{0, 0, 0, 0, 1, 1, 0, 0},
                                          testVertex{512, 256, 0, 0.5f, 0.5f, 0, 0, -1}};
    builtModel model({{{}, {{{wood, {0, 1, 2, 0, 2, 3}, quad}, {metal, {2, 1, 0}, Row(3, 256)}}}}});
    Files files;
    zavObjExport::PosedFiles(*model, nullptr, "trip", files);
    // The posed files go out under the base path, where the converter looks for its input. The
    // library name inside trip.obj has no folder, so trip.mtl is found beside it.
    ASSERT_TRUE(zavObjExport::WriteFiles(files));
    zavFakeToolProgress quiet;
    ASSERT_TRUE(zavObjConverter::Convert("trip.obj", quiet));

    zavHalvoModel *back = zavModelManager::Load("trip.bin", false);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Nodes().Length(), 1u);
    const zavArray<modelSurface_s> &got = back->Nodes()[0].objects[0].surfaces;
    const zavArray<modelSurface_s> &want = (*model).Nodes()[0].objects[0].surfaces;
    ASSERT_EQ(got.Length(), want.Length());
    const float angle = 0.0174533f * 90.0f;
    // The same rounded angle as in the converter's turn. The expected values below are the
    // original ones turned once: (256, 512, 768) becomes about (256, -768, 512).
    const float s = std::sin(angle), c = std::cos(angle);
    for (unsigned k = 0; k < got.Length(); k++) {
        SCOPED_TRACE(k);
        // The converter orders a section's vertices by first use, so the
        // corners are compared through their indices.
        ASSERT_EQ(got[k].numIndices, want[k].numIndices);
        // The counts can agree because each exported vertex has its own v, vt and vn numbers. No
        // position is met with two different normals, so the converter has nothing to split.
        ASSERT_EQ(got[k].numVerts, want[k].numVerts);
        for (int i = 0; i < got[k].numIndices; i++) {
            // In "metal" the original indices are 2, 1, 0, and the converter numbers the same
            // corners 0, 1, 2. Comparing vertex by vertex would pair the wrong ones; corner i is
            // the same point on both sides.
            const modelVertex_s &g = got[k].vertices[got[k].indices[i]];
            const modelVertex_s &w = want[k].vertices[want[k].indices[i]];
            EXPECT_NEAR(g.xyz[0], w.xyz[0], 1e-3);
            EXPECT_NEAR(g.xyz[1], w.xyz[1] * c - w.xyz[2] * s, 1e-3);
            EXPECT_NEAR(g.xyz[2], w.xyz[1] * s + w.xyz[2] * c, 1e-3);
            EXPECT_NEAR(g.st[0], w.st[0], 1e-6);
            // t is turned over twice on the way: 0.125 is exported as 0.875, kept by the
            // converter, and turned back to 0.125 by the loader. The bind-pose export writes t as
            // loaded and would come back as 0.875.
            EXPECT_NEAR(g.st[1], w.st[1], 1e-6);
            EXPECT_NEAR(g.normal[1], w.normal[1] * c - w.normal[2] * s, 1e-6);
            EXPECT_NEAR(g.normal[2], w.normal[1] * s + w.normal[2] * c, 1e-6);
        }
    }
}

}  // namespace
