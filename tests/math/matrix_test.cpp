/*
 * Fixes the conventions of the 4x4 matrix: its element layout, multiplication order, axis
 * numbering and the form of its projection and view matrices. The sixteen floats are stored so
 * that elements 12 to 14 hold the translation and a * b applies b first. Later tests lean on what
 * earlier ones establish, such as the identity from the default constructor and the reversed order
 * of the in-place product. Exact comparison is used where the arithmetic should match term for
 * term, and tolerances where roundings differ.
 */
#include "math/mathExpect.h"
#include "math/mathlib.h"
#include "support/fatalCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using zavTest::ExpectMatrixNear;
using zavTest::ExpectVecNear;

// Zero tolerance makes this an exact comparison that still names the differing element; +0 and -0
// pass as equal.
void ExpectMatrixEq(const zavMatrix &a, const zavMatrix &b) { ExpectMatrixNear(a, b, 0.0f); }

// Relies on the default constructor giving the identity, since only the translation is set.
zavMatrix Translation(float x, float y, float z) {
    zavMatrix t;
    t.SetTranslation(zavVec3(x, y, z));
    return t;
}

// Every element has its own magnitude, so a swapped or misplaced one shows up. The matrix is also
// invertible, which the inversion test needs.
zavMatrix Sample() {
    const float v[16] = {1, 2, 3, 4, 5, -6, 7, 8, 9, 10, -11, 12, 13, 14, 15, -16};
    return zavMatrix(v);
}

TEST(Matrix, ConstructionAndLayout) {
    const zavMatrix id;
    for (int i = 0; i < 16; i++) {
        // Indices 0, 5, 10 and 15 are the diagonal.
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    const zavMatrix rows(zavVec4(1, 2, 3, 4), zavVec4(5, -6, 7, 8), zavVec4(9, 10, -11, 12), zavVec4(13, 14, 15, -16));
    EXPECT_TRUE(rows == Sample());
    const zavMatrix copy = rows;
    EXPECT_TRUE(copy == rows);
    // An axis index outside 0 to 2 gives the identity, whatever the angle.
    for (int axis : {-1, 3, 5}) {
        EXPECT_TRUE(zavMatrix(0.7f, axis) == zavMatrix()) << axis;
    }
}

TEST(Matrix, ProductsAndTheirOrder) {
    const zavMatrix m = Sample();
    ExpectMatrixEq(zavMatrix() * m, m);
    ExpectMatrixEq(m * zavMatrix(), m);

    // a * b: element formula.
    const zavMatrix a = Sample();
    const zavMatrix b(zavVec4(0, 1, 2, 3), zavVec4(-1, 4, 0, 2), zavVec4(3, 3, -2, 1), zavVec4(5, 0, 1, -1));
    const zavMatrix ab = a * b;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Each group of four in b weights the four groups of a. For i = 0 and j = 0 this is
            // 1*0 + 5*1 + 9*2 + 13*3 = 62.
            const float e = a.m[j] * b.m[4 * i] + a.m[4 + j] * b.m[4 * i + 1] + a.m[8 + j] * b.m[4 * i + 2] +
                            a.m[12 + j] * b.m[4 * i + 3];
            EXPECT_EQ(ab.m[4 * i + j], e) << i << " " << j;
        }
    }
    // a *= b is b * a.
    zavMatrix c = a;
    c *= b;
    ExpectMatrixEq(c, b * a);
    // Shows that the two orders really differ for these inputs; otherwise the check above would
    // prove nothing.
    EXPECT_FALSE(c == ab);

    // T * R transforms by R first: the origin lands on the translation.
    const zavMatrix t = Translation(1, 2, 3);
    const zavMatrix r(0.8f, 2);
    EXPECT_EQ((t * r).TransformPoint(vecZero), zavVec3(1, 2, 3));
    ExpectVecNear((r * t).TransformPoint(vecZero), r.TransformPoint(zavVec3(1, 2, 3)), 1e-6f);
    // Because *= puts the new matrix on the left, rotating and then appending a translation gives
    // t * r, and the origin again lands exactly on the translation.
    zavMatrix rt = r;
    rt *= t;
    EXPECT_EQ(rt.TransformPoint(vecZero), zavVec3(1, 2, 3));
}

