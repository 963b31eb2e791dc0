/*
 * Creates and frees the GL objects behind a render target: a linear-filtered, edge-clamped colour
 * texture, the framebuffer it is attached to and, on request, a depth renderbuffer. The
 * constructor talks to GL directly, so it reports its texture and framebuffer binds to the render
 * state's cache and finishes by unbinding both. The destructor tells the same cache what it
 * deletes. Both need a current GL context.
 */
#include "rhi/opengl/rhiRenderTargetGL.h"

#include "platform/system.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"

using namespace zavGL;
namespace E = zavRHIEnumsGL;

// Looks at whatever is bound to GL_FRAMEBUFFER, so the attachments have to be in place before the
// call.
bool zavFBO::Init() {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE:
            return true;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            sys->Warning("zavFBO::Init: bad attachment\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            sys->Warning("zavFBO::Init: attachment is missing\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
            sys->Warning("zavFBO::Init: error with draw buffer\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
            sys->Warning("zavFBO::Init: error with read buffer\n");
            break;
        default:
            sys->Warning("zavFBO::Init: frame buffer creation didn't complete\n");
            break;
    }
    return false;
}

zavRHIRenderTargetGL::zavRHIRenderTargetGL(zavLinkList<zavRefResource> &head, int attachment, int width, int height,
                                           bool bDepth, int pixelFormat, int internalFormat)
    : zavRHIRenderTarget(head) {
    zavRHIStateGL &state = RHI_StateGL();
    m_bComplete = false;
    m_bDepth = bDepth;
    m_attachment = attachment;
    m_width = width;
    m_height = height;

    GLuint name = 0;
    glGenTextures(1, &name);
    m_texture = name;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer reserves storage without filling it: the texels are undefined until
    // something is drawn or copied in.
    glTexImage2D(GL_TEXTURE_2D, 0, E::InternalFormat(internalFormat), width, height, 0, E::PixelFormat(pixelFormat),
                 E::InternalType(internalFormat), nullptr);

    name = 0;
    glGenFramebuffers(1, &name);
    m_framebuffer = name;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // Has to come before the two setters: they may skip a value that matches the cache, which
    // until this call describes the previously bound framebuffer, while GL keeps draw and read
    // buffers per framebuffer object.
    state.NoteFramebufferChanged();
    state.SetDrawBuffer(RHI_BUFFER_NONE);
    state.SetReadBuffer(RHI_BUFFER_NONE);
    // The attachment number is an offset: 1 gives GL_COLOR_ATTACHMENT1.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment), GL_TEXTURE_2D,
                           m_texture, 0);

    if (bDepth) {
        name = 0;
        glGenRenderbuffers(1, &name);
        m_renderbuffer = name;
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffer);
    }

    // A failed check is recorded, not undone: the names stay with this object until its
    // destructor.
    m_bComplete = zavFBO::Init();

    glBindTexture(GL_TEXTURE_2D, 0);
    // The texture binds above went straight to GL.
    state.NoteTextureBound(0);
    state.UnbindFrameBuffer();
}

zavRHIRenderTargetGL::~zavRHIRenderTargetGL() {
    // Incomplete targets own their names as much as complete ones.
    zavRHIStateGL &state = RHI_StateGL();
    state.ForgetFramebuffer(m_framebuffer);
    if (m_texture != 0) {
        GLuint name = m_texture;
        glDeleteTextures(1, &name);
        // Needs the deleted name, so m_texture is zeroed after this call.
        state.ForgetTexture(m_texture);
        m_texture = 0;
    }
    if (m_framebuffer != 0) {
        GLuint name = m_framebuffer;
        glDeleteFramebuffers(1, &name);
        m_framebuffer = 0;
    }
    if (m_renderbuffer != 0) {
        GLuint name = m_renderbuffer;
        glDeleteRenderbuffers(1, &name);
        m_renderbuffer = 0;
    }
    m_bComplete = false;
}
