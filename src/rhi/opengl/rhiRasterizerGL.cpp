/*
 * Passes state changes, binds and draws to OpenGL, keeping a copy of what GL was last told so that
 * a repeated request costs no GL call. A cached setter compares with the copy, calls GL if the
 * value differs or ZAV_RHI_CACHE is off, and then stores it. Init has to run first, to bring GL
 * and the copy to the same state. Code that binds or deletes GL objects by itself must report it
 * through the Note and Forget methods, or the copy goes stale. The draws set up shader, attributes
 * and buffers before glDrawElements.
 */
#include "rhi/opengl/rhiRasterizerGL.h"

#include <cstdint>

#include "core/fatal.h"
#include "framework/startup.h"
#include "platform/system.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiOcclusionQueryGL.h"
#include "rhi/opengl/rhiRenderTargetGL.h"
#include "rhi/opengl/rhiTextureGL.h"
#include "rhi/opengl/rhiVertexBufferGL.h"
#include "rhi/rhiCvars.h"
#include "rhi/rhiShader.h"

using namespace zavGL;
namespace E = zavRHIEnumsGL;

namespace {
// The one instance, reached as zavRHIState through rhiState and as the concrete class through
// RHI_StateGL, so both see the same cached state.
zavRHIStateGL s_stateGL;

// Draw and read buffer caches after a framebuffer switch: nothing is known.
constexpr int UNKNOWN_BUFFER = -1;
}  // namespace

zavRHIState *rhiState = &s_stateGL;

zavRHIStateGL &RHI_StateGL() { return s_stateGL; }

// m_currentUnit indexes m_boundTexture, so it must name a real unit; Init sets it to -1 before it
// selects unit 0.
#define CHECK_UNIT() zavCheck(m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS)

