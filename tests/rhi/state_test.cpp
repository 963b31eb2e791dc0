// The render state on the fake GL: caches, counters, enumeration maps, the
// scissor flip, vertex attributes and draws.
#include <gtest/gtest.h>

#include <functional>

#include "fakeGL.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiShader.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"

namespace {

zavRHIStateGL &State() { return RHI_StateGL(); }

// A program with a chosen attribute mask, made current by hand.
class TestShader : public zavFakeRHIShader {
public:
    // Puts the mask straight into the base class, so no source has to be preprocessed or compiled.
    // Bit n stands for vertex attribute n.
    TestShader(zavLinkList<zavResource> &head, int mask) : zavFakeRHIShader(head, "test") { m_attributeMask = mask; }
    // Counts the calls instead of uploading, which lets the draw tests check that each draw asks
    // for the matrices.
    void SetNormalMatrix() override { normalMatrixCalls++; }
    int normalMatrixCalls = 0;
};

// Runs the real state object against the fake GL. Tests look at three things: the calls the fake
// recorded, the state's own cache and its counters.
class RHIState : public ::testing::Test {
protected:
    void SetUp() override {
        rhiContext->Init();
        State().Init();
        // Empties only the fake's call log. The counters belong to the state object, so the one
        // change made by Init is still in them.
        gl.Clear();
    }
    // The shaders are locals of the test bodies and are gone by now, so the current shader pointer
    // must not outlive them.
    void TearDown() override { RHI_SetCurrentShader(nullptr); }

    uint32_t Changes() const { return State().GetStats().stateChanges; }

