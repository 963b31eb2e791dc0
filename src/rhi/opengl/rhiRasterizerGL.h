// The OpenGL render state (see rhi/rhiState.h).
//
// The caches below always describe what GL holds: every path that changes
// GL state (resource creation, buffer binds, deletions, framebuffer
// switches) keeps them true, so a skipped call is never a lost call.
#pragma once

#include <cstdint>

#include "framework/linkList.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/rhiResource.h"
#include "rhi/rhiState.h"

// Built with ZAV_RHI_NO_STATE_CACHE every setter reaches GL (benchmarks).
#ifdef ZAV_RHI_NO_STATE_CACHE
#define ZAV_RHI_CACHE 0
#else
#define ZAV_RHI_CACHE 1
#endif

class zavRHIStateGL : public zavRHIState {
public:
    void Init() override;
    void SwapBuffers() override;
    void Clear(int bits) override;
    void Finish() override;
    void SetClearColor(float r, float g, float b, float a) override;
    void ResetTextureBinding() override;
    void SetBlend(bool enable) override;
    void SetDepthTest(bool enable) override;
    void SetDepthFunc(int func) override;
    void SetBlendFunc(int src, int dst) override;
    void SetCull(bool enable) override;
    void SetCullFace(int face) override;
    void SetPolygonMode(int mode) override;
    void SetDepthMask(int value) override;
    void SetColorMask(int value) override;
    void SetStencilMask(uint32_t mask) override;
    void SetClipPlane(int clipNum, bool enable) override;
    void SetLineWidth(float width) override;
    void SetDepthRange(float zNear, float zFar) override;
    void SetTextureUnit(int unit) override;
    void SetViewport(int x, int y, int w, int h) override;
    void SetScissorTest(bool enable) override;
    void SetScissorRect(int x1, int y1, int x2, int y2) override;
    void SetStencilTest(bool enable) override;
    void SetClearStencil(int value) override;
    void SetStencil(int func, int ref, uint32_t mask, int fail, int zfail, int zpass) override;
    void ResetViewport() override;
    void UnbindFrameBuffer() override;
    void SetDrawBuffer(int buffer) override;
    void SetReadBuffer(int buffer) override;
    void SetVertexAttribArray(int index, bool enable) override;
    void DisableVertexAttribArrays() override;
    zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pixelFormat, int internalFormat,
                                 int width, int height) override;
    void BindRenderTargetTexture(zavRHIRenderTarget *target) override;
    void BindTexture(zavRHITexture *texture) override;
    void UnbindRenderTargetTexture(zavRHIRenderTarget *target) override;
    void UnbindTexture(zavRHITexture *texture) override;
    zavRHIBuffer *CreateVertexBuffer(const void *data, int count, int elementSize, int usage) override;
    zavRHIBuffer *CreateIndexBuffer(const void *data, int count, int elementSize, int usage) override;
    void UnbindVertexBuffer() override;
    void UnbindIndexBuffer() override;
    void SetVertexAttribPointers(zavRHIShader *shader, const void *base, int nComponents, int stride) override;
    void DrawElements(bool bLines, const void *pVertices, const void *pIndices, int nVertices, int nIndices,
                      int nVertexComponents, int stride, int indexSize) override;
    void DrawElementsFromBuffers(bool bLines, zavRHIBuffer *pVertexBuffer, zavRHIBuffer *pIndexBuffer,
                                 int nVertexComponents) override;
    zavRHIRenderTarget *CreateRenderTarget(int attachment, int width, int height, bool bDepth, int pixelFormat,
                                           int internalFormat, bool bReuse) override;
    void BindRenderTarget(zavRHIRenderTarget *target) override;
    void UnbindRenderTarget() override;
    void BlitRenderTarget(zavRHIRenderTarget *target, zavRHIRenderTarget *source) override;
    void ReadPixels(zavRHIRenderTarget *target, uint8_t *pixels) override;
    zavRHIOcclusionQuery *CreateOcclusionQuery() override;

    zavRHIStats GetStats() const override;
    bool IsClipPlaneEnabled(int clipNum) const override;

    // Upkeep for the GL resources, so that what they do to GL behind the
    // setters stays in the caches.
    void CountStateChange() { m_stateChanges++; }
    // GL unbinds a deleted texture from every unit.
    void ForgetTexture(uint32_t texid);
    // A buffer was bound to target (0 when unbound or deleted).
    void NoteBufferBound(GLenum target, uint32_t id);
    void ForgetBuffer(uint32_t id);
    // The current unit's texture binding was changed directly.
    void NoteTextureBound(uint32_t texid);
    // A framebuffer was bound directly: its draw and read buffers are its own.
    void NoteFramebufferChanged();
    // Called before a framebuffer is deleted: unbinds it when it is bound.
    void ForgetFramebuffer(uint32_t framebuffer);

    // The cached values, for tests that compare them with GL.
    struct Cache {
        bool blend;
        int blendSrc, blendDst;
        bool depthTest;
        int depthFunc;
        int polygonMode;
        int depthMask;
        bool stencilTest;
        uint32_t stencilMask;
        int stencilFunc, stencilRef;
        uint32_t stencilFuncMask;
        int stencilFail, stencilZFail, stencilZPass;
        uint32_t boundTexture[MAX_TEXTURE_UNITS];
        int currentUnit;
        bool cull;
        bool scissorTest;
        int colorMask;
        int cullFace;
        bool vertexAttributes[4];
        bool clipPlane[MAX_CLIP_PLANES];
        uint32_t boundFramebuffer;
        int drawBuffer, readBuffer;
        uint32_t boundVertexBuffer, boundIndexBuffer;
        int defaultFramebuffer;
    };
    Cache GetCache() const;

    zavLinkList<zavRefResource> &TextureList() { return m_textures; }

