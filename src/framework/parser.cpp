/*
 * Keeps the open lexers as a stack with a matching stack of file names, so the current lexer and
 * name belong to the innermost open file. Open loads a file and hands it to OpenBuffer, which
 * pushes both; Close pops both and makes the lexer below current. Error takes its position from
 * the top, then throws or ends the program depending on whether a Recover call is open.
 */
#include "framework/parser.h"

#include <cstdarg>
#include <cstdio>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"

namespace {

struct parserState_s {
    zavLexer *current;
    zavLexer *lexers[zavParser::MAX_LEXERS];
    int numLexers;
    char fileNames[zavParser::MAX_LEXERS][zavParser::MAX_FILE_NAME];
    int numFileNames;
};

parserState_s s_parser;
// Open Recover calls: while above 0 a syntax error is thrown, not fatal.
int s_recovering = 0;

}  // namespace

const zavCharTable zavParser::s_charClass = zavBuildCharTable();

zavLexer *zavParser::Open(const char *fileName) {
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(fileName, &data, &g_heapStatic);
    // The caller knows whether a missing file matters, and says so itself.
    if (size < 0 || !data) {
        return nullptr;
    }
    return OpenBuffer(fileName, reinterpret_cast<char *>(data), size);
}

zavLexer *zavParser::OpenBuffer(const char *name, char *buffer, int size) {
    if (s_parser.numLexers >= MAX_LEXERS) {
        Error("Reached max number of nested lexers (%i)", s_parser.numLexers);
    }
    zavLexer *lexer = new zavLexer(buffer, size);
    s_parser.lexers[s_parser.numLexers++] = lexer;
    s_parser.current = lexer;
    zavStr::Copy(s_parser.fileNames[s_parser.numFileNames++], name ? name : "", MAX_FILE_NAME);
    return lexer;
}

void zavParser::Close() {
    // With nothing open this does nothing, so the count cannot go below zero.
    if (s_parser.numLexers <= 0) {
        return;
    }
    zavLexer *lexer = s_parser.lexers[--s_parser.numLexers];
    s_parser.lexers[s_parser.numLexers] = nullptr;
    delete lexer;
    s_parser.current = s_parser.numLexers > 0 ? s_parser.lexers[s_parser.numLexers - 1] : nullptr;
    if (s_parser.numFileNames > 0) {
        s_parser.numFileNames--;
        s_parser.fileNames[s_parser.numFileNames][0] = 0;
    }
}

void zavParser::Error(const char *fmt, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof(message), fmt, ap);
    va_end(ap);
    // Name and position go into the message now, since EndRecover closes the lexers they come
    // from.
    const char *file = CurrentFileName();
    const zavLexer *lexer = s_parser.current;
    if (s_recovering > 0) {
        char full[1024 + MAX_FILE_NAME + 64];
        std::snprintf(full, sizeof(full), "%s : %s (line = %i, pos = %i)", file, message, lexer ? lexer->line : 0,
                      lexer ? lexer->pos : 0);
        throw zavParseError(full);
    }
    sys->Error("%s : %s\n(line = %i, pos = %i)", file, message, lexer ? lexer->line : 0, lexer ? lexer->pos : 0);
    zavFatal(message);  // not reached: Error never returns
}

int zavParser::BeginRecover() {
    s_recovering++;
    // The depth separates the caller's lexers from those opened inside: begun with 1 open and
    // failing with 3, EndRecover closes two and the first is current again.
    return s_parser.numLexers;
}

void zavParser::EndRecover(int depth, const char *error) {
    // Lowered on success and on a syntax error alike, so that errors after the outermost Recover
    // are fatal again.
    s_recovering--;
    if (error) {
        while (s_parser.numLexers > depth) {
            Close();
        }
        sys->Warning("%s\n", error);
    }
}

zavLexer *zavParser::Current() { return s_parser.current; }

const char *zavParser::CurrentFileName() {
    return s_parser.numFileNames > 0 ? s_parser.fileNames[s_parser.numFileNames - 1] : "";
}

int zavParser::NumLexers() { return s_parser.numLexers; }
