/*
 * Builds small language files, mounts them as packages or writes them as loose files, runs the
 * translation start-up and checks what the game would then show. InitWith mounts and starts, and
 * the tests then read through GetString and Translate, which take the language from the g_language
 * cvar at the time of the call. Files are given in UTF-8 and come back with one 8-bit character
 * per code point, so expected texts are compared with STORED. English sets the count: missing
 * texts are filled from it and surplus ones dropped, each with a warning. The program's table, the
 * cvars and the mounted packages are shared between tests, so the fixture resets them in TearDown.
 */
#include "game/base/translationLocal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "game/base/gameCvars.h"
#include "platform/system.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/translationFakes.h"

namespace {

using Strings = std::vector<std::string>;

// Our own test texts; string n is the same message in every language.
const Strings ENGLISH = {"Hello", "The door is locked", "Yes"};
const Strings FRENCH = {"Bonjour", "La porte est ferm\xC3\xA9\x65", "Oui"};  // \x65: 'e' after an escape
// The pair C3 BC gives 3 * 64 + 60 = 252, or FC, which is the byte that STORED has in the same
// place.
const Strings GERMAN = {"Hallo", "Die T\xC3\xBCr ist zu", "Ja"};
const Strings ITALIAN = {"Ciao", "La porta \xC3\xA8 chiusa", "S\xC3\xAC"};
const Strings SPANISH = {"Hola", "La puerta est\xC3\xA1 cerrada", "S\xC3\xAD"};

// As stored: one 8-bit character per code point.
const Strings STORED[NUM_LANGUAGES] = {
    ENGLISH,
    {"Bonjour", "La porte est ferm\xE9\x65", "Oui"},
    {"Hallo", "Die T\xFCr ist zu", "Ja"},
    {"Ciao", "La porta \xE8 chiusa", "S\xEC"},
    {"Hola", "La puerta est\xE1 cerrada", "S\xED"},
};

// A language file: the strings quoted, separated by commas.
std::string File(const Strings &strings) {
    std::string text = "// test texts\n";
    for (size_t i = 0; i < strings.size(); i++) {
        text += (i ? ",\n\"" : "\"") + strings[i] + "\"";
    }
    return text + "\n";
}

// The language must be from 0 to NUM_LANGUAGES - 1. FileName gives null for others, and a null
// pointer cannot be added to a string.
std::string Path(int language) { return std::string("localization/") + zavTranslationLocal::FileName(language); }

// The items stand in the order of the language numbers, so items[LNG_ITALIAN] is the Italian file.
// One test relies on this to replace a single file.
std::vector<zipItem> AllLanguages(const Strings &en, const Strings &fr, const Strings &de, const Strings &it,
                                  const Strings &es) {
    return {{Path(LNG_ENGLISH), File(en)},
            {Path(LNG_FRENCH), File(fr)},
            {Path(LNG_GERMAN), File(de)},
            {Path(LNG_ITALIAN), File(it)},
            {Path(LNG_SPANISH), File(es)}};
}

// Three texts in each language, so the counts agree and a start-up with these alone has nothing to
// fill in or drop.
std::vector<zipItem> Standard() { return AllLanguages(ENGLISH, FRENCH, GERMAN, ITALIAN, SPANISH); }

// The same list in every language.
std::vector<zipItem> Everywhere(const Strings &s) { return AllLanguages(s, s, s, s, s); }

// Holds the mounted packages for the length of a test and returns the shared state to empty tables
// and language 0.
class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", m_dir.Path().c_str());
        // A language left over from elsewhere would make GetString read another table.
        Cvar_Set("g_language", 0);
    }
    void TearDown() override {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        // The packages go before the file system is shut down, and both go before the final Init,
        // which then finds no files and leaves the tables empty.
        m_paks.clear();
        zavPakFile::Shutdown();
        Cvar_Set("g_language", 0);
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
        // Later tests start from empty tables.
        ProgramTranslation().Init();
    }

    void Mount(const std::vector<zipItem> &items) {
        // Held by pointer, so a growing vector does not move a package that is already mounted. A
        // later package hides files of the same name in earlier ones.
        m_paks.emplace_back(new MountedPak(items));
        // In a helper this leaves the helper alone, not the test, so the caller carries on after a
        // failed mount.
        ASSERT_TRUE(m_paks.back()->ok);
    }
    // Mounts the items and runs the start-up; the fatal message or "".
    std::string InitWith(const std::vector<zipItem> &items) {
        Mount(items);
        // Init runs inside the catch so that a fatal error becomes a message that can be compared
        // instead of ending the test program.
        const std::string message = zavCatchFatal([] { ProgramTranslation().Init(); });
        // The marker for no error is turned into "", so callers can simply compare with an empty
        // string.
        return message == "<no fatal error>" ? "" : message;
    }
    // The strings of a language as stored.
    static Strings Table(int language) {
        Strings out;
        // NumStrings takes the language as an argument but GetString takes it from the cvar, so
        // the cvar has to be set before the loop.
        Cvar_Set("g_language", language);
        // The index stays below the count, which matters because GetString gives null past the end
        // and a string cannot be built from null.
        for (int i = 0; i < ProgramTranslation().NumStrings(language); i++) {
            out.emplace_back(translation->GetString(i));
        }
        // Sets English and not the earlier value, so a test that needs another language has to set
        // it after calling Table.
        Cvar_Set("g_language", 0);
        return out;
    }
    // Does between two cases what TearDown does between tests, but leaves the base path and the
    // tables alone. The next Init refills the tables.
    void Unmount() {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        m_paks.clear();
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
    }
    zavScratchDir m_dir;
    std::vector<std::unique_ptr<MountedPak>> m_paks;
};

