// Materials bound on a real OpenGL context: the program, its sampler uniform,
// the diffuse colour and a float parameter reach the pixels. Skipped when no
// context can be made.
#include <gtest/gtest.h>

#include "framework/parser.h"
#include "glContext.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rendererFixtures.h"

namespace {

const char VERT[] =
    "#attrib 0\n"
    "#attrib 1\n"
    "varying vec2 vTex;\n"
    "uniform mat4 uProjectionMatrix;\n"
    "uniform mat4 uModelViewMatrix;\n"
    "void main() {\n"
    "    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);\n"
    "    vTex = attribTexCoord;\n"
    "}\n";

const char FRAG[] =
    "varying vec2 vTex;\n"
    "uniform sampler2D uTex;\n"
    "uniform vec4 uDiffuseColor;\n"
    "uniform float uScale;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(uTex, vTex) * uDiffuseColor * uScale;\n"
    "}\n";

const char MATERIALS[] =
    "material red {\n"
    "    shader \"progs/mtest\"\n"
    "    color_diffuse \"1 0 0 1\"\n"
    "    param \"uScale\" 1 \"1.0\"\n"
    "    sampler \"uTex\" 0 \"_white\" { filter nearest wrap clamp }\n"
    "}\n"
    "material half {\n"
    "    shader \"progs/mtest\"\n"
    "    color_diffuse \"0 1 0 1\"\n"
    "    param \"uScale\" 1 \"0.5\"\n"
    "    sampler \"uTex\" 0 \"_white\" { }\n"
    "}\n"
    "material picture {\n"
    "    shader \"progs/mtest\"\n"
    "    param \"uScale\" 1 \"1\"\n"
    "    sampler \"uTex\" 0 \"mgl/blue.tga\" { }\n"
    "}\n";

class MaterialGL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        renderResources.Init();
        materialManager.Init();
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
        zavRenderUtils::SetOrthoWindow();
    }
    void TearDown() override {
        if (gl.ok) {
            materialManager.Release();
            renderResources.Release();
        }
    }
    // A quad over the whole window with the bound program.
    void DrawQuad() {
        const float w = static_cast<float>(gl.w), h = static_cast<float>(gl.h);
        const zavBatchVertex v[4] = {{0, 0, 0, 0, 0, 255, 255, 255, 255},
                                     {w, 0, 0, 1, 0, 255, 255, 255, 255},
                                     {w, h, 0, 1, 1, 255, 255, 255, 255},
                                     {0, h, 0, 0, 1, 255, 255, 255, 255}};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        rhiState->DrawElements(false, v, idx, 4, 6, 3, sizeof(zavBatchVertex), RHI_INDEX_16);
    }
    std::vector<uint8_t> Centre() { return GLWindow::At(gl.Read(), gl.w, gl.w / 2, gl.h / 2); }

    GLWindow gl{64, 48};
};

TEST_F(MaterialGL, ProgramUniformsAndSamplerReachThePixels) {
    MountedPak pak({{"progs/mtest.vert", VERT},
                    {"progs/mtest.frag", FRAG},
                    {"mgl.zmat", MATERIALS},
                    {"mgl/blue.tga", SolidTGA(4, 4, 24, 0, 0, 255)}});
    ASSERT_TRUE(pak.ok);
    struct Case {
        const char *name;
        std::vector<uint8_t> colour;
    };
    const Case cases[] = {
        {"mgl/red", {255, 0, 0}},
        {"mgl/half", {0, 128, 0}},
        {"mgl/picture", {0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavRefPtr<zavMaterial> m;
        ASSERT_TRUE(materialManager.Find(c.name, m));
        ASSERT_NE(m->GetProgram(), nullptr);
        ASSERT_FALSE(m->GetProgram()->HasLinkError());
        rhiState->Clear(RHI_CLEAR_ALL);
        m->Bind(-1);
        DrawQuad();
        const std::vector<uint8_t> px = Centre();
        ASSERT_EQ(px.size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(px[i], c.colour[i], 1) << i;
        }
    }
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(MaterialGL, BuiltInsBindWithoutTheirProgramFiles) {
    // The package has no progs/world: the built-ins fall back to the default
    // program and still bind their state and texture. Drawn with the default
    // program over black, each shows its own texture and blend state.
    const std::vector<uint8_t> cyan = {0, 255, 255}, white = {255, 255, 255}, grey = {128, 128, 128};
    struct Case {
        const char *name;
        zavMaterial *material;
        uint8_t vertexAlpha;
        std::vector<uint8_t> upperLeft, upperRight;
    };
    const Case cases[] = {
        // The generated checker: cyan and white quarters.
        {"_default", materialManager.defaultMaterial.Get(), 255, cyan, white},
        // No blending: a half-transparent vertex still writes full white.
        {"_white", materialManager.whiteMaterial.Get(), 128, white, white},
        // Blending on: half of the white over the black.
        {"_whiteAlpha", materialManager.whiteAlphaMaterial.Get(), 128, grey, grey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.material, nullptr);
        rhiState->SetBlend(false);
        rhiState->Clear(RHI_CLEAR_ALL);
        c.material->Bind(-1);
        c.material->UpdateAnimation();
        rhiShaderManager->BindDefaultShader();
        const float w = static_cast<float>(gl.w), h = static_cast<float>(gl.h);
        const uint8_t a = c.vertexAlpha;
        const zavBatchVertex v[4] = {{0, 0, 0, 0, 0, 255, 255, 255, a},
                                     {w, 0, 0, 1, 0, 255, 255, 255, a},
                                     {w, h, 0, 1, 1, 255, 255, 255, a},
                                     {0, h, 0, 0, 1, 255, 255, 255, a}};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        // Every built-in culls back faces, and in the window's projection this
        // quad faces away: nothing is drawn until culling is off.
        rhiState->DrawElements(false, v, idx, 4, 6, 3, sizeof(zavBatchVertex), RHI_INDEX_16);
        EXPECT_EQ(Centre(), std::vector<uint8_t>({0, 0, 0}));
        rhiState->SetCull(false);
        rhiState->DrawElements(false, v, idx, 4, 6, 3, sizeof(zavBatchVertex), RHI_INDEX_16);
        const std::vector<uint8_t> frame = gl.Read();
        const std::vector<uint8_t> ul = GLWindow::At(frame, gl.w, gl.w / 4, gl.h / 4);
        const std::vector<uint8_t> ur = GLWindow::At(frame, gl.w, 3 * gl.w / 4, gl.h / 4);
        ASSERT_EQ(ul.size(), 3u);
        ASSERT_EQ(ur.size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(ul[i], c.upperLeft[i], 2) << i;
            EXPECT_NEAR(ur[i], c.upperRight[i], 2) << i;
        }
    }
    rhiState->SetBlend(false);
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
}

}  // namespace
