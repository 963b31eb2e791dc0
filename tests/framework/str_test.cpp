/*
 * Checks zavStr, a string that owns a zero-filled buffer sized in steps of 32 bytes, and its
 * static helpers for searching, hashing, splitting, formatting and bounded copying. Most tests
 * walk a table of inputs and expected results, often running the same case through the static and
 * the member form. AllZeroBehindText is applied after operations that build or shorten text, since
 * stale bytes behind the end would not show in a plain comparison. Refused indices and null
 * pointers are observed as captured assertion texts. The search is also compared with the
 * brute-force FirstPlace on generated texts.
 */
#include "framework/str.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/array.h"
#include "framework/cvar.h"
#include "support/fatalCapture.h"

namespace {

// Starts at Length, so the terminator is checked too. For "hello" in 32 bytes it reads bytes 5 to
// 31.
bool AllZeroBehindText(const zavStr &s) {
    const char *p = s.c_str();
    for (int i = s.Length(); i < s.BufferLength(); i++) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// Copies the list into standard strings, which the test library can compare as a whole and print
// on a mismatch.
std::vector<std::string> ToVector(const zavArray<zavStr> &list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.Length(); i++) {
        out.emplace_back(list[i].c_str());
    }
    return out;
}

}  // namespace

TEST(Str, DefaultIsEmptyWithThirtyTwoZeroBytes) {
    zavStr s;
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.BufferLength(), 32);
    EXPECT_TRUE(AllZeroBehindText(s));
}

TEST(Str, NullTextsLeaveItEmpty) {
    zavStr a(nullptr);
    zavStr b(nullptr, 5);
    zavStr c("x");
    // Assigning null must drop the old "x", not leave it in place.
    c = static_cast<const char *>(nullptr);
    for (const zavStr *s : {&a, &b, &c}) {
        EXPECT_EQ(s->Length(), 0);
        EXPECT_STREQ(s->c_str(), "");
    }
}

TEST(Str, BufferGrowsInStepsOfThirtyTwo) {
    struct Case {
        int chars, buffer;
    };
    // The buffer holds the text and its terminator, rounded up to 32: 31 + 1 fits in 32, 32 + 1 =
    // 33 needs 64, and 200 + 1 = 201 needs 7 * 32 = 224.
    const Case cases[] = {{0, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}, {200, 224}};
    for (const Case &c : cases) {
        const std::string text(static_cast<size_t>(c.chars), 'x');
        zavStr s(text.c_str());
        EXPECT_EQ(s.Length(), c.chars);
        EXPECT_EQ(s.BufferLength(), c.buffer) << c.chars;
        EXPECT_TRUE(AllZeroBehindText(s));
        // Assignment starts from an existing 32-byte buffer and must reach the same size as
        // construction does.
        zavStr t;
        t = text.c_str();
        EXPECT_EQ(t.BufferLength(), c.buffer) << c.chars;
    }
}

TEST(Str, AssignReusesAndNeverShrinks) {
    zavStr s(std::string(100, 'a').c_str());
    // 101 bytes round up to 128. The short text would fit in 32, but assignment keeps the larger
    // buffer.
    EXPECT_EQ(s.BufferLength(), 128);
    s = "short";
    EXPECT_EQ(s.BufferLength(), 128);
    EXPECT_STREQ(s.c_str(), "short");
    EXPECT_EQ(s.Length(), 5);
}

TEST(Str, ResizeAndCheckSize) {
    zavStr s("hello");
    // 20 bytes fit in the present 32, so nothing changes; 40 do not, and the buffer becomes 64
    // with the text kept.
    s.CheckSize(20, true);
    EXPECT_EQ(s.BufferLength(), 32);
    s.CheckSize(40, true);
    EXPECT_EQ(s.BufferLength(), 64);
    EXPECT_STREQ(s.c_str(), "hello");
    // With false the text is dropped: the length becomes 0 and the new buffer is all zeros.
    s.Resize(100, false);
    EXPECT_EQ(s.BufferLength(), 128);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(AllZeroBehindText(s));
    s = "abcdef";
    // A size of 0 is ignored, so the buffer stays at 128.
    s.Resize(0, true);
    EXPECT_EQ(s.BufferLength(), 128);
    // Resize itself may shrink the buffer; the text is kept as far as it fits.
    s.Resize(4, true);
    // 4 is rounded up to 32, so all six letters still fit.
    EXPECT_EQ(s.BufferLength(), 32);
    EXPECT_STREQ(s.c_str(), "abcdef");
}

