// The matrix stack: modes, pushes and pops, products and change counters.
#include <gtest/gtest.h>

#include "rhi/rhiMatrixStack.h"
#include "support/fatalCapture.h"

namespace {

zavRHIMatrixStack &Stack() { return rhiMatrixStack; }

zavMatrix Numbered(float start) {
    zavMatrix m;
    for (int i = 0; i < 16; i++) {
        m.m[i] = start + static_cast<float>(i) * 0.5f;
    }
    return m;
}

void ExpectEq(const zavMatrix &a, const zavMatrix &b) {
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
    }
}

class RHIMatrixStack : public ::testing::Test {
protected:
    void SetUp() override { Stack().Init(); }
};

TEST_F(RHIMatrixStack, InitGivesIdentityTops) {
    const zavMatrix identity;
    for (int mode = 0; mode < 3; mode++) {
        ExpectEq(Stack().GetMatrix(mode), identity);
        EXPECT_EQ(Stack().Depth(mode), 1u);
    }
    EXPECT_EQ(Stack().MatrixMode(), RHI_MATRIX_PROJECTION);
    zavRHIMatrixStack fresh;
    fresh.Init();
    for (int mode = 0; mode < 3; mode++) {
        EXPECT_EQ(fresh.ChangeCount(mode), 1u);
    }
}

TEST_F(RHIMatrixStack, TopBeforeInitIsAProgramError) {
    zavRHIMatrixStack fresh;
    EXPECT_FATAL(fresh.GetMatrix(0), "Assertion failed: index < length");
}

TEST_F(RHIMatrixStack, PopAtDepthOneDoesNothing) {
    const uint32_t before = Stack().ChangeCount(1);
    Stack().PopMatrixMode(1);
    EXPECT_EQ(Stack().ChangeCount(1), before);
    EXPECT_EQ(Stack().Depth(1), 1u);
    EXPECT_EQ(Stack().MatrixMode(), 1);
}

TEST_F(RHIMatrixStack, PushIdentityMultiplyPop) {
    const zavMatrix below = Numbered(1.0f);
    Stack().LoadMatrixMode(1, below);
    const zavMatrix a = Numbered(-3.0f);
    Stack().PushIdentity(1);
    ExpectEq(Stack().GetMatrix(1), zavMatrix());
    Stack().MultMatrix(a);
    ExpectEq(Stack().GetMatrix(1), zavRHIMatrixStack::Multiply(a, below));
    const uint32_t before = Stack().ChangeCount(1);
    Stack().PopMatrixMode(1);
    ExpectEq(Stack().GetMatrix(1), below);
    EXPECT_EQ(Stack().ChangeCount(1), before + 1);
}

TEST_F(RHIMatrixStack, MultiplyTakesEveryEntryBelowTheTop) {
    const zavMatrix s0 = Numbered(0.25f);
    Stack().LoadMatrixMode(2, s0);
    Stack().PushMatrix();  // S1, a copy of S0
    const zavMatrix s1 = Numbered(2.0f);
    Stack().LoadMatrix(s1);
    Stack().PushMatrix();
    const zavMatrix b = Numbered(-1.0f);
    Stack().MultMatrix(b);
    const zavMatrix expected = zavRHIMatrixStack::Multiply(zavRHIMatrixStack::Multiply(b, s1), s0);
    ExpectEq(Stack().GetCurrentMatrix(), expected);
    // With a single entry the top simply becomes the matrix.
    Stack().Init();
    Stack().MultMatrixMode(1, b);
    ExpectEq(Stack().GetMatrix(1), b);
}

TEST_F(RHIMatrixStack, RowMajorProduct) {
    zavMatrix translate;
    translate.m[12] = 5.0f;
    zavMatrix scale;
    scale.m[0] = 2.0f;
    // Row vectors: translate first, then scale.
    const zavMatrix r = zavRHIMatrixStack::Multiply(translate, scale);
    EXPECT_EQ(r.m[12], 10.0f);
    EXPECT_EQ(r.m[0], 2.0f);
    // Rounded once per element from a double sum.
    zavMatrix a, b;
    a.m[0] = 1e8f;
    a.m[1] = 1.0f;
    a.m[2] = -1e8f;
    b.m[0] = 1.0f;
    b.m[4] = 1.0f;
    b.m[8] = 1.0f;
    EXPECT_EQ(zavRHIMatrixStack::Multiply(a, b).m[0], 1.0f);  // summed in floats it would be 0
}

