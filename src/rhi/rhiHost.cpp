#include "rhi/rhiHost.h"

#include <SDL.h>

#include "platform/system.h"

namespace {

void *DefaultGetProcAddress(const char *name) { return sys->GetProcAddress(name); }

void DefaultSwapBuffers() { sys->SwapBuffers(); }

int DefaultWindowWidth() { return sys->m_width; }

int DefaultWindowHeight() { return sys->m_height; }

int DefaultTime() { return static_cast<int>(SDL_GetTicks()); }

bool DefaultConfigExists() { return sys->ConfigExists(); }

void DefaultReadConfigFile(const char *name) { sys->ReadConfigFile(name); }

const zavRHIHost s_defaultHost = {
    DefaultGetProcAddress, DefaultSwapBuffers,  DefaultWindowWidth,    DefaultWindowHeight,
    DefaultTime,           DefaultConfigExists, DefaultReadConfigFile,
};

zavRHIHost s_host = s_defaultHost;

}  // namespace

zavRHIHost &RHI_GetHost() { return s_host; }

void RHI_ResetHost() { s_host = s_defaultHost; }

float RHI_InvPixelCount() {
    const double pixels = static_cast<double>(s_host.windowWidth()) * s_host.windowHeight();
    return pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}
