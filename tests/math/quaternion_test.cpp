/*
 * Exercises zavQuat, the vector-to-quaternion conversions and zavAngle against closed formulas,
 * matrix results and rows of worked values. Where the arithmetic can be repeated step for step the
 * tests compare exactly; where an approximation comes in, such as the one-step inverse square root
 * or the table arc cosine, they allow a tolerance. RandomRotation supplies unit quaternions from a
 * generator that the calling test seeds with a fixed number, and ExpectQuatNear compares results.
 * The conventions pinned down are that v * q rotates a vector, a * b applies b first, and a
 * positive turn about vecUp takes vecForward to vecRight.
 */
#include "math/mathExpect.h"
#include "math/mathlib.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using zavTest::ExpectMatrixNear;
using zavTest::ExpectVecNear;
using zavTest::INFINITE_VALUE;
using zavTest::NOT_A_NUMBER;

// Compares component by component, so q and -q count as different although they are the same
// rotation. A caller that can receive either sign has to align it first.
void ExpectQuatNear(const zavQuat &a, const zavQuat &b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// A random unit rotation: random axis and angle.
zavQuat RandomRotation(std::mt19937 &rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    zavVec3 axis;
    // Rejection sampling: points outside the unit ball are drawn again so that directions do not
    // crowd towards the cube's corners, and very short ones because dividing by their length would
    // magnify rounding.
    do {
        axis.Set(d(rng), d(rng), d(rng));
    } while (axis.UnitSq() < 0.01f || axis.UnitSq() > 1.0f);
    // The angle-axis constructor keeps the axis length as given, so it must be one here.
    // PreciseSqrt is needed because the one-step InvSqrt can be off by more than a tenth of a
    // percent, far above the 2e-6 tolerances used below.
    axis = axis / zavMath::PreciseSqrt(axis.UnitSq());
    return zavQuat(d(rng) * zavMath::pi, axis);
}

TEST(Quat, IdentityAndComponents) {
    const zavQuat q(0.1f, -0.2f, 0.3f, 0.9f);
    EXPECT_EQ(zavQuat(), zavQuat(0, 0, 0, 1));
    EXPECT_EQ(zavQuat() * q, q);
    EXPECT_EQ(q * zavQuat(), q);
    EXPECT_EQ(q + q, q * 2.0f);
    EXPECT_EQ(q - q, zavQuat(0, 0, 0, 0));
    EXPECT_EQ(-q, zavQuat(-0.1f, 0.2f, -0.3f, -0.9f));
    // The expected sum runs in x, y, z, w order because float addition depends on the order and
    // the comparison is exact.
    EXPECT_EQ(q.Dot(zavQuat(1, 1, 1, 1)), 0.1f + -0.2f + 0.3f + 0.9f);
}

TEST(Quat, ProductIsTheHamiltonProductInReverseOrder) {
    // Small whole numbers keep all products exact in float. The expected result is (32, 32, 56,
    // -6), while the Hamilton product a b would be (24, 48, 48, -6), so swapped operands show up
    // in x, y and z.
    const zavQuat a(1, 2, 3, 4);
    const zavQuat b(5, 6, 7, 8);
    // The Hamilton product b a.
    EXPECT_EQ(a * b, zavQuat(1 * 8 - 2 * 7 + 3 * 6 + 4 * 5, 1 * 7 + 2 * 8 - 3 * 5 + 4 * 6,
                             -1 * 6 + 2 * 5 + 3 * 8 + 4 * 7, 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7));
}

TEST(Quat, ProductMatchesMatrixProductForAxisRotations) {
    // Two quarter turns about different axes do not commute, so this fails if one of the two
    // products composes in the other order.
    const zavQuat a(zavMath::halfPi, vecUp);
    const zavQuat b(zavMath::halfPi, vecRight);
    ExpectMatrixNear((a * b).ToMatrix(), a.ToMatrix() * b.ToMatrix(), 1e-6f);
}

// The quaternion product and the matrix product describe the same composition,
// and rotating a vector by a * b applies b first.
TEST(Quat, ProductMatchesMatrixProductOverRandomRotations) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 500; i++) {
        const zavQuat a = RandomRotation(rng);
        const zavQuat b = RandomRotation(rng);
        const zavMatrix ma = a.ToMatrix();
        const zavMatrix mb = b.ToMatrix();
        // Matrix entries of a rotation stay within one, hence the tight bound. The vectors below
        // have components up to 10, so their rounding error, and with it the tolerance, is ten
        // times larger.
        ExpectMatrixNear((a * b).ToMatrix(), ma * mb, 2e-6f);

        const zavVec3 v(d(rng), d(rng), d(rng));
        ExpectVecNear(v * (a * b), (v * b) * a, 2e-5f);
        ExpectVecNear(v * (a * b), (ma * mb).TransformVector(v), 2e-5f);
        // The quaternion-side product rotates back.
        ExpectVecNear(a * (v * a), v, 2e-5f);
        // Leaves at the first bad pair, so one defect gives one report with its iteration number
        // instead of hundreds.
        if (HasFailure()) {
            FAIL() << "at iteration " << i;
        }
    }
}

