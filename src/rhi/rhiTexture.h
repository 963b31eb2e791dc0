// zavRHITexture: one 2D GPU texture, made only by zavRHIState::CreateTexture.
//
//   zavRHITexture *t = rhiState->CreateTexture(pixels, RHI_WRAP_CLAMP, RHI_FILTER_LINEAR,
//                                              RHI_PF_RGBA, RHI_IF_RGBA8, 64, 64);
//   t->Update(pixels, 0, 0, 16, 16);            // replace a region
//   rhiState->BindTexture(t);
//
// Sizes and formats are fixed at creation; wrap, filter and contents change.
#pragma once

#include <cstdint>

#include "rhi/rhiResource.h"

class zavRHIRenderTarget;

// Wrap modes: RHI_WRAP_CLAMP and RHI_WRAP_MIRROR, any other value repeats.
enum {
    RHI_WRAP_REPEAT = 0,
    RHI_WRAP_CLAMP = 1,
    RHI_WRAP_MIRROR = 3,
};

// Filters: RHI_FILTER_NEAREST, any other value is linear.
enum {
    RHI_FILTER_LINEAR = 1,
    RHI_FILTER_NEAREST = 2,
};

// Layout of the pixel data handed in (8 bits per channel); other values RGBA.
enum {
    RHI_PF_RGB = 0,
    RHI_PF_RGBA = 1,
    RHI_PF_BGR = 2,
    RHI_PF_BGRA = 3,
    RHI_PF_DEPTH = 4,
};

// Storage on the GPU; other values RGBA8.
enum {
    RHI_IF_RGB8 = 0,
    RHI_IF_RGBA8 = 1,
    RHI_IF_RGBA16F = 2,
    RHI_IF_DEPTH = 3,
};

class zavRHITexture : public zavRefResource {
public:
    using zavRefResource::zavRefResource;

    // Applies wrap and filter when either differs from the texture's own;
    // leaves the texture bound.
    virtual void SetParameters(int wrap, int filter) = 0;
    // Replaces a region with pixels in the texture's pixel format; leaves it bound.
    virtual void Update(const void *pixels, int x, int y, int width, int height) = 0;
    // Copies the back buffer (null) or a render target into the texture.
    virtual void CopyFramebuffer(zavRHIRenderTarget *source) = 0;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Wrap() const { return m_wrap; }
    int Filter() const { return m_filter; }
    int PixelFormat() const { return m_pixelFormat; }
    int InternalFormat() const { return m_internalFormat; }
    uint32_t TexId() const { return m_texid; }

protected:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_wrap = 0;
    int32_t m_filter = 0;
    int32_t m_pixelFormat = 0;
    int32_t m_internalFormat = 0;
    uint32_t m_texid = 0;
};
