// A recording fake of the rendering interface, for the render
// resources' tests: it replaces rhiState and rhiShaderManager (and the window
// size of the host) while alive, records what was drawn, bound and created,
// and makes textures and render targets that only remember their arguments.
//
//   FakeRHI rhi;                         // installs itself
//   zavBatchedVertices::AddQuadFlatWhite(0, 0, 8, 8);
//   zavBatchedVertices::DrawTriangles();
//   ASSERT_EQ(rhi.draws.size(), 1u);
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "rhi/rhiRenderTarget.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "rhi/rhiTexture.h"
#include "support/fakeRHIResources.h"

// Keeps what it was created with in the base class's fields, so a test reads it back through
// getters such as Filter() and Wrap(). Update() calls and the last whole picture are kept here.
class FakeRHITexture : public zavFakeRHITexture {
public:
    // With pixels given, copies w * h * BytesPerPixel() tightly packed bytes: a 4 x 4 RGB picture
    // must supply 48. With null pixels, contents stays empty.
    FakeRHITexture(zavLinkList<zavRefResource> &head, const void *pixels, int wrap, int filter, int pf, int inf, int w,
                   int h)
        : zavFakeRHITexture(head) {
        m_width = w;
        m_height = h;
        m_wrap = wrap;
        m_filter = filter;
        // Must be set before the copy below, whose length comes from BytesPerPixel(), which reads
        // this field.
        m_pixelFormat = pf;
        m_internalFormat = inf;
        createdWithPixels = pixels != nullptr;
        if (pixels != nullptr) {
            contents.assign(static_cast<const uint8_t *>(pixels),
                            static_cast<const uint8_t *>(pixels) + static_cast<size_t>(w) * h * BytesPerPixel());
        }
    }
    // RGB and BGR take three bytes; every other format counts as four.
    int BytesPerPixel() const { return m_pixelFormat == RHI_PF_RGB || m_pixelFormat == RHI_PF_BGR ? 3 : 4; }
    // Counts every call, but replaces contents only when the rectangle covers the whole texture. A
    // partial update leaves the earlier bytes in place, so check updates for those.
    void Update(const void *pixels, int x, int y, int w, int h) override {
        updates++;
        if (x == 0 && y == 0 && w == m_width && h == m_height) {
            contents.assign(static_cast<const uint8_t *>(pixels),
                            static_cast<const uint8_t *>(pixels) + static_cast<size_t>(w) * h * BytesPerPixel());
        }
    }
    bool createdWithPixels = false;
    int updates = 0;
    std::vector<uint8_t> contents;
};

// The base class takes the attachment, size and depth flag; the formats and the reuse flag are
// kept in fields of its own, for tests to compare.
class FakeRenderTarget : public zavRHIRenderTarget {
public:
    FakeRenderTarget(zavLinkList<zavRefResource> &head, int attachment, int w, int h, bool depth, int pf, int inf,
                     bool reuse)
        : zavRHIRenderTarget(head), pixelFormat(pf), internalFormat(inf), bReuse(reuse) {
        m_attachment = attachment;
        m_width = w;
        m_height = h;
        m_bDepth = depth;
    }
    int pixelFormat;
    int internalFormat;
    bool bReuse;
};

// One DrawElements() call as it stood at that moment. The geometry is copied because the batch is
// emptied after it is drawn, so its pointers would not do for a later check.
struct FakeDraw {
    bool bLines;
    std::vector<zavBatchVertex> vertices;  // copied when stride is 24
    std::vector<uint16_t> indices;         // copied when indexSize is 2
    int nVertices, nIndices, components, stride, indexSize;
    const void *boundTexture;
    bool blend;
    // A running total for the life of the FakeRHI: clearing the list of draws does not start it
    // again from zero.
    int defaultShaderBinds;  // BindDefaultShader calls before this draw
};

class FakeShader : public zavFakeRHIShader {
public:
    FakeShader(zavLinkList<zavResource> &head, const char *name) : zavFakeRHIShader(head, name) {}
};

// Hands out one shader whatever the name, so tests tell programs apart by the names in compiled
// and not by the pointer returned.
class FakeShaderManager : public zavRHIShaderManager {
public:
    void Init() override {}
    void Shutdown() override {}
    zavRHIShader *Compile(const char *name) override {
        compiled.push_back(name);
        return &defaultShader;
    }
    void BindDefaultShader() override { defaultBinds++; }
    // The interface asks for a mutable shader from a const method, hence the cast. The manager
    // inside FakeRHI is not const itself, so the result may be written to.
    zavRHIShader *DefaultShader() const override { return const_cast<FakeShader *>(&defaultShader); }

