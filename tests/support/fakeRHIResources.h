// Explicit fakes of the rendering interface's resources for tests without a
// GL context: a program that binds and uploads nothing, buffers that map
// nothing, a texture that keeps no pixels, an occlusion query that is never
// supported and a context without a driver or an extension. Tests derive
// from them and override only what they record or answer.
#pragma once

#include "math/mathlib.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiOcclusionQuery.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiTexture.h"

class zavFakeRHIShader : public zavRHIShader {
public:
    using zavRHIShader::zavRHIShader;

    bool Bind() override { return false; }
    void Delete() override {}
    void SetUniformMatrix4(int, const zavMatrix &, bool) override {}
    void SetUniformVec4(int, const zavVec4 &) override {}
    void SetUniformVec3Array(int, const float *, int) override {}
    void SetUniformVec3(int, const zavVec3 &) override {}
    void SetUniformVec2(int, const zavVec2 &) override {}
    void SetUniformFloat(int, float) override {}
    void SetUniformIntArray(int, const int *, int) override {}
    void SetUniformInt(int, int) override {}
    void SetUniformMatrix4ByName(const char *, const zavMatrix &, bool) override {}
    void SetUniformVec4ByName(const char *, const zavVec4 &) override {}
    void SetUniformVec3ArrayByName(const char *, const float *, int) override {}
    void SetUniformVec3ByName(const char *, const zavVec3 &) override {}
    void SetUniformVec2ByName(const char *, const zavVec2 &) override {}
    void SetUniformFloatByName(const char *, float) override {}
    void SetUniformIntArrayByName(const char *, const int *, int) override {}
    void SetUniformIntByName(const char *, int) override {}
    void SetNormalMatrix() override {}
};

class zavFakeRHIBuffer : public zavRHIBuffer {
public:
    using zavRHIBuffer::zavRHIBuffer;

    void Bind() override {}
    void Unbind() override {}
    void Delete() override {}
    void *Map(int, bool) override { return nullptr; }
    void Unmap() override {}
};

class zavFakeRHITexture : public zavRHITexture {
public:
    using zavRHITexture::zavRHITexture;

    void SetParameters(int, int) override {}
    void Update(const void *, int, int, int, int) override {}
    void CopyFramebuffer(zavRHIRenderTarget *) override {}
};

class zavFakeRHIOcclusionQuery : public zavRHIOcclusionQuery {
public:
    using zavRHIOcclusionQuery::zavRHIOcclusionQuery;

    void Begin() override {}
    void End() override {}
    bool GetResult(int) override { return false; }
    bool IsSupported() override { return false; }
    bool IsPending() override { return false; }
};

class zavFakeRHIContext : public zavRHIContext {
public:
    void Init() override {}
    bool SupportsOcclusionQuery() const override { return false; }
    bool SupportsBlitFramebuffer() const override { return false; }
    bool SupportsAnisotropicFiltering() const override { return false; }
    bool IsATI() const override { return false; }
    bool IsNVIDIA() const override { return false; }
    bool IsIntel() const override { return false; }
    bool IsMesa() const override { return false; }
    bool IsNouveauOrVMware() const override { return false; }
    float MaxAnisotropy() const override { return 0.0f; }
};
