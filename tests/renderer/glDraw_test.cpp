// Textures, 2D quads, batched lines and text on a real OpenGL context, read
// back from the frame buffer. Skipped when no context can be made.
#include <gtest/gtest.h>

#include "glContext.h"
#include "renderer/batchedVertices.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rendererFixtures.h"

namespace {

// Expected colours are three bytes long because GLWindow::At leaves out alpha, so no comparison
// here looks at it.
const std::vector<uint8_t> BLACK{0, 0, 0};
const std::vector<uint8_t> RED{255, 0, 0};
const std::vector<uint8_t> GREEN{0, 255, 0};
const std::vector<uint8_t> BLUE{0, 0, 255};
const std::vector<uint8_t> WHITE{255, 255, 255};

class GLDraw : public ::testing::Test {
protected:
    // gtest calls this once the gl member exists, and still calls TearDown after a skip here.
    void SetUp() override {
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        renderResources.Init();
        // Depth test and culling are off so that neither depth nor winding can drop a flat quad.
        // Source-alpha blending makes glyph texels of alpha 0 leave the background showing, and
        // the opaque black clear is the background that BLACK checks for.
        rhiState->SetDepthTest(false);
        rhiState->SetCull(false);
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
        zavRenderUtils::SetOrthoWindow();
    }
    // Runs after a skipped SetUp too. renderResources.Init was not reached in that case, hence the
    // test of gl.ok before Release.
    void TearDown() override {
        zavFont::PurgeAll();
        if (gl.ok) {
            renderResources.Release();
        }
    }
    std::vector<uint8_t> At(const std::vector<uint8_t> &px, int x, int y) { return GLWindow::At(px, gl.w, x, y); }

    // As a member it is built before SetUp and destroyed after TearDown, so the shader manager is
    // still up while fonts and render resources are let go.
    GLWindow gl{160, 120};
};

TEST_F(GLDraw, ColouredQuadLandsWhereTheWindowProjectionSays) {
    // The quad covers x 10 to 39 (10 + 30 is exclusive) and y 20 to 34 (20 + 15 is exclusive). The
    // checks take its two opposite corners and the first pixels beyond them.
    zavRenderUtils::DrawPicColor(renderResources.whiteTexture, 10, 20, 255, 0, 0, 255, 30, 15);
    const std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(At(px, 10, 20), RED);
    EXPECT_EQ(At(px, 39, 34), RED);
    EXPECT_EQ(At(px, 40, 20), BLACK);
    EXPECT_EQ(At(px, 10, 35), BLACK);
    EXPECT_EQ(At(px, 9, 19), BLACK);
}

TEST_F(GLDraw, TextureFromAnImageKeepsItsOrientation) {
    // Red, green / blue, white quadrants, top row first.
    MountedPak pak({{"tex/quad.tga", MakeTGA(2, 2, 24, [](int x, int y) {
                         static const uint8_t c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                         const uint8_t *p = c[y * 2 + x];
                         return std::vector<uint8_t>{p[0], p[1], p[2], 255};
                     })}});
    // Nearest filtering keeps the four texels from blending. Drawn at 40 x 40, a texel fills 20 x
    // 20 pixels, so (75, 45) lies in column 1, row 0: green.
    zavTexture *tex = renderResources.CacheTexture("tex/quad.tga", RHI_WRAP_CLAMP, RHI_FILTER_NEAREST);
    ASSERT_NE(tex, nullptr);
    zavRenderUtils::DrawPic(tex, 40, 40, 40, 40);
    const std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(At(px, 45, 45), RED);
    EXPECT_EQ(At(px, 75, 45), GREEN);
    EXPECT_EQ(At(px, 45, 75), BLUE);
    EXPECT_EQ(At(px, 75, 75), WHITE);
}

TEST_F(GLDraw, BuiltInDefaultTextureIsTheCheckerboard) {
    zavRenderUtils::DrawPic(renderResources.defaultTexture, 0, 0, 64, 64);
    const std::vector<uint8_t> px = gl.Read();
    const std::vector<uint8_t> cyan{0, 255, 255};
    // The four probes are 32 pixels apart: one step along either axis changes the colour, a step
    // along both brings it back.
    EXPECT_EQ(At(px, 8, 8), cyan);
    EXPECT_EQ(At(px, 40, 8), WHITE);
    EXPECT_EQ(At(px, 8, 40), WHITE);
    EXPECT_EQ(At(px, 40, 40), cyan);
}

TEST_F(GLDraw, BatchedQuadsAndLinesDrawInOneCallEach) {
    // With white bound, the expected pixels are the plain vertex colours.
    zavTexture::Bind(renderResources.whiteTexture);
    zavBatchedVertices::AddQuadColor(0, 0, 0, 20, 20, 0, 0, 255, 255);
    zavBatchedVertices::AddQuadColor(100, 0, 0, 20, 20, 0, 255, 0, 255);
    rhiShaderManager->BindDefaultShader();
    zavBatchedVertices::DrawTriangles();
    // y = 60.5 is the centre of pixel row 60, so the line does not fall on the border between two
    // rows.
    zavBatchedVertices::AddLine(10, 60.5f, 0, 150, 60.5f, 0, 255, 0, 0, 255);
    zavBatchedVertices::DrawLines();
    const std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(At(px, 10, 10), BLUE);
    EXPECT_EQ(At(px, 110, 10), GREEN);
    EXPECT_EQ(At(px, 60, 10), BLACK);
    EXPECT_EQ(At(px, 80, 60), RED);
    EXPECT_EQ(At(px, 80, 70), BLACK);
}

TEST_F(GLDraw, TextDrawsItsGlyphsInColour) {
    // Glyph 'A' is a solid 8 x 8 block, 'B' a hollow frame; blanks advance only.
    MountedPak pak({{"fonts/gltest.zfont",
                     "texture \"fonts/gltest.tga\" mapchar { 65 0 0 8 8 0 66 8 0 8 8 0 "
                     "32 16 0 8 8 0 }"},
                    {"fonts/gltest.tga", MakeTGA(32, 8, 32, [](int x, int y) {
                         // Columns 0 to 7 are opaque for A, 8 to 15 hold B's outline, and the
                         // rest, the blank's cell at 16 included, has alpha 0.
                         const bool a = x < 8;
                         const bool b = x >= 8 && x < 16 && (x == 8 || x == 15 || y == 0 || y == 7);
                         const uint8_t alpha = a || b ? 255 : 0;
                         return std::vector<uint8_t>{255, 255, 255, alpha};
                     })}});
    zavFont *font = zavFont::Load("gltest");
    ASSERT_TRUE(font->IsLoaded());
    // This value is green whether red or blue sits in the lowest byte, so channel order is not
    // tested here. With 8 pixels a glyph, A covers x 20 to 27, the blank 28 to 35 and B 36 to 43.
    font->DrawStringColor(0xFF00FF00u, "A B", 20, 30, 1.0f, false);
    const std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(At(px, 20, 30), GREEN);
    EXPECT_EQ(At(px, 27, 37), GREEN);
    EXPECT_EQ(At(px, 30, 33), BLACK);  // the blank
    EXPECT_EQ(At(px, 36, 30), GREEN);  // B's frame
    EXPECT_EQ(At(px, 39, 33), BLACK);  // B's hollow middle
    EXPECT_EQ(At(px, 20, 38), BLACK);
}

}  // namespace