TEST(Str, AssignmentFromBoolsStringsAndCopiesOwnsItsText) {
    zavStr s;
    s = true;
    EXPECT_STREQ(s.c_str(), "true");
    s = false;
    EXPECT_STREQ(s.c_str(), "false");
    zavStr t("copy me");
    s = t;
    EXPECT_STREQ(s.c_str(), "copy me");
    // Equal text at different addresses: the copy has its own buffer, and changing one string
    // cannot change the other.
    EXPECT_NE(s.c_str(), t.c_str());
    zavStr u(t);
    EXPECT_STREQ(u.c_str(), "copy me");
    EXPECT_NE(u.c_str(), t.c_str());
    zavStr part("abcdef", 3);
    EXPECT_STREQ(part.c_str(), "abc");
    s.Clear();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.BufferLength(), 32);
    EXPECT_TRUE(AllZeroBehindText(s));
}

TEST(Str, ConcatenationGrowsAndKeeps) {
    // 31 letters and the terminator fill the 32 bytes exactly, so a single further character
    // forces growth. The string and the character form of += are both tried at this edge.
    zavStr s(std::string(31, 'a').c_str());
    ASSERT_EQ(s.BufferLength(), 32);
    s += "b";
    EXPECT_EQ(s.BufferLength(), 64);
    EXPECT_EQ(std::string(s.c_str()), std::string(31, 'a') + "b");

    zavStr c(std::string(31, 'c').c_str());
    c += 'd';
    EXPECT_EQ(c.BufferLength(), 64);
    EXPECT_EQ(c.Length(), 32);

    zavStr t("x");
    t += zavStr("y");
    t += true;
    // The count limits what is appended: two of the five digits. The bool before it is appended as
    // the word "true".
    t.Concat("12345", 2);
    EXPECT_STREQ(t.c_str(), "xytrue12");
}

TEST(Str, PlusMakesNewStrings) {
    const zavStr s("n=");
    struct Case {
        zavStr result;
        const char *expected;
    };
    const Case cases[] = {
        {s + zavStr("x"), "n=x"}, {s + "y", "n=y"},   {s + true, "n=true"},
        {s + 7, "n=7"},           {s + -12, "n=-12"}, {s + 0.5f, "n=0.500000"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.result.c_str(), c.expected);
    }
    // The operand must be unchanged after all the additions above.
    EXPECT_STREQ(s.c_str(), "n=");
}

TEST(Str, AliasedArgumentsAreSafe) {
    zavStr s(std::string(20, 'q').c_str());
    // 40 letters and the terminator need 64 bytes, so the old 32-byte buffer is replaced while it
    // is still the source.
    s += s;  // grows while reading its own text
    EXPECT_EQ(std::string(s.c_str()), std::string(40, 'q'));

    zavStr t(std::string(31, 'r').c_str());
    t += t.c_str();
    EXPECT_EQ(std::string(t.c_str()), std::string(62, 'r'));

    zavStr u("abcdef");
    // Appends "cde" from the string's own middle. Nine letters fit the present buffer, so source
    // and destination share it.
    u.Concat(u.c_str() + 2, 3);
    EXPECT_STREQ(u.c_str(), "abcdefcde");

    zavStr self("same");
    zavStr &ref = self;
    self = ref;
    EXPECT_STREQ(self.c_str(), "same");

    zavStr tail("0123456789");
    // The new text lies inside the old one, and bytes 4 to 9 move to 0 to 5. The ranges overlap,
    // so the copy has to allow for that, and the length must become 6.
    tail = tail.c_str() + 4;
    EXPECT_STREQ(tail.c_str(), "456789");
    EXPECT_EQ(tail.Length(), 6);

    zavStr ins("ab");
    // Inserting at 1 shifts the "b" that is also part of the inserted text. The source must be
    // read as it was before the shift: "a" + "ab" + "b".
    ins.Insert(ins.c_str(), 1);
    EXPECT_STREQ(ins.c_str(), "aabb");

    zavStr big(std::string(40, 'z').c_str());
    // The source is the last 10 letters, which the insertion at 0 itself moves. 51 bytes fit the
    // 64-byte buffer, so they move within it.
    big.Insert(big.c_str() + 30, 0);
    EXPECT_EQ(std::string(big.c_str()), std::string(50, 'z'));

    zavStr both("abc");
    zavStr::CopyInto(both, both);
    EXPECT_STREQ(both.c_str(), "abc");
}