TEST_F(RHIMatrixStack, ModesAndCounters) {
    const zavMatrix p = Numbered(1.0f), m = Numbered(7.0f);
    const uint32_t p0 = Stack().ChangeCount(0), m0 = Stack().ChangeCount(1);
    Stack().SetProjectionMatrix(p);
    EXPECT_EQ(Stack().MatrixMode(), 0);
    ExpectEq(Stack().GetMatrix(0), p);
    Stack().SetModelViewMatrix(m);
    EXPECT_EQ(Stack().MatrixMode(), 1);
    ExpectEq(Stack().GetMatrix(1), m);
    EXPECT_EQ(Stack().ChangeCount(0), p0 + 1);
    EXPECT_EQ(Stack().ChangeCount(1), m0 + 1);

    // StoreMatrix keeps the top and counts a change of the current mode.
    Stack().StoreMatrix(p);
    ExpectEq(Stack().GetMatrix(1), m);
    ExpectEq(Stack().Stored(1), p);
    EXPECT_EQ(Stack().ChangeCount(1), m0 + 2);
    EXPECT_FATAL(Stack().SetMatrixMode(3), "Assertion failed: mode >= 0 && mode < RHI_MATRIX_MODES");
}

TEST_F(RHIMatrixStack, GrowsInStepsAndKeepsEntries) {
    for (int i = 1; i <= 129; i++) {
        Stack().PushMatrix();
        Stack().LoadMatrix(Numbered(static_cast<float>(i)));
    }
    EXPECT_EQ(Stack().Depth(0), 130u);
    EXPECT_EQ(Stack().Allocated(0), 256u);
    ExpectEq(Stack().Entry(0, 0), zavMatrix());
    for (unsigned i = 1; i < 130; i++) {
        ExpectEq(Stack().Entry(0, i), Numbered(static_cast<float>(i)));
    }
    // Pushing a copy of the top at the growth point copies the right matrix.
    Stack().Init();
    for (int i = 0; i < 127; i++) {
        Stack().PushMatrix();
    }
    Stack().LoadMatrix(Numbered(9.0f));
    ASSERT_EQ(Stack().Depth(0), 128u);
    Stack().PushMatrix();
    ExpectEq(Stack().GetMatrix(0), Numbered(9.0f));
    // Popping and pushing again reuses the storage.
    for (int i = 0; i < 200; i++) {
        Stack().PopMatrix();
    }
    EXPECT_EQ(Stack().Depth(0), 1u);
    Stack().PushIdentity(0);
    EXPECT_EQ(Stack().Depth(0), 2u);
    EXPECT_EQ(Stack().Allocated(0), 256u);
}

// A stack whose counters start where a very long run would have brought them.
class zavRHIMatrixStackNearWrap : public zavRHIMatrixStack {
public:
    void SeedCounter(int mode, uint32_t value) { m_changeCount[mode] = value; }
};

TEST_F(RHIMatrixStack, CountersWrapAsUnsigned) {
    zavRHIMatrixStackNearWrap s;
    s.Init();
    s.SeedCounter(0, UINT32_MAX);
    s.SeedCounter(1, UINT32_MAX - 1);
    const uint32_t seen0 = s.ChangeCount(0);
    const uint32_t seen1 = s.ChangeCount(1);
    const uint32_t seen2 = s.ChangeCount(2);

    // Past the largest value the count wraps to 0 (no overflow trap under
    // UBSan), and a reader comparing with what it saw still sees a change.
    s.LoadMatrixMode(0, zavMatrix());
    EXPECT_EQ(s.ChangeCount(0), 0u);
    EXPECT_NE(s.ChangeCount(0), seen0);
    s.SetMatrixMode(1);
    s.StoreMatrix(zavMatrix());
    s.LoadIdentity(1);
    EXPECT_EQ(s.ChangeCount(1), 0u);
    EXPECT_NE(s.ChangeCount(1), seen1);
    // The other mode's count is untouched by either.
    EXPECT_EQ(s.ChangeCount(2), seen2);
}

}  // namespace
