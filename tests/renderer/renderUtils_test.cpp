// Screen and debug drawing on a recording render state: projections, the
// 4:3 widening, the immediate quads and the batched debug shapes.
#include <gtest/gtest.h>

#include "fakeRHI.h"
#include "math/mathlib.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"

namespace RU = zavRenderUtils;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own FakeRHI. The
// matrix stack and the renderer resources are shared objects outside the fixture, which is why
// they are set up and released around every test.
class RenderUtils : public ::testing::Test {
protected:
    void SetUp() override {
        rhiMatrixStack.Init();
        renderResources.Init();
        // Dropped after the resources are initialised, so that tests can count draws from zero
        // whatever the setup itself recorded.
        rhi.draws.clear();
        rhi.textureBinds.clear();
    }
    void TearDown() override {
        zavFont::PurgeAll();
        renderResources.Release();
    }
    // A reference to the live matrix, not a snapshot. A test that wants to compare before and
    // after has to copy the element it needs first.
    const zavMatrix &Projection() { return rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION); }
    // Where the projection puts a point, in clip space.
    void Project(float x, float y, float &cx, float &cy) {
        // Takes z as 0 and w as 1 and does no divide, which holds for orthographic matrices only.
        // With a width of 640, x = 640 gives 640 * 2 / 640 - 1 = 1.
        const zavMatrix &m = Projection();
        cx = x * m.m[0] + y * m.m[4] + m.m[12];
        cy = x * m.m[1] + y * m.m[5] + m.m[13];
    }

    FakeRHI rhi;
};

TEST_F(RenderUtils, SetOrthoMatrix) {
    zavMatrix mv;
    // A stray translation, there to show that SetOrtho resets the model-view as well as loading
    // the projection.
    mv.m[12] = 5.0f;
    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_MODELVIEW, mv);
    RU::SetOrtho(0, 0, 640, 480);
    // Column-major, so the last four values are the translation. The negative y scale with the +1
    // offset makes y grow downwards: 480 * -2 / 480 + 1 = -1.
    const float expected[16] = {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(Projection().m[i], expected[i]) << i;
    }
    EXPECT_FLOAT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW).m[12], 0.0f);
    float cx, cy;
    Project(0, 0, cx, cy);
    EXPECT_FLOAT_EQ(cx, -1);
    EXPECT_FLOAT_EQ(cy, 1);  // top maps to +1
    Project(640, 480, cx, cy);
    EXPECT_FLOAT_EQ(cx, 1);
    EXPECT_FLOAT_EQ(cy, -1);
}

TEST_F(RenderUtils, Ortho2DWidensToTheWindowAspect) {
    struct Case {
        int w, h;
        bool stretch;
        float left, top, right, bottom;
    };
    // The bounds are the virtual coordinates expected at the window edges. At 1280 x 720 each side
    // gains 320 * (1 - 0.75) / 2 = 40 units; at 1280 x 1024 top and bottom gain 240 * (1 - 0.8) /
    // 2 = 24. Stretching adds no margin.
    const Case cases[] = {
        {1280, 720, false, -40, 0, 360, 240},
        {1280, 1024, false, 0, -24, 320, 264},
        {1024, 768, false, 0, 0, 320, 240},
        {1280, 720, true, 0, 0, 320, 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.stretch ? " stretched" : ""));
        // The window size has to be in place before SetOrtho2D, since it decides the margins.
        rhi.windowWidth = c.w;
        rhi.windowHeight = c.h;
        RU::SetOrtho2D(c.stretch, 320, 240);
        // The virtual width stays at the requested 320 even when the visible range is 400 units
        // wide.
        EXPECT_FLOAT_EQ(RU::VirtualWidth(), 320);
        float cx, cy;
        // Two opposite corners are enough to fix both the scale and the offset of each axis.
        Project(c.left, c.top, cx, cy);
        EXPECT_NEAR(cx, -1, 1e-4);
        EXPECT_NEAR(cy, 1, 1e-4);
        Project(c.right, c.bottom, cx, cy);
        EXPECT_NEAR(cx, 1, 1e-4);
        EXPECT_NEAR(cy, -1, 1e-4);
    }
}

