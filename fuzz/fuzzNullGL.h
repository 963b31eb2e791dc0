// The render resources' readers run here without a window: every GL call
// lands on the counting null driver, so a file that names a window copy
// ("_framebuffer", "_depthbuffer") gets its texture as it would in the game
// rather than a call through an unloaded GL entry point.
#pragma once

#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "support/nullGL.h"

inline void zavFuzzNullGL() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    NullGL::Install();
    // The state as the window's start-up leaves it.
    rhiState->Init();
    rhiState->SetTextureUnit(0);
}

// Shader programs are not compiled here: every name is one the driver
// refused, and binding the default program does nothing.
class zavFuzzShaders : public zavRHIShaderManager {
public:
    void Init() override {}
    void Shutdown() override {}
    zavRHIShader *Compile(const char *) override { return nullptr; }
    void BindDefaultShader() override {}
    zavRHIShader *DefaultShader() const override { return nullptr; }
};

inline void zavFuzzNoShaders() {
    static zavFuzzShaders shaders;
    rhiShaderManager = &shaders;
}
