/*
 * Checks zavVec2, zavVec3 and zavVec4: component arithmetic, checked indexing, lengths, angles,
 * curves and geometric helpers. Expected values are mostly exact, so they repeat the library's own
 * order of operations or use numbers that float holds exactly. Lengths built on the one-step
 * inverse square root are compared with that same formula, not with the true length. The axes are
 * vecRight for x, vecForward for y and vecUp for z.
 */
#include "math/mathExpect.h"
#include "math/mathlib.h"
#include "support/fatalCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zavTest::ExpectVecNear;

TEST(Vec3, ArithmeticAndComponentWise) {
    const zavVec3 a(1, 2, 3);
    const zavVec3 b(4, -5, 6);
    EXPECT_EQ(a + b, zavVec3(5, -3, 9));
    EXPECT_EQ(a - b, zavVec3(-3, 7, -3));
    EXPECT_EQ(-a, zavVec3(-1, -2, -3));
    EXPECT_EQ(a * 2.0f, zavVec3(2, 4, 6));
    EXPECT_EQ(2.0f * a, zavVec3(2, 4, 6));
    EXPECT_EQ(a / 3.0f, zavVec3(1.0f / 3.0f, 2.0f / 3.0f, 1.0f));  // true division, not a reciprocal
    EXPECT_EQ(a * b, zavVec3(4, -10, 18));
    EXPECT_EQ(b / a, zavVec3(4, -2.5f, 2));
    EXPECT_EQ(a.Dot(b), 4 - 10 + 18);
    EXPECT_EQ(vecRight.Cross(vecForward), vecUp);
    EXPECT_EQ(a.Cross(b), zavVec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));

    zavVec3 c = a;
    c += b;
    c -= a;
    EXPECT_EQ(c, b);
    c *= 0.5f;
    EXPECT_EQ(c, zavVec3(2, -2.5f, 3));
    c *= zavVec3(2, 2, 0);
    EXPECT_EQ(c, zavVec3(4, -5, 0));
    c /= zavVec3(4, -5, 1);
    EXPECT_EQ(c, zavVec3(1, 1, 0));
    c.Clear();
    EXPECT_EQ(c, vecZero);
    c.Set(7, 8, 9);
    EXPECT_EQ(c, zavVec3(7, 8, 9));
    EXPECT_EQ(zavVec3(), vecZero);
}