TEST(Str, CopyIntoOverwritesTheStartAndKeepsLength) {
    zavStr src("xy");
    zavStr dest("abcdef");
    zavStr::CopyInto(src, dest);
    EXPECT_EQ(dest.Length(), 6);
    // The terminator of "xy" is copied as well and "def" stays behind it. The comparison is by
    // bytes because a string comparison would stop at that zero.
    EXPECT_EQ(std::memcmp(dest.c_str(), "xy\0def", 7), 0);

    zavStr small("ab");
    zavStr grow(std::string(40, 'k').c_str());
    zavStr::CopyInto(40, grow, small);
    // The buffer grew and holds 40 letters, but Length still says 2: CopyInto writes bytes and
    // does not update the length of its destination.
    EXPECT_EQ(small.Length(), 2);
    EXPECT_EQ(small.BufferLength(), 64);
    EXPECT_EQ(std::string(small.c_str()), std::string(40, 'k'));

    // A count past the source's buffer reads no further than its end.
    zavStr s3("abc");
    zavStr d3;
    zavStr::CopyInto(1000, s3, d3);
    EXPECT_STREQ(d3.c_str(), "abc");
}

TEST(Str, IndexIsChecked) {
    zavStr s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2u], 'c');
    s[1] = 'X';
    EXPECT_STREQ(s.c_str(), "aXc");
    const zavStr &cs = s;
    EXPECT_EQ(cs[static_cast<size_t>(1)], 'X');
    // The bound is the text length, so 3, the place of the terminator, is refused although it lies
    // in the buffer. The low 32 bits of 1L << 40 are all zero, so an index cut to 32 bits would
    // become 0 and pass.
    for (long index : {-1L, 3L, 100L, 1L << 40}) {
        EXPECT_FATAL(s[index], "Assertion failed: index >= 0 && index < length, file ");
    }
    EXPECT_FATAL(s[static_cast<unsigned>(-1)], "Assertion failed: index >= 0 && index < length, file ");
    // No index is valid here, even though an empty string has a 32-byte buffer.
    zavStr empty;
    EXPECT_FATAL(empty[0], "Assertion failed: index >= 0 && index < length, file ");
}

TEST(Str, ComparisonsReturnTrueWhenDifferent) {
    struct Case {
        const char *a, *b;
        bool differ, idiffer, greater;
    };
    // Compare and ICompare answer whether the texts differ, not which comes first. The order used
    // by > takes bytes as unsigned, so "\xe9" (233) is above "a" (97), and it respects case, so
    // "Zeta" is below "alpha" because 'Z' is 90.
    const Case cases[] = {
        {"abc", "abc", false, false, false}, {"abc", "abd", true, true, false},    {"ABC", "abc", true, false, false},
        {"abd", "abc", true, true, true},    {"ab", "abc", true, true, false},     {"", "", false, false, false},
        {"\xe9", "a", true, true, true},     {"Zeta", "alpha", true, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavStr::Compare(c.a, c.b), c.differ) << c.a << " " << c.b;
        EXPECT_EQ(zavStr(c.a).Compare(c.b), c.differ) << c.a << " " << c.b;
        EXPECT_EQ(zavStr::ICompare(c.a, c.b), c.idiffer) << c.a << " " << c.b;
        EXPECT_EQ(zavStr(c.a).ICompare(c.b), c.idiffer) << c.a << " " << c.b;
        EXPECT_EQ(zavStr(c.a) > zavStr(c.b), c.greater) << c.a << " " << c.b;
        EXPECT_EQ(zavStr(c.a) > c.b, c.greater) << c.a << " " << c.b;
        EXPECT_EQ(c.a > zavStr(c.b), c.greater) << c.a << " " << c.b;
    }
}