void zavRHIStateGL::Enable(GLenum cap, bool enable) {
    if (enable) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// Writes the cache first, then issues the GL calls that make it true. Each cached code has to
// match its GL constant below: 4 and 5 go with GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, 6 with
// GL_ALWAYS, 2 with GL_BACK for the cull face and the buffers alike. If one side changed without
// the other, the first request for the cached value would be skipped and GL would keep a different
// one.
void zavRHIStateGL::Init() {
    m_bBlend = false;
    m_blendSrc = 4;
    m_blendDst = 5;
    m_bDepthTest = false;
    m_depthFunc = 0;
    m_polygonMode = 0;
    m_depthMask = 1;
    m_bStencilTest = false;
    // GL's own defaults, so that no first request is mistaken for a repeat.
    m_stencilMask = ~0u;
    m_stencilFunc = 6;
    m_stencilRef = 0;
    m_stencilFuncMask = ~0u;
    m_stencilFail = m_stencilZFail = m_stencilZPass = 1;
    for (uint32_t &t : m_boundTexture) {
        t = 0;
    }
    // No unit matches -1, so the SetTextureUnit(0) that ends Init gets past the cache test.
    m_currentUnit = -1;
    m_bCull = true;
    m_bScissorTest = false;
    m_colorMask = 1;
    m_cullFace = 2;
    for (bool &a : m_vertexAttributes) {
        a = false;
    }
    for (bool &c : m_clipPlane) {
        c = false;
    }
    m_boundFramebuffer = 0;
    m_drawBuffer = m_readBuffer = 2;
    m_boundVertexBuffer = m_boundIndexBuffer = 0;
    m_stateChanges = m_textureBinds = m_bufferBinds = m_drawCalls = 0;

    glClearDepth(1.0);
    glClearStencil(0);
    SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    ResetViewport();
    for (GLuint i = 0; i < 4; i++) {
        glDisableVertexAttribArray(i);
    }
    for (AttribPointer &p : m_attribPointer) {
        p = AttribPointer{};
    }
    Clear(7);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // Every unit's binding starts at 0, as cached.
    for (GLenum i = MAX_TEXTURE_UNITS; i-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthRange(0.0, 1.0);
    glEnable(GL_DITHER);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    for (GLenum i = 0; i < MAX_CLIP_PLANES; i++) {
        glDisable(GL_CLIP_PLANE0 + i);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Rows of RGB images are rarely a multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The window's framebuffer need not be 0, so the name bound now is kept for UnbindFrameBuffer
    // and BlitRenderTarget. Init must therefore run while the window's framebuffer is bound. In
    // m_boundFramebuffer it goes by 0, whatever its real name.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    m_defaultFramebuffer = framebuffer;
    SetTextureUnit(0);
}

// The counters cover one frame: read GetStats before the swap, which returns them to 0.
void zavRHIStateGL::SwapBuffers() {
    if (RHI_FinishEnabled()) {
        Finish();
    }
    sys->SwapBuffers();
    m_stateChanges = 0;
    m_textureBinds = 0;
    m_bufferBinds = 0;
    m_drawCalls = 0;
}

void zavRHIStateGL::Clear(int bits) { glClear(E::ClearBits(bits)); }

void zavRHIStateGL::Finish() { glFinish(); }

void zavRHIStateGL::SetClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }

void zavRHIStateGL::ResetTextureBinding() {
    SetTextureUnit(0);
    CHECK_UNIT();
    m_boundTexture[m_currentUnit] = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
}

// With ZAV_RHI_CACHE off the comparison drops out and each request reaches GL, yet the cached
// value and the counter are still kept up, as GetCache and GetStats report them. The other cached
// setters work the same way.
void zavRHIStateGL::SetBlend(bool enable) {
    if (ZAV_RHI_CACHE && enable == m_bBlend) {
        return;
    }
    Enable(GL_BLEND, enable);
    m_bBlend = enable;
    m_stateChanges++;
}

void zavRHIStateGL::SetDepthTest(bool enable) {
    if (ZAV_RHI_CACHE && enable == m_bDepthTest) {
        return;
    }
    Enable(GL_DEPTH_TEST, enable);
    m_bDepthTest = enable;
    m_stateChanges++;
}

void zavRHIStateGL::SetDepthFunc(int func) {
    if (ZAV_RHI_CACHE && func == m_depthFunc) {
        return;
    }
    glDepthFunc(E::Compare(func));
    m_depthFunc = func;
    m_stateChanges++;
}

void zavRHIStateGL::SetBlendFunc(int src, int dst) {
    if (ZAV_RHI_CACHE && src == m_blendSrc && dst == m_blendDst) {
        return;
    }
    glBlendFunc(E::BlendSrc(src), E::BlendDst(dst));
    m_blendSrc = src;
    m_blendDst = dst;
    m_stateChanges++;
}

void zavRHIStateGL::SetCull(bool enable) {
    if (ZAV_RHI_CACHE && enable == m_bCull) {
        return;
    }
    Enable(GL_CULL_FACE, enable);
    m_bCull = enable;
    m_stateChanges++;
}

void zavRHIStateGL::SetCullFace(int face) {
    if (ZAV_RHI_CACHE && face == m_cullFace) {
        return;
    }
    glCullFace(E::CullFace(face));
    m_cullFace = face;
    m_stateChanges++;
}

void zavRHIStateGL::SetPolygonMode(int mode) {
    if (ZAV_RHI_CACHE && mode == m_polygonMode) {
        return;
    }
    glPolygonMode(GL_FRONT_AND_BACK, E::PolygonMode(mode));
    m_polygonMode = mode;
    m_stateChanges++;
}

// Only 1 turns depth writes on; any other value turns them off. glClear obeys this mask too, so
// the depth buffer can be cleared only while writes are on.
void zavRHIStateGL::SetDepthMask(int value) {
    if (ZAV_RHI_CACHE && value == m_depthMask) {
        return;
    }
    glDepthMask(value == 1 ? GL_TRUE : GL_FALSE);
    m_depthMask = value;
    m_stateChanges++;
}

void zavRHIStateGL::SetColorMask(int value) {
    if (ZAV_RHI_CACHE && value == m_colorMask) {
        return;
    }
    const GLboolean on = value == 1 ? GL_TRUE : GL_FALSE;
    glColorMask(on, on, on, on);
    m_colorMask = value;
    m_stateChanges++;
}

void zavRHIStateGL::SetStencilMask(uint32_t mask) {
    if (ZAV_RHI_CACHE && mask == m_stencilMask) {
        return;
    }
    glStencilMask(mask);
    m_stencilMask = mask;
    m_stateChanges++;
}

void zavRHIStateGL::SetClipPlane(int clipNum, bool enable) {
    zavCheck(clipNum >= 0 && clipNum < MAX_CLIP_PLANES);
    if (ZAV_RHI_CACHE && enable == m_clipPlane[clipNum]) {
        return;
    }
    Enable(GL_CLIP_PLANE0 + static_cast<GLenum>(clipNum), enable);
    m_clipPlane[clipNum] = enable;
    m_stateChanges++;
}

// Answers false for a plane out of range, where SetClipPlane fails its check.
bool zavRHIStateGL::IsClipPlaneEnabled(int clipNum) const {
    return clipNum >= 0 && clipNum < MAX_CLIP_PLANES && m_clipPlane[clipNum];
}

void zavRHIStateGL::SetLineWidth(float width) { glLineWidth(width); }

void zavRHIStateGL::SetDepthRange(float zNear, float zFar) { glDepthRange(zNear, zFar); }

// An invalid unit is ignored and the previous one stays current, so a bind that follows lands on
// the old unit.
void zavRHIStateGL::SetTextureUnit(int unit) {
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS) {
        return;
    }
    if (ZAV_RHI_CACHE && unit == m_currentUnit) {
        return;
    }
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_currentUnit = unit;
    m_stateChanges++;
}

void zavRHIStateGL::SetViewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }

