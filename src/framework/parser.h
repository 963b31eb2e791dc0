// zavParser: the one global keeper of open lexers.
//
// Opens text files through the package file system, keeps a stack of at most
// 128 open lexers with their file names, and turns syntax errors into fatal
// errors "file : message\n(line = L, pos = P)". Readers open, read and close
// in strict stack order; a reader that opens a second file while reading the
// first works on the new lexer until it closes it.
//
//   zavLexer *lex = zavParser::Open("defs/mapInfo.txt");   // null when missing
//   if (lex) { ...; zavParser::Close(); }
//   zavParser::Error("%s is not a number", lex->token);     // never returns
//
// Any file may come from a player's package, so readers run their parse in
// Recover: there a syntax error is a warning naming the file and position,
// the lexers opened inside are closed, and the reader takes its fallback.
//
//   if (!zavParser::Recover([&] { Parse(lex); })) { ...refuse what it read... }
//
// Main thread only.
#pragma once

#include <stdexcept>

#include "framework/lexer.h"
#include "platform/system.h"

// A syntax error inside zavParser::Recover; what() is the full message.
struct zavParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The 256-entry character-class table, indexed by the unsigned byte.
struct zavCharTable {
    zavCharClass c[256];
};

constexpr zavCharTable zavBuildCharTable() {
    zavCharTable t{};
    for (int i = 0; i < 256; i++) {
        zavCharClass cc = CC_BLANK;
        if ((i >= '0' && i <= '9') || i == '-' || i == '.') {
            cc = CC_NUMBER;
        } else if ((i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z') || i == '_') {
            cc = CC_IDENTIFIER;
        } else if (i == '"') {
            cc = CC_STRING;
        } else if (i >= 0x21 && i <= 0x7E) {
            cc = CC_SYMBOL;
        } else if (i == 0x7F) {
            cc = CC_END;
        }
        t.c[i] = cc;
    }
    return t;
}

class zavParser {
public:
    static const int MAX_LEXERS = 128;
    static const int MAX_FILE_NAME = 512;

    // The whole file into the "static" heap, then OpenBuffer; null, silently,
    // when it is missing: the caller says whether that matters.
    static zavLexer *Open(const char *fileName);
    // buffer must come from a heap (Close frees it) and hold a 0 byte at size.
    static zavLexer *OpenBuffer(const char *name, char *buffer, int size);
    static void Close();
    // Fatal, or inside Recover thrown back to it.
    [[noreturn]] static void Error(const char *fmt, ...) ZAV_PRINTF(1, 2);

    // Runs read; true when it ended normally, false (after the warning) when
    // a syntax error stopped it. Recover may nest.
    template <typename F>
    static bool Recover(F &&read) {
        const int depth = BeginRecover();
        try {
            read();
        } catch (const zavParseError &e) {
            EndRecover(depth, e.what());
            return false;
        }
        EndRecover(depth, nullptr);
        return true;
    }

    static zavLexer *Current();
    // The name the current lexer was opened with, "" when none is open.
    static const char *CurrentFileName();
    static int NumLexers();
    static zavCharClass CharClass(int c) { return s_charClass.c[c & 0xFF]; }

private:
    static int BeginRecover();
    // Closes the lexers opened since depth and warns when error is set.
    static void EndRecover(int depth, const char *error);

    static const zavCharTable s_charClass;
};