    FakeGL gl;
    PrintCapture out;
    // The list head handed to each TestShader; as a member of the fixture it outlives the shaders.
    zavLinkList<zavResource> shaders;
};

TEST_F(RHIState, InitLeavesCachesAsGLHasThem) {
    const zavRHIStateGL::Cache c = State().GetCache();
    EXPECT_EQ(c.currentUnit, 0);
    EXPECT_EQ(c.stencilMask, ~0u);
    EXPECT_EQ(c.stencilFunc, RHI_CMP_ALWAYS);
    EXPECT_EQ(c.stencilFail, RHI_STENCIL_KEEP);
    // By the maps checked further down, 4 is source alpha and 5 is one minus source alpha; 2 is
    // the back face for culling and the back buffer for drawing and reading.
    EXPECT_EQ(c.blendSrc, 4);
    EXPECT_EQ(c.blendDst, 5);
    EXPECT_TRUE(c.cull);
    EXPECT_EQ(c.cullFace, 2);
    EXPECT_EQ(c.drawBuffer, 2);
    EXPECT_EQ(c.readBuffer, 2);
    EXPECT_EQ(gl.integers[GL_UNPACK_ALIGNMENT], 1);
    EXPECT_EQ(State().GetStats().stateChanges, 1u);  // the first texture unit
}

TEST_F(RHIState, InitSetsUnpackAlignmentOnce) {
    // A second fake starts with an empty log that covers both Init calls below, while the
    // fixture's own log was cleared after them.
    FakeGL fresh;
    rhiContext->Init();
    State().Init();
    EXPECT_EQ(fresh.Count("glPixelStorei", GL_UNPACK_ALIGNMENT), 1);
}

TEST_F(RHIState, EveryCachedSetterTwiceMakesOneCallAndOneChange) {
    struct Case {
        const char *label;
        std::function<void()> set;
        const char *glName;
        int64_t arg0;
    };
    // Each value has to differ from what Init leaves in the cache, or the first call would be
    // skipped as well and the count would be 0. Culling is on after Init, for example, so its case
    // turns it off, and the cull face case picks the front because the back is already set.
    const Case cases[] = {
        {"blend", [] { State().SetBlend(true); }, "glEnable", GL_BLEND},
        {"depth test", [] { State().SetDepthTest(true); }, "glEnable", GL_DEPTH_TEST},
        {"depth func", [] { State().SetDepthFunc(RHI_CMP_EQUAL); }, "glDepthFunc", GL_EQUAL},
        {"blend func", [] { State().SetBlendFunc(RHI_BLEND_ONE, RHI_BLEND_ONE); }, "glBlendFunc", GL_ONE},
        {"cull", [] { State().SetCull(false); }, "glDisable", GL_CULL_FACE},
        {"cull face", [] { State().SetCullFace(RHI_CULL_FRONT); }, "glCullFace", GL_FRONT},
        {"polygon mode", [] { State().SetPolygonMode(RHI_POLYGON_LINE); }, "glPolygonMode", GL_FRONT_AND_BACK},
        {"depth mask", [] { State().SetDepthMask(0); }, "glDepthMask", GL_FALSE},
        {"color mask", [] { State().SetColorMask(0); }, "glColorMask", GL_FALSE},
        {"stencil mask 0", [] { State().SetStencilMask(0); }, "glStencilMask", 0},
        {"clip plane", [] { State().SetClipPlane(2, true); }, "glEnable", GL_CLIP_PLANE0 + 2},
        {"scissor test", [] { State().SetScissorTest(true); }, "glEnable", GL_SCISSOR_TEST},
        {"stencil test", [] { State().SetStencilTest(true); }, "glEnable", GL_STENCIL_TEST},
        {"texture unit", [] { State().SetTextureUnit(2); }, "glActiveTexture", GL_TEXTURE0 + 2},
        {"draw buffer", [] { State().SetDrawBuffer(RHI_BUFFER_FRONT); }, "glDrawBuffer", GL_FRONT},
        {"read buffer", [] { State().SetReadBuffer(RHI_BUFFER_COLOR0 + 1); }, "glReadBuffer", GL_COLOR_ATTACHMENT0 + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts every case from the same cache, so the order of the table does not matter.
        State().Init();
        gl.Clear();
        const uint32_t before = Changes();
        c.set();
        c.set();
        EXPECT_EQ(gl.Count(c.glName), 1);
        // The count above takes in calls with any argument, so together the two checks rule out an
        // extra call with another value.
        EXPECT_EQ(gl.Count(c.glName, c.arg0), 1);
        EXPECT_EQ(Changes() - before, 1u);
    }
}

TEST_F(RHIState, UncachedSettersAlwaysReachGL) {
    State().SetLineWidth(2.0f);
    State().SetLineWidth(2.0f);
    State().SetDepthRange(0.0f, 1.0f);
    State().SetDepthRange(0.0f, 1.0f);
    State().SetClearColor(1, 0, 0, 1);
    State().SetClearColor(1, 0, 0, 1);
    State().SetViewport(0, 0, 8, 8);
    State().SetViewport(0, 0, 8, 8);
    State().SetClearStencil(3);
    State().SetClearStencil(3);
    EXPECT_EQ(gl.Count("glLineWidth"), 2);
    EXPECT_EQ(gl.Count("glDepthRange"), 2);
    EXPECT_EQ(gl.Count("glClearColor"), 2);
    EXPECT_EQ(gl.Count("glViewport"), 2);
    EXPECT_EQ(gl.Count("glClearStencil"), 2);
    // The one change comes from Init; setters without a cache do not count as state changes.
    EXPECT_EQ(Changes(), 1u);
}

TEST_F(RHIState, StencilFunctionKeysOnFunctionReferenceAndMask) {
    const uint32_t before = Changes();
    // Changes both the function and the operations, which counts as two. The next two calls change
    // the reference and then the mask, one function change each, and the last repeats everything:
    // 2 + 1 + 1 + 0 = 4.
    State().SetStencil(RHI_CMP_EQUAL, 1, 0xFF, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE);
    EXPECT_EQ(gl.Count("glStencilFunc"), 1);
    EXPECT_EQ(gl.Count("glStencilOp"), 1);
    EXPECT_EQ(gl.Last("glStencilOp").U(2), GL_REPLACE);
    State().SetStencil(RHI_CMP_EQUAL, 2, 0xFF, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE);
    EXPECT_EQ(gl.Count("glStencilFunc"), 2);
    EXPECT_EQ(gl.Last("glStencilFunc").I(1), 2);
    State().SetStencil(RHI_CMP_EQUAL, 2, 0x0F, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE);
    EXPECT_EQ(gl.Count("glStencilFunc"), 3);
    EXPECT_EQ(gl.Last("glStencilFunc").U(2), 0x0Fu);
    State().SetStencil(RHI_CMP_EQUAL, 2, 0x0F, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE);
    EXPECT_EQ(gl.Count("glStencilFunc"), 3);
    // The operations have their own cache entry, so a new reference or mask does not send them
    // again.
    EXPECT_EQ(gl.Count("glStencilOp"), 1);
    EXPECT_EQ(Changes() - before, 4u);
}

TEST_F(RHIState, FirstStencilRequestsMatchingOldCacheValuesStillReachGL) {
    // GL starts with all mask bits, GL_ALWAYS / 0, and GL_KEEP operations.
    State().SetStencilMask(0);
    // None of these values is what Init establishes. A cache that started out holding them would
    // take the request as already done and leave GL with its old setting.
    State().SetStencil(RHI_CMP_NEVER, -1, ~0u, RHI_STENCIL_ZERO, RHI_STENCIL_ZERO, RHI_STENCIL_ZERO);
    EXPECT_EQ(gl.Count("glStencilMask", 0), 1);
    EXPECT_EQ(gl.Count("glStencilFunc", GL_NEVER), 1);
    EXPECT_EQ(gl.Count("glStencilOp", GL_ZERO), 1);
}

TEST_F(RHIState, EngineEnumerationsMapToTheirGlValues) {
    const GLenum compare[] = {GL_LEQUAL, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_GREATER,
                              GL_LESS,   GL_ALWAYS, GL_NEVER, GL_ALWAYS,   GL_ALWAYS};
    // 8 and -1 lie outside the enumeration and fall back to GL_ALWAYS.
    const int compareArgs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(zavRHIEnumsGL::Compare(compareArgs[i]), compare[i]) << compareArgs[i];
        State().Init();
        gl.Clear();
        State().SetDepthFunc(compareArgs[i]);
        // For 0 only the map is checked, and no glDepthFunc call is required; the other values
        // must reach GL after a fresh Init.
        if (compareArgs[i] != 0) {
            EXPECT_EQ(gl.Last("glDepthFunc").U(0), compare[i]);
        }
    }
    // The last entry, for 5, is the fallback past the end: keep the stencil value.
    const GLenum ops[] = {GL_REPLACE, GL_KEEP, GL_INCR, GL_DECR, GL_ZERO, GL_KEEP};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(zavRHIEnumsGL::StencilOp(i), ops[i]) << i;
    }
    const GLenum src[] = {GL_ZERO,      GL_ONE,
                          GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                          GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                          GL_ZERO};
    // Differs from the source table only at 2 and 3, since a colour factor means the other side's
    // colour: the destination colour for the source and the source colour for the destination.
    // Index 8 is past the end and gives GL_ZERO in both.
    const GLenum dst[] = {GL_ZERO,      GL_ONE,
                          GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                          GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                          GL_ZERO};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(zavRHIEnumsGL::BlendSrc(i), src[i]) << i;
        EXPECT_EQ(zavRHIEnumsGL::BlendDst(i), dst[i]) << i;
    }
    // One engine value is passed for both sides and must come out as two different GL factors.
    State().SetBlendFunc(RHI_BLEND_COLOR, RHI_BLEND_COLOR);
    EXPECT_EQ(gl.Last("glBlendFunc").U(0), static_cast<uint32_t>(GL_DST_COLOR));
    EXPECT_EQ(gl.Last("glBlendFunc").U(1), static_cast<uint32_t>(GL_SRC_COLOR));

    EXPECT_EQ(zavRHIEnumsGL::CullFace(1), static_cast<GLenum>(GL_FRONT));
    EXPECT_EQ(zavRHIEnumsGL::CullFace(2), static_cast<GLenum>(GL_BACK));
    // 0 is no face and maps to 0 instead of a default face.
    EXPECT_EQ(zavRHIEnumsGL::CullFace(0), 0u);
    EXPECT_EQ(zavRHIEnumsGL::PolygonMode(1), static_cast<GLenum>(GL_LINE));
    EXPECT_EQ(zavRHIEnumsGL::PolygonMode(2), static_cast<GLenum>(GL_POINT));
    // Any mode that is neither line nor point is drawn filled; 7 stands for an unknown one.
    EXPECT_EQ(zavRHIEnumsGL::PolygonMode(7), static_cast<GLenum>(GL_FILL));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(0), static_cast<GLenum>(GL_NONE));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(1), static_cast<GLenum>(GL_FRONT));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(2), static_cast<GLenum>(GL_BACK));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(3), static_cast<GLenum>(GL_COLOR_ATTACHMENT0));
    // Colour attachments start at 3, so 34 is attachment 34 - 3 = 31, the last one. 35 and -1 are
    // out of range and select no buffer.
    EXPECT_EQ(zavRHIEnumsGL::Buffer(34), static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + 31));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(35), static_cast<GLenum>(GL_NONE));
    EXPECT_EQ(zavRHIEnumsGL::Buffer(-1), static_cast<GLenum>(GL_NONE));
}

