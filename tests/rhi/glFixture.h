// A real OpenGL context for the rendering interface's tests: an SDL window
// under the display the test command provides, or SDL's offscreen driver
// when there is none. Tests skip when no context can be made (fail under CI=true).
//
//   class MyTest : public RHIGLTest {};
//   TEST_F(MyTest, Clears) { rhiState->Clear(RHI_CLEAR_ALL); ... }
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/cvar.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiHost.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiTexture.h"
#include "support/skip.h"

class RHIGLTest : public ::testing::Test {
public:
    static constexpr int WIDTH = 128;
    static constexpr int HEIGHT = 96;

    static void SetUpTestSuite() {
        // Identical llvmpipe output on every processor, off the other cores;
        // SIGTERM stays with the process.
        setenv("LP_NUM_THREADS", "1", 0);
        setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
        if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            s_skip = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        s_window = SDL_CreateWindow("rhi test", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s_window == nullptr) {
            s_skip = SDL_GetError();
            return;
        }
        s_context = SDL_GL_CreateContext(s_window);
        if (s_context == nullptr || SDL_GL_MakeCurrent(s_window, s_context) != 0) {
            s_skip = SDL_GetError();
            return;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(s_window, &w, &h);
        if (w != WIDTH || h != HEIGHT) {
            s_skip = "the window did not get its size";
        }
    }

    static void TearDownTestSuite() {
        if (s_context != nullptr) {
            SDL_GL_DeleteContext(s_context);
            s_context = nullptr;
        }
        if (s_window != nullptr) {
            SDL_DestroyWindow(s_window);
            s_window = nullptr;
        }
        SDL_Quit();
    }

protected:
    void SetUp() override {
        if (s_skip != nullptr) {
            ZAV_SKIP() << "no OpenGL context: " << s_skip;
        }
        // The system object has no window here: the test's own.
        RHI_ResetHost();
        zavRHIHost &host = RHI_GetHost();
        host.getProcAddress = SDL_GL_GetProcAddress;
        host.swapBuffers = [] { SDL_GL_SwapWindow(s_window); };
        host.windowWidth = [] { return WIDTH; };
        host.windowHeight = [] { return HEIGHT; };
        host.configExists = [] { return true; };
        Cvar_Set("r_finish", 0);
        rhiContext->Init();
        // Errors SDL left while making the context are not ours.
        for (int i = 0; i < 16 && zavGL::glGetError() != GL_NO_ERROR; i++) {
        }
        rhiState->Init();
        rhiMatrixStack->Init();
        rhiShaderManager->Init();
        // Pixel coordinates, origin bottom-left.
        zavMatrix ortho;
        ortho.m[0] = 2.0f / WIDTH;
        ortho.m[5] = 2.0f / HEIGHT;
        ortho.m[10] = -1.0f;
        ortho.m[12] = -1.0f;
        ortho.m[13] = -1.0f;
        rhiMatrixStack->SetProjectionMatrix(ortho);
        rhiMatrixStack->LoadIdentity(RHI_MATRIX_MODELVIEW);
        const uint8_t white[4] = {255, 255, 255, 255};
        m_white = rhiState->CreateTexture(white, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGBA, RHI_IF_RGBA8, 1, 1);
        m_white->AddRef();
    }

    void TearDown() override {
        if (s_skip != nullptr) {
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
            v[i] = Vertex{corners[i][0], corners[i][1], 0.0f, corners[i][2], corners[i][3],
                          rgba[0], rgba[1], rgba[2], rgba[3]};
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

    static inline SDL_Window *s_window = nullptr;
    static inline SDL_GLContext s_context = nullptr;
    static inline const char *s_skip = nullptr;
};
