// Lens flares: ".zlf" parsing with fixture packages, caching by file name,
// missing and malformed files, loading at start-up, and the quads drawn along
// the line through the screen centre on a recording render state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fakeRHI.h"
#include "framework/parser.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "rendererFixtures.h"
#include "support/fatalCapture.h"

namespace {

// A view whose planes all pass and whose projection is a fixed point.
class TestView : public zavLensFlareView {
public:
    // Returns whatever the case stored in planes, so a case can make a single plane reject the
    // flare by overwriting that entry and leaving the other five alone.
    zavPlane FrustumPlane(int i) const override { return planes[i]; }
    // Ignores the point it is given. The world position passed to Draw therefore matters to the
    // plane checks alone, while the position on screen comes from the member point.
    zavVec2 ProjectPoint(const zavVec3 &) const override { return point; }

    zavPlane planes[6];
    zavVec2 point;
};

// The text of lensflares/fx.zmat, so the blocks are reached as lensflares/fx/glow and
// lensflares/fx/ring. Blending is on in glow and off in ring, which lets a recorded draw show
// through its blend flag that glow was bound.
const char *const s_materials =
    "material glow { blend }\n"
    "material ring { }\n";

class LensFlare : public ::testing::Test {
protected:
    // The textures come up before the materials because the built-in materials sample them. The
    // member rhi already exists here, since a fixture's members are constructed before SetUp runs.
    void SetUp() override {
        renderResources.Init();
        materialManager.Init();
    }
    void TearDown() override {
        // Undoes SetUp in reverse. Flares hold references to materials and materials hold
        // references to textures, so the definitions go first and the textures last.
        zavLensFlares::Shutdown();
        materialManager.Release();
        renderResources.Release();
        // Start-up lists every package's "lensflares/": each test sees only its own.
        zavPakFile::Shutdown();
    }

    // The fatal message of loading a definition, with the parser left clean.
    static std::string LoadError(const char *name) {
        return DamagedLoadWarning([&] { zavLensFlares::Load(name); });
    }

    // A definition of the given scales, every flare with the material "glow".
    static zavLensFlares *Flares(const std::string &name, std::initializer_list<float> scales) {
        // The count is taken from the list, so the header and the number of blocks agree. {4, 8}
        // gives "numlensflares 2" and two blocks, the first with "scale 4.000000", as
        // std::to_string writes six decimals.
        std::string text = "numlensflares " + std::to_string(scales.size()) + "\n";
        for (float s : scales) {
            text += "{ material \"lensflares/fx/glow\" scale " + std::to_string(s) + " }\n";
        }
        // The definition and its material file travel in one package, so the material name in the
        // blocks resolves while the definition loads.
        MountedPak pak({{"lensflares/" + name, text}, {"lensflares/fx.zmat", s_materials}});
        return zavLensFlares::Load(("lensflares/" + name).c_str());
    }

    // Holds the recorded draws that the cases inspect. As a member it outlives TearDown, so
    // releasing the renderer still has a render interface to call.
    FakeRHI rhi;
};

TEST_F(LensFlare, ParsesFlareBlocks) {
    // Mixes what the parser has to step over with what it has to keep: a comment, an unknown
    // statement with arguments, a stray semicolon and comma, and an unknown key inside a block.
    // The second block also puts scale before material, as the keys may come in either order.
    MountedPak pak({{"lensflares/sun.zlf",
                     "// the sun\n"
                     "version 3 \"ignored\" ;\n"
                     "numlensflares 3\n"
                     "{ material \"lensflares/fx/glow\" scale 32 offset 0.5 }\n"
                     "{ scale 1.5 junk 7 \"text\" , material \"lensflares/fx/ring\" }\n"
                     "{ }\n"},
                    {"lensflares/fx.zmat", s_materials}});
    zavLensFlares *def = zavLensFlares::Load("lensflares/sun.zlf");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->Name(), "lensflares/sun.zlf");
    EXPECT_TRUE(def->IsLoaded());
    ASSERT_EQ(def->NumFlares(), 3);