TEST_F(RHIState, ClearBitsBecomeTheGlMask) {
    struct Case {
        int bits;
        uint32_t mask;
    };
    // Bit 1 is colour, 2 is depth and 4 is stencil, so 3 is colour and depth. With 0 the call is
    // still made: the last recorded glClear must have an empty mask, not the stencil mask of the
    // case before.
    const Case cases[] = {
        {7, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT},
        {3, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT},
        {1, GL_COLOR_BUFFER_BIT},
        {4, GL_STENCIL_BUFFER_BIT},
        {0, 0},
    };
    for (const Case &c : cases) {
        State().Clear(c.bits);
        EXPECT_EQ(gl.Last("glClear").U(0), c.mask) << c.bits;
    }
}

TEST_F(RHIState, ScissorFlipsToBottomLeftAndClamps) {
    // While the scissor test is off, the rectangle must not reach GL.
    State().SetScissorRect(10, 20, 110, 70);
    EXPECT_EQ(gl.Count("glScissor"), 0);  // test off
    State().SetScissorTest(true);
    struct Case {
        int x1, y1, x2, y2;
        int64_t x, y, w, h;
    };
    // Input has its origin at the top left and gives two corners; GL wants the bottom left corner
    // and a size. In a window 480 high the first case gives y = 480 - 70 = 410 and height 70 - 20
    // = 50. The size is taken from the corners before clamping: x from -5 to 10 starts at 0 but is
    // still 15 wide. In the last case 480 - 500 = -20 becomes 0.
    const Case cases[] = {
        {10, 20, 110, 70, 10, 410, 100, 50},
        {110, 20, 10, 70, 110, 410, 0, 50},  // x2 < x1: no width
        {-5, 0, 10, 480, 0, 0, 15, 480},     // negative x clamps
        {0, 0, 640, 500, 0, 0, 640, 500},    // below the window: y clamps
    };
    for (const Case &c : cases) {
        State().SetScissorRect(c.x1, c.y1, c.x2, c.y2);
        const FakeCall &s = gl.Last("glScissor");
        EXPECT_EQ(s.I(0), c.x);
        EXPECT_EQ(s.I(1), c.y);
        EXPECT_EQ(s.I(2), c.w);
        EXPECT_EQ(s.I(3), c.h);
    }
}

