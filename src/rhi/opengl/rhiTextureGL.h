// The OpenGL texture (see rhi/rhiTexture.h).
#pragma once

#include "framework/memHeap.h"
#include "rhi/rhiTexture.h"

// Holds one GL texture name from construction to destruction. The public methods bind the texture
// when they need it; ApplyParameters does not, so its callers must bind first.
class zavRHITextureGL : public zavRHITexture, public zavHeapObjectIn<&g_heapRender> {
public:
    zavRHITextureGL(zavLinkList<zavRefResource> &head, const void *pixels, int wrap, int filter, int pixelFormat,
                    int internalFormat, int width, int height);
    ~zavRHITextureGL() override;

    void SetParameters(int wrap, int filter) override;
    void Update(const void *pixels, int x, int y, int width, int height) override;
    void CopyFramebuffer(zavRHIRenderTarget *source) override;

private:
    void ApplyParameters();
};