    // Must stay declared before defaultShader: the shader is constructed with this list, and
    // members are destroyed in reverse order, so the list outlives it.
    zavLinkList<zavResource> list;
    FakeShader defaultShader{list, "_default"};
    std::vector<std::string> compiled;
    int defaultBinds = 0;
};

// Swaps the global state and shader manager for its own from construction to destruction. Keep one
// alive at a time: the destructor sets Current() to null, not to an earlier instance.
class FakeRHI : public zavRHIState {
public:
    FakeRHI() {
        m_previousState = rhiState;
        m_previousShaders = rhiShaderManager;
        // Saved before the new size is set: windowWidth and windowHeight are references to these
        // same fields, so a later save would record 640 x 480 and the real size would be lost.
        m_previousSize[0] = sys->m_width;
        m_previousSize[1] = sys->m_height;
        rhiState = this;
        rhiShaderManager = &shaders;
        Current() = this;
        windowWidth = 640;
        windowHeight = 480;
        // Drops vertices that earlier code batched and never drew, which would otherwise turn up
        // in the first recorded draw.
        zavBatchedVertices::Clear();
    }
    ~FakeRHI() override {
        zavBatchedVertices::Clear();
        // A picture the game run still holds (the HUD's) goes at the run's
        // end, after this: it must not unlink itself from these dead lists.
        textures.Clear();
        targets.Clear();
        buffers.Clear();
        rhiState = m_previousState;
        rhiShaderManager = m_previousShaders;
        windowWidth = m_previousSize[0];
        windowHeight = m_previousSize[1];
        Current() = nullptr;
    }
    FakeRHI(const FakeRHI &) = delete;
    FakeRHI &operator=(const FakeRHI &) = delete;

    // Returns a reference to the pointer so that the constructor and destructor can assign it. The
    // function's static needs no separate definition in a source file. Null while no fake is
    // installed.
    static FakeRHI *&Current() {
        static FakeRHI *current = nullptr;
        return current;
    }

    // The window size is the system object's.
    int &windowWidth = sys->m_width;
    int &windowHeight = sys->m_height;
    FakeShaderManager shaders;
    std::vector<FakeDraw> draws;
    std::vector<const void *> textureBinds;
    // Every texture ever created, in order. Entries are not removed when a texture goes, so the
    // size is a total; use a pointer only while something still holds its texture.
    std::vector<FakeRHITexture *> texturesMade;
    std::vector<FakeRenderTarget *> targetsMade;
    std::vector<float> lineWidths;
    int resetTextureBindings = 0;
    bool blend = false;
    const void *boundTexture = nullptr;
    zavLinkList<zavRefResource> textures, targets, buffers;