void zavRHIStateGL::SetScissorTest(bool enable) {
    if (ZAV_RHI_CACHE && enable == m_bScissorTest) {
        return;
    }
    Enable(GL_SCISSOR_TEST, enable);
    m_bScissorTest = enable;
    m_stateChanges++;
}

// Takes two corners, and does nothing while the scissor test is off, so enable that first. In a
// window 720 high, the corners (100, 50) and (300, 250) become x 100, y 720 - 250 = 470, width 200
// and height 200.
void zavRHIStateGL::SetScissorRect(int x1, int y1, int x2, int y2) {
    if (!m_bScissorTest) {
        return;
    }
    // GL counts rows from the bottom; the callers from the top.
    const int64_t height = sys->m_height;
    // 64 bits, as the difference of two ints may not fit in one. The results are then held between
    // 0 and INT32_MAX, since glScissor takes ints and rejects a negative width or height.
    int64_t v[4] = {x1, height - y2, static_cast<int64_t>(x2) - x1, static_cast<int64_t>(y2) - y1};
    for (int64_t &value : v) {
        if (value < 0) {
            value = 0;
        } else if (value > INT32_MAX) {
            value = INT32_MAX;
        }
    }
    glScissor(static_cast<GLint>(v[0]), static_cast<GLint>(v[1]), static_cast<GLsizei>(v[2]),
              static_cast<GLsizei>(v[3]));
}

void zavRHIStateGL::SetStencilTest(bool enable) {
    if (ZAV_RHI_CACHE && enable == m_bStencilTest) {
        return;
    }
    Enable(GL_STENCIL_TEST, enable);
    m_bStencilTest = enable;
    m_stateChanges++;
}

void zavRHIStateGL::SetClearStencil(int value) { glClearStencil(value); }

// The function and the operations are cached as two groups, so a call that changes only zpass
// sends glStencilOp and not glStencilFunc. One call can thus count 0, 1 or 2 state changes.
void zavRHIStateGL::SetStencil(int func, int ref, uint32_t mask, int fail, int zfail, int zpass) {
    // The function, reference and mask reach GL together: all three are the key.
    if (!ZAV_RHI_CACHE || func != m_stencilFunc || ref != m_stencilRef || mask != m_stencilFuncMask) {
        glStencilFunc(E::Compare(func), ref, mask);
        m_stencilFunc = func;
        m_stencilRef = ref;
        m_stencilFuncMask = mask;
        m_stateChanges++;
    }
    if (!ZAV_RHI_CACHE || fail != m_stencilFail || zfail != m_stencilZFail || zpass != m_stencilZPass) {
        m_stencilFail = fail;
        m_stencilZFail = zfail;
        m_stencilZPass = zpass;
        glStencilOp(E::StencilOp(fail), E::StencilOp(zfail), E::StencilOp(zpass));
        m_stateChanges++;
    }
}

void zavRHIStateGL::ResetViewport() { glViewport(0, 0, sys->m_width, sys->m_height); }