// Whatever the name suggests, the conversion runs from window pixels to virtual units. At 1280 x
// 720 the range is 400 units from -40, so pixel 640 becomes -40 + 640 * 400 / 1280 = 160. At 1280
// x 1024 pixel row 1024 becomes -24 + 288 = 264.
TEST_F(RenderUtils, VirtualToScreenRectMapsTheWindowOntoTheWidenedRange) {
    struct Case {
        int w, h;
        float px, py, x, y;
    };
    const Case cases[] = {
        {1280, 720, 0, 0, -40, 0},  {1280, 720, 1280, 720, 360, 240},   {1280, 720, 640, 360, 160, 120},
        {1280, 1024, 0, 0, 0, -24}, {1280, 1024, 1280, 1024, 320, 264}, {1024, 768, 512, 384, 160, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.px << "," << c.py);
        rhi.windowWidth = c.w;
        rhi.windowHeight = c.h;
        RU::SetOrtho2D(false, 320, 240);
        // Both values are converted in place, so each case works on copies.
        float x = c.px, y = c.py;
        RU::VirtualToScreenRect(x, y);
        // The aspect ratio is 16.16 fixed point: a few thousandths off.
        EXPECT_NEAR(x, c.x, 1e-2);
        EXPECT_NEAR(y, c.y, 1e-2);
    }
}

// The rectangle shrinks along one axis towards the middle of the screen. At 1280 x 720, x becomes
// 40 + 10 * 0.75 = 47.5 and the width 30 * 0.75 = 22.5, while y and height stay. At 1280 x 1024
// only y and height change, to 24 + 20 * 0.8 = 40 and 40 * 0.8 = 32.
TEST_F(RenderUtils, FitRectToAspect) {
    struct Case {
        int w, h;
        float x, y, rw, rh;
    };
    const Case cases[] = {
        {1024, 768, 10, 20, 30, 40},               // exactly 4:3: unchanged
        {1280, 720, 40 + 7.5f, 20, 22.5f, 40},     // s 0.75, xo 40
        {1280, 1024, 10, 24 + 20 * 0.8f, 30, 32},  // s 0.6, k = 0.6 * 320 / 240
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        rhi.windowWidth = c.w;
        rhi.windowHeight = c.h;
        RU::SetOrtho2D(false, 320, 240);
        float x = 10, y = 20, w = 30, h = 40;
        RU::FitRectToAspect(x, y, w, h);
        EXPECT_NEAR(x, c.x, 1e-2);
        EXPECT_NEAR(y, c.y, 1e-2);
        EXPECT_NEAR(w, c.rw, 1e-2);
        EXPECT_NEAR(h, c.rh, 1e-2);
    }
}

TEST_F(RenderUtils, PicturesAreImmediateQuads) {
    zavTexture *tex = renderResources.CreateTexture("_pic", 32, 16, 1, 1, 1, 1);
    // A size of 0 means the texture's own, so the far corner is 5 + 32 = 37 across and 6 + 16 = 22
    // down. The next call shows that -1 does the same for one axis alone: width 10 is kept and the
    // height falls back to 16.
    RU::DrawPic(tex, 5, 6, 0, 0);
    RU::DrawPicColor(tex, 5, 6, 1, 2, 3, 4, 10, -1);
    RU::DrawPicRegion(tex, 0, 0, 8, 4);
    ASSERT_EQ(rhi.draws.size(), 3u);
    for (const FakeDraw &d : rhi.draws) {
        EXPECT_EQ(d.nVertices, 4);
        // Vertex 3 is the corner opposite vertex 0, and the two triangles share the edge between 1
        // and 2.
        EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
        EXPECT_EQ(d.boundTexture, tex->RHITexture());
        EXPECT_GT(d.defaultShaderBinds, 0);
    }
    const auto &v0 = rhi.draws[0].vertices;
    EXPECT_FLOAT_EQ(v0[0].x, 5);
    EXPECT_FLOAT_EQ(v0[3].x, 37);  // the texture's own width
    EXPECT_FLOAT_EQ(v0[3].y, 22);
    EXPECT_EQ(v0[0].r, 255);
    EXPECT_FLOAT_EQ(v0[3].u, 1);
    const auto &v1 = rhi.draws[1].vertices;
    EXPECT_FLOAT_EQ(v1[3].x, 15);
    EXPECT_FLOAT_EQ(v1[3].y, 22);
    EXPECT_EQ(v1[2].b, 3);
    const auto &v2 = rhi.draws[2].vertices;
    // The region is given in texels: 8 of 32 and 4 of 16 both come to 0.25. It is drawn at one
    // unit per texel, hence the width of 8.
    EXPECT_FLOAT_EQ(v2[3].u, 0.25f);
    EXPECT_FLOAT_EQ(v2[3].v, 0.25f);
    EXPECT_FLOAT_EQ(v2[3].x, 8);
    // The batch is left alone.
    EXPECT_EQ(zavBatchedVertices::VertexCount(), 0);
}

