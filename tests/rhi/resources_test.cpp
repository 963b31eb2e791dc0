// Textures, buffers, render targets and occlusion queries on the fake GL.
#include <gtest/gtest.h>

#include "fakeGL.h"
#include "framework/memHeap.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiOcclusionQuery.h"
#include "rhi/rhiRenderTarget.h"
#include "rhi/rhiTexture.h"
#include "support/fatalCapture.h"
#include "support/heapHolds.h"

namespace {

// State object shared by all tests here. It is not rebuilt per test, so anything a test leaves
// bound or allocated stays in it until code resets or deletes it.
zavRHIStateGL &GLState() { return RHI_StateGL(); }

// Runs each test on its own fake GL. The fake is a member, so it exists before SetUp and the two
// Init calls already run against it, and settings such as extensions, errors or framebufferStatus
// cannot leak into the next test.
class RHIResources : public ::testing::Test {
protected:
    // The context is initialised before the state. Clear comes last so that the calls made by both
    // Init functions are dropped and a test counts only the GL calls it causes itself.
    void SetUp() override {
        rhiContext->Init();
        GLState().Init();
        gl.Clear();
    }
    FakeGL gl;
    PrintCapture out;
};

// --- the heap --------------------------------------------------------------

// Every GPU resource the state makes is a block of the "render" heap, which
// the purges of shutdown and of every frame leave alone; deleting it frees
// the block.
TEST_F(RHIResources, ResourcesAreBlocksOfTheRenderHeap) {
    // Usage is compared with this starting figure rather than with 0, so blocks that already sit
    // in the heap do not disturb the test.
    const int64_t before = zavHeap::Usage(&g_heapRender);
    zavRHITexture *texture = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    zavRHIBuffer *vertices = GLState().CreateVertexBuffer(nullptr, 4, 16, RHI_USAGE_STATIC);
    zavRHIBuffer *indices = GLState().CreateIndexBuffer(nullptr, 6, 2, RHI_USAGE_STATIC);
    zavRHIRenderTarget *target = GLState().CreateRenderTarget(1, 8, 8, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    zavRHIOcclusionQuery *query = GLState().CreateOcclusionQuery();
    // The common base class lets one loop check and delete five unrelated resource types.
    const struct {
        const char *what;
        zavRefCountObject *object;
    } cases[] = {{"texture", texture},
                 {"vertex buffer", vertices},
                 {"index buffer", indices},
                 {"render target", target},
                 {"occlusion query", query}};
    // Purging the other heaps first shows that none of the resources depends on them: the objects
    // are still used and deleted below.
    zavPurge(&g_heapModel);
    zavPurge(&g_heapAuto);
    for (const auto &c : cases) {
        ASSERT_NE(c.object, nullptr) << c.what;
        // A dynamic_cast to void * yields the address of the complete object. The base pointer
        // itself may point inside the object, and then would not match the start of the heap
        // block.
        EXPECT_TRUE(HeapHolds(&g_heapRender, dynamic_cast<void *>(c.object))) << c.what;
        EXPECT_FALSE(HeapHolds(&g_heapStatic, dynamic_cast<void *>(c.object))) << c.what;
    }
    EXPECT_GT(zavHeap::Usage(&g_heapRender), before);
    for (const auto &c : cases) {
        delete c.object;
    }
    EXPECT_EQ(zavHeap::Usage(&g_heapRender), before);
}

// --- textures ---------------------------------------------------------------

TEST_F(RHIResources, TexturesUploadBoundAndLeaveTheUnitUnbound) {
    zavRHITexture *t =
        GLState().CreateTexture(nullptr, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGBA, RHI_IF_RGBA8, 64, 32);
    ASSERT_NE(t->TexId(), 0u);
    // Bound for the upload, unbound afterwards.
    EXPECT_EQ(GLState().GetCache().boundTexture[0], 0u);
    // Argument 1 of glBindTexture is the texture name, so a last call with 0 shows the unbind
    // really reached GL and was not only noted in the cache.
    EXPECT_EQ(gl.Last("glBindTexture").I(1), 0);
    EXPECT_EQ(t->Width(), 64);
    EXPECT_EQ(t->Height(), 32);
    // Argument positions follow glTexImage2D: 2 is the internal format, 3 and 4 the size, 6 the
    // format, 7 the type and 8 the pixels. The pixel pointer is null because creation was given no
    // data, which only reserves storage.
    const FakeCall &image = gl.Last("glTexImage2D");
    EXPECT_EQ(image.I(2), GL_RGBA8);
    EXPECT_EQ(image.I(3), 64);
    EXPECT_EQ(image.I(4), 32);
    EXPECT_EQ(image.U(6), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(image.U(7), static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(image.P(8), nullptr);
    // Two wrap directions and two filters make the four integer parameters.
    EXPECT_EQ(gl.Count("glTexParameteri"), 4);
    // A nearest texture gets no anisotropy, a linear one the driver's maximum.
    EXPECT_EQ(gl.Count("glTexParameterf", GL_TEXTURE_2D), 1);
    // Nearest filtering still sends the anisotropy parameter, with the neutral value 1.0, so that
    // a larger value set earlier would not linger.
    EXPECT_DOUBLE_EQ(gl.Last("glTexParameterf").F(2), 1.0);
    // Only the filter differs from creation. That alone must send the anisotropy again, now 16.0.
    t->SetParameters(RHI_WRAP_CLAMP, RHI_FILTER_LINEAR);
    EXPECT_EQ(gl.Last("glTexParameterf").U(1), static_cast<uint32_t>(GL_TEXTURE_MAX_ANISOTROPY_EXT));
    EXPECT_DOUBLE_EQ(gl.Last("glTexParameterf").F(2), 16.0);
    EXPECT_EQ(GLState().GetStats().allocTextures, 1);
    delete t;
    EXPECT_EQ(GLState().GetStats().allocTextures, 0);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
}

// Each row gives a pair of engine codes and the three GL values glTexImage2D must receive for it.
// The last texture covers depth, which takes a different path.
TEST_F(RHIResources, TextureFormatTables) {
    struct Case {
        int pixelFormat, internalFormat;
        GLenum glFormat;
        GLint glInternal;
        GLenum glType;
    };
    // The component type follows the internal format: RHI_PF_RGBA goes with GL_UNSIGNED_BYTE for
    // RGBA8 but with GL_FLOAT for RGBA16F. The bare codes 9 and 7 are expected to end up as
    // GL_RGBA8 and GL_RGBA.
    const Case cases[] = {
        {RHI_PF_RGB, RHI_IF_RGB8, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE},
        {RHI_PF_RGBA, RHI_IF_RGBA8, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE},
        {RHI_PF_BGR, RHI_IF_RGB8, GL_BGR, GL_RGB8, GL_UNSIGNED_BYTE},
        {RHI_PF_BGRA, 9, GL_BGRA, GL_RGBA8, GL_UNSIGNED_BYTE},
        {RHI_PF_RGBA, RHI_IF_RGBA16F, GL_RGBA, GL_RGBA16F, GL_FLOAT},
        {7, RHI_IF_RGBA8, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE},
    };
    for (const Case &c : cases) {
        gl.Clear();
        zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, c.pixelFormat, c.internalFormat, 4, 4);
        const FakeCall &image = gl.Last("glTexImage2D");
        EXPECT_EQ(image.I(2), c.glInternal) << c.pixelFormat << "/" << c.internalFormat;
        EXPECT_EQ(image.U(6), c.glFormat);
        EXPECT_EQ(image.U(7), c.glType);
        delete t;
    }
    // Depth storage waits for the first copy.
    gl.Clear();
    zavRHITexture *depth = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_DEPTH, RHI_IF_DEPTH, 4, 4);
    EXPECT_EQ(gl.Count("glTexImage2D"), 0);
    // A null source means the default framebuffer. This copy is what gives the depth texture its
    // storage, so its internal format has to be a depth one.
    depth->CopyFramebuffer(nullptr);
    EXPECT_EQ(gl.Last("glCopyTexImage2D").U(2), static_cast<uint32_t>(GL_DEPTH_COMPONENT));
    delete depth;
    EXPECT_EQ(zavRHIEnumsGL::PixelFormat(4), static_cast<GLenum>(GL_DEPTH_COMPONENT));
}

TEST_F(RHIResources, TextureWrapAndFilterCodes) {
    struct Case {
        int wrap, filter;
        GLint glWrap, glFilter;
    };
    // Filter 2 gives nearest, while 0, 1 and 5 all give linear; wraps 0 and 2 both give repeat.
    // The last two rows therefore lead to the same GL values from different codes.
    const Case cases[] = {
        {1, 2, GL_CLAMP_TO_EDGE, GL_NEAREST},
        {3, 1, GL_MIRRORED_REPEAT, GL_LINEAR},
        {2, 0, GL_REPEAT, GL_LINEAR},
        {0, 5, GL_REPEAT, GL_LINEAR},
    };
    // Created with 9 and 9, codes no row uses, so that the first row already counts as a change
    // and is not skipped as a repeat.
    zavRHITexture *t = GLState().CreateTexture(nullptr, 9, 9, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    for (const Case &c : cases) {
        gl.Clear();
        const uint32_t before = GLState().GetStats().stateChanges;
        t->SetParameters(c.wrap, c.filter);
        // The order is fixed: both wrap parameters first, then both filters. The last row sends
        // all four although GL already holds those values, so repeats are detected by comparing
        // the engine codes and not the translated ones.
        const std::vector<FakeCall> p = gl.All("glTexParameteri");
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0].I(2), c.glWrap);
        EXPECT_EQ(p[1].I(2), c.glWrap);
        EXPECT_EQ(p[2].I(2), c.glFilter);
        EXPECT_EQ(p[3].I(2), c.glFilter);
        // Four GL parameters count as a single state change.
        EXPECT_EQ(GLState().GetStats().stateChanges - before, 1u);
        // The same values again reach nothing.
        gl.Clear();
        t->SetParameters(c.wrap, c.filter);
        EXPECT_TRUE(gl.calls.empty());
    }
    delete t;
}

TEST_F(RHIResources, NoAnisotropyWithoutTheExtension) {
    // The list names one extension but not the anisotropy one. The context has to be initialised
    // again below, because SetUp already ran with the fake's default list.
    gl.extensions = "GL_ARB_occlusion_query";
    rhiContext->Init();
    gl.Clear();
    zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    t->SetParameters(1, 2);
    EXPECT_EQ(gl.Count("glTexParameterf"), 0);
    delete t;
}

TEST_F(RHIResources, TextureBindCountsAndUnbind) {
    zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    // The swap starts the per-frame counters afresh. Without it the bind and unbind made by
    // creation would be part of the exact figures checked below.
    GLState().SwapBuffers();
    gl.Clear();
    GLState().BindTexture(t);
    GLState().BindTexture(t);
    EXPECT_EQ(gl.Count("glBindTexture"), 1);
    EXPECT_EQ(GLState().GetStats().textureBinds, 1u);
    // A bind is counted under textureBinds only, while the unbind further down is counted as a
    // state change. The second call of each pair finds the cache already right and does nothing.
    EXPECT_EQ(GLState().GetStats().stateChanges, 0u);
    GLState().UnbindTexture(t);
    GLState().UnbindTexture(t);
    EXPECT_EQ(gl.Count("glBindTexture"), 2);
    EXPECT_EQ(GLState().GetStats().stateChanges, 1u);
    delete t;
}

TEST_F(RHIResources, DestroyedTextureLeavesNoUnitCached) {
    zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    const uint32_t id = t->TexId();
    // The texture is bound on units 1 and 0, and unit 0 stays active. Deleting it must therefore
    // also clear the cached entry of a unit that is not the active one.
    GLState().SetTextureUnit(1);
    GLState().BindTexture(t);
    GLState().SetTextureUnit(0);
    GLState().BindTexture(t);
    delete t;
    for (int u = 0; u < MAX_TEXTURE_UNITS; u++) {
        EXPECT_EQ(GLState().GetCache().boundTexture[u], 0u) << u;
    }
    // A new texture that gets the recycled name binds for real.
    gl.nextName = id;
    zavRHITexture *again = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    ASSERT_EQ(again->TexId(), id);
    GLState().SetTextureUnit(1);
    gl.Clear();
    // Creation worked on unit 0, so the entry of unit 1 is still what the deletion left there. Had
    // it kept the old name, this bind would look redundant and be skipped, leaving the unit
    // without a texture in GL.
    GLState().BindTexture(again);
    EXPECT_EQ(gl.Count("glBindTexture", GL_TEXTURE_2D), 1);
    delete again;
}

TEST_F(RHIResources, TextureNameZeroIsChecked) {
    // GL never hands out 0 as a new texture name; 0 stands for the default texture. Creation has
    // to stop there instead of uploading into it.
    gl.genReturnsZero = true;
    EXPECT_FATAL(GLState().CreateTexture(nullptr, 0, 0, 1, 1, 4, 4), "Assertion failed: m_texid != 0");
}

TEST_F(RHIResources, TextureUpdateAndCopy) {
    zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_BGR, RHI_IF_RGB8, 8, 8);
    // A block of 2 by 2 pixels at 3 bytes each takes 12 bytes.
    const uint8_t pixels[12] = {};
    gl.Clear();
    t->Update(pixels, 1, 2, 2, 2);
    const FakeCall &sub = gl.Last("glTexSubImage2D");
    EXPECT_EQ(sub.I(2), 1);
    EXPECT_EQ(sub.I(3), 2);
    EXPECT_EQ(sub.U(6), static_cast<uint32_t>(GL_BGR));
    // Unlike creation, Update leaves the texture bound, and the cache has to say so.
    EXPECT_EQ(GLState().GetCache().boundTexture[0], t->TexId());

    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(1, 8, 8, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    gl.Clear();
    t->CopyFramebuffer(rt);
    // One bind selects the target to read from, the other goes back to the default framebuffer.
    // The target was made with index 1, so reading uses colour attachment 1.
    EXPECT_EQ(gl.Count("glBindFramebuffer", GL_FRAMEBUFFER), 2);
    EXPECT_EQ(gl.Count("glReadBuffer", GL_COLOR_ATTACHMENT0 + 1), 1);
    EXPECT_EQ(gl.Count("glCopyTexImage2D"), 1);
    EXPECT_EQ(GLState().GetCache().boundFramebuffer, 0u);
    delete rt;
    delete t;
}

// --- buffers ----------------------------------------------------------------

TEST_F(RHIResources, BuffersAllocateTheirSizeWithTheirUsage) {
    zavRHIBuffer *vb = GLState().CreateVertexBuffer(nullptr, 100, 32, RHI_USAGE_STATIC);
    EXPECT_TRUE(vb->IsAllocated());
    EXPECT_EQ(vb->Size(), 3200);
    // One bind for the upload and one unbind after it. The size is count times stride, here 100 *
    // 32 = 3200 bytes.
    EXPECT_EQ(gl.Count("glBindBuffer", GL_ARRAY_BUFFER), 2);
    const FakeCall &data = gl.Last("glBufferData");
    EXPECT_EQ(data.U(0), static_cast<uint32_t>(GL_ARRAY_BUFFER));
    EXPECT_EQ(data.I(1), 3200);
    EXPECT_EQ(data.U(3), static_cast<uint32_t>(GL_STATIC_DRAW));

    zavRHIBuffer *ib = GLState().CreateIndexBuffer(nullptr, 6, 2, RHI_USAGE_STREAM);
    EXPECT_EQ(gl.Last("glBufferData").U(0), static_cast<uint32_t>(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(gl.Last("glBufferData").U(3), static_cast<uint32_t>(GL_STREAM_DRAW));
    zavRHIBuffer *db = GLState().CreateIndexBuffer(nullptr, 6, 4, RHI_USAGE_DYNAMIC);
    EXPECT_EQ(gl.Last("glBufferData").U(3), static_cast<uint32_t>(GL_DYNAMIC_DRAW));
    const zavRHIStats s = GLState().GetStats();
    EXPECT_EQ(s.allocVertexBuffers, 1);
    EXPECT_EQ(s.allocIndexBuffers, 2);
    delete vb;
    delete ib;
    delete db;
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 3);
}

TEST_F(RHIResources, BufferCreationIgnoresStaleErrors) {
    gl.errors = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY};  // left by earlier calls
    // Errors already queued are drained before the buffer's own allocation is checked. Otherwise
    // the old GL_OUT_OF_MEMORY would be blamed on this buffer.
    zavRHIBuffer *vb = GLState().CreateVertexBuffer(nullptr, 4, 4, RHI_USAGE_STATIC);
    EXPECT_TRUE(vb->IsAllocated());
    delete vb;
}

TEST_F(RHIResources, BufferOutOfMemoryIsNotAllocated) {
    // GL_NO_ERROR ends the draining of old errors, so GL_OUT_OF_MEMORY is what the check after the
    // allocation reads. With the first entry missing, it would be discarded as stale.
    gl.errors = {GL_NO_ERROR, GL_OUT_OF_MEMORY};
    zavRHIBuffer *vb = GLState().CreateVertexBuffer(nullptr, 4, 4, RHI_USAGE_STATIC);
    EXPECT_FALSE(vb->IsAllocated());
    // The failed creation gives its name back at once. The count is still 1 after the delete
    // below, so the name is not released twice.
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 1);
    EXPECT_FATAL(vb->Bind(), "Assertion failed: IsAllocated()");
    EXPECT_FATAL(vb->Map(RHI_MAP_WRITE, false), "Assertion failed: IsAllocated()");
    delete vb;
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 1);
}

