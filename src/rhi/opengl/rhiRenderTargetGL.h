// The OpenGL render target: a colour texture in a framebuffer object, with
// an optional depth renderbuffer (see rhi/rhiRenderTarget.h).
#pragma once

#include "framework/memHeap.h"
#include "rhi/rhiRenderTarget.h"

class zavRHIRenderTargetGL : public zavRHIRenderTarget, public zavHeapObjectIn<&g_heapRender> {
public:
    zavRHIRenderTargetGL(zavLinkList<zavRefResource> &head, int attachment, int width, int height, bool bDepth,
                         int pixelFormat, int internalFormat);
    ~zavRHIRenderTargetGL() override;
};

// The completeness check of the bound framebuffer: warns for an incomplete
// one and returns whether it is complete.
namespace zavFBO {
bool Init();
}