TEST_F(RenderUtils, FullscreenPicCoversTheWidenedScreen) {
    rhi.windowWidth = 1280;
    rhi.windowHeight = 720;
    RU::SetOrtho2D(false, 320, 240);
    // The requested rectangle is the plain 320 x 240 screen, yet the quad must run from -40 to 360
    // or the side margins would stay uncovered.
    RU::DrawFullscreenPicWhite(renderResources.whiteTexture, 0, 0, 320, 240);
    ASSERT_EQ(rhi.draws.size(), 1u);
    EXPECT_NEAR(rhi.draws[0].vertices[0].x, -40, 1e-2);
    EXPECT_NEAR(rhi.draws[0].vertices[3].x, 360, 1e-2);
    EXPECT_FLOAT_EQ(rhi.draws[0].vertices[3].y, 240);
}

// The picture's position comes before the tested point. At (100, 50) a 10 x 5 picture covers 100
// to 110 and 50 to 55, both ends included, so 110.5 and 99 each miss on x alone.
TEST_F(RenderUtils, PointInPicIncludesTheEdges) {
    zavTexture *tex = renderResources.CreateTexture("_hit", 10, 5, 1, 1, 1, 1);
    EXPECT_TRUE(RU::PointInPic(tex, 100, 50, 100, 50));
    EXPECT_TRUE(RU::PointInPic(tex, 100, 50, 110, 55));
    EXPECT_FALSE(RU::PointInPic(tex, 100, 50, 110.5f, 55));
    EXPECT_FALSE(RU::PointInPic(tex, 100, 50, 99, 52));
}

TEST_F(RenderUtils, SolidBoxCornersAndTriangles) {
    const zavBBox box(zavVec3(1, 2, 3), zavVec3(4, 5, 6));
    RU::DrawSolidBox(box);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_EQ(d.boundTexture, renderResources.whiteTexture->RHITexture());
    ASSERT_EQ(d.vertices.size(), 8u);
    // Vertex 0 takes x from max and y and z from min; vertex 6 is its opposite.
    EXPECT_FLOAT_EQ(d.vertices[0].x, 4);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 2);
    EXPECT_FLOAT_EQ(d.vertices[0].z, 3);
    EXPECT_FLOAT_EQ(d.vertices[6].x, 1);
    EXPECT_FLOAT_EQ(d.vertices[6].y, 5);
    EXPECT_FLOAT_EQ(d.vertices[6].z, 6);
    EXPECT_EQ(d.vertices[5].r, 0);
    EXPECT_EQ(d.vertices[5].a, 255);
    // Twelve triangles, two for each of the six faces, over eight shared corners.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 3, 4, 7, 5, 0, 4, 1, 1, 5, 6, 2, 6, 7, 4, 0, 3,
                                                1, 2, 3, 7, 6, 5, 2, 1, 6, 3, 2, 7, 7, 4, 3, 4, 5, 1}));
    // Comparing addresses shows that the corner is a reference into the box, so it is valid only
    // while the box lives.
    EXPECT_EQ(&RU::BoxCorner(box, 0), &box.min);
    EXPECT_EQ(&RU::BoxCorner(box, 7), &box.max);
}

TEST_F(RenderUtils, DebugShapesTable) {
    struct Case {
        const char *label;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*draw)();
        size_t draws;
        bool lines;
        int indices;  // of the first draw
    };
    // Index counts follow from the shapes: a box has 12 edges of 2 indices, the origin marker 3
    // lines, a quad 2 triangles. The arrow is issued as 13 separate draws, the first of them a
    // single line.
    const Case cases[] = {
        {"bounding box", [] { RU::DrawBoundingBox(zavBBox(zavVec3(0, 0, 0), zavVec3(1, 1, 1)), 1, 2, 3, 4); }, 1, true,
         24},
        {"radius", [] { RU::DrawRadius(0, 0, 0, 10, 5, 1, 2); }, 1, true, 32 * 6},
        {"origin", [] { RU::DrawOrigin(0, 0, 0, 8); }, 1, true, 6},
        {"line", [] { RU::DrawLine(zavVec3(0, 0, 0), zavVec3(1, 0, 0), 7); }, 1, true, 2},
        {"arrow", [] { RU::DrawArrow(zavVec3(0, 0, 0), zavVec3(0, 10, 0), 7); }, 13, true, 2},
        {"quad indexed", [] { RU::DrawQuadIndexed(0, 0, 1, 1, 0, 2, 9, 9, 9); }, 1, false, 6},
        {"quad4",
         [] { RU::DrawQuad4(zavVec3(0, 0, 0), zavVec3(1, 0, 0), zavVec3(0, 1, 0), zavVec3(1, 1, 0), 1, 2, 3, 4); }, 1,
         false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        rhi.draws.clear();
        c.draw();
        ASSERT_EQ(rhi.draws.size(), c.draws);
        EXPECT_EQ(rhi.draws[0].bLines, c.lines);
        EXPECT_EQ(rhi.draws[0].nIndices, c.indices);
        // An empty batch afterwards means the shape flushed itself and cannot leak into the next
        // one.
        EXPECT_EQ(zavBatchedVertices::VertexCount(), 0);
    }
}

