// zavRHIState: the one object through which the program changes GPU state,
// creates GPU resources and draws.
//
// Most state is mirrored on the CPU, so a request that changes nothing
// reaches no driver call; what does reach the driver is counted per frame
// for the statistics overlay. Arguments are the engine's own codes below,
// never GL values.
//
//   rhiState->SetBlend(true);
//   rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
//   rhiState->DrawElements(false, verts, indices, 4, 6, 3, sizeof(vertex), 2);
//   rhiState->SwapBuffers();                     // ends the frame, zeroes the counters
#pragma once

#include <cstdint>

class zavRHITexture;
class zavRHIBuffer;
class zavRHIRenderTarget;
class zavRHIOcclusionQuery;
class zavRHIShader;

// Compare functions (depth and stencil); other values mean always.
enum {
    RHI_CMP_LEQUAL = 0,
    RHI_CMP_GEQUAL = 1,
    RHI_CMP_EQUAL = 2,
    RHI_CMP_NOTEQUAL = 3,
    RHI_CMP_GREATER = 4,
    RHI_CMP_LESS = 5,
    RHI_CMP_ALWAYS = 6,
    RHI_CMP_NEVER = 7,
};

// Stencil operations; other values keep.
enum {
    RHI_STENCIL_REPLACE = 0,
    RHI_STENCIL_KEEP = 1,
    RHI_STENCIL_INCR = 2,
    RHI_STENCIL_DECR = 3,
    RHI_STENCIL_ZERO = 4,
};

// Blend factors. RHI_BLEND_COLOR is the destination colour as a source
// factor and the source colour as a destination factor; likewise its inverse.
enum {
    RHI_BLEND_ZERO = 0,
    RHI_BLEND_ONE = 1,
    RHI_BLEND_COLOR = 2,
    RHI_BLEND_ONE_MINUS_COLOR = 3,
    RHI_BLEND_SRC_ALPHA = 4,
    RHI_BLEND_ONE_MINUS_SRC_ALPHA = 5,
    RHI_BLEND_DST_ALPHA = 6,
    RHI_BLEND_ONE_MINUS_DST_ALPHA = 7,
};

enum {
    RHI_CULL_FRONT = 1,
    RHI_CULL_BACK = 2,
};

enum {
    RHI_POLYGON_FILL = 0,
    RHI_POLYGON_LINE = 1,
    RHI_POLYGON_POINT = 2,
};

// Draw and read buffers: none, front, back, or colour attachment n as
// RHI_BUFFER_COLOR0 + n (n up to 31).
enum {
    RHI_BUFFER_NONE = 0,
    RHI_BUFFER_FRONT = 1,
    RHI_BUFFER_BACK = 2,
    RHI_BUFFER_COLOR0 = 3,
};

// Clear bits.
enum {
    RHI_CLEAR_COLOR = 1,
    RHI_CLEAR_DEPTH = 2,
    RHI_CLEAR_STENCIL = 4,
    RHI_CLEAR_ALL = 7,
};

// Index size codes of DrawElements: 2 is 16-bit, anything else 32-bit.
enum {
    RHI_INDEX_16 = 2,
    RHI_INDEX_32 = 4,
};

constexpr int MAX_TEXTURE_UNITS = 4;
constexpr int MAX_CLIP_PLANES = 4;

// The per-frame counters and the number of live resources of each kind.
struct zavRHIStats {
    uint32_t stateChanges;
    uint32_t textureBinds;
    uint32_t bufferBinds;
    uint32_t drawCalls;
    // Draws not made because a quit was signalled (not per frame).
    uint32_t drawsRefused;
    int allocTextures;
    int allocVertexBuffers;
    int allocIndexBuffers;
    int allocRenderTargets;
    int allocQueries;
};

class zavRHIState {
public:
    virtual ~zavRHIState() = default;