// GL keeps the draw and read buffer per framebuffer, so after a switch the cached codes describe
// the wrong one. UNKNOWN_BUFFER matches none of the codes in use and makes the next SetDrawBuffer
// and SetReadBuffer go to GL.
void zavRHIStateGL::NoteFramebufferChanged() {
    m_drawBuffer = UNKNOWN_BUFFER;
    m_readBuffer = UNKNOWN_BUFFER;
}

// Binds without asking the cache, because BlitRenderTarget changes the GL bindings while
// m_boundFramebuffer still holds the old name. The framebuffer has to be bound before the buffers
// are chosen, as the choice applies to the one bound.
void zavRHIStateGL::UnbindFrameBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_defaultFramebuffer));
    NoteFramebufferChanged();
    SetDrawBuffer(2);
    SetReadBuffer(2);
    m_boundFramebuffer = 0;
}

// Code 2 is the back buffer; a render target's attachment n goes by n + 3, so attachment 1 is code
// 4.
void zavRHIStateGL::SetDrawBuffer(int buffer) {
    if (ZAV_RHI_CACHE && buffer == m_drawBuffer) {
        return;
    }
    glDrawBuffer(E::Buffer(buffer));
    m_drawBuffer = buffer;
    m_stateChanges++;
}

void zavRHIStateGL::SetReadBuffer(int buffer) {
    if (ZAV_RHI_CACHE && buffer == m_readBuffer) {
        return;
    }
    glReadBuffer(E::Buffer(buffer));
    m_readBuffer = buffer;
    m_stateChanges++;
}

void zavRHIStateGL::SetVertexAttribArray(int index, bool enable) {
    zavCheck(index >= 0 && index < RVA_COUNT);
    if (ZAV_RHI_CACHE && enable == m_vertexAttributes[index]) {
        return;
    }
    if (enable) {
        glEnableVertexAttribArray(static_cast<GLuint>(index));
    } else {
        glDisableVertexAttribArray(static_cast<GLuint>(index));
        // The pointer is forgotten with the array, so SetAttribPointer specifies it anew once the
        // attribute is enabled again.
        m_attribPointer[index] = AttribPointer{};
    }
    m_vertexAttributes[index] = enable;
}

void zavRHIStateGL::DisableVertexAttribArrays() {
    for (int i = 0; i < RVA_COUNT; i++) {
        SetVertexAttribArray(i, false);
    }
}

zavRHITexture *zavRHIStateGL::CreateTexture(const void *pixels, int wrap, int filter, int pixelFormat,
                                            int internalFormat, int width, int height) {
    return new zavRHITextureGL(m_textures, pixels, wrap, filter, pixelFormat, internalFormat, width, height);
}

// Shares m_boundTexture with BindTexture, since a target's texture and an ordinary one are both
// bound to GL_TEXTURE_2D and replace each other on a unit.
void zavRHIStateGL::BindRenderTargetTexture(zavRHIRenderTarget *target) {
    CHECK_UNIT();
    const uint32_t id = target->Texture();
    if (ZAV_RHI_CACHE && m_boundTexture[m_currentUnit] == id) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    m_boundTexture[m_currentUnit] = id;
    m_stateChanges++;
    m_textureBinds++;
}

void zavRHIStateGL::BindTexture(zavRHITexture *texture) {
    CHECK_UNIT();
    const uint32_t id = texture->TexId();
    if (ZAV_RHI_CACHE && m_boundTexture[m_currentUnit] == id) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    m_boundTexture[m_currentUnit] = id;
    m_textureBinds++;
}

// Acts only if the target's texture is the one on the current unit; other units that hold it keep
// it. The test for 0 stops a target without a texture from passing as bound.
void zavRHIStateGL::UnbindRenderTargetTexture(zavRHIRenderTarget *target) {
    CHECK_UNIT();
    const uint32_t id = target->Texture();
    if (m_boundTexture[m_currentUnit] != 0 && m_boundTexture[m_currentUnit] == id) {
        glBindTexture(GL_TEXTURE_2D, 0);
        m_boundTexture[m_currentUnit] = 0;
        m_stateChanges++;
    }
}