TEST_F(Translation, TheCvarIsASavedIntegerFromZeroToFour) {
    // The capitals are on purpose: the lookup must ignore case and still return the very object
    // behind g_language.
    zavCvar *cvar = Cvar_Find("G_LANGUAGE");
    ASSERT_EQ(cvar, &g_language);
    // The full set of flags is compared, so an added flag would be noticed too. CVF_ARCHIVE is
    // what makes it a saved setting.
    EXPECT_EQ(cvar->GetFlags(), static_cast<uint32_t>(CVF_INT | CVF_ARCHIVE));
    EXPECT_STREQ(cvar->GetDefault(), "0");
    EXPECT_STREQ(cvar->GetDescription(), "Language Localization");
    EXPECT_EQ(cvar->GetMin(), 0.0f);
    EXPECT_EQ(cvar->GetMax(), 4.0f);
    // The program starts with its own table in place.
    EXPECT_NE(dynamic_cast<zavTranslationLocal *>(translation), nullptr);
}

TEST_F(Translation, EachLanguageGivesItsOwnStrings) {
    ASSERT_EQ(InitWith(Standard()), "");
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        SCOPED_TRACE(language);
        // Asked for by number while the cvar still names another language: the count does not
        // depend on the current one.
        EXPECT_EQ(ProgramTranslation().NumStrings(language), 3);
        Cvar_Set("g_language", language);
        for (int i = 0; i < 3; i++) {
            const char *text = translation->GetString(i);
            // Building a std::string from null is undefined, so the test has to stop here if there
            // is no text.
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), STORED[language][i]);
            // The key "$str_1" must lead to the same text as index 1.
            EXPECT_STREQ(translation->Translate(("$str_" + std::to_string(i)).c_str()), text);
        }
        // Read after the calls above on purpose, because the current language follows the cvar at
        // the next GetString and not when the cvar is set.
        EXPECT_EQ(ProgramTranslation().CurrentLanguage(), language);
    }
}