    virtual void Init() = 0;
    virtual void SwapBuffers() = 0;
    virtual void Clear(int bits) = 0;
    virtual void Finish() = 0;
    virtual void SetClearColor(float r, float g, float b, float a) = 0;
    virtual void ResetTextureBinding() = 0;
    virtual void SetBlend(bool enable) = 0;
    virtual void SetDepthTest(bool enable) = 0;
    virtual void SetDepthFunc(int func) = 0;
    virtual void SetBlendFunc(int src, int dst) = 0;
    virtual void SetCull(bool enable) = 0;
    virtual void SetCullFace(int face) = 0;
    virtual void SetPolygonMode(int mode) = 0;
    virtual void SetDepthMask(int value) = 0;
    virtual void SetColorMask(int value) = 0;
    virtual void SetStencilMask(uint32_t mask) = 0;
    virtual void SetClipPlane(int clipNum, bool enable) = 0;
    virtual void SetLineWidth(float width) = 0;
    virtual void SetDepthRange(float zNear, float zFar) = 0;
    virtual void SetTextureUnit(int unit) = 0;
    virtual void SetViewport(int x, int y, int w, int h) = 0;
    virtual void SetScissorTest(bool enable) = 0;
    // Window pixels from the top-left corner: (x1, y1) to (x2, y2).
    virtual void SetScissorRect(int x1, int y1, int x2, int y2) = 0;
    virtual void SetStencilTest(bool enable) = 0;
    virtual void SetClearStencil(int value) = 0;
    virtual void SetStencil(int func, int ref, uint32_t mask, int fail, int zfail, int zpass) = 0;
    virtual void ResetViewport() = 0;
    virtual void UnbindFrameBuffer() = 0;
    virtual void SetDrawBuffer(int buffer) = 0;
    virtual void SetReadBuffer(int buffer) = 0;
    virtual void SetVertexAttribArray(int index, bool enable) = 0;
    virtual void DisableVertexAttribArrays() = 0;
    virtual zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pixelFormat, int internalFormat,
                                         int width, int height) = 0;
    virtual void BindRenderTargetTexture(zavRHIRenderTarget *target) = 0;
    virtual void BindTexture(zavRHITexture *texture) = 0;
    virtual void UnbindRenderTargetTexture(zavRHIRenderTarget *target) = 0;
    virtual void UnbindTexture(zavRHITexture *texture) = 0;
    virtual zavRHIBuffer *CreateVertexBuffer(const void *data, int count, int elementSize, int usage) = 0;
    virtual zavRHIBuffer *CreateIndexBuffer(const void *data, int count, int elementSize, int usage) = 0;
    virtual void UnbindVertexBuffer() = 0;
    virtual void UnbindIndexBuffer() = 0;
    // base null: offsets into the bound vertex buffer.
    virtual void SetVertexAttribPointers(zavRHIShader *shader, const void *base, int nComponents, int stride) = 0;
    virtual void DrawElements(bool bLines, const void *pVertices, const void *pIndices, int nVertices, int nIndices,
                              int nVertexComponents, int stride, int indexSize) = 0;
    virtual void DrawElementsFromBuffers(bool bLines, zavRHIBuffer *pVertexBuffer, zavRHIBuffer *pIndexBuffer,
                                         int nVertexComponents) = 0;
    virtual zavRHIRenderTarget *CreateRenderTarget(int attachment, int width, int height, bool bDepth, int pixelFormat,
                                                   int internalFormat, bool bReuse) = 0;
    virtual void BindRenderTarget(zavRHIRenderTarget *target) = 0;
    virtual void UnbindRenderTarget() = 0;
    virtual void BlitRenderTarget(zavRHIRenderTarget *target, zavRHIRenderTarget *source) = 0;
    // Fills pixels (width x height x 4 RGBA bytes of the target or the
    // window, bottom row first).
    virtual void ReadPixels(zavRHIRenderTarget *target, uint8_t *pixels) = 0;
    virtual zavRHIOcclusionQuery *CreateOcclusionQuery() = 0;

    virtual zavRHIStats GetStats() const = 0;
    virtual bool IsClipPlaneEnabled(int clipNum) const = 0;
};

extern zavRHIState *rhiState;
