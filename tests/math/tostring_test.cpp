/*
 * Fixes the text form of vectors and quaternions, including the longest possible one.
 */
#include "framework/str.h"
#include "math/mathlib.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

TEST(MathToString, EachComponentAsPercentFJoinedByOneBlank) {
    EXPECT_STREQ(zavVec3(1, 2, 3).ToString().c_str(), "1.000000 2.000000 3.000000");
    EXPECT_STREQ(zavVec3(-0.5f, 0, 1e-7f).ToString().c_str(), "-0.500000 0.000000 0.000000");
    EXPECT_STREQ(zavVec2(1.25f, -2).ToString().c_str(), "1.250000 -2.000000");
    EXPECT_STREQ(zavQuat().ToString().c_str(), "0.000000 0.000000 0.000000 1.000000");
}

TEST(MathToString, LargestValuesFit) {
    const zavStr s = zavQuat(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX).ToString();
    // Sign, 39 digits, point and six decimals make 47 characters, so four values and three blanks
    // need 191.
    const std::string one = "-340282346638528859811704183484516925440.000000";
    EXPECT_EQ(std::string(s.c_str()), one + " " + one + " " + one + " " + one);
}

}  // namespace
