// The matrix stack: the projection and model-view matrices of the shaders,
// kept on the CPU as three stacks of 4x4 matrices (one per mode); it makes
// no GL calls, the shaders read the tops of modes 0 and 1. Every
// change of a stack's top is counted, so a shader uploads a matrix only when
// it changed since it last drew.
//
//   rhiMatrixStack.SetProjectionMatrix(proj);          // mode 0
//   rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
//   rhiMatrixStack.MultMatrix(objectMatrix);
//   ...draw...
//   rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
//
// MultMatrix(m) makes the top m x (every entry below it, top-down); popping
// the last entry of a stack does nothing.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "math/mathlib.h"

enum {
    RHI_MATRIX_PROJECTION = 0,
    RHI_MATRIX_MODELVIEW = 1,
    RHI_MATRIX_EXTRA = 2,
    RHI_MATRIX_MODES = 3,
};

class zavRHIMatrixStack {
public:
    void Init();
    void SetMatrixMode(int mode);
    void LoadMatrixMode(int mode, const zavMatrix &m);
    void LoadMatrix(const zavMatrix &m);
    void StoreMatrix(const zavMatrix &m);
    void LoadIdentity(int mode);
    zavMatrix &GetMatrix(int mode);
    zavMatrix &GetCurrentMatrix();
    void PushIdentity(int mode);
    void PushMatrix();
    void PopMatrixMode(int mode);
    void PopMatrix();
    void MultMatrixMode(int mode, const zavMatrix &m);
    void MultMatrix(const zavMatrix &m);
    void SetProjectionMatrix(const zavMatrix &m);
    void SetModelViewMatrix(const zavMatrix &m);

    // Times the top of the mode's stack was loaded; only equality matters.
    uint32_t ChangeCount(int mode) const;
    int MatrixMode() const { return m_mode; }

    // Entries on the mode's stack, and the matrices allocated for it.
    unsigned Depth(int mode) const;
    unsigned Allocated(int mode) const;
    const zavMatrix &Stored(int mode) const;
    const zavMatrix &Entry(int mode, unsigned index) const;

    // a x b, each element summed in double and rounded once.
    static zavMatrix Multiply(const zavMatrix &a, const zavMatrix &b);

private:
    void Push(int mode, const zavMatrix &m);

    // zavStack keeps the storage; m_depth counts the entries in use, since
    // popping only forgets the top.
    zavStack<zavMatrix> m_stacks[RHI_MATRIX_MODES];
    unsigned m_depth[RHI_MATRIX_MODES] = {};
    int m_mode = 0;
    zavMatrix m_stored[RHI_MATRIX_MODES];

protected:
    // Readers only compare with the last value they saw, so wrapping is harmless.
    uint32_t m_changeCount[RHI_MATRIX_MODES] = {};
};

extern zavRHIMatrixStack rhiMatrixStack;
