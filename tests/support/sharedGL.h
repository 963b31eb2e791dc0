// The one OpenGL context of a test process: a hidden SDL window under the
// display the test command gives, or SDL's offscreen driver when there is
// none (llvmpipe either way). The first test that asks makes it and it stays
// until the process ends: a start-up of SDL and the driver per test cost more
// than most GL tests themselves. Tests draw into its lower left corner at the
// size they give the rendering interface's host.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace zavTest {

struct SharedGL {
    // The largest picture a test draws.
    static constexpr int WIDTH = 1280;
    static constexpr int HEIGHT = 720;

    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    // Empty when the context was made, else why not.
    std::string why;
};

inline SharedGL MakeSharedGL() {
    // Identical llvmpipe output on every processor, off the other cores;
    // SIGTERM stays with the test runner.
    setenv("LP_NUM_THREADS", "1", 0);
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    SharedGL gl;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        gl.why = std::string("SDL_Init: ") + SDL_GetError();
        return gl;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    gl.window =
        SDL_CreateWindow("zav test", 0, 0, SharedGL::WIDTH, SharedGL::HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (gl.window == nullptr) {
        gl.why = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return gl;
    }
    gl.context = SDL_GL_CreateContext(gl.window);
    if (gl.context == nullptr) {
        gl.why = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    }
    return gl;
}

// The process's context, made on the first call and made current.
inline const SharedGL &GetSharedGL() {
    static const SharedGL gl = MakeSharedGL();
    if (gl.context != nullptr) {
        SDL_GL_MakeCurrent(gl.window, gl.context);
    }
    return gl;
}

}  // namespace zavTest