TEST_F(Translation, StringsOutOfRangeAreNull) {
    ASSERT_EQ(InitWith(Standard()), "");
    // With three strings, 3 is the first index past the end. The extreme values catch a check that
    // does arithmetic on the index before comparing it.
    for (int index : {-1, 3, 4, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(translation->GetString(index), nullptr);
    }
}

TEST_F(Translation, ChangingTheCvarTakesEffectAtTheNextCall) {
    ASSERT_EQ(InitWith(Standard()), "");
    struct Case {
        const char *value;
        const char *expected;  // string 0, null for none
        int current;           // the current language afterwards
    };
    // The order matters, because an out-of-range value keeps the language of the case before it.
    // "5" comes after "4" and so leaves Spanish current.
    const Case cases[] = {
        {"2", "Hallo", LNG_GERMAN},   {"4", "Hola", LNG_SPANISH},
        {"5", nullptr, LNG_SPANISH},  // out of range: null, the last language stays current
        {"-1", nullptr, LNG_SPANISH}, {"1000", nullptr, LNG_SPANISH},
        {"1", "Bonjour", LNG_FRENCH}, {"abc", "Hello", LNG_ENGLISH},  // read as the integer 0
        {"3", "Ciao", LNG_ITALIAN},   {"", "Hello", LNG_ENGLISH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // The cvar accepts "5" and "-1" although its range is 0 to 4, so the translation has to
        // check the range itself.
        ASSERT_TRUE(Cvar_Set("g_language", c.value));
        const char *text = translation->GetString(0);
        if (c.expected) {
            EXPECT_STREQ(text, c.expected);
        } else {
            EXPECT_EQ(text, nullptr);
            // A key must fail just like an index while the language is out of range, and not fall
            // back to the language that is still current.
            EXPECT_EQ(translation->Translate("$str_1"), nullptr);
        }
        EXPECT_EQ(ProgramTranslation().CurrentLanguage(), c.current);
    }
}

TEST_F(Translation, KeysAndOtherTexts) {
    ASSERT_EQ(InitWith(Standard()), "");
    struct Case {
        const char *text;
        int string;  // -1: null; -2: the text itself comes back
    };
    // 4294967296 is 2 to the power of 32 and would become 0 in a 32-bit int, and 4294967298 would
    // become 2. Both of those strings exist, so a wrapped number would show a wrong text instead
    // of null.
    const Case cases[] = {
        {"$str_0", 0},
        {"$str_2", 2},
        {"$str_", 0},     // the bare prefix is string 0
        {"$str_abc", 0},  // no digits: 0, as atoi reads it
        {"$str_ 1", 1},   // leading blanks are skipped
        {"$str_+1", 1},
        {"$str_1abc", 1},  // digits up to the first other character
        {"$str_001", 1},
        {"$str_3", -1},  // one past the last string
        {"$str_-1", -1},
        {"$str_2147483647", -1},
        {"$str_-2147483648", -1},
        {"$str_4294967296", -1},  // would wrap to 0 through an int
        {"$str_4294967298", -1},
        {"$str_99999999999999999999999", -1},
        {"$str_-99999999999999999999999", -1},
        {"x$str_1", -2},  // the prefix must stand at the start
        {" $str_1", -2},
        {"$STR_1", -2},
        {"$str1", -2},
        {"$st", -2},
        {"", -2},
        {"Plain text", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *result = translation->Translate(c.text);
        if (c.string == -2) {
            // Pointers are compared here, not contents: a text that is no key comes back as the
            // same pointer, so the caller's text must live as long as the result is used.
            EXPECT_EQ(result, c.text);
        } else if (c.string == -1) {
            EXPECT_EQ(result, nullptr);
        } else {
            // Again the pointers are compared. A key gives the stored string itself and not a
            // copy.
            EXPECT_EQ(result, translation->GetString(c.string));
            EXPECT_NE(result, nullptr);
        }
    }
    // Null in gives null out, so callers may pass on a missing text.
    EXPECT_EQ(translation->Translate(nullptr), nullptr);
}

// Numbers that fit an int come back as they are, negative ones included, and -1 stands for those
// that do not fit. Both kinds of negative number are out of range for GetString, so Translate
// gives null for them.
TEST_F(Translation, KeyIndexReadsLikeAtoiWithinIntRange) {
    const std::pair<const char *, int> cases[] = {
        {"12", 12},
        {"", 0},
        {"abc", 0},
        {"-7", -7},
        {"  42", 42},
        {"7x", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"18446744073709551616", -1},
    };
    // The last case is 2 to the power of 64, which would wrap to 0 even in a 64-bit number.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(zavTranslationLocal::KeyIndex(c.first), c.second);
    }
    // Null reads like an empty number, which is 0 and not -1.
    EXPECT_EQ(zavTranslationLocal::KeyIndex(nullptr), 0);
}

TEST_F(Translation, ThePrefixWithTheCountIsNull) {
    // Seven strings have the indexes 0 to 6, so "$str_7" asks for the count itself, the nearest
    // index that must fail.
    ASSERT_EQ(InitWith(Everywhere({"a", "b", "c", "d", "e", "f", "g"})), "");
    EXPECT_STREQ(translation->Translate("$str_6"), "g");
    EXPECT_EQ(translation->Translate("$str_7"), nullptr);
}

TEST_F(Translation, DecodingOfEscapesAndUtf8) {
    // The lead byte gives its low bits, each following byte adds six, and the low 8 bits of the
    // sum are kept. E2 82 AC gives 20AC, so AC is stored. C3 followed by "A" (41) gives 3 * 64 +
    // 1, which is C1. In the same way C3 followed by a backslash (5C) gives DC, and the n after it
    // stays plain.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\\nb", "a\nb"},
        {"a\\tb", "a    b"},
        {"a\\qb", "ab"},   // unknown escape: both dropped
        {"a\\\\b", "ab"},  // a backslash pair is an unknown escape too
        {"\\n\\n", "\n\n"},
        {"end\\", "end"},                      // a backslash at the end stands for nothing
        {"caf\xC3\xA9", "caf\xE9"},            // two bytes: U+00E9
        {"\xE2\x82\xAC", "\xAC"},              // three bytes: U+20AC, its low byte
        {"\xF0\x9F\x98\x80x", "x"},            // four bytes: U+1F600 folds to 0, dropped
        {"\xF8\x88\x80\x80\x81", "\x01"},      // five bytes
        {"\xFC\x84\x80\x80\x80\x82", "\x02"},  // six bytes
        {"\xFF\xBF\xBF\xBF\xBF\xBF", "\xFF"},  // the largest lead byte keeps one bit
        {"\xC3"
         "A",
         "\xC1"},            // continuation bytes are not checked
        {"\xA9x", ")x"},     // a lone continuation byte: its low 7 bits
        {"\x80x", "x"},      // ... and 0 is dropped
        {"\xC4\x80z", "z"},  // U+0100 folds to 0, dropped
        {"ab\xC3", "ab"},    // cut short by the end: dropped
        {"ab\xE2\x82", "ab"},
        {"ab\xFC\x80\x80", "ab"},
        {"\xC3\\n",
         "\xDC"
         "n"},  // the backslash was taken as a continuation byte
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const std::string &expected = c.second;
        const zavStr out = zavTranslationLocal::DecodeText(c.first.c_str());
        // The expected text is compared with the full reported length, so a null character inside
        // would show up instead of ending the comparison early.
        EXPECT_EQ(std::string(out.c_str(), static_cast<size_t>(out.Length())), expected);
        // The C string and the length must agree. A code point that folds to 0 is dropped for this
        // reason, as it would cut the text short for callers that read up to the null.
        EXPECT_EQ(std::strlen(out.c_str()), static_cast<size_t>(out.Length()));
    }
    // A null text gives an empty string.
    EXPECT_EQ(zavTranslationLocal::DecodeText(nullptr).Length(), 0);
}

TEST_F(Translation, EscapesInAFile) {
    // Here the escapes go the whole way: each is a backslash and a letter in the file, and
    // decoding must happen while the file is read, not when the text is fetched.
    ASSERT_EQ(InitWith(Everywhere({"one\\ntwo", "a\\tb", "x\\qy"})), "");
    EXPECT_STREQ(translation->GetString(0), "one\ntwo");
    EXPECT_STREQ(translation->GetString(1), "a    b");
    EXPECT_STREQ(translation->GetString(2), "xy");
}

TEST_F(Translation, OnlyQuotedStringsCount) {
    struct Case {
        const char *name;
        std::string text;
        Strings expected;
    };
    // Numbers, symbols and comments are passed over, so commas are not needed to separate strings.
    // An empty string does count and takes an index, or the keys after it would shift by one.
    const Case cases[] = {
        {"commas", "\"zero\",\"one\",\"two\"", {"zero", "one", "two"}},
        {"numbers", "1 \"zero\" 2 -3.5 \"one\" 4", {"zero", "one"}},
        {"symbols", "{ \"a\" } ( \"b\" ) [ ] ; : = # $ . ' / \"c\"", {"a", "b", "c"}},
        {"comments", "// \"not\"\n\"a\" /* \"not\" either */ \"b\"", {"a", "b"}},
        {"empty strings", "\"\" \"x\" \"\"", {"", "x", ""}},
        {"line breaks inside", "\"two\nlines\"", {"two\nlines"}},
        {"empty file", "", {}},
        {"comment only", "/* nothing */", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes to each language, so the counts agree and no English text is filled
        // in that could hide a mistake.
        std::vector<zipItem> items;
        for (int language = 0; language < NUM_LANGUAGES; language++) {
            items.push_back({Path(language), c.text});
        }
        ASSERT_EQ(InitWith(items), "");
        // ASSERT_ because a smaller count would make GetString return null in the loop below.
        ASSERT_EQ(ProgramTranslation().NumStrings(LNG_ENGLISH), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_STREQ(translation->GetString(static_cast<int>(i)), c.expected[i].c_str());
        }
        // The packages are taken away before the next case, so it cannot read a file of this one.
        m_paks.clear();
        zavPakFile::Shutdown();
    }
}

TEST_F(Translation, AMalformedFileOfAModIsWarnedAboutAndTheGamesOwnCopyIsRead) {
    struct Case {
        const char *name;
        int language;
        std::string text;
        std::string message;  // the parser's warning, from its start
    };
    const std::string unknown = " : zavTranslation::ParseLocalizationFile: Unknown identifier: ";
    // Positions name the column after the bad token. In "  oops" the word takes columns 3 to 6, so
    // pos is 7, and "hello" at the start gives 6. The string of 600 characters is beyond the
    // longest token, which is 511.
    const Case cases[] = {
        {"bare word", LNG_GERMAN, "\"a\",\n  oops \"b\"", Path(LNG_GERMAN) + unknown + "oops\n (line = 2, pos = 7)"},
        {"word first", LNG_GERMAN, "hello", Path(LNG_GERMAN) + unknown + "hello\n (line = 1, pos = 6)"},
        {"word with digits", LNG_FRENCH, "\"a\" str_12", Path(LNG_FRENCH) + unknown + "str_12\n"},
        {"directive word", LNG_ITALIAN, "include \"x.txt\"", Path(LNG_ITALIAN) + unknown + "include\n"},
        {"define", LNG_SPANISH, "define X 1", Path(LNG_SPANISH) + unknown + "define\n"},
        {"english", LNG_ENGLISH, "\"Hi\" there", Path(LNG_ENGLISH) + unknown + "there\n"},
        {"unknown symbol", LNG_GERMAN, "\"a\" ! \"b\"", Path(LNG_GERMAN) + " : Unknown symbol: !"},
        {"unterminated string", LNG_GERMAN, "\"a\" \"open", Path(LNG_GERMAN) + " : string is not terminated"},
        {"too long a string", LNG_GERMAN, "\"" + std::string(600, 'x') + "\"",
         Path(LNG_GERMAN) + " : string is too long"},
    };
    // The same faults are run twice, since a mod can bring its file in a package or as a loose
    // file, and the fallback must get past both.
    for (const bool loose : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (loose ? " (loose file)" : " (package)"));
            // The game's own package goes in first, so the mod's package or loose file is found
            // before it.
            Mount(Standard());
            std::vector<zipItem> mod = {{Path(c.language), c.text}};
            if (loose) {
                // Loose files under the base path win over every package.
                Cvar_Set("developer", 1);
                // The folder below m_dir follows the path in the package, because the game looks
                // for the same relative name in both places.
                WriteAll(m_dir / Path(c.language), c.text);
                // The mod's package must not hold the bad file in this round, or the package could
                // cause the warning instead of the loose file.
                mod = {{"other.txt", "x"}};
            }
            zavPrintCapture prints;
            ASSERT_EQ(InitWith(mod), "");
            // The lexer of the bad file must be closed although its parse was given up half-way.
            EXPECT_EQ(zavParser::NumLexers(), 0);
            // The parser's message with the place comes first, for whoever wrote the mod; the next
            // check is for the message that says what is used instead.
            EXPECT_TRUE(prints.Contains(c.message)) << prints.Text();
            EXPECT_TRUE(prints.Contains("zavTranslation: " + Path(c.language) +
                                        " cannot be read: the game's own copy is used\n"))
                << prints.Text();
            // Every language as the game's own package has it, and no count warning.
            for (int language = 0; language < NUM_LANGUAGES; language++) {
                // The language is replaced as a whole: "a", read before the fault in some of the
                // cases, must not be mixed in with the game's own texts.
                EXPECT_EQ(Table(language), STORED[language]) << language;
            }
            // " texts, " occurs in the warning about differing counts, which must stay away
            // because the fallback restored all three texts.
            EXPECT_FALSE(prints.Contains(" texts, ")) << prints.Text();
            // m_dir lasts for the whole test, so a loose file left here would still hide the good
            // one in the next case.
            std::remove((m_dir / Path(c.language)).c_str());
            Unmount();
        }
    }
}

