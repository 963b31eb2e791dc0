// The test programs' main: Google Test's own, except that under CI=true a run
// in which any test was skipped fails, naming each one and why. ZAV_SKIP
// fails at the line itself; this catches a GTEST_SKIP it does not replace.
//
// One program holds the test files of a folder; --zav_file=game/demoMap_test.cpp
// runs the cases of that one file (CTest's test per file), besides any
// --gtest_filter. A file with no cases in the program fails the run, and so
// does a run whose filter selects no case: a renamed suite must not pass as
// an empty run. With --gtest_shuffle and no seed given, the run picks one
// from the clock and prints it first, so an order that fails can be run again;
// a shuffled run that fails prints it once more at its end, with the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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

// Narrows the run to the cases defined in the file whose path (under tests/)
// ends the argument: every other case is added to the filter's negative part.
// False when the program holds no case of that file.
bool RunOnlyFile(const std::string &file) {
    const std::string suffix = "/" + file;
    auto inFile = [&](const char *path) {
        const std::string p = path;
        return p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    std::string others;
    int matched = 0;
    for (int i = 0; i < unit.total_test_suite_count(); i++) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); j++) {
            const ::testing::TestInfo &info = *suite.GetTestInfo(j);
            if (inFile(info.file())) {
                matched++;
            } else {
                others += std::string(others.empty() ? "" : ":") + suite.name() + "." + info.name();
            }
        }
    }
    if (matched == 0) {
        return false;
    }
    if (!others.empty()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + others;
        GTEST_FLAG_SET(filter, filter);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string fileFlag = "--zav_file=";
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg.compare(0, fileFlag.size(), fileFlag) == 0 && !RunOnlyFile(arg.substr(fileFlag.size()))) {
            std::fprintf(stderr, "%s holds no test of %s\n", argv[0], arg.substr(fileFlag.size()).c_str());
            return 1;
        }
    }
    if (GTEST_FLAG_GET(shuffle) && GTEST_FLAG_GET(random_seed) == 0) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const int seed = static_cast<int>((static_cast<uint64_t>(now) ^ static_cast<uint64_t>(getpid())) % 99999) + 1;
        GTEST_FLAG_SET(random_seed, seed);
        std::printf("Cases shuffled with seed %d (--gtest_shuffle --gtest_random_seed=%d runs this order again)\n",
                    seed, seed);
        std::fflush(stdout);
    }
    // Owned by Google Test once appended.
    auto *recorder = new SkipRecorder;
    ::testing::UnitTest::GetInstance()->listeners().Append(recorder);
    int result = RUN_ALL_TESTS();
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    // The first line is far behind the failures of a long run. The flag, not
    // the unit's seed: that one has moved on to the next iteration's.
    if (result != 0 && GTEST_FLAG_GET(shuffle)) {
        std::fprintf(stderr,
                     "Failed with the cases shuffled with seed %d; run this order again with:\n"
                     "  %s --gtest_shuffle --gtest_random_seed=%d\n",
                     GTEST_FLAG_GET(random_seed), argv[0], GTEST_FLAG_GET(random_seed));
    }
    if (!GTEST_FLAG_GET(list_tests) && unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "%s: no test case matches the filter \"%s\"\n", argv[0], GTEST_FLAG_GET(filter).c_str());
        result = 1;
    }
    if (zavTest::UnderCI() && !recorder->skipped.empty()) {
        std::fprintf(stderr, "Under CI=true a skip is a failure; skipped:\n");
        for (const std::string &name : recorder->skipped) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        result = 1;
    }
    return result;
}
