// OBJ to model conversion: OBJ and MTL files written here are converted and
// read back both byte by byte and with the real model loader; malformed
// lines, out-of-range indices and limits each give their warning and write
// nothing; the console command's arguments and registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "renderer/rendererFixtures.h"
#include "support/fakeToolProgress.h"
#include "support/fatalCapture.h"
#include "tools/objConvert.h"
#include "tools/toolCommands.h"
#include "tools/toolProgress.h"

namespace {

// A vertex as the file holds it: position, texture coordinate, normal.
struct fileVertex {
    // Offsets matter to the other helpers here: 0 to 2 hold the position, 3 and 4 the texture
    // coordinate, 5 to 7 the normal. Expect and the loader comparison index this array by those
    // numbers, so a change of order has to be made in them too.
    float v[8];
};

// The indices count from zero within the section's own vertices, not through the whole file. A
// second section therefore starts again at 0, as "metal" does in CrateSections.
struct fileSection {
    std::string material;
    std::vector<int> indices;
    std::vector<fileVertex> vertices;
};

// Decodes the converter's one-node, one-object layout; ok is false when the
// bytes do not follow it exactly.
struct rawModel {
    // The whole decoding happens here, front to back, because no part of the layout carries an
    // offset: a field can be found only by reading what comes before it. Tests check ok before
    // they look at sections, since a failed decoding leaves the sections read so far in place.
    explicit rawModel(const std::string &bytes) : b(bytes) {
        ok = I32() == 1;
        for (int i = 0; i < 6; i++) {
            ok = ok && F() == 0.0f;
        }
        ok = ok && I32() == 1;                              // nodes
        ok = ok && I32() == 0 && I32() == 1 && I32() == 1;  // children, variants, objects
        ok = ok && U16() == 0;                              // the variant list
        const int numSections = I32();
        // The loops over counts also test ok. A wild count taken from damaged bytes thus ends at
        // the first read past the end, instead of filling the vectors with zeros for as long as
        // the count says.
        for (int s = 0; s < numSections && ok; s++) {
            fileSection section;
            // A material name has no length in front of it; it runs up to a zero byte. The size
            // test keeps the loop inside the bytes when that zero is missing.
            while (pos < b.size() && b[pos] != '\0') {
                section.material += b[pos++];
            }
            // Steps over the zero byte. If the name ran to the end of the data, pos now lies one
            // past the size, and the triangle count read next fails and clears ok.
            pos++;
            const int numTris = I32();
            // The file counts triangles, not indices, hence the factor 3. The crate's "wood"
            // section has 2 triangles and so 6 indices of 16 bits, 12 bytes in all.
            for (int i = 0; i < numTris * 3 && ok; i++) {
                section.indices.push_back(U16());
            }
            const int numVerts = I32();
            for (int i = 0; i < numVerts && ok; i++) {
                fileVertex v;
                for (float &f : v.v) {
                    f = F();
                }
                section.vertices.push_back(v);
            }
            sections.push_back(section);
        }
        // Bytes left over are as wrong as missing ones. A converter that wrote an extra field at
        // the end would pass the reads above and be caught by this test.
        ok = ok && pos == b.size();
    }
    // Puts n bytes together with the lowest first, whatever the byte order of the machine: 00 01
    // 00 00 gives 256. n may be at most 4, as the result has 32 bits. A read that would pass the
    // end clears ok, returns 0 and leaves pos where it was.
    uint32_t Bytes(int n) {
        if (pos + size_t(n) > b.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            v |= uint32_t(uint8_t(b[pos + size_t(i)])) << (8 * i);
        }
        pos += size_t(n);
        return v;
    }
    // The step through int32_t brings the sign back: four bytes of FF give -1. U16 has no such
    // step, so 32768 stays 32768 here, although the model loader reads the same bits signed.
    int I32() { return int(int32_t(Bytes(4))); }
    int U16() { return int(Bytes(2)); }
    float F() {
        const uint32_t v = Bytes(4);
        float f;
        // Copies the bits rather than converting the value; a cast from uint32_t would turn the
        // bit pattern into a large whole number.
        std::memcpy(&f, &v, 4);
        return f;
    }

