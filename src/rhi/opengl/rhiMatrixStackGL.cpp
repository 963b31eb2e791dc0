/*
 * Keeps one stack of 4x4 matrices per matrix mode, and a current mode that the calls without a
 * mode argument work on. Init has to run first: it puts an identity at the bottom of each stack,
 * and GetMatrix needs an entry to return. The load, push, pop and multiply calls that take a mode
 * make it current and leave it so. They also raise the mode's change count, which tells readers
 * that the matrix may be new.
 */
#include "rhi/rhiMatrixStack.h"

#include "core/fatal.h"

namespace {
void CheckMode(int mode) { zavCheck(mode >= 0 && mode < RHI_MATRIX_MODES); }
}  // namespace

zavRHIMatrixStack rhiMatrixStack;

zavMatrix zavRHIMatrixStack::Multiply(const zavMatrix &a, const zavMatrix &b) {
    zavMatrix r;
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) {
                sum += static_cast<double>(a.m[row * 4 + k]) * static_cast<double>(b.m[k * 4 + col]);
            }
            r.m[row * 4 + col] = static_cast<float>(sum);
        }
    }
    return r;
}

// Popping leaves the storage in place, so a push first reuses a slot: after a pop from depth 3 to
// 2, three matrices are still stored and the next push overwrites index 2. The change count is
// left to the callers.
void zavRHIMatrixStack::Push(int mode, const zavMatrix &m) {
    // m may be an entry of the storage that a push grows: copy it first.
    const zavMatrix copy = m;
    zavStack<zavMatrix> &stack = m_stacks[mode];
    if (m_depth[mode] < stack.CurrentLength()) {
        stack[m_depth[mode]] = copy;
    } else {
        stack.Push(copy);
    }
    m_depth[mode]++;
}

void zavRHIMatrixStack::Init() {
    const zavMatrix identity;
    for (int mode = 0; mode < RHI_MATRIX_MODES; mode++) {
        m_stacks[mode].Empty();
        m_depth[mode] = 0;
        Push(mode, identity);
    }
    // The counts are raised, not cleared, so a reader that remembers one from before this Init
    // still sees a change. Each call also switches the mode, hence the reset to 0 after them.
    LoadIdentity(0);
    LoadIdentity(1);
    LoadIdentity(2);
    m_mode = 0;
}

void zavRHIMatrixStack::SetMatrixMode(int mode) {
    CheckMode(mode);
    m_mode = mode;
}

void zavRHIMatrixStack::LoadMatrixMode(int mode, const zavMatrix &m) {
    SetMatrixMode(mode);
    GetMatrix(mode) = m;
    m_changeCount[mode]++;
}

void zavRHIMatrixStack::LoadMatrix(const zavMatrix &m) {
    const zavMatrix copy = m;
    GetCurrentMatrix() = copy;
    m_changeCount[m_mode]++;
}

void zavRHIMatrixStack::StoreMatrix(const zavMatrix &m) {
    m_stored[m_mode] = m;
    m_changeCount[m_mode]++;
}

void zavRHIMatrixStack::LoadIdentity(int mode) {
    SetMatrixMode(mode);
    LoadMatrix(zavMatrix());
}

zavMatrix &zavRHIMatrixStack::GetMatrix(int mode) {
    CheckMode(mode);
    // Before Init the index wraps and fails the stack's own check.
    return m_stacks[mode][m_depth[mode] - 1];
}

zavMatrix &zavRHIMatrixStack::GetCurrentMatrix() { return GetMatrix(m_mode); }

void zavRHIMatrixStack::PushIdentity(int mode) {
    SetMatrixMode(mode);
    Push(mode, GetMatrix(mode));
    LoadMatrix(zavMatrix());
}

void zavRHIMatrixStack::PushMatrix() {
    Push(m_mode, GetCurrentMatrix());
    // Loads the top onto itself just to raise the change count.
    LoadMatrix(GetCurrentMatrix());
}

void zavRHIMatrixStack::PopMatrixMode(int mode) {
    SetMatrixMode(mode);
    PopMatrix();
}

void zavRHIMatrixStack::PopMatrix() {
    // The bottom entry stays: a pop at depth 1 changes nothing, not even the count.
    if (m_depth[m_mode] == 1) {
        return;
    }
    if (m_depth[m_mode] > 0) {
        m_depth[m_mode]--;
    }
    LoadMatrix(GetCurrentMatrix());
}

void zavRHIMatrixStack::MultMatrixMode(int mode, const zavMatrix &m) {
    SetMatrixMode(mode);
    MultMatrix(m);
}

// The new top is m times the entries below the top, going downwards: at depth 3, m x stack[1] x
// stack[0]. The old top is not a factor, and at depth 1 the top becomes m itself.
void zavRHIMatrixStack::MultMatrix(const zavMatrix &m) {
    zavStack<zavMatrix> &stack = m_stacks[m_mode];
    const unsigned n = m_depth[m_mode];
    zavMatrix r = m;
    for (unsigned i = n - 1; i-- > 0;) {
        r = Multiply(r, stack[i]);
    }
    GetCurrentMatrix() = r;
    LoadMatrix(r);
}

void zavRHIMatrixStack::SetProjectionMatrix(const zavMatrix &m) { LoadMatrixMode(RHI_MATRIX_PROJECTION, m); }

void zavRHIMatrixStack::SetModelViewMatrix(const zavMatrix &m) { LoadMatrixMode(RHI_MATRIX_MODELVIEW, m); }

uint32_t zavRHIMatrixStack::ChangeCount(int mode) const {
    CheckMode(mode);
    return m_changeCount[mode];
}

unsigned zavRHIMatrixStack::Depth(int mode) const {
    CheckMode(mode);
    return m_depth[mode];
}

unsigned zavRHIMatrixStack::Allocated(int mode) const {
    CheckMode(mode);
    return m_stacks[mode].Length();
}

const zavMatrix &zavRHIMatrixStack::Stored(int mode) const {
    CheckMode(mode);
    return m_stored[mode];
}

const zavMatrix &zavRHIMatrixStack::Entry(int mode, unsigned index) const {
    CheckMode(mode);
    return m_stacks[mode][index];
}