TEST_F(RHIResources, MapRefusesRangesPastTheEndAndMapsOthers) {
    zavRHIBuffer *vb = GLState().CreateVertexBuffer(nullptr, 4, 4, RHI_USAGE_DYNAMIC);
    zavOpenGLBufferBase *b = static_cast<zavOpenGLBufferBase *>(vb);
    vb->Bind();
    gl.Clear();
    // Access code 3 is refused before any GL call. Even with the second argument true the storage
    // is not reallocated, and the buffer does not become mapped.
    EXPECT_EQ(vb->Map(3, true), nullptr);
    EXPECT_FALSE(b->IsMapped());
    EXPECT_TRUE(gl.calls.empty());

    uint8_t storage[16];
    gl.mapResult = storage;
    // With true, glBufferData is called with a null pointer before mapping, which lets the driver
    // supply new storage instead of waiting for draws that still use the old. With false, as
    // further down, the contents are kept and no such call is made.
    EXPECT_EQ(vb->Map(RHI_MAP_WRITE, true), storage);
    EXPECT_TRUE(b->IsMapped());
    EXPECT_EQ(gl.Count("glBufferData"), 1);
    EXPECT_EQ(gl.Last("glBufferData").P(2), nullptr);
    EXPECT_EQ(gl.Last("glMapBuffer").U(1), static_cast<uint32_t>(GL_WRITE_ONLY));
    EXPECT_FATAL(vb->Map(RHI_MAP_WRITE, false), "Assertion failed: m_bMapped == false");
    EXPECT_FATAL(vb->Bind(), "Assertion failed: m_bMapped == false");
    vb->Unmap();
    EXPECT_FALSE(b->IsMapped());
    gl.Clear();
    // Unmapping a buffer that is not mapped is allowed and reaches nothing.
    vb->Unmap();
    EXPECT_TRUE(gl.calls.empty());

    EXPECT_EQ(vb->Map(RHI_MAP_READ_WRITE, false), storage);
    EXPECT_EQ(gl.Count("glBufferData"), 0);
    vb->Unmap();

    // A failed mapping leaves the buffer unmapped.
    gl.mapResult = nullptr;
    EXPECT_EQ(vb->Map(RHI_MAP_READ, false), nullptr);
    EXPECT_FALSE(b->IsMapped());
    vb->Unbind();
    delete vb;
}