private:
    struct AttribPointer {
        const void *pointer;  // as handed to GL: client address or buffer offset
        uint32_t buffer;      // vertex buffer bound when it was set, 0 for client memory
        int components;
        GLenum type;
        int stride;
    };

    void SetAttribPointer(int index, const void *base, int offset, int components, GLenum type, int stride);
    // No draw is made once a quit is signalled, whoever asks for it: the
    // frame is never shown, and a software GL's slow first draws of new
    // states would spend the watchdog's grace. Counts what it refuses.
    bool DrawAllowed();
    void Enable(GLenum cap, bool enable);

    bool m_bBlend = false;
    int m_blendSrc = 0, m_blendDst = 0;
    bool m_bDepthTest = false;
    int m_depthFunc = 0;
    int m_polygonMode = 0;
    int m_depthMask = 0;
    bool m_bStencilTest = false;
    uint32_t m_stencilMask = 0;
    int m_stencilFunc = 0, m_stencilRef = 0;
    uint32_t m_stencilFuncMask = 0;
    int m_stencilFail = 0, m_stencilZFail = 0, m_stencilZPass = 0;
    uint32_t m_boundTexture[MAX_TEXTURE_UNITS] = {};
    zavLinkList<zavRefResource> m_textures;
    int m_currentUnit = -1;
    uint32_t m_textureBinds = 0;
    bool m_bCull = false;
    bool m_bScissorTest = false;
    int m_colorMask = 0;
    int m_cullFace = 0;
    uint32_t m_stateChanges = 0;
    bool m_vertexAttributes[4] = {};
    uint32_t m_drawCalls = 0;
    uint32_t m_drawsRefused = 0;  // since the quit signal; never reset
    bool m_clipPlane[MAX_CLIP_PLANES] = {};
    zavLinkList<zavRefResource> m_queries;
    uint32_t m_boundFramebuffer = 0;
    int m_drawBuffer = 0, m_readBuffer = 0;
    zavLinkList<zavRefResource> m_renderTargets;
    zavLinkList<zavRefResource> m_vertexBuffers;
    zavLinkList<zavRefResource> m_indexBuffers;
    uint32_t m_boundVertexBuffer = 0, m_boundIndexBuffer = 0;
    uint32_t m_bufferBinds = 0;
    int m_defaultFramebuffer = 0;
    AttribPointer m_attribPointer[4] = {};
};

// The render state as its GL class, for the GL resources.
zavRHIStateGL &RHI_StateGL();
