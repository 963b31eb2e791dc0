/*
 * Feeds short texts to zavLexer and checks the tokens, positions, values and fatal messages that
 * come back. The fixture opens a heap copy of the text through zavParser and closes what is still
 * open afterwards, even when an ASSERT has cut a test short. Find steps one token ahead and leaves
 * its type, text and position in public fields, while the Get and Assign readers fetch tokens from
 * the same stream themselves. The reads in a test must therefore follow the order of the values in
 * its text.
 */
#include "framework/lexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "math/mathlib.h"
#include "support/fatalCapture.h"

namespace {

// Opens a lexer on a heap copy of text; closes every lexer at the end.
class Lexer : public ::testing::Test {
protected:
    void TearDown() override {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
    }
    // The length passed on leaves out the closing zero: "a=1" takes 4 bytes and is opened with
    // length 3. An empty text still gets a one-byte buffer.
    zavLexer *Lex(const std::string &text, const char *name = "test.txt") {
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size());
        buf[text.size()] = 0;
        return zavParser::OpenBuffer(name, buf, static_cast<int>(text.size()));
    }
    struct Tok {
        int type;
        std::string text;
        bool operator==(const Tok &o) const { return type == o.type && text == o.text; }
    };
    // Closes its lexer before returning, so the table loop below holds one open at a time.
    std::vector<Tok> All(const std::string &text) {
        zavLexer *lex = Lex(text);
        std::vector<Tok> out;
        while (lex->Find()) {
            out.push_back({lex->tokenType, lex->token});
        }
        EXPECT_EQ(lex->tokenType, TT_NONE);
        zavParser::Close();
        return out;
    }
};

