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

    virtual bool SupportsOcclusionQuery() const = 0;
    virtual bool SupportsBlitFramebuffer() const = 0;
    virtual bool SupportsAnisotropicFiltering() const = 0;
    virtual bool IsATI() const = 0;
    virtual bool IsNVIDIA() const = 0;
    virtual bool IsIntel() const = 0;
    virtual bool IsMesa() const = 0;
    virtual bool IsNouveauOrVMware() const = 0;

    // The anisotropy every texture gets; 0 without the extension.
    virtual float MaxAnisotropy() const = 0;
};

extern zavRHIContext *rhiContext;