TEST(Str, IndexOfAndLastSlash) {
    struct Case {
        const char *text, *pattern;
        int index;
    };
    // An empty pattern is not found, unlike with strstr. In "aaab" the try at 0 fails on its third
    // letter, and the search must still find the match that starts at 1, inside the part already
    // read.
    const Case cases[] = {
        {"hello world", "world", 6}, {"aaab", "aab", 1}, {"abc", "", -1},
        {"abc", "abcd", -1},         {"abc", "C", -1},   {"", "a", -1},
        {"abab", "ab", 0},           {"xyz", "z", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavStr::IndexOf(c.text, c.pattern), c.index) << c.text << " / " << c.pattern;
        EXPECT_EQ(zavStr(c.text).IndexOf(c.pattern), c.index);
        EXPECT_EQ(zavStr(c.text).IndexOf(zavStr(c.pattern)), c.index);
    }
    EXPECT_EQ(zavStr("a/b/c").LastIndexOfSlash(), 3);
    EXPECT_EQ(zavStr::IndexOf(nullptr, "a"), -1);
    EXPECT_EQ(zavStr::IndexOf("a", nullptr), -1);
    // A backslash does not count as a slash here.
    EXPECT_EQ(zavStr("a\\b").LastIndexOfSlash(), -1);
    EXPECT_EQ(zavStr("").LastIndexOfSlash(), -1);
}