TEST_F(RHIState, TextureUnitRange) {
    // Unit 0 is already current, and 4 and -1 are out of range and ignored, so none of the three
    // may reach GL or change the cache. Unit 3 is the highest that does.
    State().SetTextureUnit(0);
    State().SetTextureUnit(4);
    State().SetTextureUnit(-1);
    EXPECT_EQ(gl.Count("glActiveTexture"), 0);
    EXPECT_EQ(State().GetCache().currentUnit, 0);
    State().SetTextureUnit(3);
    EXPECT_EQ(gl.Count("glActiveTexture", GL_TEXTURE0 + 3), 1);
}

TEST_F(RHIState, ClipPlaneIndexIsChecked) {
    // Unlike a bad texture unit, which is ignored, a bad clip plane index stops the program.
    EXPECT_FATAL(State().SetClipPlane(4, true), "Assertion failed: clipNum >= 0 && clipNum < MAX_CLIP_PLANES");
    EXPECT_FATAL(State().SetClipPlane(-1, true), "Assertion failed: clipNum >= 0 && clipNum < MAX_CLIP_PLANES");
}

TEST_F(RHIState, SwapBuffersEndsTheFrame) {
    State().SetBlend(true);
    State().SetDepthTest(true);
    // Makes sure there is something to reset, as the zero below would otherwise prove little.
    EXPECT_GT(Changes(), 0u);
    State().SwapBuffers();
    const zavRHIStats s = State().GetStats();
    EXPECT_EQ(s.stateChanges, 0u);
    EXPECT_EQ(s.textureBinds, 0u);
    EXPECT_EQ(s.bufferBinds, 0u);
    EXPECT_EQ(s.drawCalls, 0u);
    EXPECT_EQ(gl.swaps, 1);
    EXPECT_EQ(gl.Count("glFinish"), 1);  // r_finish defaults to on
}

