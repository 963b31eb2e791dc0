/*
 * Pins down the scalar helpers of zavMath: the random generator, the approximate square roots and
 * arc cosine, and small rounding, stepping and unit helpers. The generator keeps one shared seed,
 * so each Random test sets it before drawing, and the exact sequences depend on the number and
 * order of draws. Many results are compared bit for bit, so a more accurate implementation would
 * fail here just as a worse one would. Failing assertions are caught through zavCatchFatal and
 * checked by their message.
 */
#include "math/mathExpect.h"
#include "math/mathlib.h"
#include "support/fatalCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using zavTest::INFINITE_VALUE;
using zavTest::NOT_A_NUMBER;

// Reference generator written from the recurrence, independent of the library.
struct RefGen {
    uint32_t seed;
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on.
    uint32_t Next() { return seed = seed * 1664525u + 221297u; }
    int Rand() {
        const uint32_t s = Next();
        // Adds the low 15 bits, the next 15 bits and the top bit. From seed 0 the first state is
        // 221297 = 6 * 32768 + 24689, so the sum is 24689 + 6 = 24695, the first value expected
        // below.
        const uint32_t r = (s & 0x7FFF) + ((s >> 15) & 0x7FFF) + (s >> 31);
        // The sum can reach 65535, so its carry is added back in and the mask keeps the result
        // between 0 and 32767.
        return (int)((r + (r >> 15)) & 0x7FFF);
    }
};

TEST(Random, SequenceFromSeedZero) {
    zavMath::SetRawSeed(0);
    // Literal values, so that a mistake shared by the library and RefGen would still show.
    const int expected[] = {24695, 21369, 2889, 23798, 11434, 13629, 6358, 28135};
    for (int value : expected) {
        EXPECT_EQ(zavMath::Rand(), value);
    }
    EXPECT_EQ(zavMath::GetSeed(), 0x1707BFD8u);
}

TEST(Random, FirstDrawFromZeroSetsSeed) {
    zavMath::SetRawSeed(0);
    EXPECT_EQ(zavMath::Rand(), 24695);
    EXPECT_EQ(zavMath::GetSeed(), 221297u);
}

TEST(Random, SetSeedRuleAndSequence) {
    zavMath::SetSeed(1234);
    // SetSeed scrambles its argument, while SetRawSeed stores it as it is: 1234 gives 170531361,
    // which is 0x0A2A1A21.
    EXPECT_EQ(zavMath::GetSeed(), 1234u * 138138u + 69069u);
    EXPECT_EQ(zavMath::GetSeed(), 0x0A2A1A21u);
    const int expected[] = {2481, 31247, 11869, 29874, 12667, 27145};
    for (int value : expected) {
        EXPECT_EQ(zavMath::Rand(), value);
    }
    // Wraps modulo 2^32.
    zavMath::SetSeed(0xFFFFFFFFu);
    // 0xFFFFFFFF is -1 modulo 2^32, so the product is the negated factor.
    EXPECT_EQ(zavMath::GetSeed(), (uint32_t)(0u - 138138u + 69069u));
}

TEST(Random, RandByteSequence) {
    zavMath::SetRawSeed(0);
    const uint8_t expected[] = {57, 32, 95, 177, 3, 167, 6, 196};
    for (uint8_t value : expected) {
        EXPECT_EQ(zavMath::RandByte(), value);
    }
}

TEST(Random, RandMaxZeroLeavesSeed) {
    zavMath::SetRawSeed(0);
    // A maximum of zero returns before drawing, which avoids a remainder by zero and leaves the
    // sequence where it was.
    EXPECT_EQ(zavMath::RandMax(0), 0);
    EXPECT_EQ(zavMath::GetSeed(), 0u);
    EXPECT_EQ(zavMath::Rand(), 24695);
}