    std::string b;
    size_t pos = 0;
    bool ok = true;
    std::vector<fileSection> sections;
};

// The converter's turn of 90 degrees about x, in the same single precision.
void Rotate(const float in[3], float out[3]) {
    // The factor is a rounded pi / 180, so the cosine comes out as a tiny number and not as 0. The
    // expected values have to go through the same arithmetic to agree with the converter to the
    // last few bits. Apart from that rounding, (1, 2, 3) becomes (1, -3, 2).
    const float angle = 0.0174533f * 90.0f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    out[0] = in[0];
    // in and out must be different arrays: in[1] is needed again for out[2], after out[1] has been
    // written.
    out[1] = in[1] * c - in[2] * s;
    out[2] = in[1] * s + in[2] * c;
}

// The file vertex of OBJ values: position (OBJ units), texture, normal.
fileVertex Expect(float x, float y, float z, float s, float t, float nx, float ny, float nz) {
    // One OBJ unit is 256 units in the model file, so 0.5 becomes 128. The scale is applied to the
    // position alone; the normal is turned below but keeps its length.
    const float p[3] = {x * 256.0f, y * 256.0f, z * 256.0f};
    const float n[3] = {nx, ny, nz};
    fileVertex v;
    Rotate(p, v.v);
    v.v[3] = s;
    v.v[4] = t;
    // The normal lands in v[5] to v[7], behind the two texture numbers. Those go in as given,
    // because the converter leaves t as the OBJ file has it and the loader is the one to turn it
    // over.
    Rotate(n, v.v + 5);
    return v;
}

// Keeps what the converter reports while it works, so that a test can compare the messages and
// their order. Each text is copied into a string, and the caller's buffer may be reused after Show
// returns.
class RecordingProgress : public zavFakeToolProgress {
public:
    void Begin() override { begins++; }
    void Show(const char *text) override { lines.emplace_back(text); }
    int begins = 0;
    std::vector<std::string> lines;
};

class ObjConvert : public ::testing::Test {
protected:
    void SetUp() override {
        // The converter looks for its names under this path, so "models/crate.obj" means a file in
        // the scratch folder. The setting outlives the test object, and TearDown has to take it
        // back before the folder goes.
        Cvar_Set("zf_basepath", dir.Path().c_str());
        Cvar_Set("developer", 1);
    }
    void TearDown() override {
        // Loaded models are dropped here and not left to a later test, because rhi, where their
        // buffers were made, is destroyed with the fixture right after TearDown.
        zavModelManager::PurgeUnused();
        // A lexer left open by a test shows up here, whichever way the conversion ended. The
        // failure tests ask the same question earlier, to tie a leak to the input that caused it.
        EXPECT_EQ(zavParser::NumLexers(), 0);
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }

    void Write(const std::string &name, const std::string &text) { WriteAll(dir / name, text); }
    bool Exists(const std::string &name) const { return std::filesystem::exists(dir / name); }
    bool Convert(const char *name) { return zavObjConverter::Convert(name, progress); }

    // The warning of converting an OBJ text, which must write nothing.
    std::string Failure(const std::string &objText, const std::string &mtlText = "newmtl wood\n") {
        // The library is written with the OBJ file, and its default text is valid. With that
        // default, a failure can come only from the OBJ text under test.
        Write("models/bad.mtl", mtlText);
        Write("models/bad.obj", objText);
        // Several tests call this in a loop under the same names. An output left from an earlier
        // round would make the check for "nothing written" fail for the wrong reason.
        std::filesystem::remove(dir / "models/bad.bin");
        zavPrintCapture prints;
        EXPECT_FALSE(Convert("models/bad.obj"));
        EXPECT_FALSE(Exists("models/bad.bin"));
        EXPECT_FALSE(Exists("models/bad.bin.tmp"));
        EXPECT_EQ(zavParser::NumLexers(), 0);
        return prints.Text();
    }

    static void ExpectVertex(const fileVertex &got, const fileVertex &want, const char *where) {
        // EXPECT_FLOAT_EQ allows a few units in the last place, enough for the rounding of sine
        // and cosine. It does not end the test, so one run lists each component that differs.
        for (int k = 0; k < 8; k++) {
            EXPECT_FLOAT_EQ(got.v[k], want.v[k]) << where << " component " << k;
        }
    }