TEST_F(RHIState, ResetTextureBindingAlwaysUnbinds) {
    // Moves away from unit 0, so that the reset has a unit to switch back.
    State().SetTextureUnit(2);
    gl.Clear();
    State().ResetTextureBinding();
    State().ResetTextureBinding();
    EXPECT_EQ(gl.Count("glActiveTexture"), 1);
    // The unit goes through the cache, so only the first reset switches it. The unbinding goes to
    // GL both times.
    EXPECT_EQ(gl.Count("glBindTexture"), 2);
    EXPECT_EQ(State().GetCache().currentUnit, 0);
}

TEST_F(RHIState, AttributePointerOffsets) {
    TestShader position(shaders, 1 << RVA_POSITION);
    const float vertices[64] = {};
    // The last two arguments are the number of position components and the stride in bytes.
    State().SetVertexAttribPointers(&position, vertices, 3, 12);
    ASSERT_EQ(gl.Count("glVertexAttribPointer"), 1);
    EXPECT_EQ(gl.Last("glVertexAttribPointer").P(5), static_cast<const void *>(vertices));
    EXPECT_EQ(gl.Count("glEnableVertexAttribArray"), 1);

    // Starts the caches over, so the four pointers counted below do not depend on what the first
    // call left behind.
    State().Init();
    gl.Clear();
    TestShader all(shaders, 15);
    State().SetVertexAttribPointers(&all, vertices, 3, 40);
    const std::vector<FakeCall> calls = gl.All("glVertexAttribPointer");
    ASSERT_EQ(calls.size(), 4u);
    const uint8_t *base = reinterpret_cast<const uint8_t *>(vertices);
    // The attributes follow each other in the vertex: position is 3 floats at 0, texture
    // coordinates are 2 floats at 12, colour is 4 bytes at 20 and the normal is 3 floats at 24,
    // ending at 36. The stride of 40 is larger than that, so it must be the caller's value and not
    // a computed one.
    const int offsets[4] = {0, 12, 20, 24};
    const int components[4] = {3, 2, 4, 3};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(calls[i].I(0), i);
        EXPECT_EQ(calls[i].I(1), components[i]);
        EXPECT_EQ(calls[i].U(2), static_cast<uint32_t>(i == RVA_COLOR ? GL_UNSIGNED_BYTE : GL_FLOAT));
        // Not normalised, so colour bytes reach the shader as 0 to 255 and not as 0 to 1.
        EXPECT_EQ(calls[i].I(3), GL_FALSE);
        EXPECT_EQ(calls[i].I(4), 40);
        EXPECT_EQ(calls[i].P(5), static_cast<const void *>(base + offsets[i]));
    }

    // A stride change reaches GL; disabling an attribute forgets its pointer.
    gl.Clear();
    State().SetVertexAttribPointers(&position, vertices, 3, 16);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 1);
    // Only position is still wanted, so the other three attributes enabled by the full mask are
    // switched off.
    EXPECT_EQ(gl.Count("glDisableVertexAttribArray"), 3);
}

TEST_F(RHIState, AttributeCacheKeysOnTheWholePointer) {
    TestShader shader(shaders, 1 << RVA_POSITION);
    const float a[16] = {}, b[16] = {};
    State().SetVertexAttribPointers(&shader, a, 3, 12);
    State().SetVertexAttribPointers(&shader, a, 3, 12);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 1);
    State().SetVertexAttribPointers(&shader, b, 3, 12);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 2);
    // Same pointer and stride as at the start, but 2 components instead of 3, which is enough for
    // a new call.
    State().SetVertexAttribPointers(&shader, a, 2, 12);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 3);

    // Offsets into two different buffers are different pointers.
    zavRHIBuffer *vb1 = State().CreateVertexBuffer(a, 4, 12, RHI_USAGE_STATIC);
    zavRHIBuffer *vb2 = State().CreateVertexBuffer(b, 4, 12, RHI_USAGE_STATIC);
    gl.Clear();
    vb1->Bind();
    // With a buffer bound, the pointer is an offset into it. Both calls pass offset 0, so a cache
    // that compared only the pointer would leave the attribute reading from the first buffer.
    State().SetVertexAttribPointers(&shader, nullptr, 3, 12);
    vb2->Bind();
    State().SetVertexAttribPointers(&shader, nullptr, 3, 12);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 2);
    EXPECT_EQ(gl.Last("glVertexAttribPointer").P(5), nullptr);
    vb1->Unbind();
    delete vb1;
    delete vb2;
}

