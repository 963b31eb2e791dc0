// The test programs' main: Google Test's own, except that under CI=true a run
// in which any test was skipped fails, naming each one and why. ZAV_SKIP
// fails at the line itself; this catches a GTEST_SKIP it does not replace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/skip.h"

namespace {

class SkipRecorder : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &info) override {
        const ::testing::TestResult *result = info.result();
        if (!result->Skipped()) {
            return;
        }
        std::string why;
        for (int i = 0; i < result->total_part_count(); i++) {
            if (result->GetTestPartResult(i).skipped()) {
                why = result->GetTestPartResult(i).message();
            }
        }
        skipped.push_back(std::string(info.test_suite_name()) + "." + info.name() + (why.empty() ? "" : ": " + why));
    }
    std::vector<std::string> skipped;
};

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Owned by Google Test once appended.
    auto *recorder = new SkipRecorder;
    ::testing::UnitTest::GetInstance()->listeners().Append(recorder);
    int result = RUN_ALL_TESTS();
    if (zavTest::UnderCI() && !recorder->skipped.empty()) {
        std::fprintf(stderr, "Under CI=true a skip is a failure; skipped:\n");
        for (const std::string &name : recorder->skipped) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        result = 1;
    }
    return result;
}