TEST_F(RHIResources, BufferBindsKeepTheStateTrue) {
    zavRHIBuffer *vb = GLState().CreateVertexBuffer(nullptr, 4, 4, RHI_USAGE_STATIC);
    vb->Bind();
    EXPECT_EQ(GLState().GetCache().boundVertexBuffer, vb->Id());
    gl.Clear();
    // Unbinding through the state object also updates the cache, so the Bind that follows is a
    // real one.
    GLState().UnbindVertexBuffer();
    EXPECT_EQ(gl.Count("glBindBuffer", GL_ARRAY_BUFFER), 1);
    vb->Bind();
    // Creating another buffer leaves the target unbound in GL; so does the cache.
    zavRHIBuffer *other = GLState().CreateVertexBuffer(nullptr, 4, 4, RHI_USAGE_STATIC);
    EXPECT_EQ(GLState().GetCache().boundVertexBuffer, 0u);
    other->Bind();
    delete other;  // GL unbinds a deleted buffer
    EXPECT_EQ(GLState().GetCache().boundVertexBuffer, 0u);
    delete vb;
}

// --- render targets ---------------------------------------------------------

TEST_F(RHIResources, RenderTargetCreation) {
    // Arguments in order: attachment index 2, width, height, a depth buffer, the two formats, and
    // no reuse of an existing target.
    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(2, 128, 64, true, RHI_PF_RGBA, RHI_IF_RGBA16F, false);
    EXPECT_TRUE(rt->IsComplete());
    EXPECT_NE(rt->Framebuffer(), 0u);
    EXPECT_NE(rt->Renderbuffer(), 0u);
    EXPECT_NE(rt->Texture(), 0u);
    const FakeCall &image = gl.Last("glTexImage2D");
    EXPECT_EQ(image.I(2), GL_RGBA16F);
    EXPECT_EQ(image.U(7), static_cast<uint32_t>(GL_FLOAT));
    // The index is added to GL_COLOR_ATTACHMENT0, so the texture sits on attachment 2. The depth
    // renderbuffer exists because the fourth argument is true.
    EXPECT_EQ(gl.Last("glFramebufferTexture2D").U(1), static_cast<uint32_t>(GL_COLOR_ATTACHMENT0 + 2));
    EXPECT_EQ(gl.Last("glRenderbufferStorage").U(1), static_cast<uint32_t>(GL_DEPTH_COMPONENT));
    EXPECT_EQ(gl.Count("glDrawBuffer", GL_NONE), 1);
    EXPECT_EQ(gl.Count("glReadBuffer", GL_NONE), 1);
    // Leaves the default framebuffer bound with its buffers, and no texture.
    EXPECT_EQ(gl.Last("glBindFramebuffer").I(1), 0);
    EXPECT_EQ(gl.Last("glDrawBuffer").U(0), static_cast<uint32_t>(GL_BACK));
    EXPECT_EQ(gl.Last("glReadBuffer").U(0), static_cast<uint32_t>(GL_BACK));
    EXPECT_EQ(GLState().GetCache().boundTexture[0], 0u);
    EXPECT_EQ(GLState().GetCache().boundFramebuffer, 0u);
    EXPECT_EQ(GLState().GetStats().allocRenderTargets, 1);
    delete rt;
    EXPECT_EQ(gl.Count("glDeleteFramebuffers"), 1);
    EXPECT_EQ(gl.Count("glDeleteRenderbuffers"), 1);
    EXPECT_EQ(GLState().GetStats().allocRenderTargets, 0);
}

