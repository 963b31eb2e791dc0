// The screen read of images through the rendering interface, on a GL whose
// only real entry point is a fake glReadPixels.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system.h"
#include "renderer/image.h"
#include "rhi/opengl/glFuncs.h"

namespace {

// The size of the last glReadPixels call; SetUp stores -1, which no call from these tests would
// leave behind.
int s_readWidth;
int s_readHeight;

// Fills the window's bytes with their own index, as a driver would fill them.
void APIENTRY FakeReadPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum, void *pixels) {
    s_readWidth = width;
    s_readHeight = height;
    uint8_t *p = static_cast<uint8_t *>(pixels);
    for (int i = 0; i < width * height * 4; i++) {
        // The cast wraps at 256, but the 5 x 3 window has just 60 bytes, so a shifted or swapped
        // byte shows.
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
        // The fake must be in place before a test calls ReadScreen.
        zavGL::Resolve(GetProc, nullptr);
        // The system object outlives the test, so its size is kept here and put back in TearDown.
        m_savedSize[0] = sys->m_width;
        m_savedSize[1] = sys->m_height;
        s_readWidth = s_readHeight = -1;
    }
    void TearDown() override {
        sys->m_width = m_savedSize[0];
        sys->m_height = m_savedSize[1];
        // Resolving again with a loader that returns null for all names keeps the fake from
        // serving later tests.
        zavGL::Resolve(NoProc, nullptr);
    }
    int m_savedSize[2] = {};
};

}  // namespace

TEST_F(ImageScreen, ReadScreenTakesTheWindowAsRGBA) {
    // ReadScreen takes no size, so the test sets it on the system object.
    sys->m_width = 5;
    sys->m_height = 3;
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
    for (int i = 0; i < 5 * 3 * 4; i++) {
        ASSERT_EQ(image.pixels[i], uint8_t(i)) << i;
    }
}

TEST_F(ImageScreen, NoWindowReadsNothing) {
    sys->m_width = 0;
    sys->m_height = 0;
    zavImage image;
    image.ReadScreen();
    // Still -1: glReadPixels was not called at all, rather than called with a zero size.
    EXPECT_EQ(s_readWidth, -1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}