TEST(Random, DerivedDrawsFollowRand) {
    RefGen ref{0x12345678u};
    zavMath::SetRawSeed(ref.seed);
    for (int i = 0; i < 200; i++) {
        // Each helper must take exactly one draw, in this order, or the library and the reference
        // run apart for the rest of the loop. The maximum grows from 1 to 7364.
        const int max = 1 + i * 37;
        EXPECT_EQ(zavMath::RandMax(max), ref.Rand() % max);
        EXPECT_EQ(zavMath::RandFloat(), (float)ref.Rand() * (1.0f / 32768.0f));
        EXPECT_EQ(zavMath::RandCFloat(), (float)((ref.Rand() % 20000) - 10000) * 0.0001f);
        const float t = (float)(ref.Rand() % 10000) * 0.0001f;
        // The weight t belongs to the first bound, so t = 0 gives 7 and a growing t moves towards
        // 2.
        EXPECT_EQ(zavMath::RandRange(2.0f, 7.0f), 2.0f * t + 7.0f * (1.0f - t));
    }
}

TEST(Random, FirstValuesOfDerivedDraws) {
    zavMath::SetRawSeed(0);
    EXPECT_FLOAT_EQ(zavMath::RandFloat(), 24695.0f / 32768.0f);
    zavMath::SetRawSeed(0);
    EXPECT_FLOAT_EQ(zavMath::RandCFloat(), -0.5305f);  // 24695 % 20000 - 10000
    zavMath::SetRawSeed(0);
    // 24695 % 10000 gives t = 0.4695, which is the weight of the lower bound.
    EXPECT_FLOAT_EQ(zavMath::RandRange(0.0f, 1.0f), 1.0f - 0.4695f);
    zavMath::SetRawSeed(0);
    // A remainder takes the sign of the dividend in C++, so a negative maximum still gives a
    // positive result, here 6.
    EXPECT_EQ(zavMath::RandMax(-7), 24695 % -7);
}

TEST(Random, RandAndRandFloatStayInTheirRanges) {
    zavMath::SetRawSeed(99);
    for (int i = 0; i < 20000; i++) {
        const int r = zavMath::Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        const float f = zavMath::RandFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        const float c = zavMath::RandCFloat();
        ASSERT_GE(c, -1.0f);
        ASSERT_LE(c, 0.9999f);
        const float g = zavMath::RandRange(3.0f, 5.0f);
        // The lower bound is never reached: t is at most 0.9999, which gives about 3.0002. The
        // upper bound is reached at t = 0.
        ASSERT_GT(g, 3.0f);
        ASSERT_LE(g, 5.0f);
    }
}

TEST(Random, SysVariantsUseRandAndLeaveSeed) {
    zavMath::SetRawSeed(42);
    // Seeding twice with the same number replays the C library's sequence, once for the reference
    // and once for the functions under test. The values themselves differ between platforms.
    std::srand(7);
    const int r1 = std::rand();
    const int r2 = std::rand();
    const int r3 = std::rand();
    std::srand(7);
    EXPECT_EQ(zavMath::SysRandFloat(), (float)(r1 % 32768) * (1.0f / 32768.0f));
    EXPECT_EQ(zavMath::SysRandCFloat(), (float)((r2 % 20000) - 10000) * 0.0001f);
    const float t = (float)(r3 % 10000) * 0.0001f;
    EXPECT_EQ(zavMath::SysRandRange(1.0f, 2.0f), 1.0f * t + 2.0f * (1.0f - t));
    EXPECT_EQ(zavMath::GetSeed(), 42u);
}

TEST(InvSqrt, OneNewtonStepGivesTheseExactBits) {
    struct Row {
        float x;
        uint32_t bits;
    };
    // One Newton step from the 0x5F3759DF estimate, computed by hand in single precision.
    const Row rows[] = {
        {1.0f, 0x3F7F910Fu},   {4.0f, 0x3EFF910Fu},  {2.0f, 0x3F34F95Eu},  {0.25f, 0x3FFF910Fu},
        {100.0f, 0x3DCC7B79u}, {25.0f, 0x3E4C7B79u}, {1e-6f, 0x4479CD78u}, {3.0f, 0x3F13AC3Cu},
    };
    for (const Row &row : rows) {
        // Comparing bits shows any change of the constant or the number of steps. InvSqrt(1) is
        // about 0.9983, not 1, and the rows for 1, 4 and 0.25 share a mantissa because they differ
        // by powers of four.
        EXPECT_EQ(zavMath::FloatBits(zavMath::InvSqrt(row.x)), row.bits) << "x = " << row.x;
    }
}