void zavRHIStateGL::UnbindTexture(zavRHITexture *texture) {
    CHECK_UNIT();
    const uint32_t id = texture->TexId();
    if (m_boundTexture[m_currentUnit] != 0 && m_boundTexture[m_currentUnit] == id) {
        glBindTexture(GL_TEXTURE_2D, 0);
        m_boundTexture[m_currentUnit] = 0;
        m_stateChanges++;
    }
}

// For a texture that is being deleted. GL resets its bindings to 0 and may give the name out
// again: were 7 left in the cache, BindTexture would skip a new texture 7 and leave it unbound.
// Several units can hold the same texture, hence the whole array.
void zavRHIStateGL::ForgetTexture(uint32_t texid) {
    if (texid == 0) {
        return;
    }
    for (uint32_t &bound : m_boundTexture) {
        if (bound == texid) {
            bound = 0;
        }
    }
}

void zavRHIStateGL::NoteTextureBound(uint32_t texid) {
    if (m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS) {
        m_boundTexture[m_currentUnit] = texid;
    }
}

zavRHIBuffer *zavRHIStateGL::CreateVertexBuffer(const void *data, int count, int elementSize, int usage) {
    return new zavOpenGLBuffer<GL_ARRAY_BUFFER>(m_vertexBuffers, data, count, elementSize, usage);
}

zavRHIBuffer *zavRHIStateGL::CreateIndexBuffer(const void *data, int count, int elementSize, int usage) {
    return new zavOpenGLBuffer<GL_ELEMENT_ARRAY_BUFFER>(m_indexBuffers, data, count, elementSize, usage);
}

void zavRHIStateGL::NoteBufferBound(GLenum target, uint32_t id) {
    if (target == GL_ARRAY_BUFFER) {
        m_boundVertexBuffer = id;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        m_boundIndexBuffer = id;
    }
}

void zavRHIStateGL::ForgetBuffer(uint32_t id) {
    // Attributes fed from client memory also carry buffer 0; without this return the loop below
    // would drop their pointers.
    if (id == 0) {
        return;
    }
    if (m_boundVertexBuffer == id) {
        m_boundVertexBuffer = 0;
    }
    if (m_boundIndexBuffer == id) {
        m_boundIndexBuffer = 0;
    }
    // GL detaches the deleted buffer from the attributes too; a later buffer
    // that gets the same name must not pass for it.
    for (AttribPointer &p : m_attribPointer) {
        if (p.buffer == id) {
            p = AttribPointer{};
        }
    }
}

void zavRHIStateGL::UnbindVertexBuffer() {
    if (ZAV_RHI_CACHE && m_boundVertexBuffer == 0) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_boundVertexBuffer = 0;
    m_stateChanges++;
}