    void Init() override {}
    void SwapBuffers() override {}
    void Clear(int) override {}
    void Finish() override {}
    void SetClearColor(float, float, float, float) override {}
    // Also forgets the bound texture, so a draw that follows without a new bind records null.
    void ResetTextureBinding() override {
        resetTextureBindings++;
        boundTexture = nullptr;
    }
    void SetBlend(bool enable) override { blend = enable; }
    void SetDepthTest(bool) override {}
    void SetDepthFunc(int) override {}
    void SetBlendFunc(int, int) override {}
    void SetCull(bool) override {}
    void SetCullFace(int) override {}
    void SetPolygonMode(int) override {}
    void SetDepthMask(int) override {}
    void SetColorMask(int) override {}
    void SetStencilMask(uint32_t) override {}
    void SetClipPlane(int, bool) override {}
    void SetLineWidth(float width) override { lineWidths.push_back(width); }
    void SetDepthRange(float, float) override {}
    void SetTextureUnit(int) override {}
    void SetViewport(int, int, int, int) override {}
    void SetScissorTest(bool) override {}
    void SetScissorRect(int, int, int, int) override {}
    void SetStencilTest(bool) override {}
    void SetClearStencil(int) override {}
    void SetStencil(int, int, uint32_t, int, int, int) override {}
    void ResetViewport() override {}
    void UnbindFrameBuffer() override {}
    void SetDrawBuffer(int) override {}
    void SetReadBuffer(int) override {}
    void SetVertexAttribArray(int, bool) override {}
    void DisableVertexAttribArrays() override {}
    zavRHITexture *CreateTexture(const void *pixels, int wrap, int filter, int pf, int inf, int w, int h) override {
        FakeRHITexture *t = new FakeRHITexture(textures, pixels, wrap, filter, pf, inf, w, h);
        texturesMade.push_back(t);
        return t;
    }
    void BindRenderTargetTexture(zavRHIRenderTarget *) override {}
    // Logs repeated binds of the same texture too, so the list counts calls and not changes.
    void BindTexture(zavRHITexture *texture) override {
        textureBinds.push_back(texture);
        boundTexture = texture;
    }
    void UnbindRenderTargetTexture(zavRHIRenderTarget *) override {}
    // Leaves boundTexture alone; only BindTexture() and ResetTextureBinding() change it.
    void UnbindTexture(zavRHITexture *) override {}
    zavRHIBuffer *CreateVertexBuffer(const void *, int, int, int) override { return nullptr; }
    zavRHIBuffer *CreateIndexBuffer(const void *, int, int, int) override { return nullptr; }
    void UnbindVertexBuffer() override {}
    void UnbindIndexBuffer() override {}
    void SetVertexAttribPointers(zavRHIShader *, const void *, int, int) override {}
    void DrawElements(bool bLines, const void *pVertices, const void *pIndices, int nVertices, int nIndices,
                      int components, int stride, int indexSize) override {
        // The values follow the order of FakeDraw's fields, so a field added or moved there needs
        // the same change here.
        FakeDraw d{bLines,    {},           {},    nVertices,           nIndices, components, stride,
                   indexSize, boundTexture, blend, shaders.defaultBinds};
        // Another stride means another vertex layout, which must not be read as zavBatchVertex.
        // The draw is still recorded with its counts, but vertices stays empty.
        if (stride == static_cast<int>(sizeof(zavBatchVertex))) {
            const auto *v = static_cast<const zavBatchVertex *>(pVertices);
            d.vertices.assign(v, v + nVertices);
        }
        // Indices of another size are likewise left out, with nIndices still telling how many
        // there were.
        if (indexSize == 2) {
            const auto *i = static_cast<const uint16_t *>(pIndices);
            d.indices.assign(i, i + nIndices);
        }
        draws.push_back(std::move(d));
    }
    // Not recorded: draws holds only what came through DrawElements().
    void DrawElementsFromBuffers(bool, zavRHIBuffer *, zavRHIBuffer *, int) override {}
    zavRHIRenderTarget *CreateRenderTarget(int attachment, int w, int h, bool depth, int pf, int inf,
                                           bool reuse) override {
        FakeRenderTarget *t = new FakeRenderTarget(targets, attachment, w, h, depth, pf, inf, reuse);
        targetsMade.push_back(t);
        return t;
    }
    void BindRenderTarget(zavRHIRenderTarget *) override {}
    void UnbindRenderTarget() override {}
    void BlitRenderTarget(zavRHIRenderTarget *, zavRHIRenderTarget *) override {}
    // Writes nothing, so the caller's buffer keeps what it held.
    void ReadPixels(zavRHIRenderTarget *, uint8_t *) override {}
    zavRHIOcclusionQuery *CreateOcclusionQuery() override { return nullptr; }
    zavRHIStats GetStats() const override { return zavRHIStats{}; }
    bool IsClipPlaneEnabled(int) const override { return false; }

    // Counts the textures linked into the list now, unlike texturesMade, which keeps every one
    // created.
    int LiveTextures() const { return textures.Num(); }

private:
    zavRHIState *m_previousState;
    zavRHIShaderManager *m_previousShaders;
    int m_previousSize[2];
};

#include "platform/system.h"

// Collects every console print (Printf, Warning, ...) while alive.
class PrintLog {
public:
    // Starts empty even if an earlier log left text behind, since all logs share one store. A log
    // nested in another therefore wipes the outer one's text.
    PrintLog() {
        Texts().clear();
        // The lambda captures nothing, so it reaches the store through the static Texts(). The
        // first argument is ignored: prints of every kind land in one list, in order.
        m_previous = zavSetConsoleCapture([](uint32_t, const char *text) { Texts().push_back(text); });
    }
    ~PrintLog() { zavSetConsoleCapture(m_previous); }
    PrintLog(const PrintLog &) = delete;
    PrintLog &operator=(const PrintLog &) = delete;

    static std::vector<std::string> &Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    // Joins the prints with no separator, so a line printed in several pieces can still be found
    // whole.
    std::string All() const {
        std::string all;
        for (const std::string &t : Texts()) {
            all += t;
        }
        return all;
    }
    // A match may span two prints: after "ab" and "cd", the text "bc" is found.
    bool Contains(const std::string &text) const { return All().find(text) != std::string::npos; }

private:
    zavConsoleCapture m_previous;
};