TEST_F(RenderUtils, DebugAxesDrawInTheirColours) {
    RU::DrawOrigin(1, 2, 3, 8);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const auto &v = rhi.draws[0].vertices;
    // Vertices come in pairs, with the odd ones at the axis tips: 1 + 8, 2 + 8 and 3 + 8, in red,
    // green and blue.
    EXPECT_FLOAT_EQ(v[1].x, 9);
    EXPECT_EQ(v[1].r, 255);
    EXPECT_FLOAT_EQ(v[3].y, 10);
    EXPECT_EQ(v[3].g, 255);
    EXPECT_FLOAT_EQ(v[5].z, 11);
    EXPECT_EQ(v[5].b, 255);
    // The lines are drawn at width 2 and the width is put back to 1. This list is not cleared in
    // SetUp, so it has to be checked before other shapes are drawn.
    EXPECT_EQ(rhi.lineWidths, (std::vector<float>{2.0f, 1.0f}));

    rhi.draws.clear();
    RU::DrawRadius(0, 0, 0, 10, 5, 11, 22);
    // The last two arguments are red and green; blue is fixed at 128.
    EXPECT_EQ(rhi.draws[0].vertices[0].r, 11);
    EXPECT_EQ(rhi.draws[0].vertices[0].g, 22);
    EXPECT_EQ(rhi.draws[0].vertices[0].b, 128);

    rhi.draws.clear();
    RU::DrawLine(zavVec3(0, 0, 0), zavVec3(1, 0, 0), 77);
    EXPECT_EQ(rhi.draws[0].vertices[0].r, 255);
    // The single colour argument of a line is its green, with red full and blue zero.
    EXPECT_EQ(rhi.draws[0].vertices[0].g, 77);
    EXPECT_EQ(rhi.draws[0].vertices[0].b, 0);

    rhi.draws.clear();
    RU::AddQuadIndexed(0, 0, 4, 0, 1, 3, 5, 6, 7);
    const FakeDraw &q = rhi.draws[0];
    // Each triangle runs in the opposite index order to the one used for pictures.
    EXPECT_EQ(q.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_FLOAT_EQ(q.vertices[1].x, 4);
    EXPECT_FLOAT_EQ(q.vertices[1].u, 1);
    EXPECT_FLOAT_EQ(q.vertices[2].z, 3);
    EXPECT_FLOAT_EQ(q.vertices[2].v, 1);
    EXPECT_EQ(q.vertices[3].a, 255);
}

TEST_F(RenderUtils, StatLinesAdvanceTheSharedCursor) {
    // The map covers 65 and 49, the codes of 'A' and '1', which are the characters printed below.
    // Each is 6 wide and 16 high.
    MountedPak pak({{"fonts/confont.zfont", "mapchar { 65 0 0 6 16 0 49 0 0 6 16 0 }"}});
    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_PROJECTION, zavMatrix());
    // Copied as a float, because the matrix behind Projection() may change while the lines are
    // drawn.
    const float before = Projection().m[0];
    RU::SetStatLineCursor(32);
    RU::DrawStatLine("A", "%i", 11);
    RU::DrawStatLine(nullptr, "%s", "A");
    // Each line moves the cursor down by 16, so two lines take it from 32 to 64, with or without a
    // label.
    EXPECT_FLOAT_EQ(RU::GetStatLineCursor(), 64);
    EXPECT_EQ(RU::StatLineCursor(), RU::StatLineCursor());
    *RU::StatLineCursor() = 100;
    EXPECT_FLOAT_EQ(RU::GetStatLineCursor(), 100);
    // The projection is put back.
    EXPECT_FLOAT_EQ(Projection().m[0], before);
    // Label and value of the first line make two draws; the null label of the second adds none.
    ASSERT_EQ(rhi.draws.size(), 3u);
    const auto &label = rhi.draws[0].vertices;
    EXPECT_FLOAT_EQ(label[0].x, 32);
    EXPECT_FLOAT_EQ(label[0].y, 32);
    EXPECT_EQ(label[0].g, 255);
    EXPECT_EQ(label[0].r, 0);
    const auto &value = rhi.draws[1].vertices;
    // Two characters of four vertices each.
    ASSERT_EQ(value.size(), 8u);
    EXPECT_FLOAT_EQ(value[0].x, 192);
    EXPECT_EQ(value[0].r, 255);
    EXPECT_EQ(value[0].g, 255);
    EXPECT_EQ(value[0].b, 0);
    EXPECT_FLOAT_EQ(rhi.draws[2].vertices[0].y, 48);
}

}  // namespace
