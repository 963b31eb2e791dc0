// zavRHIRenderTarget: an off-screen colour texture in a framebuffer, with an
// optional depth buffer. Made, bound, blitted and read through the render
// state:
//
//   zavRHIRenderTarget *rt = rhiState->CreateRenderTarget(0, 256, 256, true,
//                                                         RHI_PF_RGBA, RHI_IF_RGBA8, true);
//   rhiState->BindRenderTarget(rt);  ...draw...  rhiState->UnbindRenderTarget();
//   rhiState->BindRenderTargetTexture(rt);      // sample it
#pragma once

#include <cstdint>

#include "rhi/rhiResource.h"

class zavRHIRenderTarget : public zavRefResource {
public:
    using zavRefResource::zavRefResource;

    bool IsComplete() const { return m_bComplete; }
    bool HasDepth() const { return m_bDepth; }
    int Attachment() const { return m_attachment; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t Renderbuffer() const { return m_renderbuffer; }
    uint32_t Framebuffer() const { return m_framebuffer; }
    uint32_t Texture() const { return m_texture; }

protected:
    bool m_bComplete = false;
    bool m_bDepth = false;
    int32_t m_attachment = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_renderbuffer = 0;
    uint32_t m_framebuffer = 0;
    uint32_t m_texture = 0;
};