TEST_F(RHIState, DrawElementsPreconditions) {
    TestShader shader(shaders, 1);
    RHI_SetCurrentShader(&shader);
    const float v[12] = {};
    const uint16_t i[3] = {};
    // Every call breaks one argument and keeps the others valid, so the message shows which check
    // fired. The arguments are the line flag, vertices, indices, vertex count, index count,
    // position components, stride and index size in bytes.
    EXPECT_FATAL(State().DrawElements(false, nullptr, i, 3, 3, 3, 12, 2), "Assertion failed: pVertices");
    EXPECT_FATAL(State().DrawElements(false, v, nullptr, 3, 3, 3, 12, 2), "Assertion failed: pIndices");
    EXPECT_FATAL(State().DrawElements(false, v, i, 0, 3, 3, 12, 2), "Assertion failed: nVertices > 0");
    EXPECT_FATAL(State().DrawElements(false, v, i, 3, 0, 3, 12, 2), "Assertion failed: nIndices > 0");
    EXPECT_FATAL(State().DrawElements(false, v, i, 3, 3, 3, 0, 2), "Assertion failed: stride > 0");
    EXPECT_FATAL(State().DrawElements(false, v, i, 3, 3, 5, 12, 2),
                 "Assertion failed: nVertexComponents == 2 || nVertexComponents == 3 || nVertexComponents == 4");
    // The checks come before drawing, so a refused draw issues nothing.
    EXPECT_EQ(gl.Count("glDrawElements"), 0);
}

TEST_F(RHIState, DrawElementsFromClientMemory) {
    TestShader shader(shaders, 1);
    RHI_SetCurrentShader(&shader);
    const float v[12] = {};
    const uint32_t idx[3] = {0, 1, 2};
    // An index size of 4 selects 32-bit indices and 2 selects 16-bit ones, while the first
    // argument chooses triangles or lines. Only the values passed to GL are checked, so both draws
    // can share one index array.
    State().DrawElements(false, v, idx, 3, 3, 3, 12, 4);
    State().DrawElements(true, v, idx, 3, 3, 3, 12, 2);
    const std::vector<FakeCall> draws = gl.All("glDrawElements");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].U(0), static_cast<uint32_t>(GL_TRIANGLES));
    EXPECT_EQ(draws[0].U(2), static_cast<uint32_t>(GL_UNSIGNED_INT));
    EXPECT_EQ(draws[0].P(3), static_cast<const void *>(idx));
    EXPECT_EQ(draws[1].U(0), static_cast<uint32_t>(GL_LINES));
    EXPECT_EQ(draws[1].U(2), static_cast<uint32_t>(GL_UNSIGNED_SHORT));
    // The matrices are requested once per draw.
    EXPECT_EQ(shader.normalMatrixCalls, 2);
    EXPECT_EQ(State().GetStats().drawCalls, 2u);
}

TEST_F(RHIState, DrawWithoutAnyProgramChecksTheDefault) {
    RHI_SetCurrentShader(nullptr);
    const float v[12] = {};
    const uint16_t idx[3] = {};
    // With no current program a draw falls back to the default one. This fixture never initialises
    // the shader manager, so there is none and the check fires.
    EXPECT_FATAL(State().DrawElements(false, v, idx, 3, 3, 3, 12, 2), "Assertion failed: m_pDefaultShader");
}