void zavRHIStateGL::UnbindIndexBuffer() {
    if (ZAV_RHI_CACHE && m_boundIndexBuffer == 0) {
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_boundIndexBuffer = 0;
    m_stateChanges++;
}

// With a base, the pointer is a client address; without one, offset counts from the start of the
// bound vertex buffer, which GL records at this call. So that buffer must be bound before, and its
// name is part of the key: offset 12 in buffer 3 is not offset 12 in buffer 5.
void zavRHIStateGL::SetAttribPointer(int index, const void *base, int offset, int components, GLenum type, int stride) {
    AttribPointer p;
    p.pointer = base != nullptr ? static_cast<const uint8_t *>(base) + offset
                                : reinterpret_cast<const void *>(static_cast<uintptr_t>(offset));
    p.buffer = base != nullptr ? 0 : m_boundVertexBuffer;
    p.components = components;
    p.type = type;
    p.stride = stride;
    const AttribPointer &c = m_attribPointer[index];
    if (ZAV_RHI_CACHE && c.pointer == p.pointer && c.buffer == p.buffer && c.components == p.components &&
        c.type == p.type && c.stride == p.stride) {
        return;
    }
    glVertexAttribPointer(static_cast<GLuint>(index), components, type, GL_FALSE, stride, p.pointer);
    m_attribPointer[index] = p;
}

// Lays out the vertex in the fixed order position, texture coordinates, colour, normal. With three
// position components and all four attributes the offsets are 0, 12, 20 and 24, and the vertex
// takes 36 bytes. An attribute the shader lacks takes no space: without texture coordinates the
// colour moves to 12. The vertex data must therefore pack just the attributes that the shader
// reads, without gaps.
void zavRHIStateGL::SetVertexAttribPointers(zavRHIShader *shader, const void *base, int nComponents, int stride) {
    const int mask = shader->AttributeMask();
    // Arrays left on by another shader are turned off here; GL would go on reading through their
    // old pointers.
    for (int i = 0; i < RVA_COUNT; i++) {
        SetVertexAttribArray(i, (mask & (1 << i)) != 0);
    }
    int offset = 0;
    if (mask & (1 << RVA_POSITION)) {
        SetAttribPointer(RVA_POSITION, base, offset, nComponents, GL_FLOAT, stride);
        offset += nComponents * 4;
        zavCheck(m_vertexAttributes[RVA_POSITION] == true);
    } else {
        zavCheck(m_vertexAttributes[RVA_POSITION] == false);
    }
    if (mask & (1 << RVA_TEXCOORD)) {
        SetAttribPointer(RVA_TEXCOORD, base, offset, 2, GL_FLOAT, stride);
        offset += 2 * 4;
        zavCheck(m_vertexAttributes[RVA_TEXCOORD] == true);
    } else {
        zavCheck(m_vertexAttributes[RVA_TEXCOORD] == false);
    }
    if (mask & (1 << RVA_COLOR)) {
        // Unnormalised bytes; the shaders divide by 255.
        SetAttribPointer(RVA_COLOR, base, offset, 4, GL_UNSIGNED_BYTE, stride);
        offset += 4;
        zavCheck(m_vertexAttributes[RVA_COLOR] == true);
    } else {
        zavCheck(m_vertexAttributes[RVA_COLOR] == false);
    }
    if (mask & (1 << RVA_NORMAL)) {
        SetAttribPointer(RVA_NORMAL, base, offset, 3, GL_FLOAT, stride);
        zavCheck(m_vertexAttributes[RVA_NORMAL] == true);
    } else {
        zavCheck(m_vertexAttributes[RVA_NORMAL] == false);
    }
}

namespace {
// Can still return null if binding the default shader leaves none current; both draws check for
// that.
zavRHIShader *DrawShader() {
    zavRHIShader *pShader = RHI_CurrentShader();
    if (pShader == nullptr) {
        rhiShaderManager->BindDefaultShader();
        pShader = RHI_CurrentShader();
    }
    return pShader;
}
}  // namespace

// Draws from client memory. The arguments are checked even if DrawAllowed then refuses, and a
// refused draw leaves the GL state as it was.
void zavRHIStateGL::DrawElements(bool bLines, const void *pVertices, const void *pIndices, int nVertices, int nIndices,
                                 int nVertexComponents, int stride, int indexSize) {
    zavCheck(pVertices);
    zavCheck(pIndices);
    zavCheck(nVertices > 0);
    zavCheck(nIndices > 0);
    zavCheck(stride > 0);
    zavCheck(nVertexComponents == 2 || nVertexComponents == 3 || nVertexComponents == 4);

    if (!DrawAllowed()) {
        return;
    }
    // With a buffer bound, GL would take the two addresses for offsets into it.
    UnbindVertexBuffer();
    UnbindIndexBuffer();

    zavRHIShader *pShader = DrawShader();
    zavCheck(pShader);
    pShader->SetNormalMatrix();
    SetVertexAttribPointers(pShader, pVertices, nVertexComponents, stride);
    glDrawElements(bLines ? GL_LINES : GL_TRIANGLES, nIndices, indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   pIndices);
    m_drawCalls++;
}

void zavRHIStateGL::DrawElementsFromBuffers(bool bLines, zavRHIBuffer *pVertexBuffer, zavRHIBuffer *pIndexBuffer,
                                            int nVertexComponents) {
    zavCheck(nVertexComponents == 2 || nVertexComponents == 3 || nVertexComponents == 4);
    zavCheck(pVertexBuffer);
    zavCheck(pIndexBuffer);
    // A buffer whose storage failed has no GL name: its offsets would be
    // taken as client addresses.
    if (!pVertexBuffer->IsAllocated() || !pIndexBuffer->IsAllocated() || pIndexBuffer->ElementSize() <= 0 ||
        !DrawAllowed()) {
        return;
    }

    zavRHIShader *pShader = DrawShader();
    zavCheck(pShader);
    pShader->SetNormalMatrix();

    // The vertex buffer has to be bound before the attributes are set, since glVertexAttribPointer
    // takes the buffer bound at that moment; the index buffer only has to be there by
    // glDrawElements.
    if (!ZAV_RHI_CACHE || pVertexBuffer->Id() != m_boundVertexBuffer) {
        pVertexBuffer->Bind();
        m_bufferBinds++;
        m_boundVertexBuffer = pVertexBuffer->Id();
    }
    SetVertexAttribPointers(pShader, nullptr, nVertexComponents, pVertexBuffer->ElementSize());
    if (!ZAV_RHI_CACHE || pIndexBuffer->Id() != m_boundIndexBuffer) {
        pIndexBuffer->Bind();
        m_bufferBinds++;
        m_boundIndexBuffer = pIndexBuffer->Id();
    }
    // Size over element size is the index count: 72 / 2 = 36 indices make 12 triangles or 18
    // lines. The null pointer means offset 0 in the bound index buffer.
    glDrawElements(bLines ? GL_LINES : GL_TRIANGLES, pIndexBuffer->Size() / pIndexBuffer->ElementSize(),
                   pIndexBuffer->ElementSize() == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    m_drawCalls++;
}

// Once a quit has been signalled, draws are refused and counted; otherwise the test hook runs once
// for each draw.
bool zavRHIStateGL::DrawAllowed() {
    if (zavSystem::QuitSignalled()) {
        m_drawsRefused++;
        return false;
    }
    Session_TestHookDraw();
    return true;
}

// With bReuse, an existing target of the same attachment, size and depth flag is returned, so two
// callers may share one. Without it, or when none matches, a new target is made.
zavRHIRenderTarget *zavRHIStateGL::CreateRenderTarget(int attachment, int width, int height, bool bDepth,
                                                      int pixelFormat, int internalFormat, bool bReuse) {
    if (bReuse) {
        for (zavRefResource *r = m_renderTargets.Next(); r != nullptr; r = r->m_node.Next()) {
            zavRHIRenderTarget *t = static_cast<zavRHIRenderTarget *>(r);
            if (t->Attachment() == attachment && t->Width() == width && t->Height() == height &&
                t->HasDepth() == bDepth) {
                return t;
            }
        }
    }
    return new zavRHIRenderTargetGL(m_renderTargets, attachment, width, height, bDepth, pixelFormat, internalFormat);
}

void zavRHIStateGL::BindRenderTarget(zavRHIRenderTarget *target) {
    if (ZAV_RHI_CACHE && target->Framebuffer() == m_boundFramebuffer) {
        return;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, target->Renderbuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    // Makes both selections below reach GL, even if the last target used the same attachment.
    NoteFramebufferChanged();
    SetReadBuffer(target->Attachment() + 3);
    SetDrawBuffer(target->Attachment() + 3);
    m_boundFramebuffer = target->Framebuffer();
    m_stateChanges++;
}

void zavRHIStateGL::UnbindRenderTarget() {
    if (ZAV_RHI_CACHE && m_boundFramebuffer == 0) {
        return;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    UnbindFrameBuffer();
    m_stateChanges++;
}

// Call it before the framebuffer is deleted. GL may reuse the name, and a cache still holding it
// would make BindRenderTarget skip the new target.
void zavRHIStateGL::ForgetFramebuffer(uint32_t framebuffer) {
    // Back to the default framebuffer before GL drops the binding to 0.
    if (framebuffer != 0 && framebuffer == m_boundFramebuffer) {
        UnbindRenderTarget();
    }
}

// Copies the colour of source, or of the window when source is null, scaled to the size of target.
// Reading and drawing use separate framebuffer bindings, set here without touching
// m_boundFramebuffer. UnbindFrameBuffer at the end puts both back on the window, so a target bound
// before the call is no longer bound after it.
void zavRHIStateGL::BlitRenderTarget(zavRHIRenderTarget *target, zavRHIRenderTarget *source) {
    int srcWidth, srcHeight;
    if (source == nullptr) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_defaultFramebuffer));
        m_readBuffer = UNKNOWN_BUFFER;
        SetReadBuffer(2);
        srcWidth = sys->m_width;
        srcHeight = sys->m_height;
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source->Framebuffer());
        m_readBuffer = UNKNOWN_BUFFER;
        SetReadBuffer(source->Attachment() + 3);
        srcWidth = source->Width();
        srcHeight = source->Height();
    }
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->Framebuffer());
    m_drawBuffer = UNKNOWN_BUFFER;
    SetDrawBuffer(target->Attachment() + 3);
    glBlitFramebuffer(0, 0, srcWidth, srcHeight, 0, 0, target->Width(), target->Height(), GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    UnbindFrameBuffer();
    m_stateChanges++;
}