// The first place by trying every start, the definition the search must meet.
int FirstPlace(const std::string &text, const std::string &pattern) {
    // Matches the rule of zavStr::IndexOf; std::string::find would give 0.
    if (pattern.empty()) {
        return -1;
    }
    // Written as a sum because text.size() - pattern.size() would wrap to a huge unsigned value
    // when the pattern is the longer one.
    for (size_t at = 0; at + pattern.size() <= text.size(); at++) {
        if (text.compare(at, pattern.size(), pattern) == 0) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Periodic patterns, patterns with a long border, matches near the end and
// high characters: every pattern and text of small alphabets, against the
// definition.
TEST(Str, IndexOfFindsTheFirstPlaceOfEveryShape) {
    // The fixed seed gives the same cases on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainders below are taken.
        return seed >> 8;
    };
    const char *alphabets[] = {"ab", "abc", "a\xff", "xyzw"};
    for (const char *alphabet : alphabets) {
        const size_t letters = std::strlen(alphabet);
        for (int round = 0; round < 4000; round++) {
            // Texts have 0 to 39 letters and patterns 1 to 12, so some patterns are longer than
            // their text.
            std::string text(next() % 40, ' ');
            for (char &c : text) {
                c = alphabet[next() % letters];
            }
            std::string pattern(1 + next() % 12, ' ');
            for (char &c : pattern) {
                c = alphabet[next() % letters];
            }
            // The size test keeps the subtraction below from wrapping. The + 1 admits the last
            // possible start: for sizes 10 and 4 the place is 0 to 6.
            if (round % 3 == 0 && text.size() > pattern.size()) {
                // Plant it, so that most cases have a match to find.
                text.replace(next() % (text.size() - pattern.size() + 1), pattern.size(), pattern);
            }
            // Computed after the planting, since a match may also exist before the planted place.
            const int expected = FirstPlace(text, pattern);
            ASSERT_EQ(zavStr::IndexOf(text.c_str(), pattern.c_str()), expected)
                << "text \"" << text << "\" pattern \"" << pattern << "\"";
            ASSERT_EQ(zavStr(text.c_str()).IndexOf(zavStr(pattern.c_str())), expected);
        }
    }
}

// A pattern of 2^22 a's and a b, in 2^23 a's then that pattern's tail: a
// naive search compares about 2^22 characters at each of 2^22 starts and
// does not end in any time a test can wait for.
TEST(Str, IndexOfOfALongNearMatchIsLinear) {
    const size_t half = size_t(1) << 22;
    std::string pattern(half, 'a');
    pattern += 'b';
    std::string text(size_t(1) << 23, 'a');
    // The text has no 'b' yet, so each near match fails at the pattern's last character.
    EXPECT_EQ(zavStr::IndexOf(text.c_str(), pattern.c_str()), -1);
    text.replace(text.size() - pattern.size(), pattern.size(), pattern);
    // The pattern has 2^22 + 1 characters, so the match starts at 2^23 - 2^22 - 1 = 4194303.
    EXPECT_EQ(zavStr(text.c_str()).IndexOf(zavStr(pattern.c_str())), int(text.size() - pattern.size()));
    // A periodic pattern found at the very end.
    std::string periodic;
    for (size_t i = 0; i < half / 2; i++) {
        periodic += "ab";
    }
    std::string other(size_t(1) << 23, 'a');
    // Even places stay 'a' and odd ones become 'b', except one in each 4096 characters. The
    // periodic runs are thus far shorter than the pattern of 4194304 characters.
    for (size_t i = 1; i < other.size(); i += 2) {
        other[i] = (i % 4096 == 1) ? 'a' : 'b';  // breaks the period now and then
    }
    other.replace(other.size() - periodic.size(), periodic.size(), periodic);
    // The pattern starts at 4194304. Were the place before it a 'b', the "ab" there would continue
    // the period and a match would start two places earlier.
    other[other.size() - periodic.size() - 1] = 'a';  // no earlier start runs on into it
    EXPECT_EQ(zavStr::IndexOf(other.c_str(), periodic.c_str()), int(other.size() - periodic.size()));
}

TEST(Str, HashesAreSignedCaseSensitiveOrLoweredUnsigned) {
    EXPECT_EQ(zavStr::Hash(""), 0u);
    EXPECT_EQ(zavStr::HashNoCase(""), 0u);
    EXPECT_EQ(zavStr::Hash("a"), 97u);
    // Each step multiplies the hash by 0x1003F and adds the next character: 97 * 65599 + 98 =
    // 6363201.
    EXPECT_EQ(zavStr::Hash("ab"), 97u * 0x1003Fu + 98u);
    // Signed characters for Hash, lowered unsigned ones for HashNoCase.
    EXPECT_EQ(zavStr::Hash("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(zavStr::HashNoCase("\xff"), 0xFFu);
    EXPECT_EQ(zavStr::HashNoCase("Name"), zavStr::HashNoCase("name"));
    EXPECT_NE(zavStr::Hash("Name"), zavStr::Hash("name"));
    EXPECT_EQ(zavStr("Name").Hash(), zavStr::Hash("Name"));
    EXPECT_EQ(zavStr("NAME").HashNoCase(), zavStr::HashNoCase("name"));
}

TEST(Str, CaseAndNumbers) {
    // Digits, punctuation and the byte 0xe9 must come through both conversions unchanged.
    zavStr s("Hello, World 9\xe9");
    s.ToUpper();
    EXPECT_STREQ(s.c_str(), "HELLO, WORLD 9\xe9");
    s.ToLower();
    EXPECT_STREQ(s.c_str(), "hello, world 9\xe9");
    // Reading stops at the first character that is not part of the number, and text without a
    // number gives 0.
    EXPECT_EQ(zavStr("42abc").Atoi(), 42);
    EXPECT_EQ(zavStr("x").Atoi(), 0);
    EXPECT_FLOAT_EQ(zavStr("2.5").Atof(), 2.5f);
}

TEST(Str, PathOperationsNormaliseSlashesAndStripParts) {
    struct Case {
        const char *input;
        zavStr &(zavStr::*op)();
        const char *expected;
    };
    // NormalizePath also merges runs of slashes and drops those at the end, so a text of slashes
    // alone becomes empty. StripExtension cuts at the first dot: "a.b.c" gives "a". StripFile
    // keeps the slash and leaves "dir/name" and "name.txt" as they are.
    const Case cases[] = {
        {"a/b/c", &zavStr::NormalizeSlashes, "a\\b\\c"},
        {"a//b/\\c\\\\", &zavStr::NormalizePath, "a\\b\\c"},
        {"\\\\", &zavStr::NormalizePath, ""},
        {"x", &zavStr::NormalizePath, "x"},
        {"dir/sub\\name.txt", &zavStr::StripPath, "name.txt"},
        {"dir/", &zavStr::StripPath, ""},
        {"name.txt", &zavStr::StripPath, "name.txt"},
        {"a.b.c", &zavStr::StripExtension, "a"},
        {"abc", &zavStr::StripExtension, "abc"},
        {"dir/name.txt", &zavStr::StripFile, "dir/"},
        {"dir\\sub\\name.txt", &zavStr::StripFile, "dir\\sub\\"},
        {"dir/name", &zavStr::StripFile, "dir/name"},
        {"name.txt", &zavStr::StripFile, "name.txt"},
    };
    for (const Case &c : cases) {
        zavStr s(c.input);
        zavStr &r = (s.*c.op)();
        // The operation changes the string in place and returns that same object, so calls can be
        // chained.
        EXPECT_EQ(&r, &s);
        EXPECT_STREQ(s.c_str(), c.expected) << c.input;
        EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected))) << c.input;
        EXPECT_TRUE(AllZeroBehindText(s)) << c.input;
    }
}

