#include "rhi/rhiHost.h"

#include <SDL.h>

namespace {

void *DefaultGetProcAddress(const char *name) {
    return SDL_GL_GetProcAddress(name);
}

void DefaultSwapBuffers() {
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    if (window != nullptr) {
        SDL_GL_SwapWindow(window);
    }
}

void WindowSize(int *w, int *h) {
    *w = 0;
    *h = 0;
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    if (window != nullptr) {
        SDL_GL_GetDrawableSize(window, w, h);
    }
}

int DefaultWindowWidth() {
    int w, h;
    WindowSize(&w, &h);
    return w;
}

int DefaultWindowHeight() {
    int w, h;
    WindowSize(&w, &h);
    return h;
}

int DefaultTime() {
    return static_cast<int>(SDL_GetTicks());
}

// Until the configuration files are wired in, a first run finds a
// configuration and runs no gpu file.
bool DefaultConfigExists() {
    return true;
}

void DefaultReadConfigFile(const char *) {}

const zavRHIHost s_defaultHost = {
    DefaultGetProcAddress, DefaultSwapBuffers, DefaultWindowWidth, DefaultWindowHeight,
    DefaultTime,           DefaultConfigExists, DefaultReadConfigFile,
};

zavRHIHost s_host = s_defaultHost;

}  // namespace

zavRHIHost &RHI_GetHost() {
    return s_host;
}

void RHI_ResetHost() {
    s_host = s_defaultHost;
}

float RHI_InvPixelCount() {
    const double pixels = static_cast<double>(s_host.windowWidth()) * s_host.windowHeight();
    return pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}
