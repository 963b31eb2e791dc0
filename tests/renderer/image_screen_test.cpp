// The screen read of images through the rendering interface, on a GL whose
// only real entry point is a fake glReadPixels.
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/image.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiHost.h"

namespace {

// The host's window callbacks take no arguments, so the size they report has to live in statics
// that a test sets before ReadScreen.
int s_windowWidth;
int s_windowHeight;
int s_readWidth;
int s_readHeight;

int WindowWidth() { return s_windowWidth; }
int WindowHeight() { return s_windowHeight; }

// Fills the window's bytes with their own index, as a driver would fill them.
void APIENTRY FakeReadPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum, void *pixels) {
    s_readWidth = width;
    s_readHeight = height;
    uint8_t *p = static_cast<uint8_t *>(pixels);
    // Four bytes a pixel: for 5 x 3 that is 60 values, below the 256 at which the cast would
    // repeat.
    for (int i = 0; i < width * height * 4; i++) {
        p[i] = uint8_t(i);
    }
}

void *GetProc(const char *name) {
    return std::strcmp(name, "glReadPixels") == 0 ? reinterpret_cast<void *>(FakeReadPixels) : nullptr;
}

void *NoProc(const char *) { return nullptr; }

class ImageScreen : public ::testing::Test {
protected:
    void SetUp() override {
        zavGL::Resolve(GetProc, nullptr);
        // The window size comes from these two host callbacks here, not from a system object.
        RHI_GetHost().windowWidth = WindowWidth;
        RHI_GetHost().windowHeight = WindowHeight;
        // -1 marks that no read has happened yet in this test.
        s_readWidth = s_readHeight = -1;
    }
    void TearDown() override {
        // The callbacks and the fake GL entry are process-wide, so both are taken out again for
        // the tests that follow.
        RHI_ResetHost();
        zavGL::Resolve(NoProc, nullptr);
    }
};

}  // namespace

TEST_F(ImageScreen, ReadScreenTakesTheWindowAsRGBA) {
    s_windowWidth = 5;
    s_windowHeight = 3;
    zavImage image;
    image.ReadScreen();
    EXPECT_EQ(s_readWidth, 5);
    EXPECT_EQ(s_readHeight, 3);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.origWidth, 5);
    EXPECT_EQ(image.origHeight, 3);
    EXPECT_EQ(image.colorType, IMAGE_RGBA);
    // The bytes must arrive in the order the fake wrote them, with no row flip and no channel
    // swap.
    for (int i = 0; i < 5 * 3 * 4; i++) {
        ASSERT_EQ(image.pixels[i], uint8_t(i)) << i;
    }
}

TEST_F(ImageScreen, NoWindowReadsNothing) {
    s_windowWidth = 0;
    s_windowHeight = 0;
    zavImage image;
    image.ReadScreen();
    // An untouched -1 shows that an empty window returns before glReadPixels.
    EXPECT_EQ(s_readWidth, -1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}