TEST(Vec3, IndexIsChecked) {
    zavVec3 v(1, 2, 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    // Writing through the index must reach the named member, so the operator has to return a
    // reference.
    v[1] = 5;
    EXPECT_EQ(v.y, 5);
    for (int bad : {3, -1}) {
        // The lambda runs the bad access under capture and hands back the assertion text. The
        // indices lie just past each end of the valid range.
        const std::string msg = zavCatchFatal([&] { (void)v[bad]; });
        EXPECT_EQ(msg.rfind("Assertion failed: index >= 0 && index < 3, file ", 0), 0u) << msg;
        EXPECT_NE(msg.find("mathlib.h, line "), std::string::npos) << msg;
    }
    const zavVec4 w(1, 2, 3, 4);
    EXPECT_EQ(w[3], 4);
    EXPECT_FATAL(w[4], "Assertion failed: index >= 0 && index < 4, file ");
    EXPECT_FATAL(w[-1], "Assertion failed: index >= 0 && index < 4, file ");
    EXPECT_EQ(w.Dot(zavVec4(1, 1, 1, 1)), 10);
}

TEST(Vec3, LengthsUseOneNewtonStep) {
    zavVec3 zero;
    EXPECT_EQ(zero.Unit(), 0.0f);
    // A zero vector has to stay zero; scaling by a reciprocal length must not turn it into NaN.
    zero.Normalize();
    EXPECT_EQ(zero, vecZero);

    const zavVec3 v(3, 4, 0);
    EXPECT_EQ(v.UnitSq(), 25.0f);
    EXPECT_NEAR(v.Unit(), 5.0f, 5.0f * 0.002f);
    EXPECT_NE(v.Unit(), 5.0f);
    // The product is about 4.992, so callers that need the true length must use PreciseSqrt on
    // UnitSq.
    EXPECT_EQ(v.Unit(), 25.0f * zavMath::InvSqrt(25.0f));
    EXPECT_EQ(v.DistanceSq(zavVec3(0, 0, 0)), 25.0f);
    EXPECT_EQ(zavVec3(1, 1, 1).Distance(zavVec3(4, 5, 1)), v.Unit());

    zavVec3 n = v;
    n.Normalize();
    const float f = zavMath::InvSqrt(25.0f);
    EXPECT_EQ(n, zavVec3(3 * f, 4 * f, 0));
}

TEST(Vec3, LerpInPlaceAndCopy) {
    zavVec3 a(0, 0, 0);
    const zavVec3 b(2, 4, -8);
    EXPECT_EQ(a.Lerped(b, 0.25f), zavVec3(0.5f, 1, -2));
    EXPECT_EQ(a, vecZero);
    a.Lerp(b, 0.25f);
    EXPECT_EQ(a, zavVec3(0.5f, 1, -2));
}

TEST(Vec3, YawAndPitch) {
    struct Row {
        zavVec3 v;
        float yaw;
        float pitch;
    };
    // Yaw is measured from y towards x, so x itself gives half pi. With x and y both zero the yaw
    // is 0 and the pitch straight up or down; the zero vector counts as down because its z is not
    // positive.
    const Row rows[] = {
        {zavVec3(1, 0, 0), zavMath::halfPi, 0.0f}, {zavVec3(0, 1, 0), 0.0f, 0.0f},
        {zavVec3(0, 0, 0), 0.0f, -1.5707964f},     {zavVec3(0, 0, 5), 0.0f, 1.5707964f},
        {zavVec3(0, 0, -5), 0.0f, -1.5707964f},    {zavVec3(-1, 0, 0), -zavMath::halfPi, 0.0f},
        {zavVec3(0, -1, 0), zavMath::pi, 0.0f},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.v.ToYaw(), r.yaw) << r.v.x << " " << r.v.y << " " << r.v.z;
        EXPECT_EQ(r.v.ToPitch(), r.pitch) << r.v.x << " " << r.v.y << " " << r.v.z;
    }
    // Up is positive pitch here, down in AnglesToForward.
    EXPECT_NEAR(zavVec3(0, 1, 1).ToPitch(), zavMath::pi / 4, 1e-3f);
    // Starts with junk values to show that all three components are written.
    zavVec3 fwd(9, 9, 9);
    zavMath::AnglesToForward(0, 0, &fwd);
    EXPECT_EQ(fwd, zavVec3(0, 1, -0.0f));
    zavMath::AnglesToForward(zavMath::halfPi, zavMath::pi / 4, &fwd);
    ExpectVecNear(fwd, zavVec3(0.70710678f, 0, -0.70710678f), 1e-6f);
    // A null output pointer is accepted, and the call just has to return.
    zavMath::AnglesToForward(1, 1, nullptr);
}

TEST(Vec3, CurvesStartAtTheStartAndEndAtTheEnd) {
    const zavVec3 start(0, 0, 0);
    const zavVec3 end(4, 8, 0);
    const zavVec3 control(2, 0, 4);
    const zavVec3 c2(0, 4, 4);

    // The object is both the start point and the result, so it is set back before each call.
    // CubicCurve takes one control point, with weights 0.25, 0.5 and 0.25 at the middle;
    // QuadraticCurve takes two, with weights 0.125, 0.375, 0.375 and 0.125.
    zavVec3 v = start;
    v.CubicCurve(end, 0, control);
    EXPECT_EQ(v, start);
    v = start;
    v.CubicCurve(end, 1, control);
    EXPECT_EQ(v, end);
    v = start;
    v.CubicCurve(end, 0.5f, control);
    EXPECT_EQ(v, start * 0.25f + control * 0.5f + end * 0.25f);

    v = start;
    v.QuadraticCurve(end, 0, control, c2);
    EXPECT_EQ(v, start);
    v = start;
    v.QuadraticCurve(end, 1, control, c2);
    EXPECT_EQ(v, end);
    v = start;
    v.QuadraticCurve(end, 0.5f, control, c2);
    EXPECT_EQ(v, start * 0.125f + control * 0.375f + c2 * 0.375f + end * 0.125f);
}