    FakeRHI rhi;  // the loader makes its buffers here
    zavScratchDir dir;
    RecordingProgress progress;
};

// Besides the geometry this holds lines the converter has to pass over without a warning: o, a
// bare g, s, l, and a comment with symbols and an unclosed quote. In a corner such as 4/2/1 the
// numbers select position 4, texture coordinate 2 and normal 1, counted from 1.
const char *const CRATE_OBJ =
    "# exported with odd symbols @ + \\ ! % and a \"quote\n"
    "mtllib crate.mtl\n"
    "o Cube.001\n"
    "g\n"
    "v 1 2 3\n"
    "v 4 5 6\n"
    "v 7 8 9\n"
    "v -1 0 0.5\n"
    "vt 0.25 0.75\n"
    "vt 0.5 0.5\n"
    "vt 1 0\n"
    "vn 0 0 1\n"
    "vn 0 1 0\n"
    "s off\n"
    "l 1 2\n"
    "usemtl wood\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "f 1/1/1 3/3/1 4/2/1 # a trailing comment\n"
    "usemtl metal\n"
    "f 4/2/2 3/1/2 2/3/2\n";

// The model takes just the names from the library. Kd, Ns and the map line, with its backslashes
// and plus sign, must be read past without harm. "unused" has no face in the OBJ file and still
// gets a section.
const char *const CRATE_MTL =
    "# three materials, one unused\n"
    "newmtl wood\n"
    "Kd 1 1 1\n"
    "map_Kd C:\\textures\\wood+old.png\n"
    "newmtl metal\n"
    "Ns 225.000000\n"
    "newmtl unused\n";

// What the crate must become: corners that put positions 2, 3 and 4 to other
// texture or normal indices in "metal" get copies of those positions.
std::vector<fileSection> CrateSections() {
    // Vertices are numbered by first use. The first face takes positions 1, 2, 3 as 0, 1, 2; the
    // second reuses 0 and 2 for its first two corners and adds position 4 as 3. Six corners thus
    // need four vertices.
    fileSection wood{"wood",
                     {0, 1, 2, 0, 2, 3},
                     {Expect(1, 2, 3, 0.25f, 0.75f, 0, 0, 1), Expect(4, 5, 6, 0.5f, 0.5f, 0, 0, 1),
                      Expect(7, 8, 9, 1, 0, 0, 0, 1), Expect(-1, 0, 0.5f, 0.5f, 0.5f, 0, 0, 1)}};
    // The face reads 4/2/2 3/1/2 2/3/2, so position 4 comes first and becomes index 0 of this
    // section. Its normal is number 2, (0, 1, 0), which is why the vertices of "wood" cannot serve
    // here.
    fileSection metal{"metal",
                      {0, 1, 2},
                      {Expect(-1, 0, 0.5f, 0.5f, 0.5f, 0, 1, 0), Expect(7, 8, 9, 0.25f, 0.75f, 0, 1, 0),
                       Expect(4, 5, 6, 1, 0, 0, 1, 0)}};
    fileSection unused{"unused", {}, {}};
    return {wood, metal, unused};
}

TEST_F(ObjConvert, WritesTheModelLayoutByteForByte) {
    Write("models/crate.obj", CRATE_OBJ);
    Write("models/crate.mtl", CRATE_MTL);
    zavPrintCapture prints;
    ASSERT_TRUE(Convert("models/crate.obj"));
    EXPECT_TRUE(prints.Contains("wrote ")) << prints.Text();
    EXPECT_FALSE(Exists("models/crate.bin.tmp"));

    rawModel raw(ReadAll(dir / "models/crate.bin"));
    // Ends the test when the bytes do not fit the layout, since the section list may then be cut
    // short. The size comparisons below stop it for the same reason before they index into both
    // lists.
    ASSERT_TRUE(raw.ok);
    const std::vector<fileSection> want = CrateSections();
    ASSERT_EQ(raw.sections.size(), want.size());
    for (size_t s = 0; s < want.size(); s++) {
        SCOPED_TRACE(want[s].material);
        EXPECT_EQ(raw.sections[s].material, want[s].material);
        EXPECT_EQ(raw.sections[s].indices, want[s].indices);
        ASSERT_EQ(raw.sections[s].vertices.size(), want[s].vertices.size());
        for (size_t v = 0; v < want[s].vertices.size(); v++) {
            ExpectVertex(raw.sections[s].vertices[v], want[s].vertices[v], "vertex");
        }
    }
}

TEST_F(ObjConvert, TheModelLoaderReadsTheResultBack) {
    Write("models/crate.obj", CRATE_OBJ);
    Write("models/crate.mtl", CRATE_MTL);
    ASSERT_TRUE(Convert("models/crate.obj"));

    zavHalvoModel *model = zavModelManager::Load("models/crate.bin", false);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Nodes().Length(), 1u);
    const modelNode_s &node = model->Nodes()[0];
    EXPECT_EQ(node.children.Length(), 0u);
    ASSERT_EQ(node.variants.Length(), 1u);
    EXPECT_EQ(node.variants[0], 0);
    ASSERT_EQ(node.objects.Length(), 1u);
    // The converter writes six zeros where the bounds go, and the loader passes them on as they
    // are. Code that uses the bounds of a converted model gets an empty box at the origin.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(model->Bounds()[i], 0.0f);
    }

    const std::vector<fileSection> want = CrateSections();
    const zavArray<modelSurface_s> &surfaces = node.objects[0].surfaces;
    ASSERT_EQ(surfaces.Length(), want.size());
    for (unsigned s = 0; s < surfaces.Length(); s++) {
        SCOPED_TRACE(want[s].material);
        const modelSurface_s &surf = surfaces[s];
        // The loader keeps no vertices for a section without triangles.
        const size_t numVerts = want[s].indices.empty() ? 0 : want[s].vertices.size();
        ASSERT_EQ(surf.numVerts, static_cast<int>(numVerts));
        ASSERT_EQ(surf.numIndices, static_cast<int>(want[s].indices.size()));
        for (int i = 0; i < surf.numIndices; i++) {
            EXPECT_EQ(surf.indices[i], want[s].indices[size_t(i)]);
        }
        for (int v = 0; v < surf.numVerts; v++) {
            const modelVertex_s &got = surf.vertices[v];
            const float *w = want[s].vertices[size_t(v)].v;
            for (int k = 0; k < 3; k++) {
                EXPECT_FLOAT_EQ(got.xyz[k], w[k]);
                EXPECT_FLOAT_EQ(got.normal[k], w[5 + k]);
            }
            EXPECT_FLOAT_EQ(got.st[0], w[3]);
            EXPECT_FLOAT_EQ(got.st[1], 1.0f - w[4]);  // the loader turns t over
        }
    }
}

