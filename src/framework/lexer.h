// zavLexer: the tokenising reader of the engine's text files.
//
// One lexer turns one text buffer into tokens: numbers, double-quoted strings
// (no escapes), identifiers and single-character symbols; // and /* */
// comments are skipped and lines and columns counted. Lexers are made and
// destroyed by zavParser (parser.h), which also turns every syntax error into
// a fatal error naming the file, line and column.
//
//   zavLexer *lex = zavParser::Open("defs/ammoInfo.txt");
//   if (lex) {
//       while (lex->Find()) {
//           if (lex->Matches("damage")) { int d = lex->AssignInt(); ... }
//       }
//       zavParser::Close();
//   }
//
// Tokens longer than 511 characters, unknown symbols and unterminated strings
// are fatal parse errors; nothing reads past the end of the text.
#pragma once

#include <cstdint>

#include "framework/memHeap.h"

class zavVec2;
class zavVec3;
class zavVec4;

// Token types; the numbers appear in error messages.
enum zavTokenType : int32_t {
    TT_NONE = 0,
    TT_NUMBER = 1,
    TT_STRING = 2,
    TT_POUND = 3,
    TT_COLON = 4,
    TT_SEMICOLON = 5,
    TT_PERIOD = 6,
    TT_APOSTROPHE = 7,
    TT_DOLLAR = 8,
    TT_SLASH = 9,
    TT_EQUALS = 10,
    TT_LBRACE = 11,
    TT_RBRACE = 12,
    TT_LPAREN = 13,
    TT_RPAREN = 14,
    TT_LBRACKET = 15,
    TT_RBRACKET = 16,
    TT_COMMA = 17,
    TT_IDENTIFIER = 18,
    TT_DEFINE = 19,
    TT_UNDEF = 20,
    TT_INCLUDE = 21,
    TT_SETDIR = 22,
    TT_END = 23
};

// Character classes of the lexer.
enum zavCharClass : uint8_t {
    CC_NUMBER = 0,
    CC_IDENTIFIER = 1,
    CC_SYMBOL = 2,
    CC_STRING = 3,
    CC_BLANK = 4,
    CC_END = 5
};

// One row of a keyword table; a table ends with a row whose id is -1, and a
// row's id equals its position.
struct zavKeyword {
    int32_t id;
    const char *name;
};

// Element types of AssignArray.
enum zavArrayType : int32_t { AT_SHORT = 0, AT_INT = 1, AT_FLOAT = 2, AT_DOUBLE = 3, AT_VEC3 = 4 };

class zavLexer : public zavHeapObject {
public:
    static const int MAX_TOKEN = 512;

    // The buffer must come from a heap (the lexer frees it) and hold a 0 byte
    // after its size characters.
    zavLexer(char *text, int textSize);
    ~zavLexer() override;
    zavLexer(const zavLexer &) = delete;
    zavLexer &operator=(const zavLexer &) = delete;

    // Reads the next token; false at the end of the text (type 0).
    bool Find();
    void ExpectNextToken(int type);
    void AssureTokenType(int type);
    bool Matches(const char *text) const;
    int GetNumber();
    float GetFloat();
    // Reads a string token; its text is then in stringToken (and returned).
    const char *GetString();
    void GetVec3(zavVec3 &v);
    void GetVec4(zavVec4 &v);
    void GetVectorString2(zavVec2 &v);
    void GetVectorString3(zavVec3 &v);
    void GetVectorString4(zavVec4 &v);
    void SkipToNextLine();
    bool AtEnd() const { return position >= size; }

    // The next raw character (class-5 characters read as 0), or 0 at the end.
    int ReadChar();
    // Steps back over the character ReadChar returned (not over a line break).
    void UnreadChar();
    void ClearToken();
    void Rewind();

    // Keyword tables and assignments ("keyword = value").
    static int GetIDForTokenList(const zavKeyword *table, const char *text);
    void ExpectKeyword(const zavKeyword *table, int id);
    int AssignInt();
    float AssignFloat();
    bool AssignBool();
    void AssignVec3(zavVec3 &v);
    int16_t AssignShort(const zavKeyword *table, int id, bool expectKeyword);
    // The string is cut to fit outSize bytes.
    void AssignString(char *out, int outSize, const zavKeyword *table, int id, bool expectKeyword);
    void AssignArray(const zavKeyword *table, int elementType, void **out, int count, int id, bool expectKeyword,
                     zavHeap *heap);

    char token[MAX_TOKEN];        // the current token, zero-filled before each read
    char stringToken[MAX_TOKEN];  // the last string token, without its quotes
    char *buffer;                 // the text, owned
    int32_t line;                 // from 1
    int32_t pos;                  // column of the next character, from 1
    int32_t position;             // offset of the next character
    int32_t size;                 // characters in buffer
    int32_t tokenType;

private:
    void ReadNumber(int first);
    void ReadIdentifier(int first);
    void ReadSymbol(int c);
    void ReadString();
    int Peek() const;
    void Append(int &length, int c);
    static const char *KeywordName(const zavKeyword *table, int id);
};
