// The rendering interface on the process's one real OpenGL context
// (support/sharedGL.h), drawing WIDTH x HEIGHT pixels. Tests skip when no
// context can be made, and fail so under CI=true.
//
//   class MyTest : public RHIGLTest {};
//   TEST_F(MyTest, Clears) { rhiState->Clear(RHI_CLEAR_ALL); ... }
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "framework/cvar.h"
#include "platform/system.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiTexture.h"
#include "support/sharedGL.h"
#include "support/skip.h"

class RHIGLTest : public ::testing::Test {
public:
    static constexpr int WIDTH = 128;
    static constexpr int HEIGHT = 96;

protected:
    void SetUp() override {
        const zavTest::SharedGL &gl = zavTest::GetSharedGL();
        if (!gl.why.empty()) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        // The system object has no window here: it looks GL up in the
        // shared context and takes this fixture's size.
        m_savedSize[0] = sys->m_width;
        m_savedSize[1] = sys->m_height;
        sys->m_width = WIDTH;
        sys->m_height = HEIGHT;
        Cvar_Set("r_finish", 0);
        rhiContext->Init();
        // Errors SDL, or a test before, left are not ours; nor is a target it left bound.
        for (int i = 0; i < 16 && zavGL::glGetError() != GL_NO_ERROR; i++) {
        }
        zavGL::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        rhiState->Init();
        rhiMatrixStack.Init();
        rhiShaderManager->Init();
        // Pixel coordinates, origin bottom-left.
        zavMatrix ortho;
        ortho.m[0] = 2.0f / WIDTH;
        ortho.m[5] = 2.0f / HEIGHT;
        ortho.m[10] = -1.0f;
        ortho.m[12] = -1.0f;
        ortho.m[13] = -1.0f;
        rhiMatrixStack.SetProjectionMatrix(ortho);
        rhiMatrixStack.LoadIdentity(RHI_MATRIX_MODELVIEW);
        const uint8_t white[4] = {255, 255, 255, 255};
        m_white = rhiState->CreateTexture(white, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGBA, RHI_IF_RGBA8, 1, 1);
        m_white->AddRef();
    }

    void TearDown() override {
        sys->m_width = m_savedSize[0];
        sys->m_height = m_savedSize[1];
        if (m_white == nullptr) {
            return;
        }
        m_white->Release();
        rhiShaderManager->Shutdown();
        static_cast<zavRHIShaderManagerGL *>(rhiShaderManager)->Clear();
        EXPECT_EQ(zavGL::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

public:
    struct Vertex {
        float x, y, z;
        float s, t;
        uint8_t r, g, b, a;
    };

    // A quad over pixels [x0, x1) x [y0, y1), counter-clockwise.
    static void Quad(Vertex *v, float x0, float y0, float x1, float y1, const uint8_t rgba[4]) {
        const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (int i = 0; i < 4; i++) {
            v[i] = Vertex{corners[i][0], corners[i][1], 0.0f,    corners[i][2], corners[i][3],
                          rgba[0],       rgba[1],       rgba[2], rgba[3]};
        }
    }

protected:
    static std::vector<uint8_t> ReadWindow() {
        std::vector<uint8_t> pixels(WIDTH * HEIGHT * 4);
        rhiState->ReadPixels(nullptr, pixels.data());
        return pixels;
    }

    static const uint8_t *Pixel(const std::vector<uint8_t> &pixels, int width, int x, int y) {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }

    zavRHITexture *m_white = nullptr;
    int m_savedSize[2] = {};
};
