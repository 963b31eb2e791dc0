// Lens flares drawn on a real OpenGL context with their material, read back
// from the frame buffer. Skipped when no context can be made.
#include <gtest/gtest.h>

#include "framework/zpf.h"
#include "glContext.h"
#include "renderer/lensFlare.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rendererFixtures.h"

namespace {

class FixedView : public zavLensFlareView {
public:
    zavPlane FrustumPlane(int) const override { return zavPlane(); }
    zavVec2 ProjectPoint(const zavVec3 &) const override { return point; }
    zavVec2 point;
};

class LensFlareGL : public ::testing::Test {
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
        zavLensFlares::Shutdown();
        if (gl.ok) {
            materialManager.Release();
            renderResources.Release();
        }
        zavPakFile::Shutdown();
    }
    std::vector<uint8_t> At(const std::vector<uint8_t> &px, int x, int y) { return GLWindow::At(px, gl.w, x, y); }

    GLWindow gl{160, 120};
};

TEST_F(LensFlareGL, FlaresDrawTheirMaterialAlongTheLine) {
    MountedPak pak({{"lensflares/red.zlf",
                     "numlensflares 2\n"
                     "{ material \"lensflares/mat/red\" scale 2 }\n"
                     "{ material \"lensflares/mat/red\" scale 2 }\n"},
                    {"lensflares/mat.zmat", "material red { blend sampler \"diffuse\" 0 \"lensflares/red.tga\" { } }"},
                    {"lensflares/red.tga", SolidTGA(4, 4, 32, 255, 0, 0)}});
    zavLensFlares *def = zavLensFlares::Load("lensflares/red.zlf");
    ASSERT_EQ(def->NumFlares(), 2);

    // At the centre both flares cover the same 8 x 8 square at full alpha.
    FixedView view;
    view.point = zavVec2(80, 60);
    zavLensFlares::Draw(def, zavVec3(0, 0, 0), view);
    std::vector<uint8_t> px = gl.Read();
    EXPECT_EQ(At(px, 80, 60), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(At(px, 77, 57), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(At(px, 90, 60), (std::vector<uint8_t>{0, 0, 0}));

    // From (80, 20) the second flare sits 16 pixels further down, fainter
    // than full red and still red only.
    rhiState->Clear(RHI_CLEAR_ALL);
    view.point = zavVec2(80, 20);
    zavLensFlares::Draw(def, zavVec3(0, 0, 0), view);
    px = gl.Read();
    const std::vector<uint8_t> first = At(px, 80, 20);
    const std::vector<uint8_t> second = At(px, 80, 36);
    EXPECT_GT(first[0], 0);
    EXPECT_LT(first[0], 255);
    EXPECT_GT(second[0], first[0]);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(At(px, 80, 28), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