// Writes width x height x 4 bytes, which the caller has to provide: 1228800 for 640 x 480. Rows
// come bottom first, as GL orders them. With a target given, the window's framebuffer is bound
// afterwards.
void zavRHIStateGL::ReadPixels(zavRHIRenderTarget *target, uint8_t *pixels) {
    zavCheck(pixels);
    int width, height;
    if (target != nullptr) {
        BindRenderTarget(target);
        width = target->Width();
        height = target->Height();
    } else {
        width = sys->m_width;
        height = sys->m_height;
    }
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Packs rows without padding: with an alignment of 8, a row of 3 pixels would take 16 bytes
    // instead of 12. The previous setting is restored after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFlush();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (target != nullptr) {
        UnbindRenderTarget();
    }
}

zavRHIOcclusionQuery *zavRHIStateGL::CreateOcclusionQuery() { return new zavRHIOcclusionQueryGL(m_queries); }

// The change, bind and draw counts run from the last swap, while m_drawsRefused is not reset there
// and keeps adding up. The alloc numbers are the lengths of the resource lists at this moment.
zavRHIStats zavRHIStateGL::GetStats() const {
    zavRHIStats s;
    s.stateChanges = m_stateChanges;
    s.textureBinds = m_textureBinds;
    s.bufferBinds = m_bufferBinds;
    s.drawCalls = m_drawCalls;
    s.drawsRefused = m_drawsRefused;
    s.allocTextures = m_textures.Num();
    s.allocVertexBuffers = m_vertexBuffers.Num();
    s.allocIndexBuffers = m_indexBuffers.Num();
    s.allocRenderTargets = m_renderTargets.Num();
    s.allocQueries = m_queries.Num();
    return s;
}

