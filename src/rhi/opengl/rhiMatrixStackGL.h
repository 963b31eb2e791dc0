// The matrix stack's one implementation (see rhi/rhiMatrixStack.h). It makes
// no GL calls; the shaders read the tops of modes 0 and 1.
#pragma once

#include "framework/stack.h"
#include "rhi/rhiMatrixStack.h"

class zavRHIMatrixStackGL : public zavRHIMatrixStack {
public:
    void Init() override;
    void SetMatrixMode(int mode) override;
    void LoadMatrixMode(int mode, const zavMatrix &m) override;
    void LoadMatrix(const zavMatrix &m) override;
    void StoreMatrix(const zavMatrix &m) override;
    void LoadIdentity(int mode) override;
    zavMatrix &GetMatrix(int mode) override;
    zavMatrix &GetCurrentMatrix() override;
    void PushIdentity(int mode) override;
    void PushMatrix() override;
    void PopMatrixMode(int mode) override;
    void PopMatrix() override;
    void MultMatrixMode(int mode, const zavMatrix &m) override;
    void MultMatrix(const zavMatrix &m) override;
    void SetProjectionMatrix(const zavMatrix &m) override;
    void SetModelViewMatrix(const zavMatrix &m) override;

    uint32_t ChangeCount(int mode) const override;
    int MatrixMode() const override { return m_mode; }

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