    const zavLensFlare *f0 = def->GetFlare(0);
    EXPECT_FLOAT_EQ(f0->scale, 32.0f);
    EXPECT_FLOAT_EQ(f0->offset, 0.5f);
    ASSERT_NE(f0->material.Get(), nullptr);
    EXPECT_STREQ(f0->material->Name(), "lensflares/fx/glow");
    // Compares pointers, not names: the flare shares the object in the material manager's cache
    // and has no copy of its own.
    EXPECT_EQ(def->GetFlare(1)->material.Get(), materialManager.FindCached("lensflares/fx/ring"));
    EXPECT_FLOAT_EQ(def->GetFlare(1)->scale, 1.5f);
    // Omitted values stay 0 and no material.
    EXPECT_FLOAT_EQ(def->GetFlare(2)->scale, 0.0f);
    EXPECT_FLOAT_EQ(def->GetFlare(2)->offset, 0.0f);
    EXPECT_EQ(def->GetFlare(2)->material.Get(), nullptr);
    // An index past the end and a negative one both give null, so a caller can test the result
    // without first asking for the count.
    EXPECT_EQ(def->GetFlare(3), nullptr);
    EXPECT_EQ(def->GetFlare(-1), nullptr);

    // A repeated Load returns the object already cached. Find gives the same object, and its
    // lookup respects case, so Sun.zlf is a different name from sun.zlf.
    EXPECT_EQ(zavLensFlares::Load("lensflares/sun.zlf"), def);
    EXPECT_EQ(zavLensFlares::Find("lensflares/sun.zlf"), def);
    EXPECT_EQ(zavLensFlares::Find("lensflares/Sun.zlf"), nullptr);
}

TEST_F(LensFlare, UnknownMaterialIsTheDefaultMaterial) {
    // No package holds lensflares/none.zmat. A material that is named but cannot be found becomes
    // the default material, whereas a block that names none keeps a null one and is not drawn.
    MountedPak pak({{"lensflares/nomat.zlf", "numlensflares 1 { material \"lensflares/none/x\" }"}});
    zavLensFlares *def = zavLensFlares::Load("lensflares/nomat.zlf");
    ASSERT_EQ(def->NumFlares(), 1);
    EXPECT_EQ(def->GetFlare(0)->material.Get(), materialManager.defaultMaterial.Get());
}

TEST_F(LensFlare, CountBelowOneLeavesTheDefinitionEmptyAndUnloaded) {
    // A count below one ends the file, also after an earlier count filled flares.
    for (const char *count : {"0", "-4"}) {
        SCOPED_TRACE(count);
        const std::string file = std::string("lensflares/count") + count + ".zlf";
        // The block after the count is well formed, so the empty result comes from the count and
        // not from a parse error.
        MountedPak pak({{file, std::string("numlensflares ") + count + " { scale 4 }"}});
        zavLensFlares *def = zavLensFlares::Load(file.c_str());
        EXPECT_EQ(def->NumFlares(), 0);
        EXPECT_FALSE(def->IsLoaded());
        const std::string after = std::string("lensflares/after") + count + ".zlf";
        // The first count has already stored one flare when the second count arrives. The
        // definition must then drop that flare, or a file could end up unloaded but still
        // drawable.
        MountedPak again({{after, std::string("numlensflares 1 { scale 4 } numlensflares ") + count + " { }"}});
        zavLensFlares *twice = zavLensFlares::Load(after.c_str());
        EXPECT_EQ(twice->NumFlares(), 0);
        EXPECT_FALSE(twice->IsLoaded());
    }
    // Stopping at the count leaves part of the text unread. The parser must be closed on that
    // early way out too, or the lexer would stay open for the next file.
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(LensFlare, MissingFileIsCachedEmptyAndWarnsOnce) {
    // Has to exist before the first Load, as the warning it counts is printed there.
    PrintLog log;
    zavLensFlares *def = zavLensFlares::Load("lensflares/absent.zlf");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->NumFlares(), 0);
    EXPECT_FALSE(def->IsLoaded());
    // A file that appears later is not read: the empty entry stays.
    MountedPak pak({{"lensflares/absent.zlf", "numlensflares 1 { scale 2 }"}});
    EXPECT_EQ(zavLensFlares::Load("lensflares/absent.zlf"), def);
    EXPECT_EQ(def->NumFlares(), 0);
    int warnings = 0;
    for (const std::string &t : PrintLog::Texts()) {
        warnings += t.find("lensflares/absent.zlf not found") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
    TestView view;
    // A point on screen with planes that all pass, so the empty definition is the one reason left
    // for drawing nothing.
    view.point = zavVec2(10, 10);
    zavLensFlares::Draw(def, zavVec3(0, 0, 0), view);
    EXPECT_TRUE(rhi.draws.empty());
}

TEST_F(LensFlare, MalformedFilesAreRefusedWithAWarning) {
    // Each text is a single line with one fault. A bare numlensflares reports an empty token,
    // hence the message starting with a space. The last two cases ask for more blocks than the
    // remaining text has room for: three blocks need at least six characters and "{}{}" has four.
    // A huge count is refused the same way and never becomes an allocation.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"numlensflares x", "x is not a number"},
        {"numlensflares", " is not a number"},
        {"numlensflares 2 { } scale", "Expected"},
        {"numlensflares 1 ( )", "Expected"},
        {"numlensflares 1 { scale x }", "x is not a float"},
        {"numlensflares 1 { offset }", "} is not a float"},
        {"numlensflares 1 { material glow }", "Expected a string"},
        {"numlensflares 1 { scale 2", "lens flare block is not closed"},
        {"numlensflares 2000000000 { } { }", "numlensflares 2000000000 is more than the file holds"},
        {"numlensflares 3 {}{}", "numlensflares 3 is more than the file holds"},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].text);
        // Needs its own name per case, because a refused file stays cached under its name and a
        // second text with the same name would not be read.
        const std::string file = "lensflares/bad" + std::to_string(i) + ".zlf";
        MountedPak pak({{file, cases[i].text}});
        const std::string message = LoadError(file.c_str());
        // rfind with position 0 can match at the start alone, so this checks that the message
        // begins with the file name.
        EXPECT_EQ(message.rfind(file + " : ", 0), 0u) << message;
        EXPECT_NE(message.find(cases[i].message), std::string::npos) << message;
        EXPECT_NE(message.find("(line = 1, pos = "), std::string::npos) << message;
        // Refused whole: the definition is empty, as for a missing file.
        EXPECT_EQ(zavLensFlares::Load(file.c_str())->NumFlares(), 0);
        EXPECT_FALSE(zavLensFlares::Load(file.c_str())->IsLoaded());
    }
}

