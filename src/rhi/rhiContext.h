// The render context: brings OpenGL up once after the window exists,
// resolves the entry points, identifies the driver and records what it can
// do. Everything else of the rendering interface asks it for capabilities:
//
//   rhiContext->Init();                       // once, at start-up
//   if (rhiContext->SupportsBlitFramebuffer()) rhiState->BlitRenderTarget(t, s);
#pragma once

class zavRHIContext {
public:
    virtual ~zavRHIContext() = default;

    virtual void Init() = 0;

    virtual bool SupportsOcclusionQuery() const { return false; }
    virtual bool SupportsBlitFramebuffer() const { return false; }
    virtual bool SupportsAnisotropicFiltering() const { return false; }
    virtual bool IsATI() const { return false; }
    virtual bool IsNVIDIA() const { return false; }
    virtual bool IsIntel() const { return false; }
    virtual bool IsMesa() const { return false; }
    virtual bool IsNouveauOrVMware() const { return false; }

    // The anisotropy every texture gets; 0 without the extension.
    virtual float MaxAnisotropy() const { return 0.0f; }
};

extern zavRHIContext *rhiContext;
