// Random sequences of render-state calls on a real GL context; after every
// call, every cached value must equal what GL reports.
#include "glFixture.h"

#include <random>
#include <string>

#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiRenderTarget.h"

namespace {

using namespace zavGL;
namespace E = zavRHIEnumsGL;

// Drives the state object through 40 sequences of 80 seeded random operations and holds its cache
// against GL's own answers after each one. The operations go through State(), while CompareWithGL
// asks GL directly, so a call that changes one side and not the other is caught at that step. Each
// sequence owns the textures, buffers and targets it makes in three lists; later operations pick
// from them, and may delete an object that is still bound. CompareWithGL moves the active texture
// unit while it looks and must put it back, or the check itself would upset the state.
zavRHIStateGL &State() { return RHI_StateGL(); }

// Returns the first value of the query. There is room for four because some names report several.
// If GL rejects the name it writes nothing, and the -7 shows up in the message.
GLint GetInt(GLenum name) {
    GLint v[4] = {-7, -7, -7, -7};
    glGetIntegerv(name, v);
    return v[0];
}

// GL reports masks above INT_MAX as INT_MAX.
bool MaskEquals(GLint gl, uint32_t cached) {
    // A cached ~0u passes whether GL reports -1, which casts to the same bits, or 0x7FFFFFFF.
    // Masks up to 0x7FFFFFFF must match exactly.
    return static_cast<uint32_t>(gl) == cached || (cached > 0x7FFFFFFFu && gl == 0x7FFFFFFF);
}

// Returns a description of the first difference, or "".
std::string CompareWithGL() {
    // Taken by value, so the comparison works on one snapshot of the cache from start to end.
    const zavRHIStateGL::Cache c = State().GetCache();
    std::string diff;
    // Later checks still run after a failure, but only the first difference is kept. For
    // enumerated states the message shows GL's constant beside the interface's own number, so the
    // two aren't meant to look alike.
    auto check = [&diff](bool same, const char *what, long gl, long cached) {
        if (!same && diff.empty()) {
            diff = std::string(what) + ": GL " + std::to_string(gl) + ", cache " + std::to_string(cached);
        }
    };
    check(glIsEnabled(GL_BLEND) == c.blend, "blend", glIsEnabled(GL_BLEND), c.blend);
    // The cache holds the interface's values, so they are translated to GL's constants before
    // comparing.
    check(GetInt(GL_BLEND_SRC_RGB) == static_cast<GLint>(E::BlendSrc(c.blendSrc)), "blend src",
          GetInt(GL_BLEND_SRC_RGB), c.blendSrc);
    check(GetInt(GL_BLEND_DST_RGB) == static_cast<GLint>(E::BlendDst(c.blendDst)), "blend dst",
          GetInt(GL_BLEND_DST_RGB), c.blendDst);
    check(glIsEnabled(GL_DEPTH_TEST) == c.depthTest, "depth test", glIsEnabled(GL_DEPTH_TEST), c.depthTest);
    check(GetInt(GL_DEPTH_FUNC) == static_cast<GLint>(E::Compare(c.depthFunc)), "depth func", GetInt(GL_DEPTH_FUNC),
          c.depthFunc);
    // GL may report a front and a back mode here, so there is room for two; the front one is
    // compared.
    GLint polygon[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    check(polygon[0] == static_cast<GLint>(E::PolygonMode(c.polygonMode)), "polygon mode", polygon[0], c.polygonMode);
    GLboolean b[4] = {};
    glGetBooleanv(GL_DEPTH_WRITEMASK, b);
    check((b[0] != 0) == (c.depthMask == 1), "depth mask", b[0], c.depthMask);
    glGetBooleanv(GL_COLOR_WRITEMASK, b);
    // One cached flag stands for the four channels, so red, green, blue and alpha must each agree
    // with it.
    for (int i = 0; i < 4; i++) {
        check((b[i] != 0) == (c.colorMask == 1), "colour mask", b[i], c.colorMask);
    }
    check(glIsEnabled(GL_STENCIL_TEST) == c.stencilTest, "stencil test", glIsEnabled(GL_STENCIL_TEST), c.stencilTest);
    check(MaskEquals(GetInt(GL_STENCIL_WRITEMASK), c.stencilMask), "stencil mask", GetInt(GL_STENCIL_WRITEMASK),
          c.stencilMask);
    check(GetInt(GL_STENCIL_FUNC) == static_cast<GLint>(E::Compare(c.stencilFunc)), "stencil func",
          GetInt(GL_STENCIL_FUNC), c.stencilFunc);
    // GL reports the reference clamped to the bound framebuffer's stencil bits.
    const int stencilMax = (1 << GetInt(0x0D57 /* GL_STENCIL_BITS */)) - 1;
    // With 8 stencil bits the highest reference is 255. With none it is (1 << 0) - 1 = 0, so a
    // cached 2 must then read back as 0.
    const int ref = c.stencilRef < 0 ? 0 : c.stencilRef > stencilMax ? stencilMax : c.stencilRef;
    check(GetInt(GL_STENCIL_REF) == ref, "stencil ref", GetInt(GL_STENCIL_REF), c.stencilRef);
    check(MaskEquals(GetInt(GL_STENCIL_VALUE_MASK), c.stencilFuncMask), "stencil value mask",
          GetInt(GL_STENCIL_VALUE_MASK), c.stencilFuncMask);
    check(GetInt(GL_STENCIL_FAIL) == static_cast<GLint>(E::StencilOp(c.stencilFail)), "stencil fail",
          GetInt(GL_STENCIL_FAIL), c.stencilFail);
    check(GetInt(GL_STENCIL_PASS_DEPTH_FAIL) == static_cast<GLint>(E::StencilOp(c.stencilZFail)), "stencil zfail",
          GetInt(GL_STENCIL_PASS_DEPTH_FAIL), c.stencilZFail);
    check(GetInt(GL_STENCIL_PASS_DEPTH_PASS) == static_cast<GLint>(E::StencilOp(c.stencilZPass)), "stencil zpass",
          GetInt(GL_STENCIL_PASS_DEPTH_PASS), c.stencilZPass);
    check(glIsEnabled(GL_CULL_FACE) == c.cull, "cull", glIsEnabled(GL_CULL_FACE), c.cull);
    check(GetInt(GL_CULL_FACE_MODE) == static_cast<GLint>(E::CullFace(c.cullFace)), "cull face",
          GetInt(GL_CULL_FACE_MODE), c.cullFace);
    check(glIsEnabled(GL_SCISSOR_TEST) == c.scissorTest, "scissor", glIsEnabled(GL_SCISSOR_TEST), c.scissorTest);
    // Has to come before the loop below, which changes the active unit.
    check(GetInt(GL_ACTIVE_TEXTURE) == static_cast<GLint>(GL_TEXTURE0 + c.currentUnit), "unit",
          GetInt(GL_ACTIVE_TEXTURE), c.currentUnit);
    // GL reports the 2D binding of the active unit only, so each unit is selected in turn. These
    // raw calls go past the cache.
    for (int u = 0; u < MAX_TEXTURE_UNITS; u++) {
        glActiveTexture(GL_TEXTURE0 + u);
        check(static_cast<uint32_t>(GetInt(GL_TEXTURE_BINDING_2D)) == c.boundTexture[u], "texture binding",
              GetInt(GL_TEXTURE_BINDING_2D), c.boundTexture[u]);
    }
    // Puts back the unit the cache believes is active. Without it, the next texture call that
    // relies on the cached unit would act on the last unit of the loop.
    glActiveTexture(GL_TEXTURE0 + c.currentUnit);
    for (int i = 0; i < MAX_CLIP_PLANES; i++) {
        // The message gives the plane's index in the place of GL's value.
        check(glIsEnabled(GL_CLIP_PLANE0 + i) == c.clipPlane[i], "clip plane", i, c.clipPlane[i]);
    }
    // Covers attributes 0 to 3, the range operation 34 switches on and off.
    for (GLuint i = 0; i < 4; i++) {
        GLint enabled = -1;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        check((enabled != 0) == c.vertexAttributes[i], "vertex attribute", enabled, c.vertexAttributes[i]);
    }
    check(static_cast<uint32_t>(GetInt(GL_ARRAY_BUFFER_BINDING)) == c.boundVertexBuffer, "vertex buffer",
          GetInt(GL_ARRAY_BUFFER_BINDING), c.boundVertexBuffer);
    check(static_cast<uint32_t>(GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING)) == c.boundIndexBuffer, "index buffer",
          GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), c.boundIndexBuffer);
    // A cached 0 stands for the window, whose framebuffer is named by defaultFramebuffer. Drawing
    // and reading are both held to this one value, so a blit or read-back that moves either
    // binding has to restore it.
    const uint32_t framebuffer = c.boundFramebuffer != 0 ? c.boundFramebuffer : c.defaultFramebuffer;
    check(static_cast<uint32_t>(GetInt(GL_DRAW_FRAMEBUFFER_BINDING)) == framebuffer, "draw framebuffer",
          GetInt(GL_DRAW_FRAMEBUFFER_BINDING), framebuffer);
    check(static_cast<uint32_t>(GetInt(GL_READ_FRAMEBUFFER_BINDING)) == framebuffer, "read framebuffer",
          GetInt(GL_READ_FRAMEBUFFER_BINDING), framebuffer);
    // A negative value names no buffer to translate, so there is nothing to compare; the read
    // buffer below follows the same rule.
    if (c.drawBuffer >= 0) {
        check(GetInt(GL_DRAW_BUFFER) == static_cast<GLint>(E::Buffer(c.drawBuffer)), "draw buffer",
              GetInt(GL_DRAW_BUFFER), c.drawBuffer);
    }
    if (c.readBuffer >= 0) {
        check(GetInt(GL_READ_BUFFER) == static_cast<GLint>(E::Buffer(c.readBuffer)), "read buffer",
              GetInt(GL_READ_BUFFER), c.readBuffer);
    }
    return diff;
}