TEST_F(LensFlare, LongNamesAreCachedSafely) {
    // The name is 11 + 200 + 4 = 215 characters long, and it is still loaded and cached in full.
    const std::string file = "lensflares/" + std::string(200, 'l') + ".zlf";
    MountedPak pak({{file, "numlensflares 1 { scale 2 }"}});
    zavLensFlares *def = zavLensFlares::Load(file.c_str());
    EXPECT_EQ(def->NumFlares(), 1);
    EXPECT_EQ(zavLensFlares::Load(file.c_str()), def);
    // Longer than a cache key holds: missing, cached empty, found again.
    const std::string absent = "lensflares/" + std::string(3000, 'a') + ".zlf";
    zavLensFlares *empty = zavLensFlares::Load(absent.c_str());
    EXPECT_EQ(empty->NumFlares(), 0);
    EXPECT_EQ(zavLensFlares::Load(absent.c_str()), empty);
    // A null name is treated as the empty name, so both calls end at the same cached entry.
    EXPECT_EQ(zavLensFlares::Load(nullptr), zavLensFlares::Load(""));
}

TEST_F(LensFlare, InitLoadsEveryZlfUnderTheDirectory) {
    // The last two entries have text that would be refused if parsed. They differ from the first
    // two in extension and in directory, so each shows one of the conditions that start-up filters
    // on.
    MountedPak pak({{"lensflares/a.zlf", "numlensflares 1 { scale 1 }"},
                    {"lensflares/b.zlf", "numlensflares 2 { } { }"},
                    {"lensflares/notes.txt", "numlensflares x"},
                    {"other/c.zlf", "numlensflares x"}});
    zavLensFlares::Init();
    ASSERT_NE(zavLensFlares::Find("lensflares/a.zlf"), nullptr);
    ASSERT_NE(zavLensFlares::Find("lensflares/b.zlf"), nullptr);
    EXPECT_EQ(zavLensFlares::Find("lensflares/b.zlf")->NumFlares(), 2);
    EXPECT_EQ(zavLensFlares::Find("lensflares/notes.txt"), nullptr);
    EXPECT_EQ(zavLensFlares::Find("other/c.zlf"), nullptr);
    // A second start-up (renderer restart) keeps the cached definitions.
    zavLensFlares *a = zavLensFlares::Find("lensflares/a.zlf");
    // Reloading would make new objects and leave pointers taken after the first start-up dangling,
    // so the same pointer must come back.
    zavLensFlares::Init();
    EXPECT_EQ(zavLensFlares::Find("lensflares/a.zlf"), a);
}

