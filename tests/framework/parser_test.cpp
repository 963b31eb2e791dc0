/*
 * Drives the stack of open lexers behind zavParser. Opening a packaged file or a heap buffer
 * pushes a lexer, Current gives the top one, and Close pops it so that the lexer below goes on
 * where it stopped. That stack is shared by the whole process, so the fixture empties it after
 * each test. Failures are checked by the text of the fatal error, which begins with the lexer's
 * file name.
 */
#include "framework/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "support/fatalCapture.h"

namespace {

class Parser : public ::testing::Test {
protected:
    void SetUp() override { Cvar_Set("zf_basepath", dir.Path().c_str()); }
    // Pops whatever a test left open, such as the 128 lexers of the nesting test, since NumLexers
    // would otherwise start above zero in the next one. The cvars are put back here too, because a
    // failed ASSERT leaves a test before its own last lines.
    void TearDown() override {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }
    // Copies the text with its terminator into a block of g_heapStatic, so "x" takes two bytes. A
    // buffer that OpenBuffer accepts is not freed by the tests; one it refuses is.
    static char *HeapText(const char *text) {
        const int n = static_cast<int>(std::strlen(text));
        char *buf = static_cast<char *>(zavMalloc(n + 1, &g_heapStatic));
        std::memcpy(buf, text, static_cast<size_t>(n) + 1);
        return buf;
    }
    zavScratchDir dir;
};

TEST_F(Parser, OpensFilesFromPackages) {
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"defs/a.txt", "outer 1"}, {"defs/b.txt", "inner"}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavLexer *outer = zavParser::Open("defs/a.txt");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(zavParser::Current(), outer);
    // Takes the token "outer", so that the read after the inner file is closed meets the 1.
    ASSERT_TRUE(outer->Find());
    zavLexer *inner = zavParser::Open("defs/b.txt");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(zavParser::Current(), inner);
    EXPECT_EQ(zavParser::NumLexers(), 2);
    // Errors name the file on top of the stack.
    EXPECT_FATAL(inner->GetNumber(), "defs/b.txt : inner is not a number");
    zavParser::Close();
    EXPECT_EQ(zavParser::Current(), outer);
    EXPECT_FATAL(outer->GetString(), "defs/a.txt : Expected a string, but found: 1 (1 : 2)");
    zavParser::Close();
    EXPECT_EQ(zavParser::Current(), nullptr);
    zavParser::Close();  // nothing open: nothing happens
}

// Its caller says whether a missing file matters (an optional definition file
// does not): the parser itself prints nothing, in either mode.
TEST_F(Parser, MissingFileIsNotAnErrorAndSaysNothing) {
    for (int developer : {0, 1}) {
        Cvar_Set("developer", developer);
        zavPrintCapture prints;
        EXPECT_EQ(zavParser::Open("defs/none.txt"), nullptr);
        EXPECT_EQ(zavPrintCapture::Text(), "") << "developer " << developer;
        EXPECT_EQ(zavParser::NumLexers(), 0);
    }
    Cvar_Set("developer", 0);
}

TEST_F(Parser, AtMost128NestedLexers) {
    for (int i = 0; i < zavParser::MAX_LEXERS; i++) {
        ASSERT_NE(zavParser::OpenBuffer("n.txt", HeapText("x"), 1), nullptr);
    }
    // Kept in a variable because the refused buffer still belongs to the test, which frees it
    // below.
    char *extra = HeapText("x");
    EXPECT_FATAL(zavParser::OpenBuffer("n.txt", extra, 1), "n.txt : Reached max number of nested lexers (128)");
    zavFree(extra);
    EXPECT_EQ(zavParser::NumLexers(), 128);
}

TEST_F(Parser, LongFileNamesAreCut) {
    // Of the 700 characters the message keeps the first 511. The lone @ is there to raise an error
    // that prints the name.
    const std::string name(700, 'f');
    zavLexer *lex = zavParser::OpenBuffer(name.c_str(), HeapText("@"), 1);
    const std::string msg = zavCatchFatal([&] { lex->Find(); });
    EXPECT_EQ(msg, std::string(511, 'f') + " : Unknown symbol: @\n(line = 1, pos = 2)");
}

TEST_F(Parser, EachCharacterHasItsLexicalClass) {
    EXPECT_EQ(zavParser::CharClass('7'), CC_NUMBER);
    EXPECT_EQ(zavParser::CharClass('-'), CC_NUMBER);
    EXPECT_EQ(zavParser::CharClass('.'), CC_NUMBER);
    EXPECT_EQ(zavParser::CharClass('_'), CC_IDENTIFIER);
    EXPECT_EQ(zavParser::CharClass('"'), CC_STRING);
    EXPECT_EQ(zavParser::CharClass('~'), CC_SYMBOL);
    EXPECT_EQ(zavParser::CharClass(' '), CC_BLANK);
    // 0xE9 is passed as the int 233, not as a negative char. It counts as a blank, while 0x7F has
    // a class apart from both blanks and symbols.
    EXPECT_EQ(zavParser::CharClass(0xE9), CC_BLANK);
    EXPECT_EQ(zavParser::CharClass(0x7F), CC_END);
}

}  // namespace
