// The missing files of one look-up, each named once with its first asker;
// past the cap one warning says so and new names pass unremarked.
#include <gtest/gtest.h>

#include <string>

#include "dataTestSupport.h"
#include "framework/missingNames.h"

namespace {

std::string Said(const std::string &name, const std::string &asker, const std::string &note = "") {
    return "PlayMusic: " + name + " was not found (asked for by " + asker + "); no music plays" + note + "\n";
}

}  // namespace

TEST(MissingNames, EachNameIsNamedOnceWithItsFirstAsker) {
    zavMissingNames missing(8, "PlayMusic", "missing music tracks kept", "no music plays");
    const struct {
        const char *name;
        const char *asker;
        const char *note;
        bool named;
        std::string said;
    } asks[] = {
        {"music/a.ogg", "the console", "", true, Said("music/a.ogg", "the console")},
        {"music/a.ogg", "the console", "", false, ""},
        {"music/a.ogg", "a script", "", false, ""},
        {"music/b.ogg", nullptr, "; a note", true, Said("music/b.ogg", "the game", "; a note")},
        {"music/c.ogg", "", nullptr, true, Said("music/c.ogg", "the game")},
        {"music/b.ogg", "a map", "", false, ""},
        {nullptr, "a map", "", false, ""},
    };
    for (const auto &a : asks) {
        SCOPED_TRACE(std::string(a.name ? a.name : "null") + " asked for by " + (a.asker ? a.asker : "null"));
        zavPrintCapture prints;
        EXPECT_EQ(missing.Name(a.name, a.asker, a.note), a.named);
        EXPECT_EQ(prints.Text(), a.said);
    }
    EXPECT_TRUE(missing.Named("music/a.ogg"));
    EXPECT_FALSE(missing.Named("music/d.ogg"));
    EXPECT_EQ(missing.Count(), 3);
    missing.Clear();
    zavPrintCapture prints;
    EXPECT_TRUE(missing.Name("music/a.ogg", "a map"));
    EXPECT_EQ(prints.Text(), Said("music/a.ogg", "a map"));
}

// A script can make names without end: the cap keeps the memory bounded, the
// refusal is said once, and names named before the cap stay quiet.
TEST(MissingNames, PastTheCapOneWarningAndNewNamesPassUnremarked) {
    zavMissingNames missing(4, "PlayMusic", "missing music tracks kept", "no music plays");
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(missing.Name(("m" + std::to_string(i)).c_str(), "a script"));
    }
    zavPrintCapture prints;
    for (int i = 4; i < 100; i++) {
        EXPECT_FALSE(missing.Name(("m" + std::to_string(i)).c_str(), "a script"));
        EXPECT_FALSE(missing.Name("m0", "a script"));
    }
    EXPECT_EQ(prints.Text(),
              "PlayMusic: at most 4 missing music tracks kept at once; more are refused until fewer are left\n");
    EXPECT_EQ(missing.Count(), 4);
    EXPECT_FALSE(missing.Named("m4"));
}