TEST_F(ObjConvert, AVertexOneTwoThreeIsScaledAndTurned) {
    Write("models/one.mtl", "newmtl m\n");
    // The three corners are the same, so they fold into one vertex with the indices 0, 0, 0. A
    // triangle without area is accepted, which lets this and other tests get by with a single
    // point.
    Write("models/one.obj", "mtllib one.mtl\nv 1 2 3\nvt 0 0\nvn 0 0 1\nusemtl m\nf 1/1/1 1/1/1 1/1/1\n");
    ASSERT_TRUE(Convert("models/one.obj"));
    rawModel raw(ReadAll(dir / "models/one.bin"));
    ASSERT_TRUE(raw.ok);
    ASSERT_EQ(raw.sections.size(), 1u);
    ASSERT_EQ(raw.sections[0].vertices.size(), 1u);
    const float *v = raw.sections[0].vertices[0].v;
    // Worked by hand instead of through Expect, to check that helper as well: (1, 2, 3) times 256
    // is (256, 512, 768), and the turn makes it (256, -768, 512). The tolerance covers the cosine
    // that is not quite 0.
    EXPECT_NEAR(v[0], 256.0f, 1e-3);
    EXPECT_NEAR(v[1], -768.0f, 1e-3);
    EXPECT_NEAR(v[2], 512.0f, 1e-3);
    EXPECT_EQ(raw.sections[0].indices, (std::vector<int>{0, 0, 0}));
}

TEST_F(ObjConvert, ACornerTwoThreeFourTakesPositionTextureAndNormalByNumber) {
    Write("models/pick.mtl", "newmtl m\n");
    // The three lists have different lengths, 2, 3 and 4, and the first corner takes the last
    // entry of each. Swapping two of the numbers would read another value or run off a list. The
    // third corner repeats the first and must get index 0 again.
    Write("models/pick.obj",
          "mtllib pick.mtl\n"
          "v 1 0 0\nv 2 0 0\n"
          "vt 0.1 0.1\nvt 0.2 0.2\nvt 0.3 0.3\n"
          "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvn 0 0 -1\n"
          "usemtl m\nf 2/3/4 1/1/1 2/3/4\n");
    ASSERT_TRUE(Convert("models/pick.obj"));
    rawModel raw(ReadAll(dir / "models/pick.bin"));
    ASSERT_TRUE(raw.ok);
    ASSERT_EQ(raw.sections.size(), 1u);
    EXPECT_EQ(raw.sections[0].indices, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(raw.sections[0].vertices.size(), 2u);
    ExpectVertex(raw.sections[0].vertices[0], Expect(2, 0, 0, 0.3f, 0.3f, 0, 0, -1), "2/3/4");
    ExpectVertex(raw.sections[0].vertices[1], Expect(1, 0, 0, 0.1f, 0.1f, 1, 0, 0), "1/1/1");
}

TEST_F(ObjConvert, APositionUsedWithTwoNormalsBecomesTwoVertices) {
    Write("models/split.mtl", "newmtl m\n");
    // Nine corners give six vertices. The first face makes 0, 1, 2; in the second, position 5
    // comes with the other normal and becomes 3, then positions 3 and 4 become 4 and 5. The third
    // face adds nothing and reads 5, 3, 4.
    Write("models/split.obj",
          "mtllib split.mtl\n"
          "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\n"
          "vt 0 0\nvn 0 0 1\nvn 1 0 0\n"
          "usemtl m\n"
          "f 5/1/1 1/1/1 2/1/1\n"
          "f 5/1/2 3/1/2 4/1/2\n"
          "f 4/1/2 5/1/2 3/1/2\n");
    ASSERT_TRUE(Convert("models/split.obj"));
    rawModel raw(ReadAll(dir / "models/split.bin"));
    ASSERT_TRUE(raw.ok);
    ASSERT_EQ(raw.sections.size(), 1u);
    // The second group of position 5 is one new vertex, shared by its corners.
    EXPECT_EQ(raw.sections[0].indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 3, 4}));
    ASSERT_EQ(raw.sections[0].vertices.size(), 6u);
    ExpectVertex(raw.sections[0].vertices[0], Expect(5, 0, 0, 0, 0, 0, 0, 1), "position 5, first normal");
    ExpectVertex(raw.sections[0].vertices[3], Expect(5, 0, 0, 0, 0, 1, 0, 0), "position 5, second normal");
}