// The way back from a rotation matrix inverts ToMatrix, q and -q being the same rotation.
TEST(Quat, MatrixToQuatInvertsToMatrix) {
    std::mt19937 rng(4242);
    // Half turns and near half turns bring w close to zero, where a conversion that divides by w
    // would lose the axis. The three main axes make x, y and z the dominant component in turn, and
    // the mixed axes put two of them close together.
    std::vector<zavQuat> rotations = {
        zavQuat(),
        zavQuat(zavMath::pi, vecRight),
        zavQuat(zavMath::pi, vecForward),
        zavQuat(zavMath::pi, vecUp),
        zavQuat(3.1f, zavVec3(0.6f, 0.8f, 0.0f)),
        zavQuat(-3.0f, zavVec3(0.0f, 0.6f, -0.8f)),
    };
    for (int i = 0; i < 300; i++) {
        rotations.push_back(RandomRotation(rng));
    }
    for (const zavQuat &q : rotations) {
        const zavQuat back = q.ToMatrix().ToQuat();
        // Both quaternions are unit and describe the same rotation, so the dot product is near 1
        // or near -1 and its sign tells reliably whether the result came back negated.
        const float sign = back.Dot(q) < 0.0f ? -1.0f : 1.0f;
        ExpectQuatNear(back * sign, q, 2e-6f);
        if (HasFailure()) {
            FAIL() << q.x << " " << q.y << " " << q.z << " " << q.w;
        }
    }
}

