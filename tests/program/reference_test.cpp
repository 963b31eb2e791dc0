// docs/script-api.md and docs/console.md are what the program registers: a
// script registration, console command or variable added, changed or removed
// without regenerating them fails here, saying how to regenerate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "framework/cvar.h"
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
    ASSERT_EQ(references.Length(), 2u);
    for (const zavProgramReference &r : references) {
        SCOPED_TRACE(r.file);
        const std::string path = std::string(ZAV_SOURCE_DIR) + "/docs/" + r.file;
        const std::string file = ReadFile(path);
        const std::string text = r.text.c_str();
        EXPECT_TRUE(file == text) << "docs/" << r.file << " is not what the program registers, from "
                                  << FirstDifference(file, text)
                                  << "\nRegenerate it: cmake --build build/release --target docs";
    }
}

// Each command and variable the sources declare is in the console reference,
// the hidden variables excepted: a file whose records the reference's program
// does not link would be missing from it.
TEST(References, ConsoleListsEveryCommandAndVariableTheSourcesDeclare) {
    Program_Wire();
    std::string console;
    for (const zavProgramReference &r : Program_References()) {
        if (std::string(r.file) == "console.md") {
            console = r.text.c_str();
        }
    }
    ASSERT_FALSE(console.empty());
    const std::regex command(R"re(ZAV_COMMAND\(\s*\w+\s*,\s*"([^"]+)")re");
    const std::regex variable(R"re(ZAV_CVAR\(\s*\w+\s*,\s*"([^"]+)"\s*,\s*"[^"]*"\s*,\s*([^,]+),)re");
    int commands = 0;
    int variables = 0;
    namespace fs = std::filesystem;
    for (const auto &entry : fs::recursive_directory_iterator(std::string(ZAV_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        const std::string text = ReadFile(entry.path().string());
        for (std::sregex_iterator m(text.begin(), text.end(), command), end; m != end; ++m) {
            commands++;
            EXPECT_NE(console.find("| `" + (*m)[1].str() + "` |"), std::string::npos)
                << "command " << (*m)[1] << " of " << entry.path().filename() << " is not in the console reference";
        }
        for (std::sregex_iterator m(text.begin(), text.end(), variable), end; m != end; ++m) {
            if ((*m)[2].str().find("CVF_HIDDEN") != std::string::npos) {
                continue;
            }
            variables++;
            EXPECT_NE(console.find("| `" + (*m)[1].str() + "` |"), std::string::npos)
                << "variable " << (*m)[1] << " of " << entry.path().filename() << " is not in the console reference";
        }
    }
    EXPECT_GT(commands, 50);
    EXPECT_GT(variables, 50);
}

// A variable's default reads as the type it is listed with: a switch is 0 or
// 1, a number is a number, and its reference line says what it is.
TEST(References, EveryVariablesDefaultIsOfItsType) {
    Program_Wire();
    const std::regex integer("-?[0-9]+");
    const std::regex number("-?([0-9]+\\.?[0-9]*|\\.[0-9]+)");
    int checked = 0;
    for (zavCvar *cv = Cvar_First(); cv != nullptr; cv = cv->Next()) {
        const std::string name = cv->GetName();
        const std::string value = cv->GetDefault() != nullptr ? cv->GetDefault() : "";
        const uint32_t flags = cv->GetFlags();
        if (flags & CVF_BOOL) {
            EXPECT_TRUE(value == "0" || value == "1") << name << " is a switch with the default \"" << value << "\"";
        } else if (flags & CVF_INT) {
            EXPECT_TRUE(std::regex_match(value, integer))
                << name << " is a whole number with the default \"" << value << "\"";
        } else if (flags & CVF_FLOAT) {
            EXPECT_TRUE(std::regex_match(value, number)) << name << " is a number with the default \"" << value << "\"";
        }
        checked++;
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