TEST_F(ObjConvert, FacesWithoutALibraryMaterialAreLeftOut) {
    Write("models/loose.mtl", "newmtl a\nnewmtl b\nnewmtl c\n");
    // Two faces have no usable material: one stands before any usemtl, the other follows a name
    // the library lacks. They are counted in one message and dropped, and the conversion still
    // succeeds. The sections keep the library's order, so "b" stays second between two empty ones.
    Write("models/loose.obj",
          "mtllib loose.mtl\nv 0 0 0\nvt 0 0\nvn 0 0 1\n"
          "f 1/1/1 1/1/1 1/1/1\n"  // before any usemtl
          "usemtl nothere\nf 1/1/1 1/1/1 1/1/1\n"
          "usemtl b\nf 1/1/1 1/1/1 1/1/1\n");
    zavPrintCapture prints;
    ASSERT_TRUE(Convert("models/loose.obj"));
    EXPECT_TRUE(prints.Contains("2 faces use no material of the library")) << prints.Text();
    rawModel raw(ReadAll(dir / "models/loose.bin"));
    ASSERT_TRUE(raw.ok);
    ASSERT_EQ(raw.sections.size(), 3u);
    EXPECT_EQ(raw.sections[0].material, "a");
    EXPECT_EQ(raw.sections[0].indices.size(), 0u);
    EXPECT_EQ(raw.sections[0].vertices.size(), 0u);
    EXPECT_EQ(raw.sections[1].indices, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(raw.sections[2].indices.size(), 0u);
}

TEST_F(ObjConvert, OutputNameIsCutAtTheFirstDot) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"models/crate.obj", "models/crate.bin"},
        {"models/crate.old.obj", "models/crate.bin"},
        {"models/crate", "models/crate.bin"},
        {"crate.obj", "crate.bin"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(zavObjConverter::OutputName(c.in).c_str(), c.out) << c.in;
    }
    // An OBJ file holding nothing but its library line is enough for a conversion. The result is a
    // model whose one section is empty.
    Write("models/crate.old.obj", "mtllib crate.mtl\n");
    Write("models/crate.mtl", "newmtl m\n");
    ASSERT_TRUE(Convert("models/crate.old.obj"));
    EXPECT_TRUE(Exists("models/crate.bin"));
    EXPECT_FALSE(Exists("models/crate.old.bin"));
}

TEST_F(ObjConvert, ALibraryBesideABareNameIsFoundAtTheTop) {
    // A library is looked for in the folder of the OBJ file. This name has no folder part, so the
    // place to look is the base path itself.
    Write("top.obj", "mtllib top.mtl\nv 0 0 0\nvt 0 0\nvn 0 0 1\nusemtl m\nf 1/1/1 1/1/1 1/1/1\n");
    Write("top.mtl", "newmtl m\n");
    ASSERT_TRUE(Convert("top.obj"));
    rawModel raw(ReadAll(dir / "top.bin"));
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ(raw.sections.size(), 1u);
}