TEST_F(RHIResources, RenderTargetReuse) {
    // The last argument allows an existing target to be returned. Here b gets a although its
    // formats differ, so formats take no part in the match; c differs in depth and d forbids
    // reuse, so both are new.
    zavRHIRenderTarget *a = GLState().CreateRenderTarget(0, 64, 64, false, RHI_PF_RGBA, RHI_IF_RGBA8, true);
    zavRHIRenderTarget *b = GLState().CreateRenderTarget(0, 64, 64, false, RHI_PF_RGB, RHI_IF_RGB8, true);
    zavRHIRenderTarget *c = GLState().CreateRenderTarget(0, 64, 64, true, RHI_PF_RGBA, RHI_IF_RGBA8, true);
    zavRHIRenderTarget *d = GLState().CreateRenderTarget(0, 64, 64, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // The newest match wins.
    EXPECT_EQ(GLState().CreateRenderTarget(0, 64, 64, false, 1, 1, true), d);
    // b is the same object as a and must not be deleted a second time.
    delete a;
    delete c;
    delete d;
}

TEST_F(RHIResources, IncompleteRenderTargets) {
    struct Case {
        GLenum status;
        const char *message;
    };
    const Case cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "zavFBO::Init: bad attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "zavFBO::Init: attachment is missing\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "zavFBO::Init: error with draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "zavFBO::Init: error with read buffer\n"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "zavFBO::Init: frame buffer creation didn't complete\n"},
    };
    for (const Case &c : cases) {
        // Clear drops the recorded calls but keeps this status, so it still applies to the
        // creation below.
        gl.framebufferStatus = c.status;
        gl.Clear();
        PrintCapture capture;
        // Depth is requested so that a renderbuffer name exists too and its release can be checked
        // along with the texture and the framebuffer.
        zavRHIRenderTarget *rt = GLState().CreateRenderTarget(0, 16, 16, true, RHI_PF_RGBA, RHI_IF_RGBA8, false);
        EXPECT_FALSE(rt->IsComplete());
        EXPECT_EQ(capture.Count(c.message), 1) << c.message;
        delete rt;
        // An incomplete target gives its names back too.
        EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
        EXPECT_EQ(gl.Count("glDeleteFramebuffers"), 1);
        EXPECT_EQ(gl.Count("glDeleteRenderbuffers"), 1);
    }
}

