// Skipping a test for want of something the machine lacks (a display, the
// generated package, a tool). Under CI=true nothing may be missing, so there
// the same line fails the test with the same message:
//
//   if (!gl.ok) ZAV_SKIP() << "no OpenGL context: " << gl.why;
//
// Like GTEST_SKIP it returns from the function it is used in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace zavTest {

inline bool UnderCI() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace zavTest

#define ZAV_SKIP()                                                                                        \
    return GTEST_MESSAGE_AT_(                                                                             \
        __FILE__, __LINE__, ::zavTest::UnderCI() ? "Skipped, and under CI=true a skip is a failure" : "", \
        ::zavTest::UnderCI() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip)
