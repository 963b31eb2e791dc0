// A real OpenGL context for the render resources' tests: a hidden SDL window
// under Xvfb, or SDL's offscreen driver when there is no display (llvmpipe
// either way). The rendering interface is brought up on it. Tests skip when
// no context can be made.
//
//   GLWindow gl(320, 240);
//   if (!gl.ok) ZAV_SKIP() << "no OpenGL context: " << gl.why;
//   ...draw...
//   std::vector<uint8_t> px = gl.Read();     // RGBA, top row first
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "renderer/batchedVertices.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiHost.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "support/skip.h"

class GLWindow {
public:
    GLWindow(int width, int height) : w(width), h(height) {
        // Same output on every processor, off the other cores, and SIGTERM
        // left to the test runner.
        setenv("LP_NUM_THREADS", "1", 0);
        setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
        if (std::getenv("DISPLAY") == nullptr) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        m_window = SDL_CreateWindow("zav test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window == nullptr) {
            why = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        m_context = SDL_GL_CreateContext(m_window);
        if (m_context == nullptr) {
            why = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(m_window, m_context);
        RHI_ResetHost();
        // SDL's offscreen driver reports no drawable size: the host gets ours.
        Size()[0] = width;
        Size()[1] = height;
        RHI_GetHost().windowWidth = [] { return Size()[0]; };
        RHI_GetHost().windowHeight = [] { return Size()[1]; };
        rhiContext->Init();
        rhiState->Init();
        rhiMatrixStack->Init();
        rhiShaderManager->Init();
        rhiState->ResetViewport();
        ok = true;
    }
    ~GLWindow() {
        zavBatchedVertices::Clear();
        if (m_context != nullptr) {
            rhiShaderManager->Shutdown();
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window != nullptr) {
            SDL_DestroyWindow(m_window);
        }
        SDL_Quit();
        RHI_ResetHost();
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

    static int *Size() {
        static int size[2];
        return size;
    }

    bool ok = false;
    std::string why;
    int w, h;

private:
    SDL_Window *m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};