class RHIGLStateProperty : public RHIGLTest {};

TEST_F(RHIGLStateProperty, CachesAgreeWithGLAfterRandomCalls) {
    // The seed is fixed and the generator's output is set by the C++ standard, so one build
    // repeats the same run. Where a call takes several picks, the compiler chooses which is drawn
    // first, so another build may pair them differently.
    std::mt19937 rng(20261212);
    // Gives 0 to n - 1. n must be above 0, which is why the operations below check that a list
    // isn't empty before picking from it.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint8_t colour[4] = {255, 128, 0, 255};
    Vertex quad[4];
    Quad(quad, 4, 4, 20, 20, colour);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

    // The state must already agree after the fixture's SetUp, so a later difference comes from the
    // random calls.
    ASSERT_EQ(CompareWithGL(), "");
    for (int sequence = 0; sequence < 40; sequence++) {
        // These own what they point to. An object leaves its list as soon as it is deleted, so
        // later picks and the cleanup meet live pointers only.
        std::vector<zavRHITexture *> textures;
        std::vector<zavRHIBuffer *> buffers;
        std::vector<zavRHIRenderTarget *> targets;
        // The operation numbers of this sequence in order. In a failure message the last one is
        // the step that went wrong.
        std::string log;
        State().Init();
        for (int step = 0; step < 80; step++) {
            const int op = pick(36);
            log += std::to_string(op) + " ";
            // Finds the listed target that is bound now, by framebuffer name; null means there is
            // none. It is worked out again at each step because binding, deleting and unbinding
            // change it. Some operations below are only legal for a target, others only for the
            // window.
            zavRHIRenderTarget *bound = nullptr;
            for (zavRHIRenderTarget *t : targets) {
                if (t->Framebuffer() == State().GetCache().boundFramebuffer) {
                    bound = t;
                }
            }
            switch (op) {
                case 0:
                    // Half of these calls set the value already in force, so the case where
                    // nothing needs to change is covered as well as a real switch.
                    State().SetBlend(pick(2));
                    break;
                case 1:
                    State().SetDepthTest(pick(2));
                    break;
                case 2:
                    State().SetDepthFunc(pick(9));
                    break;
                case 3:
                    State().SetBlendFunc(pick(9), pick(9));
                    break;
                case 4:
                    State().SetCull(pick(2));
                    break;
                case 5:
                    State().SetCullFace(1 + pick(2));
                    break;
                case 6:
                    State().SetPolygonMode(pick(3));
                    break;
                case 7:
                    State().SetDepthMask(pick(2));
                    break;
                case 8:
                    State().SetColorMask(pick(2));
                    break;
                case 9:
                    // ~0u is above INT_MAX and so reaches the clamped case in MaskEquals; the
                    // other picks are 0 to 255.
                    State().SetStencilMask(pick(2) ? ~0u : static_cast<uint32_t>(pick(256)));
                    break;
                case 10:
                    State().SetClipPlane(pick(4), pick(2));
                    break;
                case 11:
                    // Passes -1 to 4. -1 names no texture unit, and the call must still leave the
                    // cache and GL agreeing, with no GL error.
                    State().SetTextureUnit(pick(6) - 1);
                    break;
                case 12:
                    State().SetScissorTest(pick(2));
                    break;
                case 13:
                    State().SetStencilTest(pick(2));
                    break;
                case 14:
                    // References of 0 to 2 are above what a framebuffer without stencil bits can
                    // hold, which brings in the clamp in CompareWithGL.
                    State().SetStencil(pick(9), pick(3), pick(2) ? 0xFFu : 0x0Fu, pick(6), pick(6), pick(6));
                    break;
                case 15:
                    if (bound != nullptr) {
                        // With a target bound, GL takes no buffer or one of its colour
                        // attachments, and raises an error for the window's back buffer. A target
                        // on attachment 1 gives RHI_BUFFER_COLOR0 + 1.
                        State().SetDrawBuffer(pick(2) ? RHI_BUFFER_NONE : bound->Attachment() + RHI_BUFFER_COLOR0);
                    } else {
                        State().SetDrawBuffer(RHI_BUFFER_BACK);
                    }
                    break;
                case 16:
                    if (bound != nullptr) {
                        // Reads from a target need its colour buffer.
                        State().SetReadBuffer(bound->Attachment() + RHI_BUFFER_COLOR0);
                    } else {
                        State().SetReadBuffer(pick(2) ? RHI_BUFFER_FRONT : RHI_BUFFER_BACK);
                    }
                    break;
                case 17:
                    // At most 4 textures live at once, so later picks often meet one that is
                    // already bound.
                    if (textures.size() < 4) {
                        textures.push_back(
                            State().CreateTexture(nullptr, pick(4), pick(3), RHI_PF_RGBA, RHI_IF_RGBA8, 8, 8));
                    }
                    break;
                case 18:
                    if (!textures.empty()) {
                        State().BindTexture(textures[pick(static_cast<int>(textures.size()))]);
                    }
                    break;
                case 19:
                    if (!textures.empty()) {
                        State().UnbindTexture(textures[pick(static_cast<int>(textures.size()))]);
                    }
                    break;
                case 20:
                    if (!textures.empty()) {
                        const int i = pick(static_cast<int>(textures.size()));
                        // The texture may still be bound. GL then sets its binding to 0 and may
                        // hand the same name out again, so a cache that kept the name would be
                        // wrong at once and could later skip a needed bind.
                        delete textures[i];
                        textures.erase(textures.begin() + i);
                    }
                    break;
                case 21:
                    if (buffers.size() < 4) {
                        // Both kinds share one list. Operation 35 tells them apart by element
                        // size: 24 bytes for a Vertex, 2 for an index.
                        buffers.push_back(pick(2) ? State().CreateVertexBuffer(quad, 4, sizeof(Vertex), 0)
                                                  : State().CreateIndexBuffer(indices, 6, 2, 0));
                    }
                    break;
                case 22:
                    if (!buffers.empty()) {
                        buffers[pick(static_cast<int>(buffers.size()))]->Bind();
                    }
                    break;
                case 23:
                    if (pick(2)) {
                        State().UnbindVertexBuffer();
                    } else {
                        State().UnbindIndexBuffer();
                    }
                    break;
                case 24:
                    if (!buffers.empty()) {
                        const int i = pick(static_cast<int>(buffers.size()));
                        // As with textures, GL unbinds a deleted buffer by itself, and the cached
                        // binding has to follow.
                        delete buffers[i];
                        buffers.erase(buffers.begin() + i);
                    }
                    break;
                case 25:
                    if (targets.size() < 3) {
                        zavRHIRenderTarget *t = State().CreateRenderTarget(pick(2), 16 + 16 * pick(2), 16, pick(2),
                                                                           RHI_PF_RGBA, RHI_IF_RGBA8, pick(2));
                        // The call may hand back a target already in the list. Listing it twice
                        // would delete it twice.
                        bool known = false;
                        for (zavRHIRenderTarget *k : targets) {
                            known = known || k == t;
                        }
                        if (!known) {
                            targets.push_back(t);
                        }
                    }
                    break;
                case 26:
                    if (!targets.empty()) {
                        State().BindRenderTarget(targets[pick(static_cast<int>(targets.size()))]);
                    }
                    break;
                case 27:
                    State().UnbindRenderTarget();
                    break;
                case 28:
                    if (!targets.empty()) {
                        const int i = pick(static_cast<int>(targets.size()));
                        // If this target is bound, GL falls back to framebuffer 0, and the cache
                        // must not keep the old name.
                        delete targets[i];
                        targets.erase(targets.begin() + i);
                    }
                    break;
                case 29:
                    if (!targets.empty()) {
                        zavRHIRenderTarget *source =
                            pick(2) ? nullptr : targets[pick(static_cast<int>(targets.size()))];
                        zavRHIRenderTarget *target = targets[pick(static_cast<int>(targets.size()))];
                        // A blit from a target onto itself would read and write the same pixels,
                        // which GL leaves undefined. A null source is the window and so never
                        // equals a target.
                        if (source != target) {
                            State().BlitRenderTarget(target, source);
                        }
                    }
                    break;
                case 30:
                    if (!textures.empty()) {
                        zavRHITexture *t = textures[pick(static_cast<int>(textures.size()))];
                        if (!targets.empty() && pick(2)) {
                            t->CopyFramebuffer(targets[pick(static_cast<int>(targets.size()))]);
                        } else if (bound == nullptr) {
                            // Null reads from the window, which is tried only while no listed
                            // target is bound.
                            t->CopyFramebuffer(nullptr);
                        }
                    }
                    break;
                case 31: {
                    // Sized for the window, 128 x 96 x 4 = 49152 bytes, which also holds the
                    // largest target, 32 x 16 x 4 = 2048. The pixels aren't looked at; what counts
                    // is the state the read leaves behind.
                    std::vector<uint8_t> pixels(WIDTH * HEIGHT * 4);
                    if (!targets.empty() && pick(2)) {
                        State().ReadPixels(targets[pick(static_cast<int>(targets.size()))], pixels.data());
                    } else if (bound == nullptr) {
                        State().ReadPixels(nullptr, pixels.data());
                    }
                    break;
                }
                case 32:
                    State().ResetTextureBinding();
                    break;
                case 33:
                    if (!targets.empty()) {
                        zavRHIRenderTarget *t = targets[pick(static_cast<int>(targets.size()))];
                        if (pick(2)) {
                            State().BindRenderTargetTexture(t);
                        } else {
                            State().UnbindRenderTargetTexture(t);
                        }
                    }
                    break;
                case 34:
                    if (pick(2)) {
                        State().DisableVertexAttribArrays();
                    } else {
                        State().SetVertexAttribArray(pick(4), pick(2));
                    }
                    break;
                case 35: {
                    rhiShaderManager->BindDefaultShader();
                    zavRHIBuffer *vb = nullptr, *ib = nullptr;
                    // When several buffers of a kind are alive, the last one in the list is used.
                    for (zavRHIBuffer *b : buffers) {
                        if (b->ElementSize() == static_cast<int>(sizeof(Vertex))) {
                            vb = b;
                        } else {
                            ib = b;
                        }
                    }
                    // Drawing from buffers needs one of each kind, so without both the draw falls
                    // through to client memory.
                    if (vb != nullptr && ib != nullptr && pick(2)) {
                        State().DrawElementsFromBuffers(false, vb, ib, 3);
                    } else {
                        // While a buffer is bound, GL takes a client pointer as an offset into it.
                        // Earlier steps may have left buffers bound, so this draw has to deal with
                        // them and keep the cached bindings right.
                        State().DrawElements(pick(2), quad, indices, 4, 6, 3, sizeof(Vertex), 2);
                    }
                    break;
                }
            }
            // Read before CompareWithGL, whose own queries could raise errors, so that the flag is
            // checked against the operation just run.
            const GLenum error = glGetError();
            ASSERT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << "sequence " << sequence << ": " << log;
            const std::string diff = CompareWithGL();
            ASSERT_EQ(diff, "") << "sequence " << sequence << ": " << log;
        }
        // Bound objects aren't unbound first, so the comparison after the three loops also covers
        // deletion of whatever the sequence left in use.
        for (zavRHITexture *t : textures) {
            delete t;
        }
        for (zavRHIBuffer *b : buffers) {
            delete b;
        }
        for (zavRHIRenderTarget *t : targets) {
            delete t;
        }
        ASSERT_EQ(CompareWithGL(), "") << "after cleanup of sequence " << sequence;
    }
}

}  // namespace