TEST_F(Translation, AMalformedFileOfTheGamesOwnLeavesItsLanguageToEnglish) {
    std::vector<zipItem> items = Standard();
    // The first string is fine and the word after it is not, so the file as a whole must be
    // refused. There is no other copy to fall back on.
    items[LNG_ITALIAN].data = "\"Ciao\" oops";
    zavPrintCapture prints;
    ASSERT_EQ(InitWith(items), "");
    // The own copy is the one that failed: read once more, refused again.
    EXPECT_TRUE(prints.Contains("Unknown identifier: oops")) << prints.Text();
    // The count is 0 and not 1, because "Ciao" is thrown away with the rest of the file. Up to
    // four missing texts are named, so all three appear.
    EXPECT_TRUE(
        prints.Contains("localization/loc_italian.txt has 0 texts, localization/loc_english.txt 3: Italian lacks the "
                        "English $str_0 (\"Hello\"), $str_1 (\"The door is locked\"), $str_2 (\"Yes\"); the English "
                        "text stands in for each missing one\n"))
        << prints.Text();
    // The English texts fill the whole language, so a player sees English and not gaps.
    EXPECT_EQ(Table(LNG_ITALIAN), ENGLISH);
    // The failure must stay within the one language.
    EXPECT_EQ(Table(LNG_GERMAN), STORED[LNG_GERMAN]);
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(Translation, AFileWithAnErrorAddsNothing) {
    Mount({{"localization/bad.txt", "\"a\" \"b\" oops \"c\""}, {"localization/good.txt", "\"x\" \"y\""}});
    // Called without Init, so this adds to the empty tables left by the last TearDown. The name is
    // given without its folder, which the call adds itself.
    ProgramTranslation().ParseLocalizationFile(LNG_FRENCH, "good.txt");
    ASSERT_EQ(ProgramTranslation().NumStrings(LNG_FRENCH), 2);
    {
        zavPrintCapture prints;
        // As with the start-up, a bad file must end in a warning and not in a fatal error.
        EXPECT_EQ(zavCatchFatal([] { ProgramTranslation().ParseLocalizationFile(LNG_FRENCH, "bad.txt"); }),
                  "<no fatal error>");
        // The word oops takes columns 9 to 12 after the two strings, so pos is 13.
        EXPECT_TRUE(
            prints.Contains("localization/bad.txt : zavTranslation::ParseLocalizationFile: Unknown "
                            "identifier: oops\n (line = 1, pos = 13)"))
            << prints.Text();
    }
    // "a" and "b" stood before the fault and are still not added: a file goes in whole or not at
    // all.
    EXPECT_EQ(ProgramTranslation().NumStrings(LNG_FRENCH), 2);
    EXPECT_EQ(zavParser::NumLexers(), 0);
    // A second good file appends after the first.
    ProgramTranslation().ParseLocalizationFile(LNG_FRENCH, "good.txt");
    // 2 + 2 = 4: reading a file does not clear the language. The start-up has to do that.
    EXPECT_EQ(ProgramTranslation().NumStrings(LNG_FRENCH), 4);
    // Unknown languages and names are ignored.
    ProgramTranslation().ParseLocalizationFile(-1, "good.txt");
    // NUM_LANGUAGES is the first number past the end. Like -1 it must be turned away before it is
    // used as an index.
    ProgramTranslation().ParseLocalizationFile(NUM_LANGUAGES, "good.txt");
    ProgramTranslation().ParseLocalizationFile(LNG_FRENCH, nullptr);
    // A missing file is passed over here without a fatal error and changes no count.
    ProgramTranslation().ParseLocalizationFile(LNG_FRENCH, "missing.txt");
    EXPECT_EQ(ProgramTranslation().NumStrings(LNG_FRENCH), 4);
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(Translation, ParsingGoesOnFromWhereTheLexerStands) {
    const std::string text = "\"skipped\" \"first\",\n\"second\" oops";
    // The copy includes the terminating null, while the length given to OpenBuffer does not count
    // it.
    char *buffer = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    zavLexer *lexer = zavParser::OpenBuffer("localization/buffer.txt", buffer, static_cast<int>(text.size()));
    // Reads "skipped" off the lexer, so the parse must begin with the token after it.
    ASSERT_TRUE(lexer->Find());
    // A table of its own, so the direct calls below do not touch the program's texts.
    zavTranslationLocal local;
    // The bare word at the end is reported where it stands, after the count.
    EXPECT_FATAL(local.ParseStrings(LNG_GERMAN, lexer),
                 "localization/buffer.txt : zavTranslation::ParseLocalizationFile: Unknown identifier: oops\n\n"
                 "(line = 2, pos = 14)");
    // Two good strings came before the bad word, and neither was added.
    EXPECT_EQ(local.NumStrings(LNG_GERMAN), 0);
    // Without the bare word: the strings after the one already read.
    lexer->position = 10;
    lexer->line = 1;
    lexer->pos = 11;
    // Cuts the last five characters, the blank and "oops", off the text, so the same buffer now
    // ends after "second".
    lexer->size = static_cast<int>(text.size()) - 5;
    local.ParseStrings(LNG_GERMAN, lexer);
    zavParser::Close();
    ASSERT_EQ(local.NumStrings(LNG_GERMAN), 2);
    // The separate object follows the same cvar as the program's table.
    Cvar_Set("g_language", LNG_GERMAN);
    EXPECT_STREQ(local.GetString(0), "first");
    EXPECT_STREQ(local.GetString(1), "second");
    EXPECT_EQ(local.GetString(2), nullptr);
    // A null lexer is ignored, and the strings already there stay.
    local.ParseStrings(LNG_GERMAN, nullptr);
    EXPECT_EQ(local.NumStrings(LNG_GERMAN), 2);
}

// The warning names the texts a player would miss, by key, with their start
// (the first four, then how many more), and the language that lacks them.
TEST_F(Translation, ALanguageWithAnotherCountGetsTheEnglishTextForEachMissingOne) {
    struct Case {
        const char *name;
        std::vector<zipItem> mod;  // mounted over the standard texts
        // The texts each language must show after the start-up, with the English ones filled in or
        // the surplus ones gone.
        Strings stored[NUM_LANGUAGES];
        std::vector<std::string> warnings;
    };
    const std::string fewer = "; the English text stands in for each missing one\n";
    const std::string more = "; the texts past the English ones are dropped\n";
    const std::string english = "localization/loc_english.txt";
    const std::string lacksNewDoor = " lacks the English $str_3 (\"A new door\")" + fewer;
    // Nine texts, of which the first three match the standard ones, so the other languages lack
    // six. The text at index 5 is long enough to be cut in the warning.
    const Strings longEnglish = {
        "Hello", "The door is locked", "Yes", "One", "Two", "A text longer than the warning shows", "Four", "Five",
        "Six"};
    // The warning names four texts and counts the rest: 6 - 4 = 2 more. A text is cut after 32
    // characters and "..." is added.
    const std::string lacksLong =
        " lacks the English $str_3 (\"One\"), $str_4 (\"Two\"), $str_5 (\"A text longer than the warning s...\"), "
        "$str_6 (\"Four\") and 2 more" +
        fewer;
    // Builds the expected result for a language of three texts by adding the English ones from
    // index 3 on, so each keeps its English index.
    const auto padded = [&](Strings own) {
        own.insert(own.end(), longEnglish.begin() + 3, longEnglish.end());
        return own;
    };
    const Case cases[] = {
        {"a mod's French one short",
         {{Path(LNG_FRENCH), File({"Un", "Deux"})}},
         {ENGLISH, {"Un", "Deux", "Yes"}, STORED[2], STORED[3], STORED[4]},
         {"localization/loc_french.txt has 2 texts, " + english + " 3: French lacks the English $str_2 (\"Yes\")" +
          fewer}},
        {"a mod's Spanish short, its French long",
         {{Path(LNG_SPANISH), File({"Uno"})}, {Path(LNG_FRENCH), File({"Un", "Deux", "Trois", "Quatre"})}},
         {ENGLISH, {"Un", "Deux", "Trois"}, STORED[2], STORED[3], {"Uno", "The door is locked", "Yes"}},
         {"localization/loc_french.txt has 4 texts, " + english + " 3: English lacks French's $str_3 (\"Quatre\")" +
              more,
          "localization/loc_spanish.txt has 1 texts, " + english +
              " 3: Spanish lacks the English $str_1 (\"The door is locked\"), $str_2 (\"Yes\")" + fewer}},
        {"a mod's English with a text of its own",
         {{Path(LNG_ENGLISH), File({"Hello", "The door is locked", "Yes", "A new door"})}},
         {{"Hello", "The door is locked", "Yes", "A new door"},
          {"Bonjour", "La porte est ferm\xE9\x65", "Oui", "A new door"},
          {"Hallo", "Die T\xFCr ist zu", "Ja", "A new door"},
          {"Ciao", "La porta \xE8 chiusa", "S\xEC", "A new door"},
          {"Hola", "La puerta est\xE1 cerrada", "S\xED", "A new door"}},
         {"localization/loc_french.txt has 3 texts, " + english + " 4: French" + lacksNewDoor,
          "localization/loc_german.txt has 3 texts, " + english + " 4: German" + lacksNewDoor,
          "localization/loc_italian.txt has 3 texts, " + english + " 4: Italian" + lacksNewDoor,
          "localization/loc_spanish.txt has 3 texts, " + english + " 4: Spanish" + lacksNewDoor}},
        {"a mod's English with six texts of its own, one long",
         {{Path(LNG_ENGLISH), File(longEnglish)}},
         {longEnglish, padded(STORED[1]), padded(STORED[2]), padded(STORED[3]), padded(STORED[4])},
         {"localization/loc_french.txt has 3 texts, " + english + " 9: French" + lacksLong,
          "localization/loc_italian.txt has 3 texts, " + english + " 9: Italian" + lacksLong}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mod's package is mounted over these in InitWith, so a language the mod leaves out
        // keeps its standard texts.
        Mount(Standard());
        zavPrintCapture prints;
        ASSERT_EQ(InitWith(c.mod), "");
        // Looks for the listed warnings and no others. The last case, for example, lists two of
        // the languages as samples.
        for (const std::string &w : c.warnings) {
            EXPECT_TRUE(prints.Contains("zavTranslation: " + w)) << prints.Text();
        }
        for (int language = 0; language < NUM_LANGUAGES; language++) {
            // The tables are compared in full, so both the filled-in texts and the cut at the
            // English count are checked.
            EXPECT_EQ(Table(language), c.stored[language]) << language;
        }
        Unmount();
    }
}

TEST_F(Translation, MissingLanguageFilesLeaveTheLanguageEmpty) {
    // Nothing at all: every language is empty, the counts agree.
    EXPECT_EQ(InitWith({{"other.txt", "x"}}), "");
    // With no English texts either there is nothing to fill in, so the counts stay at 0 and the
    // start-up still succeeds.
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        EXPECT_EQ(ProgramTranslation().NumStrings(language), 0);
    }
    EXPECT_EQ(translation->GetString(0), nullptr);
    EXPECT_EQ(translation->Translate("$str_0"), nullptr);
    // Takes the first package away so that the second half begins without it.
    m_paks.clear();
    zavPakFile::Shutdown();

    // English alone: every other language shows the English texts.
    ASSERT_EQ(InitWith({{Path(LNG_ENGLISH), File(ENGLISH)}}), "");
    // A missing file is treated like a file without texts: each English text stands in at its own
    // index.
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        EXPECT_EQ(Table(language), ENGLISH) << language;
    }
}

TEST_F(Translation, StartingAgainReadsTheFilesAfresh) {
    ASSERT_EQ(InitWith(Standard()), "");
    ASSERT_EQ(InitWith(Everywhere({"replaced"})), "");  // the later package hides the first
    // 1 and not 4: Init clears the tables before reading, so starting twice does not add texts up.
    EXPECT_EQ(ProgramTranslation().NumStrings(LNG_ENGLISH), 1);
    EXPECT_STREQ(translation->GetString(0), "replaced");
}

TEST_F(Translation, ManyAndLongStrings) {
    // Far more texts than the game needs in a test, to show that the tables grow and that high
    // indexes still find their text.
    Strings many;
    for (int i = 0; i < 3000; i++) {
        many.push_back("text " + std::to_string(i));
    }
    // 255 tab escapes and one character: the longest string token, doubled.
    std::string tabs;
    for (int i = 0; i < 255; i++) {
        tabs += "\\t";
    }
    // 255 escapes of two characters and the "!" make 511 characters in the file. This string gets
    // index 3000, after the numbered ones.
    many.push_back(tabs + "!");
    ASSERT_EQ(InitWith(Everywhere(many)), "");
    EXPECT_EQ(ProgramTranslation().NumStrings(LNG_ITALIAN), 3001);
    Cvar_Set("g_language", LNG_ITALIAN);
    EXPECT_STREQ(translation->GetString(2999), "text 2999");
    EXPECT_STREQ(translation->Translate("$str_1234"), "text 1234");
    // Each tab escape becomes four blanks, so 255 * 4 = 1020 blanks and the "!" come out. The
    // decoded text is longer than the token it came from, so the token's length is no limit for
    // the result.
    EXPECT_EQ(std::string(translation->GetString(3000)), std::string(1020, ' ') + "!");
    EXPECT_EQ(translation->GetString(3001), nullptr);
}

// Console lines with their colours.
std::vector<std::pair<uint32_t, std::string>> &Printed() {
    // A static inside a function, so the capture callback below can reach the list without
    // capturing anything.
    static std::vector<std::pair<uint32_t, std::string>> lines;
    return lines;
}

TEST_F(Translation, DumpListsEveryStringOfEveryLanguage) {
    ASSERT_EQ(InitWith(AllLanguages({"A", "B"}, {"C\xC3\xA9", "D"}, {"E", "F"}, {"G", "H"}, {"I", "%s%n"})), "");
    Printed().clear();
    // The earlier capture is kept and put back right after the command, so the output of later
    // tests goes where it did before.
    zavConsoleCapture previous =
        zavSetConsoleCapture([](uint32_t colour, const char *text) { Printed().emplace_back(colour, text); });
    Cmd_Execute("dumplocalizedtext");
    zavSetConsoleCapture(previous);

    const uint32_t green = 0xFF00FF00u, yellow = 0xFFFFFF00u;
    // The order is part of the check: a heading, the texts with their index, then an empty line
    // for each language. The e with an accent appears as the single byte E9. "%s%n" must come out
    // unchanged, which shows that a text is never used as a format string.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {green, "--- loc_english.txt ---\n"}, {yellow, "0: A\n"},     {yellow, "1: B\n"},    {ZAV_COLOUR_WHITE, "\n"},
        {green, "--- loc_french.txt ---\n"},  {yellow, "0: C\xE9\n"}, {yellow, "1: D\n"},    {ZAV_COLOUR_WHITE, "\n"},
        {green, "--- loc_german.txt ---\n"},  {yellow, "0: E\n"},     {yellow, "1: F\n"},    {ZAV_COLOUR_WHITE, "\n"},
        {green, "--- loc_italian.txt ---\n"}, {yellow, "0: G\n"},     {yellow, "1: H\n"},    {ZAV_COLOUR_WHITE, "\n"},
        {green, "--- loc_spanish.txt ---\n"}, {yellow, "0: I\n"},     {yellow, "1: %s%n\n"}, {ZAV_COLOUR_WHITE, "\n"},
    };
    EXPECT_EQ(Printed(), expected);
}

TEST_F(Translation, EachLanguageReadsItsOwnFile) {
    // Listed in the order of the language numbers, which are used as indexes into this array.
    const char *names[] = {"loc_english.txt", "loc_french.txt", "loc_german.txt", "loc_italian.txt", "loc_spanish.txt"};
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        EXPECT_STREQ(zavTranslationLocal::FileName(language), names[language]);
    }
    // Out of range gives null and, for the counts below, 0, so a bad number does not read outside
    // the tables.
    EXPECT_EQ(zavTranslationLocal::FileName(-1), nullptr);
    EXPECT_EQ(zavTranslationLocal::FileName(NUM_LANGUAGES), nullptr);
    EXPECT_EQ(ProgramTranslation().NumStrings(-1), 0);
    EXPECT_EQ(ProgramTranslation().NumStrings(NUM_LANGUAGES), 0);
}

}  // namespace
