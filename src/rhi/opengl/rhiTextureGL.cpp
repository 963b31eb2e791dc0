/*
 * Creates, changes and refills 2D textures through GL calls that act on whichever texture is
 * bound. Binding therefore goes through the shared state object first, which keeps its cache in
 * step with GL. The constructor unbinds the texture when done, while Update and CopyFramebuffer
 * leave it bound.
 */
#include "rhi/opengl/rhiTextureGL.h"

#include "core/fatal.h"
#include "rhi/opengl/rhiEnumsGL.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiRenderTarget.h"

using namespace zavGL;
namespace E = zavRHIEnumsGL;

zavRHITextureGL::zavRHITextureGL(zavLinkList<zavRefResource> &head, const void *pixels, int wrap, int filter,
                                 int pixelFormat, int internalFormat, int width, int height)
    : zavRHITexture(head) {
    m_width = width;
    m_height = height;
    m_wrap = wrap;
    m_filter = filter;
    m_pixelFormat = pixelFormat;
    m_internalFormat = internalFormat;
    GLuint id = 0;
    glGenTextures(1, &id);
    m_texid = id;
    zavCheck(m_texid != 0);

    zavRHIStateGL &state = RHI_StateGL();
    state.BindTexture(this);
    // A depth texture gets its storage from its first copy.
    if (internalFormat != RHI_IF_DEPTH) {
        // Null pixels still reserve storage of this size, with undefined contents until Update or
        // a copy fills it.
        glTexImage2D(GL_TEXTURE_2D, 0, E::InternalFormat(internalFormat), width, height, 0, E::PixelFormat(pixelFormat),
                     E::InternalType(internalFormat), pixels);
    }
    ApplyParameters();
    state.UnbindTexture(this);
}

zavRHITextureGL::~zavRHITextureGL() {
    zavRHIStateGL &state = RHI_StateGL();
    if (m_texid != 0) {
        state.UnbindTexture(this);
        // The name is copied because glDeleteTextures takes a pointer to GLuint; m_texid must
        // survive until ForgetTexture has used it.
        GLuint id = m_texid;
        glDeleteTextures(1, &id);
        // GL drops the binding on every unit; so does the cache.
        state.ForgetTexture(m_texid);
        m_texid = 0;
    }
}

void zavRHITextureGL::ApplyParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, E::Wrap(m_wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, E::Wrap(m_wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, E::Filter(m_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, E::Filter(m_filter));
    if (rhiContext->SupportsAnisotropicFiltering()) {
        // Nearest textures stay nearest: some drivers (llvmpipe) blend
        // neighbouring texels under anisotropy whatever the filter.
        const float anisotropy = E::Filter(m_filter) == GL_NEAREST ? 1.0f : rhiContext->MaxAnisotropy();
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
}

// Unchanged values return before the bind, so callers cannot rely on this texture being bound
// afterwards.
void zavRHITextureGL::SetParameters(int wrap, int filter) {
    if (wrap == m_wrap && filter == m_filter) {
        return;
    }
    zavRHIStateGL &state = RHI_StateGL();
    state.BindTexture(this);
    // Stored before ApplyParameters, which reads the fields.
    m_wrap = wrap;
    m_filter = filter;
    ApplyParameters();
    state.CountStateChange();
}

// The rectangle must lie inside storage that already exists. Source components are read as
// unsigned bytes, whatever the internal format.
void zavRHITextureGL::Update(const void *pixels, int x, int y, int width, int height) {
    RHI_StateGL().BindTexture(this);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, E::PixelFormat(m_pixelFormat), GL_UNSIGNED_BYTE, pixels);
}

// Copies m_width x m_height pixels from the lower left corner of the window (null source) or of a
// render target, respecifying the texture's storage each time.
void zavRHITextureGL::CopyFramebuffer(zavRHIRenderTarget *source) {
    zavRHIStateGL &state = RHI_StateGL();
    state.BindTexture(this);
    if (source == nullptr) {
        state.SetReadBuffer(RHI_BUFFER_BACK);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(E::InternalFormat(m_internalFormat)), 0, 0, m_width,
                         m_height, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, source->Framebuffer());
        // The bind above bypasses the state object, so it has to be told.
        state.NoteFramebufferChanged();
        // The read buffer belongs to the bound framebuffer, so it is chosen after the bind.
        // Attachment 2 gives 3 + 2 = 5, colour attachment 2.
        state.SetReadBuffer(source->Attachment() + RHI_BUFFER_COLOR0);
        glCopyTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(E::InternalFormat(m_internalFormat)), 0, 0, m_width,
                         m_height, 0);
        state.UnbindFrameBuffer();
    }
    state.CountStateChange();
}