TEST_F(ObjConvert, ShowsEachStepAsItGoes) {
    Write("models/one.mtl", "newmtl m\n");
    Write("models/one.obj", "mtllib one.mtl\nv 1 2 3\nvt 0 0\nvn 0 0 1\nusemtl m\nf 1/1/1 1/1/1 1/1/1\n");
    ASSERT_TRUE(Convert("models/one.obj"));
    EXPECT_EQ(progress.begins, 1);
    // The six input lines are reported with numbers from 1. The corner check counts from 0 up to
    // one below the total, and its unit is the corner: one triangle gives three steps. The file is
    // announced last.
    const std::vector<std::string> want = {"Parsing .obj file line## 1",
                                           "Parsing .obj file line## 2",
                                           "Parsing .obj file line## 3",
                                           "Parsing .obj file line## 4",
                                           "Parsing .obj file line## 5",
                                           "Parsing .obj file line## 6",
                                           "Checking face## 0000/0003 for shared indexes",
                                           "Checking face## 0001/0003 for shared indexes",
                                           "Checking face## 0002/0003 for shared indexes",
                                           "Writing models/one.bin"};
    EXPECT_EQ(progress.lines, want);
}

TEST_F(ObjConvert, AMissingObjWritesNothing) {
    zavPrintCapture prints;
    EXPECT_FALSE(Convert("models/none.obj"));
    EXPECT_FALSE(Exists("models/none.bin"));
    // The converter adds no message under its own name when the OBJ file cannot be found.
    EXPECT_FALSE(prints.Contains("zavObjConverter"));
}

