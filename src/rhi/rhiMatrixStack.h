// The matrix stack: the projection and model-view matrices of the shaders,
// kept on the CPU as three stacks of 4x4 matrices (one per mode). Every
// change of a stack's top is counted, so a shader uploads a matrix only when
// it changed since it last drew.
//
//   rhiMatrixStack->SetProjectionMatrix(proj);          // mode 0
//   rhiMatrixStack->PushIdentity(RHI_MATRIX_MODELVIEW);
//   rhiMatrixStack->MultMatrix(objectMatrix);
//   ...draw...
//   rhiMatrixStack->PopMatrixMode(RHI_MATRIX_MODELVIEW);
//
// MultMatrix(m) makes the top m x (every entry below it, top-down); popping
// the last entry of a stack does nothing.
#pragma once

#include <cstdint>

#include "math/mathlib.h"

enum {
    RHI_MATRIX_PROJECTION = 0,
    RHI_MATRIX_MODELVIEW = 1,
    RHI_MATRIX_EXTRA = 2,
    RHI_MATRIX_MODES = 3,
};

class zavRHIMatrixStack {
public:
    virtual ~zavRHIMatrixStack() = default;

    virtual void Init() = 0;
    virtual void SetMatrixMode(int mode) = 0;
    virtual void LoadMatrixMode(int mode, const zavMatrix &m) = 0;
    virtual void LoadMatrix(const zavMatrix &m) = 0;
    virtual void StoreMatrix(const zavMatrix &m) = 0;
    virtual void LoadIdentity(int mode) = 0;
    virtual zavMatrix &GetMatrix(int mode) = 0;
    virtual zavMatrix &GetCurrentMatrix() = 0;
    virtual void PushIdentity(int mode) = 0;
    virtual void PushMatrix() = 0;
    virtual void PopMatrixMode(int mode) = 0;
    virtual void PopMatrix() = 0;
    virtual void MultMatrixMode(int mode, const zavMatrix &m) = 0;
    virtual void MultMatrix(const zavMatrix &m) = 0;
    virtual void SetProjectionMatrix(const zavMatrix &m) = 0;
    virtual void SetModelViewMatrix(const zavMatrix &m) = 0;

    // Times the top of the mode's stack was loaded; only equality matters.
    virtual uint32_t ChangeCount(int mode) const = 0;
    virtual int MatrixMode() const = 0;
};

extern zavRHIMatrixStack *rhiMatrixStack;