TEST(InvSqrt, SqrtOfZeroAndAccuracy) {
    EXPECT_EQ(zavMath::Sqrt(0.0f), 0.0f);
    for (float x : {0.01f, 1.0f, 2.0f, 25.0f, 1e6f}) {
        EXPECT_NEAR(zavMath::Sqrt(x), std::sqrt(x), std::sqrt(x) * 0.002f) << x;
        EXPECT_NE(zavMath::Sqrt(x), std::sqrt(x)) << "one Newton step is not exact: " << x;
    }
    EXPECT_EQ(zavMath::PreciseSqrt(25.0f), 5.0f);
    EXPECT_EQ(zavMath::PreciseSqrt(2.0f), (float)std::sqrt(2.0));
}

TEST(ACos, TableLookupInterpolatesAndClampsOutOfRange) {
    // The table index is x * 1023, so 0.5 falls at 511.5, midway between two entries. Negative
    // input mirrors the result as pi minus the value for -x.
    const float half = 1.047762f + 0.5f * (1.046633f - 1.047762f);  // entries 511 and 512
    struct Row {
        float x;
        float expected;
    };
    const Row rows[] = {
        {1.0f, 0.0f},  {-1.0f, zavMath::pi},        {0.0f, 1.570796f},      {-0.0f, 1.570796f},
        {0.5f, half},  {-0.5f, zavMath::pi - half}, {2.0f, 0.0f},           {-2.0f, zavMath::pi},
        {1e30f, 0.0f}, {-1e30f, zavMath::pi},       {INFINITE_VALUE, 0.0f}, {-INFINITE_VALUE, zavMath::pi},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(zavMath::ACos(row.x), row.expected) << "x = " << row.x;
    }
}

TEST(ACos, CloseToLibraryAwayFromTheEnds) {
    // Stops at 0.9 because the curve steepens towards 1 and straight-line interpolation between
    // entries gets worse there.
    for (float x = -0.9f; x <= 0.9f; x += 0.0137f) {
        EXPECT_NEAR(zavMath::ACos(x), std::acos(x), 2e-6f) << x;
    }
}

TEST(ACos, NaNPassesThroughWithoutIndexing) {
    // NaN fails both range comparisons, so clamping does not catch it, and turning it into a table
    // index would be undefined.
    EXPECT_TRUE(std::isnan(zavMath::ACos(NOT_A_NUMBER)));
    EXPECT_TRUE(std::isnan(zavMath::ACos(-NOT_A_NUMBER)));
}

TEST(Scalar, RoundPowerOfTwo) {
    // Zero rounds up to 1. Rounding ends at 2^29, and larger values come back unchanged even when
    // they are no power of two.
    const uint32_t rows[][2] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {64, 64},
        {65, 128},
        {1000, 1024},
        {1u << 29, 1u << 29},
        {(1u << 29) + 1, (1u << 29) + 1},
        {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(zavMath::RoundPowerOfTwo(row[0]), row[1]) << row[0];
    }
}

TEST(Scalar, LerpAndIncrementHelpersStopAtTheirLimits) {
    struct Row {
        float a, b, c, expected;
    };
    // The middle argument of NLerp is a step size, not a fraction: from 3 towards 1 by 0.5 gives
    // 2.5, and a step that would pass the target ends on it.
    const Row nlerp[] = {{1, 5, 3, 3}, {3, 0.5f, 1, 2.5f}, {2, 1, 2, 2}, {0, 0.25f, 1, 0.25f}, {0, 4, -1, -1}};
    for (const Row &r : nlerp) {
        EXPECT_EQ(zavMath::NLerp(r.a, r.b, r.c), r.expected) << r.a << " " << r.b << " " << r.c;
    }
    // IncMax limits the sum on both sides: 9 + 3 stops at 10 and -9 - 3 at -10.
    const Row incMax[] = {{9, 3, 10, 10}, {-9, -3, 10, -10}, {1, 2, 10, 3}, {0, 0, 0, 0}};
    for (const Row &r : incMax) {
        EXPECT_EQ(zavMath::IncMax(r.a, r.b, r.c), r.expected) << r.a << " " << r.b << " " << r.c;
    }
    float v = -3;
    zavMath::Clamp(v, -1, 1);
    EXPECT_EQ(v, -1);
    v = 4;
    zavMath::Clamp(v, -1, 1);
    EXPECT_EQ(v, 1);
}

