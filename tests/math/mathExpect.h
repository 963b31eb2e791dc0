// Comparisons of the math types within a tolerance, naming the element that
// differs, and the float specials the tests feed them. Shared by the math
// tests, which are compiled together:
//
//   ExpectVecNear(m * v, zavVec3(1, 2, 3), 1e-5f);
#pragma once

#include <gtest/gtest.h>

#include <limits>

#include "math/mathlib.h"

namespace zavTest {

inline const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
inline const float INFINITE_VALUE = std::numeric_limits<float>::infinity();

inline void ExpectVecNear(const zavVec3 &a, const zavVec3 &b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void ExpectMatrixNear(const zavMatrix &a, const zavMatrix &b, float tol) {
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
    }
}

}  // namespace zavTest
