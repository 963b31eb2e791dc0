/*
 * Checks that a failed zavCheck reports its condition, file and line, that a passing one stays
 * silent, and that zavFatal exits with code 1.
 */
#include "core/fatal.h"
#include "support/fatalCapture.h"

TEST(Fatal, CheckNamesConditionFileAndLine) {
    std::string msg = zavCatchFatal([] {
        int length = 2;
        zavCheck(3 < length);
    });
    EXPECT_EQ(msg.rfind("Assertion failed: 3 < length, file ", 0), 0u) << msg;
    EXPECT_NE(msg.find("fatal_test.cpp, line "), std::string::npos) << msg;
}

TEST(Fatal, PassingCheckRaisesNothing) {
    EXPECT_EQ(zavCatchFatal([] { zavCheck(1 + 1 == 2); }), "<no fatal error>");
}

// EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program.
TEST(Fatal, DefaultHandlerExitsNonZero) { EXPECT_EXIT(zavFatal("boom"), ::testing::ExitedWithCode(1), "Error - boom"); }
