// The OpenGL render context (see rhi/rhiContext.h).
#pragma once

#include "rhi/rhiContext.h"

class zavRHIContextGL : public zavRHIContext {
public:
    void Init() override;

    bool SupportsOcclusionQuery() const override { return m_bOcclusionQuery; }
    bool SupportsBlitFramebuffer() const override { return m_bBlitFramebuffer; }
    bool SupportsAnisotropicFiltering() const override { return m_bAnisotropic; }
    bool IsATI() const override { return VendorIsATI(m_vendor); }
    bool IsNVIDIA() const override { return VendorIsNVIDIA(m_vendor); }
    bool IsIntel() const override { return VendorIsIntel(m_vendor); }
    bool IsMesa() const override { return VendorIsMesa(m_vendor); }
    bool IsNouveauOrVMware() const override { return VendorIsNouveauOrVMware(m_vendor); }
    float MaxAnisotropy() const override { return m_maxAnisotropy; }

    int MaxTextureUnits() const { return m_maxTextureUnits; }
    int MaxTextureSize() const { return m_maxTextureSize; }
    int MaxColorAttachments() const { return m_maxColorAttachments; }
    const char *Vendor() const { return m_vendor; }
    const char *Renderer() const { return m_renderer; }
    const char *Version() const { return m_version; }
    // GL version as major * 10 + minor (45 for "4.5 ..."), 0 when unknown.
    int VersionNumber() const { return m_versionNumber; }

    // Whether the driver lists the extension (whole blank-separated words).
    bool HasExtension(const char *name) const;

    // The tests behind the vendor queries, on any vendor string (null is none).
    static bool VendorIsATI(const char *vendor);
    static bool VendorIsNVIDIA(const char *vendor);
    static bool VendorIsIntel(const char *vendor);
    static bool VendorIsMesa(const char *vendor);
    static bool VendorIsNouveauOrVMware(const char *vendor);
    // Whether a renderer string names a CPU rasterizer (llvmpipe, softpipe).
    static bool RendererIsSoftware(const char *renderer);

    // The extension test on an extension list; false for a null list, an
    // empty name or a name with a blank.
    static bool ExtensionInList(const char *list, const char *name);

    // "4.5 (Compatibility Profile) Mesa 22.3.6" -> 45; "OpenGL ES 3.2" -> 32; 0 when unreadable.
    static int ParseVersion(const char *version);

private:
    int m_maxTextureUnits = 0;
    int m_maxTextureSize = 0;
    int m_maxColorAttachments = 0;
    float m_maxAnisotropy = 0.0f;
    const char *m_vendor = "";
    const char *m_renderer = "";
    const char *m_version = "";
    int m_versionNumber = 0;
    bool m_bOcclusionQuery = false;
    bool m_bBlitFramebuffer = false;
    bool m_bAnisotropic = false;
};