// MultiplyAffine matches the full product when both inputs have 0, 0, 0, 1 in elements 3, 7, 11
// and 15. The axis (0.6, 0, 0.8) already has unit length.
TEST(Matrix, MultiplyAffineMatchesProductForAffine) {
    zavMatrix a(0.4f, zavVec3(0.6f, 0.0f, 0.8f));
    a.SetTranslation(zavVec3(1, -2, 3));
    zavMatrix b(1.1f, 1);
    b.Scale(zavVec3(2, 3, 4));
    b.SetTranslation(zavVec3(-5, 6, 0.5f));
    ExpectMatrixNear(zavMatrix::MultiplyAffine(a, b), a * b, 1e-6f);
    const zavMatrix p = zavMatrix::MultiplyAffine(a, b);
    // These four must come out exact, not merely close, so that chained affine products remain
    // affine.
    EXPECT_EQ(p.m[3], 0.0f);
    EXPECT_EQ(p.m[7], 0.0f);
    EXPECT_EQ(p.m[11], 0.0f);
    EXPECT_EQ(p.m[15], 1.0f);
}

TEST(Matrix, SingleAxisRotations) {
    const float a = 0.6f;
    // Taken from the library's own functions, so the matrices can be compared without tolerance.
    const float c = zavMath::Cos(a);
    const float s = zavMath::Sin(a);
    struct Row {
        int axis;
        int i0, i1, i2, i3;  // c, s, -s, c positions as written per axis
    };
    // index 0 is y: m0 = c, m8 = s, m2 = -s, m10 = c; index 1 is x; index 2 is z.
    const Row rows[] = {{0, 0, 8, 2, 10}, {1, 5, 6, 9, 10}, {2, 0, 1, 4, 5}};
    // Starts from the identity and overwrites four elements, so the row and column of the turning
    // axis stay untouched.
    for (const Row &r : rows) {
        zavMatrix e;
        e.m[r.i0] = c;
        e.m[r.i1] = s;
        e.m[r.i2] = -s;
        e.m[r.i3] = c;
        ExpectMatrixEq(zavMatrix(a, r.axis), e);
    }
    // The arbitrary-axis form agrees for the coordinate axes.
    ExpectMatrixNear(zavMatrix(a, vecForward), zavMatrix(a, 0), 1e-7f);
    // The axis numbers do not follow x, y, z: vecRight (+x) is 1, vecForward (+y) is 0 and vecUp
    // (+z) is 2.
    ExpectMatrixNear(zavMatrix(a, vecRight), zavMatrix(a, 1), 1e-7f);
    ExpectMatrixNear(zavMatrix(a, vecUp), zavMatrix(a, 2), 1e-7f);
    // Turning +x by a quarter about z gives +y.
    ExpectVecNear(zavMatrix(zavMath::halfPi, 2).TransformVector(vecRight), vecForward, 1e-6f);
}

// Each in-place rotation equals m *= R, that is R * m, so it acts after whatever m already does.
// The axis numbers passed below are 1 for x, 0 for y and 2 for z.
TEST(Matrix, InPlaceRotationsMultiplyRows) {
    const zavMatrix m = Sample();
    const float a = -0.9f;
    zavMatrix x = m, y = m, z = m;
    x.RotateX(a);
    y.RotateY(a);
    z.RotateZ(a);
    zavMatrix ex = m, ey = m, ez = m;
    ex *= zavMatrix(a, 1);
    ey *= zavMatrix(a, 0);
    ez *= zavMatrix(a, 2);
    ExpectMatrixNear(x, ex, 1e-5f);
    ExpectMatrixNear(y, ey, 1e-5f);
    ExpectMatrixNear(z, ez, 1e-5f);
}