// A copy taken now, which later calls don't alter. Modes, functions and buffers are given as the
// codes the setters take, not as GL constants.
zavRHIStateGL::Cache zavRHIStateGL::GetCache() const {
    Cache c;
    c.blend = m_bBlend;
    c.blendSrc = m_blendSrc;
    c.blendDst = m_blendDst;
    c.depthTest = m_bDepthTest;
    c.depthFunc = m_depthFunc;
    c.polygonMode = m_polygonMode;
    c.depthMask = m_depthMask;
    c.stencilTest = m_bStencilTest;
    c.stencilMask = m_stencilMask;
    c.stencilFunc = m_stencilFunc;
    c.stencilRef = m_stencilRef;
    c.stencilFuncMask = m_stencilFuncMask;
    c.stencilFail = m_stencilFail;
    c.stencilZFail = m_stencilZFail;
    c.stencilZPass = m_stencilZPass;
    for (int i = 0; i < MAX_TEXTURE_UNITS; i++) {
        c.boundTexture[i] = m_boundTexture[i];
    }
    c.currentUnit = m_currentUnit;
    c.cull = m_bCull;
    c.scissorTest = m_bScissorTest;
    c.colorMask = m_colorMask;
    c.cullFace = m_cullFace;
    for (int i = 0; i < 4; i++) {
        c.vertexAttributes[i] = m_vertexAttributes[i];
    }
    for (int i = 0; i < MAX_CLIP_PLANES; i++) {
        c.clipPlane[i] = m_clipPlane[i];
    }
    c.boundFramebuffer = m_boundFramebuffer;
    c.drawBuffer = m_drawBuffer;
    c.readBuffer = m_readBuffer;
    c.boundVertexBuffer = m_boundVertexBuffer;
    c.boundIndexBuffer = m_boundIndexBuffer;
    c.defaultFramebuffer = m_defaultFramebuffer;
    return c;
}
