/*
 * Fills the OpenGL function table and records what the driver offers. Init resolves the entry
 * points first because each later query goes through them, then reads the identity strings, the
 * version and the limits, and last the optional features, which depend on version and renderer.
 * The vendor, renderer, version and extension-list tests are static functions on plain strings, so
 * they work without a context.
 */
#include "rhi/opengl/rhiContextGL.h"

#include <strings.h>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "framework/config.h"
#include "platform/system.h"
#include "rhi/opengl/glFuncs.h"

using namespace zavGL;

// Ask switchable-graphics drivers for the discrete GPU.
extern "C" {
// Nothing here reads these two variables. The attributes keep them in the binary as visible
// symbols, and C linkage keeps their names unmangled, so a driver can look them up by name.
__attribute__((visibility("default"), used)) int32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

zavRHIContextGL s_contextGL;

void WarnMissing(const char *name) { sys->Warning("zavRHIContextGL::Init: %s not found\n", name); }

// Ignores case, unlike Contains below, which needs the exact letters.
bool Equals(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

bool Contains(const char *text, const char *word) { return std::strstr(text, word) != nullptr; }

// glGetString is null without a context; an empty text stands in.
const char *GetString(GLenum name) {
    // Needs Resolve to have run. If glGetString itself was missing, its stub returns null and the
    // result is again the empty text.
    const GLubyte *text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

}  // namespace

zavRHIContext *rhiContext = &s_contextGL;

bool zavRHIContextGL::ExtensionInList(const char *list, const char *name) {
    // An empty name has to be turned away here: strstr would match it at once and the search below
    // would step on by 0 characters.
    if (list == nullptr || name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char *at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        // A hit counts only as a whole word. Looking for "GL_EXT_texture" in "GL_EXT_texture3D"
        // finds the text, but the next character is '3', so the search goes on. The start test
        // comes first so that at[-1] is never read before the list.
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

bool zavRHIContextGL::HasExtension(const char *name) const {
    // The pointer is null until Resolve has run, so an early call ends in false rather than a call
    // through null.
    const GLubyte *list = glGetString != nullptr ? glGetString(GL_EXTENSIONS) : nullptr;
    if (list != nullptr) {
        return ExtensionInList(reinterpret_cast<const char *>(list), name);
    }
    // Contexts without the single list (core profiles) name them one by one.
    if (m_versionNumber < 30 || glGetIntegerv == nullptr || !IsResolved(IDX_glGetStringi)) {
        return false;
    }
    // Starts at 0 so the loop does not run if the query writes nothing.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const GLubyte *ext = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (ext != nullptr && ExtensionInList(reinterpret_cast<const char *>(ext), name)) {
            return true;
        }
    }
    return false;
}

int zavRHIContextGL::ParseVersion(const char *version) {
    if (version == nullptr) {
        return 0;
    }
    const char *p = version;
    // Skips leading text, so "OpenGL ES 3.2" is read from the 3.
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) {
        p++;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return 0;
    }
    int major = 0;
    // Stopping once major reaches 100 keeps a long run of digits from overflowing. For "1234.5" it
    // stops at 123, the next character is '4' instead of a dot, and the result is 0.
    while (std::isdigit(static_cast<unsigned char>(*p)) && major < 100) {
        major = major * 10 + (*p++ - '0');
    }
    if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[1]))) {
        return 0;
    }
    // Only the first minor digit counts, which keeps the minor part within 0 to 9: "4.5.0" gives
    // 45 and "4.10" gives 41.
    const int minor = p[1] - '0';
    return major * 10 + minor;
}

bool zavRHIContextGL::VendorIsATI(const char *v) {
    return v != nullptr && (Equals(v, "ATI Technologies") || Equals(v, "Parallels and ATI Technologies Inc."));
}

bool zavRHIContextGL::VendorIsNVIDIA(const char *v) { return v != nullptr && Equals(v, "NVIDIA Corporation"); }

bool zavRHIContextGL::VendorIsIntel(const char *v) {
    // The final Contains accepts longer vendor texts with "Intel" anywhere in them; the Equals
    // tests also accept other letter cases of the listed names.
    return v != nullptr && (Equals(v, "INTEL") || Equals(v, "Parallels and Intel Inc.") ||
                            Equals(v, "Intel Open Source Technology Center") || Equals(v, "Intel Inc.") ||
                            Equals(v, "Intel Corporation") || Contains(v, "Intel"));
}