TEST(Vec3, RandomizeDrawsXThenYThenZ) {
    zavMath::SetRawSeed(0);
    zavVec3 r;
    // Separate statements fix the order of the draws, which an argument list would leave to the
    // compiler.
    r.x = zavMath::RandCFloat();
    r.y = zavMath::RandCFloat();
    r.z = zavMath::RandCFloat();
    r.Normalize();

    zavMath::SetRawSeed(0);
    zavVec3 v(5, 5, 5);
    v.Randomize(1.0f);
    // Randomize moves the vector towards a random unit direction by the given fraction. The
    // formula is spelled out, since 5 + (x - 5) can round differently from x.
    EXPECT_EQ(v, zavVec3(5 + (r.x - 5) * 1.0f, 5 + (r.y - 5) * 1.0f, 5 + (r.z - 5) * 1.0f));
    EXPECT_NEAR(v.Unit(), 1.0f, 0.005f);

    zavMath::SetRawSeed(0);
    zavVec3 w(5, 5, 5);
    w.Randomize(0.0f);
    EXPECT_EQ(w, zavVec3(5, 5, 5));
    EXPECT_EQ(zavMath::GetSeed(), 0x3C4092C7u);  // three draws from zero, even for f = 0
}

TEST(Vec3, ReflectClampAndHeight) {
    zavVec3 v(1, -1, 0);
    // The dot product with the normal is -1, so twice the normal is added and y goes from -1 to 1.
    v.Reflect(vecForward, 2.0f);
    EXPECT_EQ(v, zavVec3(1, 1, 0));

    zavVec3 c(3, 4, 0);
    // The result tells whether the vector was shortened; a length equal to the limit is left
    // alone.
    EXPECT_FALSE(c.ClampLength(5.0f));
    EXPECT_EQ(c, zavVec3(3, 4, 0));
    EXPECT_TRUE(c.ClampLength(2.5f));
    // Exact halves need a precise root; the one-step InvSqrt would miss them.
    EXPECT_EQ(c, zavVec3(1.5f, 2, 0));

    // Height 1 is a quarter of the way from z = 0 to z = 4.
    EXPECT_EQ(zavVec3::PointAtHeight(zavVec3(0, 0, 0), zavVec3(2, 4, 4), 1), zavVec3(0.5f, 1, 1));
    // A level segment gives a itself, with its own height.
    EXPECT_EQ(zavVec3::PointAtHeight(zavVec3(1, 2, 3), zavVec3(5, 6, 3), 10), zavVec3(1, 2, 3));
}

TEST(Vec3, PrimaryAxisIsTheLargestComponentFirstOnTies) {
    struct Row {
        zavVec3 v;
        int axis;
    };
    // Magnitudes are compared, so the sign is ignored, and a later axis must be strictly larger to
    // win: (1, -2, 2) gives 1.
    const Row rows[] = {
        {zavVec3(2, -2, 1), 0}, {zavVec3(1, -2, 2), 1}, {zavVec3(0, 0, -3), 2},
        {zavVec3(0, 0, 0), 0},  {zavVec3(1, 1, 1), 0},  {zavVec3(0, 1, -1), 1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.v.PrimaryAxis(), r.axis) << r.v.x << " " << r.v.y << " " << r.v.z;
    }
}

TEST(Vec2, ArithmeticAndDotProductWorkComponentWise) {
    const zavVec2 a(1, 2);
    const zavVec2 b(3, -4);
    EXPECT_EQ(a + b, zavVec2(4, -2));
    EXPECT_EQ(a - b, zavVec2(-2, 6));
    EXPECT_EQ(a * 2.0f, zavVec2(2, 4));
    EXPECT_EQ(a.Dot(b), -5);
    EXPECT_EQ(zavVec2(), zavVec2(0, 0));
}

}  // namespace