TEST_F(ObjConvert, AMissingLibraryKeepsTheOldModel) {
    Write("models/crate.bin", "the good old model");
    // The vertex stands before the library line, so the conversion is already under way when the
    // library turns out to be missing. The message gives the name joined to the OBJ file's folder,
    // not the bare name from the line.
    Write("models/crate.obj", "v 0 0 0\nmtllib missing.mtl\n");
    zavPrintCapture prints;
    EXPECT_FALSE(Convert("models/crate.obj"));
    EXPECT_TRUE(prints.Contains("models/missing.mtl not found\n")) << prints.Text();
    EXPECT_EQ(ReadAll(dir / "models/crate.bin"), "the good old model");
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(ObjConvert, AFailedWriteIsReportedAndKeepsTheOldModel) {
    Write("models/crate.obj", CRATE_OBJ);
    Write("models/crate.mtl", CRATE_MTL);
    Write("models/crate.bin", "the good old model");
    std::filesystem::create_directories(dir / "models/crate.bin.tmp");  // the temporary file cannot be made
    zavPrintCapture prints;
    // The input is good, and the conversion fails at its last step. New bytes go to the .tmp name
    // first, so the finished model from before is untouched when that name cannot be opened.
    EXPECT_FALSE(Convert("models/crate.obj"));
    EXPECT_TRUE(prints.Contains("Couldn't write")) << prints.Text();
    EXPECT_FALSE(prints.Contains("wrote "));
    EXPECT_EQ(ReadAll(dir / "models/crate.bin"), "the good old model");
}

TEST_F(ObjConvert, NamesLeavingTheBasePathAreRefused) {
    Write("outside.mtl", "newmtl m\n");
    // Joined to the folder of the OBJ file this gives models/../../outside.mtl. The first step up
    // leaves models, the second leaves the base path. The OBJ file's own name is fine, so the
    // check has to be made on the library's name as well.
    Write("models/x.obj", "mtllib \"../../outside.mtl\"\n");
    struct Case {
        const char *name, *message;
    } cases[] = {
        {"../models/x.obj", "refusing ../models/x.obj"},
        {"/etc/x.obj", "refusing /etc/x.obj"},
        {"models/x.obj", "refusing the library models/../../outside.mtl"},
    };
    for (const Case &c : cases) {
        zavPrintCapture prints;
        EXPECT_FALSE(Convert(c.name)) << c.name;
        EXPECT_TRUE(prints.Contains(c.message)) << prints.Text();
    }
    EXPECT_FALSE(Exists("models/x.bin"));
}

TEST_F(ObjConvert, MalformedLinesAreNamedAndWriteNothing) {
    const std::string head = "mtllib bad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl wood\n";
    struct Case {
        // Some bodies look harmless: a face may not go on in the next line, an exponent such as
        // 1.5e-3 is not taken as a number, and corners must give all three indices. A position can
        // also be a readable number and still be refused for its size.
        std::string body;
        int line;  // in the whole file
        const char *message;
    } cases[] = {
        {"f 1/1/1 2/1/1\nv 0 0 0\n", 8, "corner 3 of the face is not position/texture/normal"},
        {"f 1//1 2//1 3//1\n", 8, "corner 1 of the face is not position/texture/normal"},
        {"f 1 2 3\n", 8, "corner 1 of the face is not position/texture/normal"},
        {"f 1/1 2/1 3/1\n", 8, "corner 1 of the face is not position/texture/normal"},
        {"f 1/1/1 2/1/1 3/1/\n", 8, "corner 3 of the face is not position/texture/normal"},
        {"f 1/1/1 2/1/1\n3/1/1\n", 8, "corner 3 of the face is not position/texture/normal"},
        {"f 1/1/1 2/1/1 3/1/1 1/1/1\n", 8, "the face has more than three corners"},
        {"f 0/1/1 2/1/1 3/1/1\n", 8, "corner 1 of the face has the index 0: only indices from 1"},
        {"f -1/-1/-1 -2/-1/-1 -3/-1/-1\n", 8, "corner 1 of the face has the index -1: only indices from 1"},
        {"f 1.5/1/1 2/1/1 3/1/1\n", 8, "corner 1 of the face has a bad index \"1.5\""},
        {"f 99999999999/1/1 2/1/1 3/1/1\n", 8, "corner 1 of the face has a bad index \"99999999999\""},
        {"\nf 1/1/1 2/1/1 4/1/1\n", 9, "position 4 does not exist (3 positions)"},
        {"f 1/2/1 2/1/1 3/1/1\n", 8, "texture coordinate 2 does not exist (1 texture coordinates)"},
        {"f 1/1/1 2/1/1 3/1/7\n", 8, "normal 7 does not exist (1 normals)"},
        {"v 1 2\nv 3 4 5\n", 8, "\"v\" needs 3 numbers"},
        {"v 1 2 abc\n", 8, "\"v\" needs 3 numbers"},
        {"v 1.5e-3 2 3\n", 8, "\"v\" needs 3 numbers"},
        {"v 1-2 2 3\n", 8, "\"v\" needs 3 numbers"},
        {"v " + std::string(60, '9') + " 0 0\n", 8, "\"v\" needs 3 numbers"},
        {"v 100000000000000000000000000000000000000 0 0\n", 8, "the position is too large"},
        {"vt 0.5\n", 8, "\"vt\" needs 2 numbers"},
        {"vn 0 0 x\n", 8, "\"vn\" needs 3 numbers"},
        {"usemtl\nf 1/1/1 2/1/1 3/1/1\n", 8, "\"usemtl\" needs a material name"},
        {"usemtl /\n", 8, "\"usemtl\" needs a material name"},
        {"mtllib\n", 8, "\"mtllib\" needs a file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = Failure(head + c.body);
        // File, line and message are searched for as one string. A right message with the wrong
        // line, or the two in separate warnings, would not match.
        const std::string where = "models/bad.obj, line " + std::to_string(c.line) + ": ";
        EXPECT_NE(text.find(where + c.message), std::string::npos) << text;
    }
}

TEST_F(ObjConvert, AMalformedLibraryLineIsNamed) {
    const std::string text = Failure("mtllib bad.mtl\n", "# lib\nnewmtl wood\n\nnewmtl\n");
    EXPECT_NE(text.find("models/bad.mtl, line 4: \"newmtl\" needs a material name"), std::string::npos) << text;
}

TEST_F(ObjConvert, SyntaxTheLexerRefusesIsAWarningNamingTheFile) {
    Write("models/bad.mtl", "newmtl wood\n");
    // The same symbol is harmless in the crate's first line, where it stands in a comment. Here it
    // follows three good numbers, and it is the lexer and not the converter's own checks that
    // objects.
    Write("models/bad.obj", "mtllib bad.mtl\nv 0 0 0 @\n");
    const std::string message = DamagedLoadWarning([&] { Convert("models/bad.obj"); });
    // rfind with position 0 can match at the start alone, so the text must begin with the file
    // name.
    EXPECT_EQ(message.rfind("models/bad.obj :", 0), 0u) << message;
    EXPECT_NE(message.find("(line = 2"), std::string::npos) << message;
    EXPECT_EQ(zavParser::NumLexers(), 0);
    EXPECT_FALSE(Exists("models/bad.bin"));
}

TEST_F(ObjConvert, InputBeyondTheLimitsIsRefused) {
    const int max = zavObjConverter::MAX_ENTRIES;
    struct Case {
        std::string line;
        const char *message;
    } cases[] = {
        {"v 0 0 0\n", "more than 60000 positions"},
        {"vt 0 0\n", "more than 60000 texture coordinates"},
        {"vn 0 0 1\n", "more than 60000 normals"},
    };
    for (const Case &c : cases) {
        std::string body = "mtllib bad.mtl\n";
        for (int i = 0; i <= max; i++) {
            body += c.line;
        }
        const std::string text = Failure(body);
        EXPECT_NE(text.find("line " + std::to_string(max + 2) + ": " + c.message), std::string::npos) << text;
    }

    std::string faces = "mtllib bad.mtl\nv 0 0 0\nvt 0 0\nvn 0 0 1\nusemtl wood\n";
    for (int i = 0; i <= max / 3; i++) {
        faces += "f 1/1/1 1/1/1 1/1/1\n";
    }
    const std::string text = Failure(faces);
    EXPECT_NE(text.find("line " + std::to_string(5 + max / 3 + 1) + ": more than 60000 face corners"),
              std::string::npos)
        << text;
}

// Vertex indices are 16-bit numbers the loader reads signed: 32768 vertices
// fit a section, one more does not.
TEST_F(ObjConvert, ASectionHoldsAtMost32768Vertices) {
    for (int extra = 0; extra < 2; extra++) {
        // Both sizes stay below 60000 positions and 60000 corners, so the section limit is the one
        // that decides.
        const int numVerts = zavObjConverter::MAX_SECTION_VERTICES + extra;
        std::string text = "mtllib big.mtl\nvt 0 0\nvn 0 0 1\nusemtl m\n";
        for (int i = 0; i < numVerts; i++) {
            text += "v " + std::to_string(i) + " 0 0\n";
        }
        for (int i = 0; i < numVerts; i += 3) {
            const int a = i + 1;
            // The last face repeats the last position when the count is not a multiple of 3. For
            // 32768 vertices the final i is 32766, and the corners are 32767, 32768 and 32768
            // again. Each position is used, and none beyond the end is named.
            const int b = std::min(i + 2, numVerts);
            const int c = std::min(i + 3, numVerts);
            text += "f " + std::to_string(a) + "/1/1 " + std::to_string(b) + "/1/1 " + std::to_string(c) + "/1/1\n";
        }
        Write("models/big.mtl", "newmtl m\n");
        Write("models/big.obj", text);
        zavPrintCapture prints;
        if (extra == 0) {
            ASSERT_TRUE(Convert("models/big.obj")) << prints.Text();
            zavHalvoModel *model = zavModelManager::Load("models/big.bin", false);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->Nodes()[0].objects[0].surfaces[0].numVerts, numVerts);
            // Clears the output of the first round; otherwise the second round would find this
            // file and could not tell that nothing was written.
            std::filesystem::remove(dir / "models/big.bin");
        } else {
            EXPECT_FALSE(Convert("models/big.obj"));
            EXPECT_TRUE(prints.Contains("models/big.obj: material m has more than 32768 vertices")) << prints.Text();
            EXPECT_FALSE(Exists("models/big.bin"));
        }
    }
}

TEST_F(ObjConvert, TheCommandTakesExactlyOneArgument) {
    zavTools_LinkCommands();
    Write("models/crate.obj", CRATE_OBJ);
    Write("models/crate.mtl", CRATE_MTL);
    // Too few and too many arguments must both print the usage line and nothing else, as the whole
    // captured text is compared.
    for (const char *line : {"convertobj", "convertobj models/crate.obj extra"}) {
        zavPrintCapture prints;
        Cmd_Execute(line);
        EXPECT_EQ(prints.Text(), "convertobj <file.obj>\n") << line;
    }
    EXPECT_FALSE(Exists("models/crate.bin"));
    Cmd_Execute("convertobj models/crate.obj");
    EXPECT_TRUE(rawModel(ReadAll(dir / "models/crate.bin")).ok);
}

TEST_F(ObjConvert, ToolCommandsAreRegisteredInTheirOrder) {
    zavTools_LinkCommands();
    std::vector<std::string> tools;
    // Other parts of the program may register commands in the same list. The filter keeps the tool
    // commands and leaves their order as the walk meets them.
    for (zavCmd *cmd = Cmd_First(); cmd != nullptr; cmd = cmd->Next()) {
        const std::string name = cmd->GetName();
        if (name == "convertobj" || name == "exportobj" || name == "exportanimobj" || name == "makesprite" ||
            name == "buildvis") {
            tools.push_back(name);
        }
    }
    EXPECT_EQ(tools, (std::vector<std::string>{"convertobj", "exportobj", "exportanimobj", "makesprite", "buildvis"}));
}

}  // namespace