TEST_F(RHIState, DrawFromBuffers) {
    // Position and texture coordinates take 12 + 8 = 20 bytes, the stride given to the vertex
    // buffer.
    TestShader shader(shaders, (1 << RVA_POSITION) | (1 << RVA_TEXCOORD));
    RHI_SetCurrentShader(&shader);
    const float v[20] = {};
    const uint16_t idx[6] = {};
    zavRHIBuffer *vb = State().CreateVertexBuffer(v, 4, 20, RHI_USAGE_STATIC);
    zavRHIBuffer *ib = State().CreateIndexBuffer(idx, 6, 2, RHI_USAGE_STATIC);
    gl.Clear();
    State().DrawElementsFromBuffers(false, vb, ib, 3);
    // Repeats the draw with nothing changed. The counts below are those of one draw: a bind for
    // each buffer and a pointer for each of the two attributes.
    State().DrawElementsFromBuffers(false, vb, ib, 3);
    EXPECT_EQ(gl.Count("glBindBuffer"), 2);
    // The state's counter is not reset by clearing the log, so this also shows that creating the
    // buffers does not count as binding them.
    EXPECT_EQ(State().GetStats().bufferBinds, 2u);
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 2);
    const FakeCall &draw = gl.Last("glDrawElements");
    // The caller passes no index count or type; both come from the index buffer, which holds 6
    // indices of 2 bytes. The null pointer is offset 0 into that buffer.
    EXPECT_EQ(draw.I(1), 6);
    EXPECT_EQ(draw.U(2), static_cast<uint32_t>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(draw.P(3), nullptr);
    // A client-memory draw unbinds both.
    State().DrawElements(false, v, idx, 4, 6, 3, 20, 2);
    // One bind for the buffer draws and one to unbind. With a buffer still bound, GL would read
    // the client pointer as an offset into it.
    EXPECT_EQ(gl.Count("glBindBuffer", GL_ARRAY_BUFFER), 2);
    EXPECT_EQ(State().GetCache().boundVertexBuffer, 0u);
    delete vb;
    delete ib;
}

TEST_F(RHIState, DrawFromUnallocatedBufferDrawsNothing) {
    TestShader shader(shaders, 1);
    RHI_SetCurrentShader(&shader);
    const float v[12] = {};
    const uint16_t idx[3] = {};
    gl.errors = {GL_NO_ERROR, GL_OUT_OF_MEMORY};  // the drain sees none; the check sees OOM
    zavRHIBuffer *vb = State().CreateVertexBuffer(v, 3, 12, RHI_USAGE_STATIC);
    zavRHIBuffer *ib = State().CreateIndexBuffer(idx, 3, 2, RHI_USAGE_STATIC);
    // Only the vertex buffer uses up the queued error, so it is the one that must stop the draw.
    ASSERT_FALSE(vb->IsAllocated());
    gl.Clear();
    State().DrawElementsFromBuffers(false, vb, ib, 3);
    EXPECT_EQ(gl.Count("glDrawElements"), 0);
    // The draw gives up before the attributes are set, so no pointer is left aimed at a buffer
    // without storage.
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 0);
    delete vb;
    delete ib;
}

TEST_F(RHIState, RecycledBufferNameIsNotTakenForTheDeletedOne) {
    TestShader shader(shaders, 1);
    RHI_SetCurrentShader(&shader);
    const float v[12] = {};
    const uint16_t idx[3] = {};
    zavRHIBuffer *ib = State().CreateIndexBuffer(idx, 3, 2, RHI_USAGE_STATIC);
    zavRHIBuffer *vb = State().CreateVertexBuffer(v, 3, 12, RHI_USAGE_STATIC);
    const uint32_t name = vb->Id();
    State().DrawElementsFromBuffers(false, vb, ib, 3);
    delete vb;
    // Makes the fake hand out the deleted buffer's name again, as GL is free to do.
    gl.nextName = name;
    zavRHIBuffer *again = State().CreateVertexBuffer(v, 3, 12, RHI_USAGE_STATIC);
    ASSERT_EQ(again->Id(), name);
    gl.Clear();
    State().DrawElementsFromBuffers(false, again, ib, 3);
    // Name, offset and stride all match the deleted buffer, so deleting it has to clear both the
    // cached binding and the cached pointer. Otherwise this draw would skip the calls, and the new
    // buffer would never be attached.
    EXPECT_EQ(gl.Count("glVertexAttribPointer"), 1);
    EXPECT_EQ(gl.Count("glBindBuffer", GL_ARRAY_BUFFER), 1);
    delete again;
    delete ib;
}

}  // namespace