TEST(Matrix, ScaleTransposeTranslation) {
    zavMatrix m = Sample();
    m.Scale(zavVec3(2, 3, 4));
    // Scale multiplies the first three elements of each of the first three groups: 5, -6, 7 times
    // 3 become 15, -18, 21. The fourth elements and the translation group keep their values.
    const float e[16] = {2, 4, 6, 4, 15, -18, 21, 8, 36, 40, -44, 12, 13, 14, 15, -16};
    ExpectMatrixEq(m, zavMatrix(e));
    m = Sample();
    m.Transpose3x3();
    // Only the pairs 1 and 4, 2 and 8, 6 and 9 swap; the translation stays in place.
    const float t[16] = {1, 5, 9, 4, 2, -6, 10, 8, 3, 7, -11, 12, 13, 14, 15, -16};
    ExpectMatrixEq(m, zavMatrix(t));
    m.SetTranslation(zavVec3(7, 8, 9));
    EXPECT_EQ(m.Translation(), zavVec3(7, 8, 9));
    EXPECT_EQ(m.m[12], 7.0f);
    EXPECT_EQ(m.m[14], 9.0f);
}

// The three outputs are the angles about x, z and y, in that order, and a null pointer skips its
// output.
TEST(Matrix, GetAnglesReadsBackTheRotationsBuilt) {
    float a = 1, b = 1, c = 1;
    zavMatrix().GetAngles(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.0f);
    // EXPECT_EQ takes -0 and 0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(c));  // -asin(0)
    zavMatrix(0.5f, 2).GetAngles(nullptr, &b, nullptr);
    EXPECT_NEAR(b, 0.5f, 1e-6f);
    zavMatrix(0.25f, 1).GetAngles(&a, nullptr, nullptr);
    EXPECT_NEAR(a, 0.25f, 1e-6f);
    zavMatrix(0.3f, 0).GetAngles(nullptr, nullptr, &c);
    EXPECT_NEAR(c, 0.3f, 1e-6f);
    zavMatrix big;
    // Element 2 holds the negated sine of the angle about y. Clamping 1.5 to 1 gives -asin(1) =
    // -pi/2; without it the arc sine would be NaN.
    big.m[2] = 1.5f;  // clamped before the arc sine
    big.GetAngles(nullptr, nullptr, &c);
    EXPECT_EQ(c, -zavMath::halfPi);
}

TEST(Matrix, AffineInverseUndoesRotationAndTranslation) {
    // A 3x3 part that is all zero has no inverse, and the matrix comes back unchanged, translation
    // included.
    zavMatrix zero3x3;
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        zero3x3.m[i] = 0.0f;
    }
    zero3x3.SetTranslation(zavVec3(1, 2, 3));
    EXPECT_TRUE(zero3x3.AffineInverse() == zero3x3);

    // The fixed seed makes a failure repeatable from run to run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < 50; i++) {
        zavVec3 axis(d(rng), d(rng), d(rng));
        axis.Normalize();
        // Rescales with the precise root, because any error in the axis length would enter the
        // rotation and use up the tolerance below.
        axis = axis / zavMath::PreciseSqrt(axis.UnitSq());
        zavMatrix m(d(rng) * 3.0f, axis);
        m.SetTranslation(zavVec3(d(rng) * 100, d(rng) * 100, d(rng) * 100));
        const zavMatrix inv = m.AffineInverse();
        ExpectMatrixNear(m * inv, zavMatrix(), 2e-5f);
        ExpectMatrixNear(inv * m, zavMatrix(), 2e-5f);
        EXPECT_EQ(inv.m[15], 1.0f);
        EXPECT_EQ(inv.m[3], 0.0f);
    }
    // A scaled one too.
    zavMatrix s;
    // Along x this maps p to 2p + 2, so the inverse takes 2 back to 0 and has 1/2 in element 0.
    // Powers of two keep the results exact.
    s.Scale(zavVec3(2, 4, 8));
    s.SetTranslation(zavVec3(2, 4, 8));
    const zavMatrix si = s.AffineInverse();
    EXPECT_EQ(si.TransformPoint(zavVec3(2, 4, 8)), vecZero);
    EXPECT_EQ(si.m[0], 0.5f);
}