TEST(Scalar, ComparisonsAndSign) {
    EXPECT_TRUE(zavMath::FEqual(1.0f, 1.000005f));
    EXPECT_FALSE(zavMath::FEqual(1.0f, 1.0001f));
    EXPECT_TRUE(zavMath::FEqual(0.0f, 0.0f));
    // The sign bit decides, so -0.0f counts as negative although it is not less than zero.
    EXPECT_TRUE(zavMath::IsNegative(-0.0f));
    EXPECT_TRUE(zavMath::IsNegative(-1e-30f));
    EXPECT_FALSE(zavMath::IsNegative(0.0f));
    EXPECT_FALSE(zavMath::IsNegative(2.0f));
    EXPECT_EQ(zavMath::Abs(-5), 5);
    // The smallest int has no positive counterpart, so the result stays negative.
    EXPECT_EQ(zavMath::Abs(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
}

TEST(Scalar, ConstantsAndWrappers) {
    EXPECT_EQ(zavMath::pi, (float)M_PI);
    EXPECT_EQ(zavMath::twoPi, 2.0f * zavMath::pi);
    EXPECT_EQ(zavMath::halfPi, 0.5f * zavMath::pi);
    EXPECT_EQ(zavMath::deg2Rad, (float)(M_PI / 180.0));
    EXPECT_EQ(zavMath::Deg2Rad(90.0f), 90.0f * 0.017453292f);
    EXPECT_EQ(zavMath::Sin(1.0f), (float)std::sin(1.0));
    EXPECT_EQ(zavMath::ATan2(1.0f, 0.0f), zavMath::halfPi);  // first argument is y
}

TEST(Scalar, FastSinAndATan2MatchTheLibraryClosely) {
    for (float x = -zavMath::halfPi; x <= zavMath::halfPi; x += 0.01f) {
        EXPECT_NEAR(zavMath::FastSin(x), std::sin(x), 1e-6f) << x;
    }
    for (float a = 0.0f; a <= 2.0f; a += 0.05f) {
        for (float b = 0.01f; b <= 2.0f; b += 0.07f) {
            EXPECT_NEAR(zavMath::FastATan2(a, b), std::atan2(a, b), 1e-5f) << a << " " << b;
        }
    }
}

TEST(Scalar, SecondsAndMillisecondsConvertAndZeroIsFatal) {
    EXPECT_EQ(zavMath::SecToMs(0.5f), 500.0f);
    EXPECT_EQ(zavMath::SecToMs(3), 3000);
    EXPECT_FLOAT_EQ(zavMath::MsToSec(250.0f), 0.25f);
    // The int overload truncates: 1000 / 60 is 16.67 and gives 16.
    EXPECT_EQ(zavMath::Recip1000(60), 16);
    EXPECT_EQ(zavMath::Recip1000(4.0f), 250.0f);
    const std::string f = zavCatchFatal([] { zavMath::Recip1000(0.0f); });
    EXPECT_EQ(f.rfind("Assertion failed: x != 0, file ", 0), 0u) << f;
    // The float and int overloads assert on separate header lines, so the number tells which one
    // fired. Adding or removing lines above them in mathlib.h means updating both numbers.
    EXPECT_NE(f.find("mathlib.h, line 67"), std::string::npos) << f;
    const std::string i = zavCatchFatal([] { zavMath::Recip1000(0); });
    EXPECT_NE(i.find("mathlib.h, line 68"), std::string::npos) << i;
}

}  // namespace