TEST(Quat, ToMatrixIsUnscaledOnlyForUnitQuaternions) {
    // Twice the identity has squared length 4, and that factor lands on the diagonal of the
    // rotation part (entries 0, 5 and 10), while the corner entry 15 stays 1. A caller must
    // therefore normalise first to get a pure rotation.
    const zavMatrix m = zavQuat(0, 0, 0, 2).ToMatrix();
    EXPECT_EQ(m.m[0], 4.0f);
    EXPECT_EQ(m.m[5], 4.0f);
    EXPECT_EQ(m.m[10], 4.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Quat, AngleAxisTurnsOppositeToAxisMatrix) {
    for (float t : {0.3f, 1.0f, -2.0f}) {
        // For t = 1 entry 1 is about -0.841 and entry 4 about 0.841. The matrix built from an
        // angle and axis index 2 has these signs the other way round, so it takes -t to match.
        const zavMatrix q = zavQuat(t, vecUp).ToMatrix();
        EXPECT_NEAR(q.m[1], -std::sin(t), 1e-6f);
        EXPECT_NEAR(q.m[4], std::sin(t), 1e-6f);
        ExpectMatrixNear(q, zavMatrix(-t, 2), 1e-6f);
    }
    // The axis is not normalised.
    const zavQuat s(zavMath::pi, zavVec3(0, 0, 2));
    // The sine of half the angle is 1 here, so z is simply the axis length, 2.
    EXPECT_NEAR(s.z, 2.0f, 1e-6f);
}

TEST(Quat, NormalizeGivesUnitLengthAndReturnsItself) {
    zavQuat q(0, 0, 0, 2);
    q.Normalize();
    // InvSqrt(4) is about 0.49915, so w becomes about 0.9983 and a comparison with 1 would fail.
    EXPECT_EQ(q.w, 2.0f * zavMath::InvSqrt(4.0f));
    zavQuat r(1, 2, 3, 4);
    zavQuat &ref = r.Normalize();
    EXPECT_EQ(&ref, &r);
    // InvSqrt is off by at most about 0.18 percent, and squaring the length doubles that to about
    // 0.35 percent, just inside the bound.
    EXPECT_NEAR(r.Dot(r), 1.0f, 0.004f);
}

TEST(Quat, SlerpEndsAndShortArc) {
    const zavQuat q(0.7f, zavVec3(0.6f, 0.0f, 0.8f));
    for (float t : {0.0f, 0.3f, 1.0f}) {
        ExpectQuatNear(q.Slerp(q, t), q, 1e-6f);
    }
    // The target is the same rotation with the opposite sign. Without the sign flip inside Slerp
    // the two halves would cancel to a zero quaternion.
    ExpectQuatNear(q.Slerp(-q, 0.5f), q, 1e-6f);

    // Large angle (polynomial path): 0 to 120 degrees about z, halfway is 60.
    // The weights carry the one-step inverse square root and are not
    // renormalised, so the result is only good to a few tenths of a percent.
    const zavQuat a;
    const zavQuat b(2.0943951f, vecUp);
    ExpectQuatNear(a.Slerp(b, 0.0f), a, 3e-3f);
    ExpectQuatNear(a.Slerp(b, 1.0f), b, 3e-3f);
    ExpectQuatNear(a.Slerp(b, 0.5f), zavQuat(1.0471976f, vecUp), 3e-3f);
    // The same through the negated target takes the short way too.
    ExpectQuatNear(a.Slerp(-b, 0.5f), a.Slerp(b, 0.5f), 0.0f);
    // And the polynomial path is exactly the formula's.
    const float c = a.Dot(b);
    // With c = 0.5 the term 1 - c * c is 0.75, k is about 1 / sin(60 degrees) = 1.155 and ang is
    // about 60 degrees, half of the 120 degree turn. The weights at 0.25 come to about sin(45) /
    // sin(60) = 0.816 for a and sin(15) / sin(60) = 0.299 for b. The order of the multiplications
    // matters, as the comparison below is exact.
    const float k = zavMath::InvSqrt(1.0f - c * c);
    const float ang = zavMath::FastATan2((1.0f - c * c) * k, c);
    const zavQuat expected = a * (zavMath::FastSin(0.75f * ang) * k) + b * (zavMath::FastSin(0.25f * ang) * k);
    EXPECT_EQ(a.Slerp(b, 0.25f), expected);

    // Small angle (linear path) comes back normalised exactly in double terms.
    const zavQuat near(0.5f, vecUp);
    const zavQuat h = a.Slerp(near, 0.5f);
    EXPECT_NEAR(h.Dot(h), 1.0f, 1e-6f);
    ExpectQuatNear(h, zavQuat(0.25f, vecUp), 1e-6f);
}

TEST(Quat, SlerpOverRandomPairsStaysNearUnitAndOnArc) {
    std::mt19937 rng(777);
    for (int i = 0; i < 300; i++) {
        const zavQuat a = RandomRotation(rng);
        const zavQuat b = RandomRotation(rng);
        const zavQuat m = a.Slerp(b, 0.5f);
        // Slerp may have headed for -b, which makes the dot product with b negative, so the
        // halfway check below compares absolute values.
        EXPECT_NEAR(m.Dot(m), 1.0f, 8e-3f);
        // Halfway: equally close to both ends.
        EXPECT_NEAR(std::fabs(m.Dot(a)), std::fabs(m.Dot(b)), 4e-3f);
    }
}

TEST(Quat, VectorToQuat) {
    // ToQuat gives the turn that takes vecForward to the vector's direction, so a vector along y
    // needs none, whatever its length. A zero vector has no direction and falls back to the
    // identity, as it does in NormalToQuat.
    EXPECT_EQ(zavVec3(0, 5, 0).ToQuat(), zavQuat());
    EXPECT_EQ(zavVec3(0, 0, 0).ToQuat(), zavQuat());
    EXPECT_EQ(zavVec3(0, 0, 0).NormalToQuat(), zavQuat());

    const zavQuat q = zavVec3(1, 0, 0).ToQuat();
    // A quarter turn about vecUp: sine and cosine of 45 degrees in z and w.
    ExpectQuatNear(q, zavQuat(0, 0, 0.7071068f, 0.7071068f), 1e-6f);
    ExpectVecNear(vecForward * q, vecRight, 1e-6f);
    zavVec3 f = vecForward;
    f *= q;
    EXPECT_EQ(f, vecForward * q);

    std::mt19937 rng(99);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // The table arc cosine limits the accuracy: its last interval, next to
    // the poles, spans the curve's steepest stretch and is up to
    // sqrt(2/1023)/4 (about 0.011) off; 3e-3 holds everywhere else.
    const auto tolerance = [](float dot) { return std::fabs(dot) > 1022.0f / 1023.0f ? 0.012f : 3e-3f; };
    for (int i = 0; i < 200; i++) {
        // One draw per statement: the order of a call's arguments is the compiler's.
        const float x = d(rng);
        const float y = d(rng);
        const float z = d(rng);
        zavVec3 v(x, y, z);
        if (v.UnitSq() < 0.01f) {
            continue;
        }
        const zavVec3 n = v / zavMath::PreciseSqrt(v.UnitSq());
        SCOPED_TRACE(testing::Message() << "n = " << n.x << " " << n.y << " " << n.z);
        // The factor 3 shows that ToQuat copes with a vector that is not unit length, whereas
        // NormalToQuat is handed the unit vector n and starts from vecUp instead of vecForward.
        ExpectVecNear(vecForward * (v * 3.0f).ToQuat(), n, tolerance(vecForward.Dot(n)));
        ExpectVecNear(vecUp * n.NormalToQuat(), n, tolerance(vecUp.Dot(n)));
        const zavQuat u = n.NormalToQuat();
        EXPECT_NEAR(u.Dot(u), 1.0f, 1e-6f);
    }
}

TEST(Angle, ConstructionAndWrapBringAnyAngleIntoPlusMinusPi) {
    struct Row {
        float in;
        float out;
    };
    // The expected values subtract or add one turn at a time, so that they round as the wrap does:
    // 13 goes to about 6.717 and then 0.434. Both ends, -pi and pi, are kept as they are.
    const Row rows[] = {
        {4.0f, 4.0f - 6.2831855f},
        {-4.0f, -4.0f + 6.2831855f},
        {-zavMath::pi, -zavMath::pi},
        {zavMath::pi, zavMath::pi},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {7.0f, 7.0f - 6.2831855f},
        {13.0f, (13.0f - 6.2831855f) - 6.2831855f},
        {-10.0f, (-10.0f + 6.2831855f) + 6.2831855f},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(zavAngle(r.in), r.out) << r.in;
        EXPECT_EQ(zavAngle::Wrap(r.in), r.out) << r.in;
    }
}

// Huge and infinite values used to spin forever in the wrapping loops.
TEST(Angle, WrapReturnsForHugeInfiniteAndNaN) {
    for (float v : {1e8f, -1e8f, 3e9f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, 4097.0f, -123456.7f}) {
        const float w = zavAngle::Wrap(v);
        EXPECT_GE(w, -zavMath::pi) << v;
        EXPECT_LE(w, zavMath::pi) << v;
        // The reference must use the float twoPi widened to double, not the exact value. They
        // differ by about 1.7e-7 per turn, which over the 16 million turns in 1e8 adds up to
        // nearly 3 radians.
        EXPECT_NEAR(std::remainder((double)v, (double)zavMath::twoPi), w, 1e-3) << v;
    }
    // Infinity and NaN have no equivalent angle, so they pass through unchanged, and callers
    // cannot count on a result between -pi and pi for such input.
    EXPECT_EQ(zavAngle::Wrap(INFINITE_VALUE), INFINITE_VALUE);
    EXPECT_EQ(zavAngle::Wrap(-INFINITE_VALUE), -INFINITE_VALUE);
    EXPECT_TRUE(std::isnan(zavAngle::Wrap(NOT_A_NUMBER)));
    EXPECT_TRUE(std::isnan((float)zavAngle(NOT_A_NUMBER)));
    zavAngle a;
    a = INFINITE_VALUE;
    EXPECT_EQ((float)a, INFINITE_VALUE);
    EXPECT_EQ(zavAngle(0.5f).Diff(INFINITE_VALUE), -INFINITE_VALUE);
}

TEST(Angle, DiffIsTheShortestWayRound) {
    struct Row {
        float self;
        float other;
        float diff;
    };
    // Diff is self minus other, wrapped: 3 - (-3) = 6 becomes about -0.283. In the last row the
    // target is a full turn ahead and its expected value wraps the target before subtracting.
    const Row rows[] = {
        {3.0f, -3.0f, 6.0f - 6.2831855f},
        {-3.0f, 3.0f, -6.0f + 6.2831855f},
        {0.5f, 0.25f, 0.25f},
        {0.25f, 0.5f, -0.25f},
        {1.0f, 1.0f + 6.2831855f, 1.0f - ((1.0f + 6.2831855f) - 6.2831855f)},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(zavAngle(r.self).Diff(r.other), r.diff) << r.self << " " << r.other;
        EXPECT_EQ(zavAngle(r.self).Diff(zavAngle(r.other)), r.diff) << r.self << " " << r.other;
    }
    EXPECT_NEAR(zavAngle(3.0f).Diff(-3.0f), -0.2831855f, 1e-6f);
}

TEST(Angle, InterpolateTakesTheShortWay) {
    const zavAngle a(3.0f);
    const float mid = a.Interpolate(-3.0f, 0.5f);
    // From 3 to -3 the short way crosses the seam at pi. The midpoint may come out on either side
    // of it, so the sign is dropped.
    EXPECT_NEAR(std::fabs(mid), zavMath::pi, 0.001f);
    EXPECT_EQ((float)a, 3.0f);
    EXPECT_NEAR(zavAngle(-3.0f).Interpolate(3.0f, 0.5f), -zavMath::pi, 0.001f);
    EXPECT_EQ(zavAngle(0.0f).Interpolate(1.0f, 0.5f), 0.5f);
    EXPECT_EQ(zavAngle(1.0f).Interpolate(0.0f, 0.25f), 0.75f);
    EXPECT_EQ(zavAngle(1.0f).Interpolate(1.0f, 0.7f), 1.0f);
    // The target is wrapped first.
    EXPECT_NEAR(zavAngle(0.0f).Interpolate(6.2831855f + 1.0f, 1.0f), 1.0f, 1e-6f);
}

TEST(Angle, ToDegreesGivesZeroToThreeSixtyWithZeroAsFull) {
    struct Row {
        float radians;
        float degrees;
    };
    const Row rows[] = {
        {0.0f, 360.0f},         {zavMath::pi, 180.0f}, {zavMath::halfPi, 90.0f}, {-zavMath::halfPi, 270.0f},
        {-zavMath::pi, 180.0f},
    };
    for (const Row &r : rows) {
        // ToDegrees overwrites the stored radians with degrees, as the second check below shows,
        // so each row needs a fresh angle. Values at or below zero gain a full turn: -90 becomes
        // 270 and 0 becomes 360.
        zavAngle a(r.radians);
        EXPECT_NEAR(a.ToDegrees(), r.degrees, 1e-4f) << r.radians;
        EXPECT_NEAR((float)a, r.degrees, 1e-4f) << r.radians;
    }
}

TEST(Angle, TurnTowardStepsByTheFactorUpToTheLimit) {
    struct Row {
        float start;
        float delta;
        float max;
        float factor;
        float result;
    };
    // The delta is relative to the start, not a target angle. The fifth row fixes how limit and
    // factor combine: the limited step 0.5 times the factor 0.5 gives 0.25, whereas scaling the
    // delta first and limiting afterwards would give 0.5.
    const Row rows[] = {
        {0.0f, 1.0f, 0.1f, 1.0f, 0.1f},    // clamped
        {0.0f, -1.0f, 0.1f, 1.0f, -0.1f},  // clamped, other way
        {0.0f, 0.05f, 0.1f, 1.0f, 0.05f},  // within max
        {0.0f, 0.05f, 0.1f, 2.0f, 0.05f},  // the scaled step would overshoot: the delta itself
        {0.0f, 1.0f, 0.5f, 0.5f, 0.25f},  {3.1f, 0.1f, 1.0f, 1.0f, (3.1f + 0.1f) - 6.2831855f},  // wrapped
    };
    for (const Row &r : rows) {
        zavAngle a(r.start);
        a.TurnToward(r.delta, r.max, r.factor);
        EXPECT_EQ((float)a, r.result) << r.start << " " << r.delta << " " << r.max << " " << r.factor;
    }
}

TEST(Angle, OperatorsWrapResultsIntoPlusMinusPi) {
    const zavAngle a(3.0f);
    EXPECT_EQ((float)(a + 1.0f), 4.0f - 6.2831855f);
    EXPECT_EQ((float)(a - 7.0f), -4.0f + 6.2831855f);
    EXPECT_EQ((float)(a + a), 6.0f - 6.2831855f);
    EXPECT_EQ((float)(zavAngle(-3.0f) - a), -6.0f + 6.2831855f);
    EXPECT_EQ((float)(-a), -3.0f);
    zavAngle b;
    EXPECT_EQ((float)b, 0.0f);
    b = 4.0f;
    EXPECT_EQ((float)b, 4.0f - 6.2831855f);
    // b is set back to 3 before each compound operator, so that errors do not carry over and the
    // results can be held against the binary operators above.
    b = a;
    b += 1.0f;
    EXPECT_EQ((float)b, 4.0f - 6.2831855f);
    b = a;
    b -= -1.0f;
    EXPECT_EQ((float)b, 4.0f - 6.2831855f);
    b = a;
    b += a;
    EXPECT_EQ((float)b, 6.0f - 6.2831855f);
    b = zavAngle(-3.0f);
    b -= a;
    EXPECT_EQ((float)b, -6.0f + 6.2831855f);
}

}  // namespace