TEST_F(LensFlare, FlareAlphaFadesFromCentreToCorner) {
    // The window is 640 x 480. The middle of the left edge is 320 / 640 = 0.5 of a width from the
    // centre, and the resulting 31.875 is cut to 31, not rounded. A corner is half a width and
    // half a height away and reaches 0. NaN and infinity must be caught before the conversion to
    // int, which C++ leaves undefined for them.
    const struct {
        float x, y;
        int alpha;
    } cases[] = {
        {320, 240, 255},  // centre
        {0, 0, 0},        // corner
        {640, 480, 0},
        {0, 240, 31},      // edge: (1 - 0.5)^3 * 255 = 31.875
        {-5000, 9000, 0},  // far off screen
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(zavLensFlares::FlareAlpha(c.x, c.y, 640, 480), c.alpha);
    }
}

TEST_F(LensFlare, DrawsOneQuadPerFlareAlongTheLineThroughTheCentre) {
    // Three different scales, so quads drawn in the wrong order would show up as wrong corner
    // distances.
    zavLensFlares *def = Flares("line.zlf", {4, 8, 16});
    ASSERT_EQ(def->NumFlares(), 3);
    // The step between flares comes from 0.4 times the distance to the centre. From (120, 90) the
    // offsets are 200 and 150 and the distance is 250, giving a step of 100. The longer axis takes
    // all of it and the shorter one its share, 100 x 150 / 200 = 75. Flare 2 thus lands at (320,
    // 240), the centre.
    const struct {
        float px, py;
        float stepX, stepY;
    } cases[] = {
        {320, 240, 0, 0},    // at the centre: every flare in one place
        {320, 40, 0, 80},    // straight above: down by 0.4 x 200
        {320, 440, 0, -80},  // straight below: up
        {20, 240, 120, 0},   // left: right by 0.4 x 300
        {120, 90, 100, 75},  // |dx| > |dy|: x steps by the whole step
        {170, 40, 75, 100},  // |dy| > |dx|: y steps by the whole step
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        rhi.draws.clear();
        TestView view;
        view.point = zavVec2(c.px, c.py);
        zavLensFlares::Draw(def, zavVec3(1, 2, 3), view);
        ASSERT_EQ(rhi.draws.size(), 3u);
        for (int i = 0; i < 3; i++) {
            const FakeDraw &d = rhi.draws[i];
            ASSERT_EQ(d.vertices.size(), 4u);
            ASSERT_EQ(d.indices.size(), 6u);
            // Scale times two is half the side of the quad, so scale 4 reaches 8 pixels each way
            // and covers 16 x 16.
            const float h = def->GetFlare(i)->scale * 2.0f;
            // The fast square root is good to a fraction of a pixel here.
            const float x = c.px + c.stepX * static_cast<float>(i);
            const float y = c.py + c.stepY * static_cast<float>(i);
            EXPECT_NEAR(d.vertices[0].x, x - h, 0.5f);
            EXPECT_NEAR(d.vertices[0].y, y - h, 0.5f);
            EXPECT_NEAR(d.vertices[3].x, x + h, 0.5f);
            EXPECT_NEAR(d.vertices[3].y, y + h, 0.5f);
            // The fade belongs to each flare's own centre, not to the light's. That centre is
            // recovered from the drawn corner and not from x and y, so the small error of the
            // square root cannot change the expected alpha.
            EXPECT_EQ(d.vertices[0].a, zavLensFlares::FlareAlpha(d.vertices[0].x + h, d.vertices[0].y + h, 640, 480));
            EXPECT_TRUE(d.blend);  // the flare's material was bound
        }
    }
}

TEST_F(LensFlare, QuadLayoutColourAndIndices) {
    zavLensFlares *def = Flares("quad.zlf", {5});
    TestView view;
    // At the exact centre the distance is zero. No square root error enters, so the corners can be
    // compared closely, and alpha is the full 255.
    view.point = zavVec2(320, 240);
    zavLensFlares::Draw(def, zavVec3(0, 0, 0), view);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_FALSE(d.bLines);
    // Columns are x, y, u, v. Scale 5 gives a half side of 10, so x runs from 310 to 330 and y
    // from 230 to 250. The corners go left to right and then top to bottom, not around the quad.
    const float expected[4][4] = {{310, 230, 0, 0}, {330, 230, 1, 0}, {310, 250, 0, 1}, {330, 250, 1, 1}};
    for (int v = 0; v < 4; v++) {
        SCOPED_TRACE(v);
        EXPECT_FLOAT_EQ(d.vertices[v].x, expected[v][0]);
        EXPECT_FLOAT_EQ(d.vertices[v].y, expected[v][1]);
        EXPECT_FLOAT_EQ(d.vertices[v].z, 0.0f);
        EXPECT_FLOAT_EQ(d.vertices[v].u, expected[v][2]);
        EXPECT_FLOAT_EQ(d.vertices[v].v, expected[v][3]);
        EXPECT_EQ(d.vertices[v].r, 255);
        EXPECT_EQ(d.vertices[v].g, 255);
        EXPECT_EQ(d.vertices[v].b, 255);
        EXPECT_EQ(d.vertices[v].a, 255);
    }
    // Two triangles sharing the edge between corners 1 and 2. Both wind the same way, so culling
    // treats the two halves alike.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d.indices[i], indices[i]);
    }
    // The shared batch must be empty after drawing, or these vertices would be drawn again with
    // whatever is batched next.
    EXPECT_EQ(zavBatchedVertices::VertexCount(), 0);
}