TEST(Matrix, InvertTimesTheMatrixIsTheIdentity) {
    zavMatrix p;
    p.SetPerspective(75.0f, 1.5f, 4.0f, 4096.0f);
    zavMatrix a = Sample();
    // The sample and the perspective matrix are not affine, so they exercise the full 4x4 inverse.
    // Both product orders are checked.
    for (const zavMatrix &m : {a, p, zavMatrix(0.3f, 2) * Translation(5, 6, 7)}) {
        const zavMatrix inv = m.Invert();
        ExpectMatrixNear(m * inv, zavMatrix(), 1e-4f);
        ExpectMatrixNear(inv * m, zavMatrix(), 1e-4f);
    }
    // No test of the determinant: a singular matrix gives non-finite entries.
    zavMatrix singular;
    // Zeroing one diagonal element of the identity makes the determinant 0, so callers must rule
    // out singular input themselves.
    singular.m[10] = 0.0f;
    EXPECT_FALSE(std::isfinite(singular.Invert().m[0]));
}

TEST(Matrix, PerspectiveHasTheFieldOfViewAndDepthRangeTerms) {
    zavMatrix m;
    m.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(m.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    // The depth terms are -(far + near) / (far - near) and -2 * far * near / (far - near). With
    // element 11 at -1, w is -z, so z = -1 maps to depth -1 and z = -100 to +1.
    EXPECT_EQ(m.m[10], -101.0f / 99.0f);
    EXPECT_EQ(m.m[11], -1.0f);
    EXPECT_EQ(m.m[14], -200.0f / 99.0f);
    EXPECT_EQ(m.m[15], 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) {
        EXPECT_EQ(m.m[i], 0.0f) << i;
    }
    m.SetPerspective(60.0f, 2.0f, 2.0f, 10.0f);
    // The angle is the vertical field of view in degrees: 60 gives 1 / tan 30, about 1.732, in
    // element 5. Element 0 divides that by the aspect ratio 2.
    const float f = 1.0f / std::tan(30.0f * (float)M_PI / 180.0f);
    EXPECT_NEAR(m.m[5], f, 1e-5f);
    EXPECT_NEAR(m.m[0], f / 2.0f, 1e-5f);
}

TEST(Matrix, OrthoMapsTheScreenRectangleToClipSpace) {
    zavMatrix m;
    // Passing bottom 480 and top 0 flips y, so screen y grows downwards. The corner (640, 480)
    // becomes x = 2 - 1 = 1 and y = -2 + 1 = -1.
    m.SetOrtho(0.0f, 640.0f, 480.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_EQ(m.m[0], 2.0f / 640.0f);
    EXPECT_EQ(m.m[5], -2.0f / 480.0f);
    EXPECT_EQ(m.m[10], -1.0f);
    EXPECT_EQ(m.m[12], -1.0f);
    EXPECT_EQ(m.m[13], 1.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    ExpectVecNear(m.TransformPoint(zavVec3(640, 480, 0)), zavVec3(1, -1, 0), 1e-6f);
}

TEST(Matrix, LookAtPutsTheTargetAheadAndUpOnTheSecondAxis) {
    zavMatrix m;
    // The arguments are eye, up and target. The target is 10 units along +y from the eye, so it
    // should land at 10 on the third axis.
    m.LookAt(zavVec3(1, 2, 3), vecUp, zavVec3(1, 12, 3));
    // The target lies straight ahead on the third axis.
    ExpectVecNear(m.TransformPoint(zavVec3(1, 12, 3)), zavVec3(0, 0, 10), 0.02f);
    // The eye itself becomes the origin of view space.
    ExpectVecNear(m.TransformPoint(zavVec3(1, 2, 3)), vecZero, 1e-5f);
    // Up stays up, on the second axis.
    ExpectVecNear(m.TransformPoint(zavVec3(1, 2, 4)), zavVec3(0, 1, 0), 0.01f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

}  // namespace