TEST_F(Lexer, TextSplitsIntoTypedTokens) {
    struct Case {
        const char *text;
        std::vector<Tok> tokens;
    };
    // The literals with \x7F are split because a hex escape swallows the hex digits after it, and
    // c, 3 and b are hex digits. A minus inside a number stays in it, so 1-2 is one TT_NUMBER. A
    // slash ends an identifier, but dots and dashes do not. Keywords match in either case but only
    // as whole words, so included stays an identifier.
    const Case cases[] = {
        {"a=1", {{TT_IDENTIFIER, "a"}, {TT_EQUALS, "="}, {TT_NUMBER, "1"}}},
        {"-1.5 1-2", {{TT_NUMBER, "-1.5"}, {TT_NUMBER, "1-2"}}},
        {"1 / 2", {{TT_NUMBER, "1"}, {TT_SLASH, "/"}, {TT_NUMBER, "2"}}},
        {"\"with blanks\" x", {{TT_STRING, "with blanks"}, {TT_IDENTIFIER, "x"}}},
        {"Include SETDIR define UnDef included",
         {{TT_INCLUDE, "Include"},
          {TT_SETDIR, "SETDIR"},
          {TT_DEFINE, "define"},
          {TT_UNDEF, "UnDef"},
          {TT_IDENTIFIER, "included"}}},
        {"path/to_x-1.txt", {{TT_IDENTIFIER, "path"}, {TT_SLASH, "/"}, {TT_IDENTIFIER, "to_x-1.txt"}}},
        {"#:;'$={}()[],",
         {{TT_POUND, "#"},
          {TT_COLON, ":"},
          {TT_SEMICOLON, ";"},
          {TT_APOSTROPHE, "'"},
          {TT_DOLLAR, "$"},
          {TT_EQUALS, "="},
          {TT_LBRACE, "{"},
          {TT_RBRACE, "}"},
          {TT_LPAREN, "("},
          {TT_RPAREN, ")"},
          {TT_LBRACKET, "["},
          {TT_RBRACKET, "]"},
          {TT_COMMA, ","}}},
        {"a // comment\n/* block\n */ b", {{TT_IDENTIFIER, "a"}, {TT_IDENTIFIER, "b"}}},
        {"ab\x7F"
         "cd 12\x7F"
         "3",
         {{TT_IDENTIFIER, "ab"}, {TT_IDENTIFIER, "cd"}, {TT_NUMBER, "12"}, {TT_NUMBER, "3"}}},
        {"\"a\x7F"
         "b\"",
         {{TT_STRING, "a"}}},
        {"x \xC3\xA9 y", {{TT_IDENTIFIER, "x"}, {TT_IDENTIFIER, "y"}}},
        {"/* never closed", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(All(c.text) == c.tokens) << c.text;
    }
}

TEST_F(Lexer, LinesAndColumns) {
    zavLexer *lex = Lex("a\n/* one\ntwo */ bb\n  ccc // x\nd");
    ASSERT_TRUE(lex->Find());
    EXPECT_EQ(lex->line, 1);
    ASSERT_TRUE(lex->Find());
    EXPECT_STREQ(lex->token, "bb");
    EXPECT_EQ(lex->line, 3);
    EXPECT_EQ(lex->pos, 10);
    ASSERT_TRUE(lex->Find());
    EXPECT_EQ(lex->line, 4);
    EXPECT_EQ(lex->pos, 6);
    // Needs no Find after it, since it loads the first token of the next line itself.
    lex->SkipToNextLine();
    EXPECT_STREQ(lex->token, "d");
    EXPECT_EQ(lex->line, 5);
    lex->Rewind();
    EXPECT_EQ(lex->line, 1);
    EXPECT_EQ(lex->tokenType, TT_NONE);
    EXPECT_EQ(lex->ReadChar(), 'a');
    EXPECT_EQ(lex->pos, 2);
    lex->UnreadChar();
    EXPECT_EQ(lex->position, 0);
}

// GetNumber fetches the next token itself. Three Finds use up the first text, so its message has
// an empty token between two blanks; the second fails on abcd. Both stop after four characters,
// hence column 5.
TEST_F(Lexer, ErrorNamesFileLineAndColumn) {
    zavLexer *lex = Lex("x\ny\nabcd", "defs/x.txt");
    lex->Find();
    lex->Find();
    lex->Find();
    EXPECT_FATAL(lex->GetNumber(), "defs/x.txt :  is not a number\n(line = 3, pos = 5)");
    lex = Lex("\n\nabcd oops", "defs/y.txt");
    EXPECT_FATAL(lex->GetNumber(), "defs/y.txt : abcd is not a number\n(line = 3, pos = 5)");
}

// The closing Find proves that the readers left nothing behind, braces included. GetNumber drops
// the fraction, so 12.7 gives 12.
TEST_F(Lexer, NumbersStringsAndVectorsReadAsTheirTypes) {
    zavLexer *lex = Lex("12.7 2.5 \"s\" { 1 2 3 } { 1 2 3 4 } \"1 2\" \"1 2 3\" \"4\"");
    EXPECT_EQ(lex->GetNumber(), 12);
    EXPECT_EQ(lex->GetFloat(), 2.5f);
    EXPECT_STREQ(lex->GetString(), "s");
    EXPECT_STREQ(lex->stringToken, "s");
    zavVec3 v;
    lex->GetVec3(v);
    EXPECT_EQ(v, zavVec3(1, 2, 3));
    zavVec4 v4;
    lex->GetVec4(v4);
    EXPECT_EQ(v4, zavVec4(1, 2, 3, 4));
    zavVec2 v2;
    lex->GetVectorString2(v2);
    EXPECT_EQ(v2, zavVec2(1, 2));
    lex->GetVectorString3(v);
    EXPECT_EQ(v, zavVec3(1, 2, 3));
    // One value in the quotes sets the first component, and the missing ones become 0.
    lex->GetVectorString4(v4);
    EXPECT_EQ(v4, zavVec4(4, 0, 0, 0));
    EXPECT_FALSE(lex->Find());
}

TEST_F(Lexer, UnexpectedTokensRaiseFatalErrorsWithFileAndPosition) {
    struct Case {
        std::string text;
        std::function<void(zavLexer *)> read;
        const char *message;
    };
    // Strings and tokens may have 511 characters but not 512, so both sides of the limit are
    // tried. The rows that should pass expect the text zavCatchFatal returns when nothing was
    // raised.
    const Case cases[] = {
        {"abc", [](zavLexer *l) { l->GetNumber(); }, "t.txt : abc is not a number\n"},
        {"abc", [](zavLexer *l) { l->GetFloat(); }, "t.txt : abc is not a float\n"},
        {"1", [](zavLexer *l) { l->GetString(); }, "t.txt : Expected a string, but found: 1 (1 : 2)\n"},
        {"(", [](zavLexer *l) { l->ExpectNextToken(TT_LBRACE); }, "t.txt : Expected {, but found: ( (13 : 11)\n"},
        {"x", [](zavLexer *l) { l->ExpectNextToken(TT_EQUALS); }, "t.txt : Invalid token: x\n"},
        {"{ 1 2 }",
         [](zavLexer *l) {
             zavVec3 v;
             l->GetVec3(v);
         },
         "t.txt : } is not a float\n"},
        {"@", [](zavLexer *l) { l->Find(); }, "t.txt : Unknown symbol: @\n"},
        {"\"open", [](zavLexer *l) { l->Find(); }, "t.txt : string is not terminated\n"},
        {"\"" + std::string(511, 's') + "\"", [](zavLexer *l) { l->Find(); }, "<no fatal error>"},
        {"\"" + std::string(512, 's') + "\"", [](zavLexer *l) { l->Find(); }, "t.txt : string is too long\n"},
        {std::string(511, 'i'), [](zavLexer *l) { l->Find(); }, "<no fatal error>"},
        {std::string(512, 'i'), [](zavLexer *l) { l->Find(); }, "t.txt : token is too long\n"},
        {std::string(600, '1'), [](zavLexer *l) { l->Find(); }, "t.txt : token is too long\n"},
    };
    for (const Case &c : cases) {
        zavLexer *lex = Lex(c.text, "t.txt");
        const std::string msg = zavCatchFatal([&] { c.read(lex); });
        // rfind from position 0 can match only at the front, so this compares a prefix and leaves
        // the position after it unchecked.
        EXPECT_EQ(msg.rfind(c.message, 0), 0u) << c.text.substr(0, 20) << " gave " << msg;
        zavParser::Close();
    }
}

TEST_F(Lexer, StringOf511CharactersIsKept) {
    zavLexer *lex = Lex("\"" + std::string(511, 's') + "\"");
    ASSERT_TRUE(lex->Find());
    EXPECT_EQ(std::strlen(lex->stringToken), 511u);
}

// The id -1 ends the table, not a null name: entry 1 has no name, yet the search goes on to
// height. A word that is not found gives the number of entries before the end, 3 here and 0 for an
// empty table.
const zavKeyword TABLE[] = {{0, "width"}, {1, nullptr}, {2, "height"}, {-1, nullptr}};

TEST_F(Lexer, KeywordsAndAssignments) {
    EXPECT_EQ(zavLexer::GetIDForTokenList(TABLE, "height"), 2);
    EXPECT_EQ(zavLexer::GetIDForTokenList(TABLE, "depth"), 3);
    const zavKeyword empty[] = {{-1, nullptr}};
    EXPECT_EQ(zavLexer::GetIDForTokenList(empty, "x"), 0);

    // One text serves the calls in turn. The plain Assign calls start at the equals sign; those
    // passed true read the keyword with the given id first.
    zavLexer *lex =
        Lex("= 5 = 1.5 = 2 = { 1 2 3 } width = -3 height = \"some name\" width = { 1 2 3 } "
            "height = { 0.5 1.5 } width = { 1 2 3 4 5 6 } height = { skipped }");
    EXPECT_EQ(lex->AssignInt(), 5);
    EXPECT_EQ(lex->AssignFloat(), 1.5f);
    EXPECT_TRUE(lex->AssignBool());
    zavVec3 v;
    lex->AssignVec3(v);
    EXPECT_EQ(v, zavVec3(1, 2, 3));
    EXPECT_EQ(lex->AssignShort(TABLE, 0, true), -3);
    char name[5];
    lex->AssignString(name, sizeof(name), TABLE, 2, true);
    EXPECT_STREQ(name, "some");  // cut to the caller's buffer
    void *ints = nullptr;
    lex->AssignArray(TABLE, AT_INT, &ints, 3, 0, true, &g_heapAuto);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(static_cast<int32_t *>(ints)[2], 3);
    EXPECT_EQ(zavHeap::GetBlock(ints, __FILE__, __LINE__)->heap, &g_heapAuto);
    zavFree(ints);
    void *doubles = nullptr;
    lex->AssignArray(TABLE, AT_DOUBLE, &doubles, 2, 2, true, &g_heapAuto);
    EXPECT_EQ(static_cast<double *>(doubles)[1], 1.5);
    zavFree(doubles);
    // The count is in vectors here: 2 of them take six floats, so index 5 is the last.
    void *vecs = nullptr;
    lex->AssignArray(TABLE, AT_VEC3, &vecs, 2, 0, true, &g_heapAuto);
    EXPECT_EQ(static_cast<float *>(vecs)[5], 6.0f);
    zavFree(vecs);
    // Starts non-null to show that null gets stored. Count 0 skips the braced values, and the
    // final Find shows they were consumed.
    void *none = &v;
    lex->AssignArray(TABLE, AT_SHORT, &none, 0, 2, true, &g_heapAuto);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(lex->Find());
}

TEST_F(Lexer, MalformedAssignmentsRaiseFatalErrorsNamingTheKeyword) {
    zavLexer *lex = Lex("depth = 1");
    EXPECT_FATAL(lex->ExpectKeyword(TABLE, 2), "test.txt : Expected \"height\" but found depth");
    lex = Lex("= {");
    void *out = nullptr;
    // With the flag off, a count of 0 is fatal instead of skipping the braces. The largest int is
    // refused below as well: at 8 bytes per double the size would not fit in an int.
    EXPECT_FATAL(lex->AssignArray(TABLE, AT_INT, &out, 0, 2, false, &g_heapAuto),
                 "test.txt : Parsing \"height\" array with count = 0");
    lex = Lex("= { 1 }");
    EXPECT_FATAL(lex->AssignArray(TABLE, AT_DOUBLE, &out, 0x7FFFFFFF, 0, false, &g_heapAuto),
                 "test.txt : Parsing \"width\" array with count = 2147483647");
    lex = Lex("= x");
    EXPECT_FATAL(lex->AssignInt(), "test.txt : x is not a number");
    lex = Lex("5");
    EXPECT_FATAL(lex->AssignInt(), "test.txt : Invalid token: 5");
}

}  // namespace