TEST_F(LensFlare, PlanesZeroToThreeAndFiveCullPlaneFourDoesNot) {
    zavLensFlares *def = Flares("cull.zlf", {2});
    for (int p = 0; p < 6; p++) {
        SCOPED_TRACE(p);
        rhi.draws.clear();
        TestView view;
        view.point = zavVec2(100, 100);
        // The point (0, 0, 5) lies behind this plane: -z + 1 < 0.
        view.planes[p] = zavPlane(0, 0, -1, 1);
        zavLensFlares::Draw(def, zavVec3(0, 0, 5), view);
        // At z = 5 the plane gives -5 + 1 = -4, which rejects the point unless the plane is number
        // 4, which Draw does not test.
        EXPECT_EQ(rhi.draws.size(), p == 4 ? 1u : 0u);
        // On the plane counts as inside.
        rhi.draws.clear();
        // At z = 1 the same plane gives -1 + 1 = 0, the boundary itself.
        zavLensFlares::Draw(def, zavVec3(0, 0, 1), view);
        EXPECT_EQ(rhi.draws.size(), 1u);
    }
}

TEST_F(LensFlare, NothingUnsafeIsDrawn) {
    MountedPak pak({{"lensflares/gap.zlf", "numlensflares 2 { scale 3 } { material \"lensflares/fx/glow\" scale 3 }"},
                    {"lensflares/fx.zmat", s_materials}});
    zavLensFlares *gap = zavLensFlares::Load("lensflares/gap.zlf");
    TestView view;
    view.point = zavVec2(320, 40);

    // A flare without a material draws nothing but keeps its place on the line.
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    ASSERT_EQ(rhi.draws.size(), 1u);
    // Flare 1 sits one step below the light: 40 + 0.4 x 200 = 120, and its top edge is 3 x 2 = 6
    // higher, at 114. Had the skipped flare given up its place, the edge would be at 34.
    EXPECT_NEAR(rhi.draws[0].vertices[0].y, 40.0f + 80.0f - 6.0f, 0.5f);

    rhi.draws.clear();
    // Four calls follow, each with one bad input: a null definition, a NaN, an infinity and a
    // window without width. The draws are not cleared in between, so the single check after them
    // covers all four.
    zavLensFlares::Draw(nullptr, zavVec3(0, 0, 0), view);
    view.point = zavVec2(std::numeric_limits<float>::quiet_NaN(), 0);
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    view.point = zavVec2(std::numeric_limits<float>::infinity(), 0);
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    view.point = zavVec2(320, 40);
    rhi.windowWidth = 0;
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    EXPECT_TRUE(rhi.draws.empty());

    // A point whose distance from the centre overflows draws nothing.
    rhi.windowWidth = 640;
    // Squaring -3.0e37 gives 9e74, far above the float limit of about 3.4e38, so the distance
    // becomes infinite although both coordinates are finite.
    view.point = zavVec2(-3.0e37f, 2.0e37f);
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    EXPECT_TRUE(rhi.draws.empty());

    // A point far off screen draws, faded out, with finite coordinates.
    view.point = zavVec2(-1.0e6f, 2.0e6f);
    zavLensFlares::Draw(gap, zavVec3(0, 0, 0), view);
    // Here the squares are 1e12 and 4e12, which a float holds, so the flare with a material is
    // still submitted, with alpha 0.
    ASSERT_EQ(rhi.draws.size(), 1u);
    EXPECT_EQ(rhi.draws[0].vertices[0].a, 0);
    EXPECT_TRUE(std::isfinite(rhi.draws[0].vertices[3].x) && std::isfinite(rhi.draws[0].vertices[3].y));
}

}  // namespace
