/*
 * Tests console variables from registration to shutdown: lookup by name, typed reads, refused
 * values, saving, listing and command-line settings. The ZAV_CVAR records are global and shared by
 * the tests, so the fixture puts the ones that tests change back to their defaults before each
 * test and captures console output in g_lines. Tests then set values through a record, by name or
 * by a console command, and check the record, the captured lines or the text that Written returns.
 * Many checks count lines exactly, so g_lines is cleared between steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/consoleRecord.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"
#include "support/fatalCapture.h"

// Read before its record is linked: the record is already initialised, and a
// lookup this early must not hide records that register later.
extern zavCvar t_late;
// Statics in one file initialise from top to bottom, so this line and the next must stay above the
// definition of t_late. The results are kept here for a test to check once main is running.
static const std::string s_lateValueEarly = t_late.GetString();
static const bool s_lateFoundEarly = Cvar_Find("t_late") != nullptr;

ZAV_CVAR(t_late, "t_late", "late", CVF_STRING, "registered after a lookup");
// The last two arguments are the bounds, 1 and 10. Records declared without them report 0 and 1.
ZAV_CVAR(t_int, "t_int", "5", CVF_INT | CVF_ARCHIVE, "an integer", 1.0f, 10.0f);
ZAV_CVAR(t_str, "t_str", "text", CVF_STRING | CVF_ARCHIVE, "a text");
// Without CVF_ARCHIVE this record is left out of the saved file, which also lets it hold a double
// quote.
ZAV_CVAR(t_float, "t_float", "0.25", CVF_FLOAT, "a float");
ZAV_CVAR(t_hidden, "t_hidden", "1", CVF_INT | CVF_HIDDEN, "hidden");
// Two records share one name on purpose. A lookup by name reaches only the second, so the first
// can be changed only through its own object.
ZAV_CVAR(t_dupFirst, "t_dup", "first", CVF_STRING | CVF_ARCHIVE, "registered first");
ZAV_CVAR(t_dupSecond, "t_dup", "second", CVF_STRING | CVF_ARCHIVE, "registered second");

namespace {

class Cvar : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        m_previous = zavSetConsoleCapture(CaptureConsole);
        // Records are reset by pointer, not by name, since a lookup of t_dup would miss
        // t_dupFirst. These calls must print nothing, because tests count the captured lines from
        // the start.
        for (zavCvar *c : {&t_int, &t_str, &t_float, &t_hidden, &t_dupFirst, &t_dupSecond}) {
            c->Set(c->GetDefault());
        }
    }
    void TearDown() override { zavSetConsoleCapture(m_previous); }

    // Returns what the archive writer produces, by way of a temporary file that is removed when
    // closed.
    static std::string Written() {
        FILE *f = std::tmpfile();
        Cvar_WriteArchived(f);
        // C requires a reposition between writing and reading the same stream; this one also goes
        // back to the first byte.
        std::rewind(f);
        std::string text;
        // This must be an int: as a char, byte 0xFF could not be told from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            text += static_cast<char>(c);
        }
        std::fclose(f);
        return text;
    }

    // Picks captured lines by colour, which is how the tests tell listed names from headings. The
    // texts keep their newline, so callers look for "t_int\n".
    static std::vector<std::string> Names(uint32_t colour) {
        std::vector<std::string> names;
        for (auto &line : g_lines) {
            if (line.first == colour) {
                names.push_back(line.second);
            }
        }
        return names;
    }

    zavConsoleCapture m_previous = nullptr;
};

bool Contains(const std::vector<std::string> &v, const std::string &s) {
    for (auto &x : v) {
        if (x == s)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(Cvar, RecordsAreUsableBeforeTheyAreLinkedAndFoundAfterAnEarlyLookup) {
    EXPECT_EQ(s_lateValueEarly, "late");
    EXPECT_FALSE(s_lateFoundEarly);
    EXPECT_EQ(Cvar_Find("t_late"), &t_late);
    // The developer record is not defined among the records above, so lookup has to span records
    // registered by other code too.
    EXPECT_EQ(Cvar_Find("developer"), &cv_developer);
    EXPECT_EQ(cv_developer.GetFlags(), 0x11u);
}

TEST_F(Cvar, FindIgnoresCaseAndReachesTheLaterOfTwoNames) {
    EXPECT_EQ(Cvar_Find("T_INT"), &t_int);
    EXPECT_EQ(Cvar_Find("t_Int"), &t_int);
    EXPECT_EQ(Cvar_Find("t_dup"), &t_dupSecond);
    EXPECT_EQ(Cvar_Find("nope"), nullptr);
    // An empty or null name finds nothing, rather than matching some record or failing.
    EXPECT_EQ(Cvar_Find(""), nullptr);
    EXPECT_EQ(Cvar_Find(nullptr), nullptr);
}

TEST_F(Cvar, RecordKeepsItsRegistration) {
    EXPECT_STREQ(t_int.GetName(), "t_int");
    EXPECT_STREQ(t_int.GetDefault(), "5");
    EXPECT_STREQ(t_int.GetDescription(), "an integer");
    EXPECT_EQ(t_int.GetFlags(), static_cast<uint32_t>(CVF_INT | CVF_ARCHIVE));
    EXPECT_EQ(t_int.GetMin(), 1.0f);
    EXPECT_EQ(t_int.GetMax(), 10.0f);
    EXPECT_EQ(t_str.GetMin(), 0.0f);
    EXPECT_EQ(t_str.GetMax(), 1.0f);
}

TEST_F(Cvar, TypedReadsParseTheTextAndFollowSet) {
    // t_str is a string record, so each read parses its text. The boolean follows the integer
    // reading and is true only above zero: "0.75" reads as integer 0 and so as false, although its
    // float is 0.75. "12x" stops at the x and gives 12, and "true" has no leading digits and gives
    // 0.
    struct Case {
        const char *text;
        bool b;
        int i;
        float f;
    } cases[] = {
        {"2", true, 2, 2.0f},    {"-1", false, -1, -1.0f},  {"true", false, 0, 0.0f},
        {"abc", false, 0, 0.0f}, {"0.75", false, 0, 0.75f}, {"12x", true, 12, 12.0f},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(t_str.Set(c.text));
        EXPECT_EQ(t_str.GetBool(), c.b) << c.text;
        EXPECT_EQ(t_str.GetInt(), c.i) << c.text;
        EXPECT_EQ(t_str.GetFloat(), c.f) << c.text;
    }
    // The cached reading follows Set.
    t_int.Set("7");
    EXPECT_EQ(t_int.GetInt(), 7);
    t_int.Set("abc");
    EXPECT_EQ(t_int.GetInt(), 0);
    EXPECT_EQ(t_float.GetFloat(), 0.25f);
    // The float overload writes six decimals, so the stored text is "0.500000", not "0.5".
    t_float.Set(0.5f);
    EXPECT_STREQ(t_float.GetString(), "0.500000");
    EXPECT_EQ(t_float.GetFloat(), 0.5f);
    // An int argument picks the integer overload, which writes no decimals even though the record
    // is a float.
    t_float.Set(7);
    EXPECT_STREQ(t_float.GetString(), "7");
}

TEST_F(Cvar, SetNeverClampsAndAcceptsItsOwnText) {
    // The bounds of t_int are 1 and 10, yet 50 is kept as given. Code that needs the range has to
    // apply it itself.
    EXPECT_TRUE(Cvar_Set("t_int", "50"));
    EXPECT_STREQ(t_int.GetString(), "50");
    EXPECT_STREQ(t_int.GetDefault(), "5");
    // Its own current text: copied before the old one is freed.
    t_str.Set("some longer value");
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(t_str.Set(t_str.GetString()));
        EXPECT_STREQ(t_str.GetString(), "some longer value");
    }
    // The argument points into the text being replaced. Skipping "some " leaves "longer value",
    // which survives only if it is copied before the old buffer goes.
    EXPECT_TRUE(t_str.Set(t_str.GetString() + 5));
    EXPECT_STREQ(t_str.GetString(), "longer value");
    // Null is accepted and stored as empty text.
    EXPECT_TRUE(t_str.Set(nullptr));
    EXPECT_STREQ(t_str.GetString(), "");
}

TEST_F(Cvar, UnknownNamesWarnAndChangeNothing) {
    EXPECT_FALSE(Cvar_Set("nope", "1"));
    EXPECT_FALSE(Cvar_Set("nope", 1));
    EXPECT_FALSE(Cvar_Set("nope", 1.0f));
    // The text, integer and float overloads each warn once. ASSERT stops the test here if lines
    // are missing, so the index below stays in range.
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FFFFu, std::string("Cvar_Set: variable nope not found\n")));
}

TEST_F(Cvar, ValuesThatCannotBeReadBackAreRefused) {
    const std::string tooLong(1024 - 4 - 5, 'v');  // "seta" + "t_str" + value reaches the limit
    // A quote would close the quoted value in the saved seta line early, leaving the rest to be
    // read as something else. The last entries are a control byte, a lone byte above 0x7F, a UTF-8
    // sequence cut short and a value one character too long.
    const char *refused[] = {"a\"b", "say \"hi\"; quit", "a\nquit", "a\rb",         "tab\there",
                             "\x01", "caf\xe9",          "\xc3",    tooLong.c_str()};
    t_str.Set("kept");
    for (const char *text : refused) {
        g_lines.clear();
        EXPECT_FALSE(t_str.Set(text)) << text;
        EXPECT_STREQ(t_str.GetString(), "kept");
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0].first, 0xFF00FFFFu);
        // rfind with position 0 looks only at the start, so this tests for a prefix; the reason
        // that follows varies by case.
        EXPECT_EQ(g_lines[0].second.rfind("zavCvar::Set: t_str: ", 0), 0u) << g_lines[0].second;
    }
    // One character fewer is accepted: 4 + 5 + 1014 = 1023, just under the limit of 1024.
    EXPECT_TRUE(t_str.Set(std::string(tooLong.size() - 1, 'v').c_str()));
    // The message says which character cannot be kept.
    g_lines.clear();
    EXPECT_FALSE(t_str.Set("a\"b"));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second, "zavCvar::Set: t_str: value refused: a double quote cannot be stored in a setting\n");
    // A variable never written to the configuration may hold a quote (a base
    // path may), but never text that is not UTF-8.
    EXPECT_TRUE(t_float.Set("say \"hi\""));
    EXPECT_FALSE(t_float.Set("caf\xe9"));
    EXPECT_STREQ(t_float.GetString(), "say \"hi\"");
    t_float.Set("0.25");
}

TEST_F(Cvar, SavedValuesReadBackUnchanged) {
    // This is the longest value t_str accepts, 1014 characters.
    const std::string longest(1024 - 4 - 5 - 1, 'v');
    // These values could change on the way through the file and the command parser: separators
    // inside quotes, empty text, outer spaces, a percent sign that a format string would consume,
    // and multi-byte UTF-8.
    const char *values[] = {"plain",
                            "two words",
                            "a;b",
                            "; quit",
                            "",
                            " lead",
                            "trail ",
                            "it's",
                            "\x7f",
                            "100%s",
                            longest.c_str(),
                            "caf\xc3\xa9",
                            "/home/jos\xc3\xa9 \xc3\xbc",
                            "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae"};
    for (const char *value : values) {
        ASSERT_TRUE(t_str.Set(value));
        std::string file = Written();
        // Overwriting the value first means that a load which does nothing cannot pass.
        t_str.Set("changed");
        // The whole file runs, not just the t_str line. Both t_dup lines go to t_dupSecond by
        // name, and the later one leaves it at "second".
        Cmd_Execute(file.c_str());
        EXPECT_STREQ(t_str.GetString(), value);
    }
}

TEST_F(Cvar, WriterSkipsHiddenAndUnsavedAndKeepsRegistrationOrder) {
    t_int.Set(8);
    t_hidden.Set(3);
    std::string file = Written();
    // developer only has to be present. Its place relative to these records is not checked, since
    // C++ does not fix the order of static initialisation between source files.
    size_t dev = file.find("seta developer \"0\"\n");
    size_t i = file.find("seta t_int \"8\"\n");
    size_t s = file.find("seta t_str \"text\"\n");
    size_t d1 = file.find("seta t_dup \"first\"\n");
    size_t d2 = file.find("seta t_dup \"second\"\n");
    EXPECT_NE(dev, std::string::npos) << file;
    EXPECT_NE(i, std::string::npos) << file;
    EXPECT_LT(i, s);
    EXPECT_LT(s, d1);
    EXPECT_LT(d1, d2);
    EXPECT_EQ(file.find("t_hidden"), std::string::npos);
    // t_float and t_late lack CVF_ARCHIVE, so neither is written.
    EXPECT_EQ(file.find("t_float"), std::string::npos);
    EXPECT_EQ(file.find("t_late"), std::string::npos);
}

TEST_F(Cvar, HiddenCvarIsReadAndSetByNameButNeverListed) {
    EXPECT_TRUE(Cvar_Set("t_hidden", 4));
    EXPECT_EQ(t_hidden.GetInt(), 4);
    Cmd_Execute("listvars");
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFF00FF00u, std::string("Available cvars:\n")));
    std::vector<std::string> listed = Names(0xFFFFFF00u);
    EXPECT_TRUE(Contains(listed, "t_int\n"));
    EXPECT_TRUE(Contains(listed, "developer\n"));
    EXPECT_FALSE(Contains(listed, "t_hidden\n"));
    // Listing walks the records rather than looking up names, so both t_dup records appear.
    int dups = 0;
    for (auto &n : listed)
        dups += n == "t_dup\n";
    EXPECT_EQ(dups, 2);
    EXPECT_EQ(listed.size() + 1, g_lines.size());  // no count line

    g_lines.clear();
    Cvar_ListMatching("T_");
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], std::make_pair(0xFFFFFF00u, std::string("\nCvars:")));
    // The two listings use opposite colours: here the names have the colour that listvars gives
    // its heading, and the heading has the one it gives names.
    listed = Names(0xFF00FF00u);
    EXPECT_TRUE(Contains(listed, "t_str\n"));
    EXPECT_FALSE(Contains(listed, "t_hidden\n"));
    EXPECT_FALSE(Contains(listed, "developer\n"));
    g_lines.clear();
    // With no match, even the heading is left out.
    Cvar_ListMatching("zz");
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(Cvar, SetaSetsByNameAndNeedsAName) {
    Cmd_Execute("seta t_int 9");
    EXPECT_STREQ(t_int.GetString(), "9");
    Cmd_Execute("seta");
    EXPECT_TRUE(g_lines.empty());
    // A name without a value sets empty text, while seta alone does nothing and prints nothing.
    Cmd_Execute("seta t_str");
    EXPECT_STREQ(t_str.GetString(), "");
    Cmd_Execute("seta t_hidden 6");
    // Setting through seta leaves the flags as registered; it does not mark the record for saving.
    EXPECT_EQ(t_hidden.GetFlags(), static_cast<uint32_t>(CVF_INT | CVF_HIDDEN));
    Cmd_Execute("seta nope 1");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second, "Cvar_Set: variable nope not found\n");
}

TEST_F(Cvar, InitAppliesTheSetvarPairs) {
    // Pairs are read after -setvar until a dash stands where a name should be. In the first case
    // "-1" is in value position and is stored, then -window ends the list. In the third, -window
    // comes first, so t_int keeps 5. A last name without a value is ignored.
    struct Case {
        std::vector<const char *> args;
        const char *intValue;
        const char *strValue;
    } cases[] = {
        {{"zav", "-setvar", "t_int", "3", "t_str", "-1", "-window"}, "3", "-1"},
        {{"zav", "-SETVAR", "t_int", "4"}, "4", "text"},
        {{"zav", "-setvar", "-window", "t_int", "3"}, "5", "text"},
        {{"zav", "-setvar", "t_int", "6", "t_str"}, "6", "text"},
        {{"zav", "-window"}, "5", "text"},
    };
    for (Case &c : cases) {
        // A case sets only the variables it names, so both are reset here to keep one case's
        // values out of the next.
        t_int.Set("5");
        t_str.Set("text");
        g_lines.clear();
        sys->SetCommandLine(static_cast<int>(c.args.size()), const_cast<char **>(c.args.data()));
        Cvar_Init();
        EXPECT_STREQ(t_int.GetString(), c.intValue);
        EXPECT_STREQ(t_str.GetString(), c.strValue);
        ASSERT_FALSE(g_lines.empty());
        // The ready message is the last line, after anything the pairs may have printed.
        EXPECT_EQ(g_lines.back().second, "Cvar System Initialized\n");
    }
    // Later tests get an empty command line instead of the last case's arguments.
    sys->SetCommandLine(0, nullptr);
}

TEST_F(Cvar, RunTimeRecordsAreDeletedAtShutdown) {
    int before = Cvar_Count();
    zavCvar *c = zavCvar::Create("t_runtime", "1", CVF_INT | CVF_ARCHIVE, "made at run time", 0.0f, 4.0f);
    // Create adds CVF_ALLOCATED to the flags it is given, which sets these records apart from the
    // static ones.
    EXPECT_EQ(c->GetFlags(), static_cast<uint32_t>(CVF_INT | CVF_ARCHIVE | CVF_ALLOCATED));
    EXPECT_EQ(Cvar_Find("T_RUNTIME"), c);
    EXPECT_EQ(Cvar_Count(), before + 1);
    c->Set("2");
    EXPECT_NE(Written().find("seta t_runtime \"2\""), std::string::npos);
    // This deletes the record, so c must not be used afterwards; the checks below go by name.
    // Static records stay registered, which is why the count returns to its earlier value and not
    // to zero.
    Cvar_Shutdown();
    EXPECT_EQ(g_lines.back().second, "Shutting down cvar system\n");
    EXPECT_EQ(Cvar_Find("t_runtime"), nullptr);
    EXPECT_EQ(Cvar_Count(), before);
    EXPECT_EQ(Cvar_Find("t_int"), &t_int);
    EXPECT_EQ(Written().find("t_runtime"), std::string::npos);
}

TEST_F(Cvar, PurgedStaticHeapLeavesDefaultsAndAWorkingLookup) {
    t_str.Set("heap copy");
    t_int.Set(9);
    // Purging the heap takes the set texts away while the records live on. They must fall back to
    // their defaults, the cached integer included: t_int reads 5 again, not 9.
    zavPurge(&g_heapStatic);
    EXPECT_STREQ(t_str.GetString(), "text");
    EXPECT_EQ(t_int.GetInt(), 5);
    EXPECT_EQ(Cvar_Find("T_STR"), &t_str);
    EXPECT_EQ(Cvar_Find("t_dup"), &t_dupSecond);
    // A new value can be stored after the purge, so the record must not still rely on its purged
    // copy.
    EXPECT_TRUE(t_str.Set("again"));
    EXPECT_STREQ(t_str.GetString(), "again");
}