TEST(Str, SubstrClampsStartAndCountToTheText) {
    const zavStr s("abcdef");
    struct Case {
        int start, count;
        const char *expected;
    };
    // A negative start gives an empty result, while a count that is too large is cut to the rest
    // of the text. With start 5 and the largest int, start + count would overflow; the rest, 6 - 5
    // = 1, gives "f".
    const Case cases[] = {{2, 100, "cdef"}, {6, 1, ""}, {0, 6, "abcdef"}, {1, 2, "bc"},
                          {-1, 3, ""},      {2, 0, ""}, {2, -4, ""},      {5, 2147483647, "f"}};
    for (const Case &c : cases) {
        EXPECT_STREQ(s.Substr(c.start, c.count).c_str(), c.expected) << c.start << "," << c.count;
    }
    EXPECT_STREQ(zavStr().Substr(0, 3).c_str(), "");
}

TEST(Str, InsertAndRemove) {
    struct InsertCase {
        const char *text, *inserted;
        int index;
        const char *expected;
    };
    // Valid places run from 0 to the length, where 2 appends to "ab". Any other place, or a null
    // text, leaves the string unchanged.
    const InsertCase inserts[] = {{"ab", "XY", 0, "XYab"}, {"ab", "XY", 1, "aXYb"}, {"ab", "XY", 2, "abXY"},
                                  {"ab", "XY", 3, "ab"},   {"ab", "XY", -1, "ab"},  {"ab", nullptr, 0, "ab"}};
    for (const InsertCase &c : inserts) {
        zavStr s(c.text);
        s.Insert(c.inserted, c.index);
        EXPECT_STREQ(s.c_str(), c.expected) << c.index;
    }
    struct RemoveCase {
        int start, count;
        const char *expected;
    };
    // A count of -1 removes to the end, and one that is too large is cut to the end. A start
    // outside the text, including 6, its length, removes nothing.
    const RemoveCase removes[] = {{1, 2, "adef"},    {3, -1, "abc"},   {0, 100, ""},   {6, 1, "abcdef"},
                                  {-1, 2, "abcdef"}, {2, 0, "abcdef"}, {5, 1, "abcde"}};
    for (const RemoveCase &c : removes) {
        zavStr s("abcdef");
        s.Remove(c.start, c.count);
        EXPECT_STREQ(s.c_str(), c.expected) << c.start << "," << c.count;
        EXPECT_TRUE(AllZeroBehindText(s));
    }
    zavStr s("abcdef");
    // Without a count, all from the start index on is removed.
    s.Remove(3);
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST(Str, SplitAndSplitLines) {
    struct Case {
        const char *text;
        std::vector<std::string> parts;
    };
    // Empty parts are dropped, so "a,b,,c" gives three. A text without the separator gives no
    // parts at all, not itself as a single part.
    const Case cases[] = {
        {"a,b,,c", {"a", "b", "c"}}, {"abc", {}}, {",b", {"b"}}, {"a,", {"a"}}, {",,", {}}, {"", {}},
        {"one,two", {"one", "two"}},
    };
    for (const Case &c : cases) {
        zavArray<zavStr> list;
        zavStr::Split(zavStr(c.text), list, ',');
        EXPECT_EQ(ToVector(list), c.parts) << c.text;

        // The same texts with line breaks for commas must give the same parts from SplitLines.
        std::string lines(c.text);
        for (char &ch : lines) {
            if (ch == ',') {
                ch = '\n';
            }
        }
        zavArray<zavStr> lineList;
        zavStr::SplitLines(lines.c_str(), lineList);
        EXPECT_EQ(ToVector(lineList), c.parts) << c.text;
    }
    // Appends to what the list holds.
    zavArray<zavStr> list;
    list.Push(zavStr("first"));
    zavStr::Split(zavStr("x;y"), list, ';');
    EXPECT_EQ(ToVector(list), (std::vector<std::string>{"first", "x", "y"}));
}

TEST(Str, SplitOfAStringHeldByTheList) {
    zavArray<zavStr> list;
    list.Push(zavStr("p,q,r"));
    // The text to split is an element of the list that receives the parts. Pushing may move the
    // list's storage, so the split must not go on reading through the old reference.
    zavStr::Split(list[0], list, ',');
    EXPECT_EQ(ToVector(list), (std::vector<std::string>{"p,q,r", "p", "q", "r"}));
    zavArray<zavStr> lines;
    lines.Push(zavStr("l1\nl2"));
    zavStr::SplitLines(lines[0].c_str(), lines);
    EXPECT_EQ(ToVector(lines), (std::vector<std::string>{"l1\nl2", "l1", "l2"}));
}

TEST(Str, FormatRotatesFourBuffers) {
    // A result stays valid through the next three Format calls, and the fourth writes over it.
    const char *r[5];
    for (int i = 0; i < 5; i++) {
        r[i] = zavStr::Format("value %d", i);
    }
    EXPECT_EQ(r[0], r[4]);
    EXPECT_STREQ(r[0], "value 4");  // the first result was overwritten by the fifth
    EXPECT_STREQ(r[1], "value 1");
    EXPECT_STREQ(r[3], "value 3");
    EXPECT_NE(r[1], r[2]);
}

TEST(Str, FormatTruncatesLongResults) {
    const std::string longText(5000, 'w');
    // Taken before the long result, to show that cutting it leaves an earlier result intact.
    const char *neighbour = zavStr::Format("%s", "neighbour");
    const char *r = zavStr::Format("%s!", longText.c_str());
    // 5001 characters are cut to 1023, which with the terminator makes 1024 bytes.
    EXPECT_EQ(std::strlen(r), 1023u);
    EXPECT_STREQ(neighbour, "neighbour");
}

TEST(Str, CopyIsBoundedAndChecked) {
    char dest[8];
    // Filling with 'x' first makes a missing terminator or missing padding visible.
    std::memset(dest, 'x', sizeof(dest));
    zavStr::Copy(dest, "abcdefghij", sizeof(dest));
    EXPECT_STREQ(dest, "abcdefg");
    std::memset(dest, 'x', sizeof(dest));
    zavStr::Copy(dest, "ab", sizeof(dest));
    EXPECT_EQ(std::memcmp(dest, "ab\0\0\0\0\0\0", 8), 0);  // padded like strncpy
    std::memset(dest, 'x', sizeof(dest));
    // With a size of 0 nothing may be written, not even a terminator.
    zavStr::Copy(dest, "ab", 0);
    EXPECT_EQ(dest[0], 'x');
    EXPECT_FATAL(zavStr::Copy(nullptr, "a", 4), "Assertion failed: sDest, file ");
    EXPECT_FATAL(zavStr::Copy(dest, nullptr, 4), "Assertion failed: sSrc, file ");
}

TEST(Str, SNPrintfTruncatesAndReportsTheSmallerLength) {
    char dest[8];
    EXPECT_EQ(zavStr::SNPrintf(dest, sizeof(dest), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(dest, "12-ab");
    // The result is the smaller of the full length and the buffer size: 10 against 8 gives 8,
    // where snprintf would give 10. The text itself has 7 characters.
    EXPECT_EQ(zavStr::SNPrintf(dest, sizeof(dest), "%s", "0123456789"), 8);
    EXPECT_STREQ(dest, "0123456");
    // Far beyond the internal buffer: cut, never an overflow or a stop.
    const std::string huge(40000, 'h');
    std::vector<char> out(50000);
    // Here the full length, 40000, is below the buffer size and is returned, although the stored
    // text is shorter. The result is therefore not always the length of what was written.
    EXPECT_EQ(zavStr::SNPrintf(out.data(), static_cast<int>(out.size()), "%s", huge.c_str()), 40000);
    EXPECT_EQ(std::strlen(out.data()), 31999u);
}

TEST(Str, PointerTextHasOnePrefix) {
    struct Case {
        uintptr_t address;
        const char *text;
    } cases[] = {
        {0, "0x0"},
        {0x1234, "0x1234"},
        {0x557dbd4f26b0, "0x557dbd4f26b0"},
        {UINTPTR_MAX, sizeof(void *) == 8 ? "0xffffffffffffffff" : "0xffffffff"},
    };
    for (const Case &tc : cases) {
        // The text is lowercase hex without leading zeros, and null is written as "0x0" like any
        // other address.
        EXPECT_STREQ(zavPointerText(reinterpret_cast<const void *>(tc.address)).text, tc.text);
    }
}

// The well-formed byte sequences of UTF-8 (RFC 3629, table 3-7 of the
// Unicode standard) and the classic ill-formed ones.
TEST(Str, Utf8LengthAcceptsOnlyWellFormedSequences) {
    // The result is a length in bytes, so "é" gives 2, and -1 marks ill-formed text. Overlong
    // forms spell a small code point in too many bytes: c0 af carries just the bits of 0x2f, '/'.
    // f4 90 80 80 would be 0x110000, one past the last code point.
    const struct {
        const char *bytes;
        int length;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"\x7f", 1},
        {"\xc3\xa9", 2},          // é
        {"\xdf\xbf", 2},          // U+07FF
        {"\xe0\xa0\x80", 3},      // U+0800
        {"\xe6\x97\xa5", 3},      // 日
        {"\xed\x9f\xbf", 3},      // U+D7FF, below the surrogates
        {"\xef\xbf\xbd", 3},      // U+FFFD
        {"\xf0\x90\x80\x80", 4},  // U+10000
        {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF
        {"\x80", -1},             // a lone continuation byte
        {"\xbf", -1},
        {"\xc0\xaf", -1},          // overlong '/'
        {"\xc1\xbf", -1},          // overlong
        {"\xe0\x80\xaf", -1},      // overlong '/'
        {"\xed\xa0\x80", -1},      // surrogate U+D800
        {"\xf0\x80\x80\xaf", -1},  // overlong '/'
        {"\xf4\x90\x80\x80", -1},  // past U+10FFFF
        {"\xf5\x80\x80\x80", -1},
        {"\xff", -1},
        {"\xe9"
         "t\xe9",
         -1},          // Latin-1 "été"
        {"\xc3", -1},  // cut short by the end of the text
        {"\xe6\x97", -1},
        {"\xc3"
         "a",
         -1},  // a continuation byte missing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(zavStr::Utf8Length(c.bytes), c.length);
    }
}
