// docs/script-api.md and docs/console.md are what the program registers: a
// script registration, console command or variable added, changed or removed
// without regenerating them fails here, saying how to regenerate.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program/reference.h"
#include "program/wiring.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The first line where the two texts part, numbered from 1, and both lines.
std::string FirstDifference(const std::string &file, const std::string &now) {
    std::istringstream a(file);
    std::istringstream b(now);
    std::string la;
    std::string lb;
    for (int line = 1;; line++) {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB) {
            return "the same lines, other line ends";
        }
        if (!moreA || !moreB || la != lb) {
            return "line " + std::to_string(line) + "\n  in the file: " + (moreA ? la : "(end of file)") +
                   "\n  registered:  " + (moreB ? lb : "(end of text)");
        }
    }
}

TEST(References, DocsAreWhatTheProgramRegisters) {
    Program_Wire();
    const auto references = Program_References();
    ASSERT_EQ(references.size(), 2u);
    for (const zavProgramReference &r : references) {
        SCOPED_TRACE(r.file);
        const std::string path = std::string(ZAV_SOURCE_DIR) + "/docs/" + r.file;
        const std::string file = ReadFile(path);
        EXPECT_TRUE(file == r.text) << "docs/" << r.file << " is not what the program registers, from "
                                    << FirstDifference(file, r.text)
                                    << "\nRegenerate it: cmake --build build/release --target docs";
    }
}

}  // namespace