bool zavRHIContextGL::VendorIsMesa(const char *v) {
    return v != nullptr &&
           (Equals(v, "Mesa project: www.mesa3d.org") || Equals(v, "Mesa Project") || Contains(v, "Mesa"));
}

bool zavRHIContextGL::VendorIsNouveauOrVMware(const char *v) {
    return v != nullptr && (Equals(v, "nouveau") || Equals(v, "VMware, Inc."));
}

bool zavRHIContextGL::RendererIsSoftware(const char *r) {
    return r != nullptr && (Contains(r, "llvmpipe") || Contains(r, "softpipe") || Contains(r, "Software Rasterizer") ||
                            Contains(r, "SWR"));
}

void zavRHIContextGL::Init() {
    // Everything through the context's lookup; the GL library stays loaded.
    Resolve([](const char *name) { return sys->GetProcAddress(name); }, WarnMissing);

    // Missing functions have stubs by now, so comparing the pointers with null would tell nothing.
    if (!IsResolved(IDX_glDisableVertexAttribArray) || !IsResolved(IDX_glEnableVertexAttribArray) ||
        !IsResolved(IDX_glBindAttribLocation) || !IsResolved(IDX_glBindBuffer)) {
        sys->Error(
            "OpenGL 2.0 is required. Missing vertex attribute array support.\nPlease upgrade your video driver to "
            "the manufacturer's latest version.\n");
    }

    m_vendor = GetString(GL_VENDOR);
    m_renderer = GetString(GL_RENDERER);
    m_version = GetString(GL_VERSION);
    // Must be set before the HasExtension calls below, which use it to decide whether extensions
    // can be listed one by one.
    m_versionNumber = ParseVersion(m_version);
    // No version text at all only gives a warning. A text that ParseVersion cannot read yields 0
    // and lands in the error branch with versions below 2.0.
    if (*m_version == '\0') {
        sys->Warning("zavRHIContextGL::Init: no OpenGL context\n");
    } else if (m_versionNumber < 20) {
        // The lookup hands back addresses even for what the driver lacks.
        sys->Error(
            "OpenGL 2.0 is required. Missing vertex attribute array support.\nPlease upgrade your video driver to "
            "the manufacturer's latest version.\n");
    }

    // A limit whose query writes nothing keeps its earlier value, which is 0 on the first Init.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &m_maxTextureUnits);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &m_maxColorAttachments);

    sys->Printf("GL_VENDOR: %s\n", m_vendor);
    sys->Printf("GL_RENDERER: %s\n", m_renderer);
    sys->Printf("GL_VERSION: %s\n", m_version);
    sys->Printf("GL_MAX_TEXTURE_SIZE: %i\n", m_maxTextureSize);
    sys->Printf("GL_MAX_TEXTURE_UNITS_ARB: %i\n", m_maxTextureUnits);
    sys->Printf("GL_MAX_COLOR_ATTACHMENTS: %i\n", m_maxColorAttachments);

    m_bOcclusionQuery = HasExtension("GL_ARB_occlusion_query") || HasExtension("GL_ARB_occlusion_query2");
    m_bAnisotropic = HasExtension("GL_EXT_texture_filter_anisotropic");
    // A software rasterizer takes up to its maximum taps per pixel on every
    // surface seen at a grazing angle: one near wall stalls a frame for
    // seconds, even minutes, on llvmpipe.
    if (m_bAnisotropic && RendererIsSoftware(m_renderer)) {
        m_bAnisotropic = false;
        sys->Printf("Anisotropic filtering off on a software renderer\n");
    }
    // A non-null address proves nothing under GLX: the version or an
    // extension must offer the blit too.
    m_bBlitFramebuffer =
        IsResolved(IDX_glBlitFramebuffer) &&
        (m_versionNumber >= 30 || HasExtension("GL_ARB_framebuffer_object") || HasExtension("GL_EXT_framebuffer_blit"));

    // Stays 0 when anisotropic filtering is unsupported or was switched off above.
    m_maxAnisotropy = 0.0f;
    if (m_bAnisotropic) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    }

    // The presets apply only when no configuration file exists, so saved settings are not
    // replaced. The vendor queries read m_vendor, set above; an empty or unlisted vendor gets the
    // safe-mode preset.
    if (!configFile.Exists()) {
        if (IsNVIDIA() || IsATI()) {
            configFile.Read("gpu_high.cfg");
        } else if (IsIntel()) {
            configFile.Read("gpu_low.cfg");
        } else {
            configFile.Read("gpu_safemode.cfg");
        }
    }

    sys->Printf("OpenGL Initialized\n");
}