TEST_F(RHIResources, RenderTargetBinding) {
    zavRHIRenderTarget *a = GLState().CreateRenderTarget(0, 16, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    zavRHIRenderTarget *b = GLState().CreateRenderTarget(0, 16, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    gl.Clear();
    GLState().UnbindRenderTarget();
    EXPECT_TRUE(gl.calls.empty());
    GLState().BindRenderTarget(a);
    GLState().BindRenderTarget(a);
    EXPECT_EQ(gl.Count("glBindFramebuffer"), 1);
    // Draw and read buffers belong to each framebuffer: set on every switch.
    GLState().BindRenderTarget(b);
    // Both targets use attachment 0, yet the value is sent twice. Skipping it as unchanged would
    // leave the second framebuffer with its own earlier setting.
    EXPECT_EQ(gl.Count("glDrawBuffer", GL_COLOR_ATTACHMENT0), 2);
    EXPECT_EQ(gl.Count("glReadBuffer", GL_COLOR_ATTACHMENT0), 2);
    GLState().UnbindRenderTarget();
    EXPECT_EQ(gl.Last("glDrawBuffer").U(0), static_cast<uint32_t>(GL_BACK));
    EXPECT_EQ(GLState().GetCache().boundFramebuffer, 0u);
    delete a;
    delete b;
}

TEST_F(RHIResources, RenderTargetTextureBinding) {
    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(0, 16, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    GLState().SwapBuffers();
    gl.Clear();
    GLState().BindRenderTargetTexture(rt);
    GLState().BindRenderTargetTexture(rt);
    EXPECT_EQ(gl.Count("glBindTexture"), 1);
    // Binding a target's texture counts as a state change and as a texture bind, whereas
    // BindTexture adds only to the latter.
    EXPECT_EQ(GLState().GetStats().stateChanges, 1u);
    EXPECT_EQ(GLState().GetStats().textureBinds, 1u);
    GLState().UnbindRenderTargetTexture(rt);
    EXPECT_EQ(gl.Last("glBindTexture").I(1), 0);
    delete rt;
}

TEST_F(RHIResources, BlitAndReadPixels) {
    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(1, 32, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    gl.Clear();
    // The first argument is the destination and the null second one the default framebuffer. The
    // 640 by 480 window is scaled down to 32 by 16, hence the linear filter.
    GLState().BlitRenderTarget(rt, nullptr);
    const FakeCall &blit = gl.Last("glBlitFramebuffer");
    EXPECT_EQ(blit.I(2), 640);
    EXPECT_EQ(blit.I(3), 480);
    EXPECT_EQ(blit.I(6), 32);
    EXPECT_EQ(blit.I(7), 16);
    EXPECT_EQ(blit.U(9), static_cast<uint32_t>(GL_LINEAR));
    EXPECT_EQ(gl.Count("glBindFramebuffer", GL_READ_FRAMEBUFFER), 1);
    EXPECT_EQ(gl.Count("glBindFramebuffer", GL_DRAW_FRAMEBUFFER), 1);
    EXPECT_EQ(gl.Count("glDrawBuffer", GL_COLOR_ATTACHMENT0 + 1), 1);
    EXPECT_EQ(gl.integers[GL_PACK_ALIGNMENT], 4);

    std::vector<uint8_t> pixels(32 * 16 * 4);
    gl.Clear();
    GLState().ReadPixels(rt, pixels.data());
    const FakeCall &read = gl.Last("glReadPixels");
    EXPECT_EQ(read.I(2), 32);
    EXPECT_EQ(read.I(3), 16);
    EXPECT_EQ(read.U(4), static_cast<uint32_t>(GL_RGBA));
    // Reading sets the pack alignment and then restores it, which makes two calls and leaves the
    // value at 4 as before.
    EXPECT_EQ(gl.Count("glPixelStorei", GL_PACK_ALIGNMENT), 2);
    EXPECT_EQ(gl.integers[GL_PACK_ALIGNMENT], 4);
    EXPECT_EQ(GLState().GetCache().boundFramebuffer, 0u);
    delete rt;
}

// --- occlusion queries ------------------------------------------------------

TEST_F(RHIResources, OcclusionQueryResults) {
    // A window of 100 by 100 has 10000 pixels, the divisor for coverage: 50 samples give 0.005 and
    // 7 give 0.0007.
    gl.windowWidth = 100;
    gl.windowHeight = 100;
    zavRHIOcclusionQuery *q = GLState().CreateOcclusionQuery();
    EXPECT_TRUE(q->IsSupported());
    EXPECT_TRUE(q->IsAllocated());
    EXPECT_EQ(GLState().GetStats().allocQueries, 1);

    // Never issued: visible... by the table, true, nothing read.
    EXPECT_TRUE(q->GetResult(0));
    EXPECT_EQ(q->LastSamples(), -1);
    EXPECT_EQ(gl.Count("glGetQueryObjectiv"), 0);

    struct Step {
        int samples, available, threshold;
        bool result;
        int lastSamples;
        float coverage;
    };
    // The result is true when the samples do not exceed the threshold: 0 against 0 and 7 against
    // 10 pass, 50 against 10 does not. While the query is unavailable the answer is false,
    // whatever the count.
    const Step steps[] = {
        {0, 1, 0, true, 0, 0.0f},
        {50, 1, 10, false, 50, 0.005f},
        {7, 0, 10, false, 50, 0.005f},  // not available: the old fields stay
        {7, 1, 10, true, 7, 0.0007f},
    };
    for (const Step &s : steps) {
        q->Begin();
        q->End();
        gl.querySamples = s.samples;
        gl.queryAvailable = s.available;
        // Checked before GetResult, while the query just ended is still waiting to be read.
        EXPECT_EQ(q->IsPending(), s.available != 1);
        EXPECT_EQ(q->GetResult(s.threshold), s.result) << s.samples;
        EXPECT_EQ(q->LastSamples(), s.lastSamples);
        EXPECT_NEAR(q->Coverage(), s.coverage, 1e-7);
    }
    EXPECT_EQ(gl.Last("glBeginQuery").U(0), static_cast<uint32_t>(GL_SAMPLES_PASSED));

    q->SkipNextResult();
    // Without the skip, 7 samples against 1000 would give true. The skip covers one result only,
    // so the next call is true again.
    EXPECT_FALSE(q->GetResult(1000));
    EXPECT_TRUE(q->GetResult(1000));
    delete q;
    EXPECT_EQ(gl.Count("glDeleteQueries"), 1);
    EXPECT_EQ(GLState().GetStats().allocQueries, 0);
}

TEST_F(RHIResources, OcclusionQueryUnsupported) {
    gl.extensions = "";
    rhiContext->Init();
    gl.Clear();
    zavRHIOcclusionQuery *q = GLState().CreateOcclusionQuery();
    EXPECT_FALSE(q->IsSupported());
    EXPECT_FALSE(q->IsAllocated());
    // Without support the answer is false, whereas a supported query that was never issued answers
    // true. No name was generated, so the delete has none to give back.
    EXPECT_FALSE(q->GetResult(0));
    EXPECT_FALSE(q->IsPending());
    delete q;
    EXPECT_EQ(gl.Count("glGenQueries"), 0);
    EXPECT_EQ(gl.Count("glDeleteQueries"), 0);
}

TEST_F(RHIResources, DeletingTheBoundTargetReturnsToTheDefaultFramebuffer) {
    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(0, 16, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    GLState().BindRenderTarget(rt);
    gl.Clear();
    delete rt;
    // Deletion binds the default framebuffer itself and resets the cached draw buffer with it. A
    // cache still naming the dead framebuffer would make later binds and unbinds go wrong.
    EXPECT_EQ(gl.Count("glBindFramebuffer", GL_FRAMEBUFFER), 1);
    EXPECT_EQ(gl.Last("glBindFramebuffer").I(1), 0);
    EXPECT_EQ(GLState().GetCache().boundFramebuffer, 0u);
    EXPECT_EQ(GLState().GetCache().drawBuffer, RHI_BUFFER_BACK);
}

TEST_F(RHIResources, CreatingATargetKeepsTheTextureCacheTrue) {
    zavRHITexture *t = GLState().CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    GLState().BindTexture(t);
    zavRHIRenderTarget *rt = GLState().CreateRenderTarget(0, 16, 16, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    // Creation bound its own texture and then 0 on this unit.
    EXPECT_EQ(GLState().GetCache().boundTexture[0], 0u);
    gl.Clear();
    GLState().BindTexture(t);
    // If the cache still named t, this bind would be dropped as redundant and drawing would sample
    // an empty unit.
    EXPECT_EQ(gl.Count("glBindTexture"), 1);
    delete rt;
    delete t;
}

}  // namespace
