// The rendering interface brought up on the process's one real OpenGL
// context (support/sharedGL.h), drawing width x height pixels. Tests skip
// when no context can be made, and fail so under CI=true.
//
//   GLWindow gl(320, 240);
//   if (!gl.ok) ZAV_SKIP() << "no OpenGL context: " << gl.why;
//   ...draw...
//   std::vector<uint8_t> px = gl.Read();     // RGBA, top row first
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "support/sharedGL.h"
#include "support/skip.h"

class GLWindow {
public:
    GLWindow(int width, int height) : w(width), h(height), m_savedSize{sys->m_width, sys->m_height} {
        const zavTest::SharedGL &gl = zavTest::GetSharedGL();
        if (!gl.why.empty()) {
            why = gl.why;
            return;
        }
        if (width > zavTest::SharedGL::WIDTH || height > zavTest::SharedGL::HEIGHT) {
            why = "larger than the shared window";
            return;
        }
        // The window is the shared one: the system object gets this test's size.
        sys->m_width = width;
        sys->m_height = height;
        rhiContext->Init();
        // A render target a test before left bound is not the window.
        zavGL::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        rhiState->Init();
        rhiMatrixStack.Init();
        rhiShaderManager->Init();
        rhiState->ResetViewport();
        ok = true;
    }
    ~GLWindow() {
        zavBatchedVertices::Clear();
        if (ok) {
            rhiShaderManager->Shutdown();
        }
        sys->m_width = m_savedSize[0];
        sys->m_height = m_savedSize[1];
    }
    GLWindow(const GLWindow &) = delete;
    GLWindow &operator=(const GLWindow &) = delete;

    // The back buffer as RGBA, top row first.
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
        rhiState->ReadPixels(nullptr, bottomUp.data());
        std::vector<uint8_t> out(bottomUp.size());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; y++) {
            std::copy(bottomUp.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row),
                      bottomUp.begin() + static_cast<std::ptrdiff_t>((h - y) * row),
                      out.begin() + static_cast<std::ptrdiff_t>(y * row));
        }
        return out;
    }
    static std::vector<uint8_t> At(const std::vector<uint8_t> &px, int width, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }

    bool ok = false;
    std::string why;
    int w, h;

private:
    int m_savedSize[2];
};
