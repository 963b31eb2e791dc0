/*
 * Scans a text buffer into tokens, one per call, and builds typed reads on top. Find skips blanks
 * and comments and picks a reader by the class of the first character; that reader leaves its
 * result in token and tokenType, which the checks and conversions then inspect. Those fields hold
 * just the latest token, so use them before the next read; stringToken lasts until another string
 * arrives. position drives the scan, with line and pos kept beside it. A mismatch goes to
 * zavParser::Error, and the code relies on that call not returning.
 */
#include "framework/lexer.h"

#include <strings.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/parser.h"
#include "framework/str.h"
#include "math/mathlib.h"

namespace {

// Names of the token types in "Expected ..." messages; null: "Invalid token".
const char *TypeName(int type) {
    switch (type) {
        case TT_NUMBER:
            return "a number";
        case TT_STRING:
            return "a string";
        case TT_POUND:
            return "a pound sign";
        case TT_COLON:
            return "a colon";
        case TT_SEMICOLON:
            return "a semicolon";
        case TT_DOLLAR:
            return "a dollarsign";
        case TT_LBRACE:
            return "{";
        case TT_RBRACE:
            return "}";
        case TT_LPAREN:
            return "(";
        case TT_RPAREN:
            return ")";
        case TT_LBRACKET:
            return "[";
        case TT_RBRACKET:
            return "]";
        case TT_COMMA:
            return "a comma";
        // Types such as TT_EQUALS and TT_IDENTIFIER have no name here, so a missing '=' is
        // reported by the text found in its place.
        default:
            return nullptr;
    }
}

}  // namespace

// A negative size is taken as 0, which makes the first read report the end. token must start
// zero-filled because the readers store characters without adding a terminator.
zavLexer::zavLexer(char *text, int textSize)
    : buffer(text), line(1), pos(1), position(0), size(textSize > 0 ? textSize : 0), tokenType(TT_NONE) {
    std::memset(token, 0, sizeof(token));
    std::memset(stringToken, 0, sizeof(stringToken));
}

zavLexer::~zavLexer() {
    if (buffer) {
        zavFree(buffer);
        buffer = nullptr;
    }
}

// Looks ahead without moving or counting. 0 stands both for the end of the text and for a CC_END
// byte; code that must tell them apart compares position with size.
int zavLexer::Peek() const {
    if (position >= size) {
        return 0;
    }
    const int c = static_cast<unsigned char>(buffer[position]);
    return zavParser::CharClass(c) == CC_END ? 0 : c;
}

int zavLexer::ReadChar() {
    if (position >= size) {
        return 0;
    }
    int c = static_cast<unsigned char>(buffer[position]);
    position++;
    pos++;
    if (zavParser::CharClass(c) == CC_END) {
        c = 0;
    }
    // Line counting depends on breaks passing through here, so Find skips blanks and comments with
    // this function too.
    if (c == '\n') {
        line++;
        pos = 1;
    }
    return c;
}

void zavLexer::UnreadChar() {
    if (position > 0) {
        position--;
        pos--;
    }
}

// Clears the whole array, not just its first byte, since Append and ReadSymbol rely on zeros
// behind what they write.
void zavLexer::ClearToken() {
    tokenType = TT_NONE;
    std::memset(token, 0, sizeof(token));
}

void zavLexer::Rewind() {
    line = 1;
    pos = 1;
    position = 0;
    ClearToken();
}

void zavLexer::Append(int &length, int c) {
    // The last byte of the token stays the terminator.
    if (length >= MAX_TOKEN - 1) {
        zavParser::Error("token is too long");
    }
    token[length++] = static_cast<char>(c);
}

// Clearing first means that a false return leaves tokenType at TT_NONE and token empty. A comment
// still open at the end simply uses up the text and is no error.
bool zavLexer::Find() {
    ClearToken();
    bool lineComment = false;
    bool blockComment = false;
    while (position < size) {
        const int c = ReadChar();
        if (lineComment) {
            if (c == '\n') {
                lineComment = false;
            }
            continue;
        }
        if (blockComment) {
            if (c == '*' && Peek() == '/') {
                ReadChar();
                blockComment = false;
            }
            continue;
        }
        // A '/' that opens no comment drops through to the class switch like any other character.
        if (c == '/') {
            const int next = Peek();
            if (next == '/') {
                ReadChar();
                lineComment = true;
                continue;
            }
            if (next == '*') {
                ReadChar();
                blockComment = true;
                continue;
            }
        }
        switch (zavParser::CharClass(c)) {
            case CC_NUMBER:
                ReadNumber(c);
                return true;
            case CC_IDENTIFIER:
                ReadIdentifier(c);
                return true;
            case CC_SYMBOL:
                ReadSymbol(c);
                return true;
            case CC_STRING:
                ReadString();
                return true;
            // Blanks and CC_END bytes are passed over. Such a byte inside the text does not stop
            // the search; only position reaching size does.
            default:
                break;
        }
    }
    return false;
}

void zavLexer::ReadNumber(int first) {
    int length = 0;
    Append(length, first);
    // Peek gives 0 at the end of the text, so the second test stops the loop there whatever class
    // 0 has. The character that ends the number stays unread for the next Find.
    while (zavParser::CharClass(Peek()) == CC_NUMBER && Peek() != 0) {
        Append(length, ReadChar());
    }
    tokenType = TT_NUMBER;
}

// Characters of class CC_NUMBER may follow the first one but not lead, since Find sends those to
// ReadNumber.
void zavLexer::ReadIdentifier(int first) {
    int length = 0;
    Append(length, first);
    while (true) {
        const int c = Peek();
        const zavCharClass cc = zavParser::CharClass(c);
        if (c == 0 || (cc != CC_IDENTIFIER && cc != CC_NUMBER)) {
            break;
        }
        Append(length, ReadChar());
    }
    // These words get types of their own in any case, "Define" as well as "define", so a check for
    // TT_IDENTIFIER refuses them. token keeps the spelling of the text, which Matches compares
    // exactly.
    if (strcasecmp(token, "define") == 0) {
        tokenType = TT_DEFINE;
    } else if (strcasecmp(token, "include") == 0) {
        tokenType = TT_INCLUDE;
    } else if (strcasecmp(token, "setdir") == 0) {
        tokenType = TT_SETDIR;
    } else if (strcasecmp(token, "undef") == 0) {
        tokenType = TT_UNDEF;
    } else {
        tokenType = TT_IDENTIFIER;
    }
}

void zavLexer::ReadSymbol(int c) {
    int type = TT_NONE;
    switch (c) {
        case '#':
            type = TT_POUND;
            break;
        case ':':
            type = TT_COLON;
            break;
        case ';':
            type = TT_SEMICOLON;
            break;
        case '.':
            type = TT_PERIOD;
            break;
        case '\'':
            type = TT_APOSTROPHE;
            break;
        case '$':
            type = TT_DOLLAR;
            break;
        case '/':
            type = TT_SLASH;
            break;
        case '=':
            type = TT_EQUALS;
            break;
        case '{':
            type = TT_LBRACE;
            break;
        case '}':
            type = TT_RBRACE;
            break;
        case '(':
            type = TT_LPAREN;
            break;
        case ')':
            type = TT_RPAREN;
            break;
        case '[':
            type = TT_LBRACKET;
            break;
        case ']':
            type = TT_RBRACKET;
            break;
        case ',':
            type = TT_COMMA;
            break;
        // A character classed as CC_SYMBOL needs a case above, or reading it is fatal.
        default:
            zavParser::Error("Unknown symbol: %c", c);
    }
    token[0] = static_cast<char>(c);
    tokenType = type;
}

// Starts with the opening quote already consumed. Blanks and comment marks are taken as they are,
// so "a // b" stays whole, and "" is a valid, empty string.
void zavLexer::ReadString() {
    int length = 0;
    while (true) {
        // A string still open at the end of the text is an error, never a read
        // past the buffer.
        if (position >= size) {
            zavParser::Error("string is not terminated");
        }
        int c = static_cast<unsigned char>(buffer[position]);
        position++;
        pos++;
        if (zavParser::CharClass(c) == CC_END) {
            c = 0;
        }
        if (c == '"') {
            break;
        }
        if (length >= MAX_TOKEN - 1) {
            zavParser::Error("string is too long");
        }
        token[length++] = static_cast<char>(c);
    }
    // Copying the full array brings the zeros along, so nothing of a longer earlier string
    // remains.
    std::memcpy(stringToken, token, sizeof(stringToken));
    tokenType = TT_STRING;
}

// The result of Find can be ignored: at the end of the text the type is TT_NONE, which fails the
// check for any real token type.
void zavLexer::ExpectNextToken(int type) {
    Find();
    AssureTokenType(type);
}

// Tests the token already read and does not advance, so it can follow a plain Find.
void zavLexer::AssureTokenType(int type) {
    if (tokenType == type) {
        return;
    }
    if (const char *name = TypeName(type)) {
        zavParser::Error("Expected %s, but found: %s (%i : %i)", name, token, tokenType, type);
    }
    zavParser::Error("Invalid token: %s", token);
}

bool zavLexer::Matches(const char *text) const { return text && std::strcmp(token, text) == 0; }

// Advances before testing, so the current token must be finished with. The conversion stops at the
// first character that cannot belong to an integer.
int zavLexer::GetNumber() {
    Find();
    if (tokenType != TT_NUMBER) {
        zavParser::Error("%s is not a number", token);
    }
    return std::atoi(token);
}

float zavLexer::GetFloat() {
    Find();
    if (tokenType != TT_NUMBER) {
        zavParser::Error("%s is not a float", token);
    }
    return static_cast<float>(std::atof(token));
}

// The pointer is to the member array, so the next string token overwrites the text; copy it to
// keep it.
const char *zavLexer::GetString() {
    ExpectNextToken(TT_STRING);
    return stringToken;
}

// The form is { x y z } without commas, since each component must be the very next token.
void zavLexer::GetVec3(zavVec3 &v) {
    ExpectNextToken(TT_LBRACE);
    v.x = GetFloat();
    v.y = GetFloat();
    v.z = GetFloat();
    ExpectNextToken(TT_RBRACE);
}

void zavLexer::GetVec4(zavVec4 &v) {
    ExpectNextToken(TT_LBRACE);
    v.x = GetFloat();
    v.y = GetFloat();
    v.z = GetFloat();
    v.w = GetFloat();
    ExpectNextToken(TT_RBRACE);
}

// The vector sits inside one quoted string. Zeroing first gives components that sscanf does not
// reach a value: "5" yields (5, 0).
void zavLexer::GetVectorString2(zavVec2 &v) {
    v = zavVec2(0, 0);
    GetString();
    std::sscanf(stringToken, "%f %f", &v.x, &v.y);
}

void zavLexer::GetVectorString3(zavVec3 &v) {
    v = zavVec3(0, 0, 0);
    GetString();
    std::sscanf(stringToken, "%f %f %f", &v.x, &v.y, &v.z);
}

void zavLexer::GetVectorString4(zavVec4 &v) {
    v = zavVec4(0, 0, 0, 0);
    GetString();
    std::sscanf(stringToken, "%f %f %f %f", &v.x, &v.y, &v.z, &v.w);
}

// Find passes the line break while looking for a token, so on return the first token of a later
// line is already the current one, or the text has ended. Another Find would step past it.
void zavLexer::SkipToNextLine() {
    const int start = line;
    while (line == start && Find()) {
    }
}

// Without a match the result is the index of the end row, which is no keyword's id: 3 for a table
// of three. The comparison is case-sensitive.
int zavLexer::GetIDForTokenList(const zavKeyword *table, const char *text) {
    if (!table) {
        return 0;
    }
    int i = 0;
    for (; table[i].id != -1; i++) {
        if (table[i].name && text && std::strcmp(table[i].name, text) == 0) {
            return table[i].id;
        }
    }
    return i;
}

// Walks row by row because only the end row tells the table's length; an id beyond it gives an
// empty name.
const char *zavLexer::KeywordName(const zavKeyword *table, int id) {
    if (!table || id < 0) {
        return "";
    }
    for (int i = 0; table[i].id != -1; i++) {
        if (i == id) {
            return table[i].name ? table[i].name : "";
        }
    }
    return "";
}

void zavLexer::ExpectKeyword(const zavKeyword *table, int id) {
    Find();
    if (GetIDForTokenList(table, token) != id) {
        zavParser::Error("Expected \"%s\" but found %s", KeywordName(table, id), token);
    }
}

int zavLexer::AssignInt() {
    ExpectNextToken(TT_EQUALS);
    return GetNumber();
}

float zavLexer::AssignFloat() {
    ExpectNextToken(TT_EQUALS);
    return GetFloat();
}

// Takes a number, not a word: 0 is false and any other integer is true.
bool zavLexer::AssignBool() {
    ExpectNextToken(TT_EQUALS);
    return GetNumber() != 0;
}

void zavLexer::AssignVec3(zavVec3 &v) {
    ExpectNextToken(TT_EQUALS);
    GetVec3(v);
}

int16_t zavLexer::AssignShort(const zavKeyword *table, int id, bool expectKeyword) {
    // When expectKeyword is false the caller has already read the keyword, and '=' must come next.
    if (expectKeyword) {
        ExpectKeyword(table, id);
    }
    ExpectNextToken(TT_EQUALS);
    // The cast keeps the low 16 bits, so 70000 is stored as 4464.
    return static_cast<int16_t>(GetNumber());
}

void zavLexer::AssignString(char *out, int outSize, const zavKeyword *table, int id, bool expectKeyword) {
    if (expectKeyword) {
        ExpectKeyword(table, id);
    }
    ExpectNextToken(TT_EQUALS);
    GetString();
    if (out && outSize > 0) {
        zavStr::Copy(out, stringToken, outSize);
    }
}

// Reads exactly count elements into a new block from heap and passes it to the caller through out,
// which is written only for an empty array or once the closing brace has been found.
void zavLexer::AssignArray(const zavKeyword *table, int elementType, void **out, int count, int id, bool expectKeyword,
                           zavHeap *heap) {
    // Bytes per element, in the order of zavArrayType; a vec3 is three packed floats. The check
    // below keeps elementType inside this table.
    static const int elementSizes[] = {2, 4, 4, 8, 12};
    zavCheck(elementType >= AT_SHORT && elementType <= AT_VEC3);
    zavCheck(out);
    if (expectKeyword) {
        ExpectKeyword(table, id);
    } else if (count < 1) {
        zavParser::Error("Parsing \"%s\" array with count = 0", KeywordName(table, id));
    }
    ExpectNextToken(TT_EQUALS);
    ExpectNextToken(TT_LBRACE);
    // An empty array still has one token between its braces, which is read and dropped, as in "= {
    // 0 }".
    if (count < 1) {
        Find();
        ExpectNextToken(TT_RBRACE);
        *out = nullptr;
        return;
    }
    const int elementSize = elementSizes[elementType];
    // Counts usually come from the file itself.
    if (count > INT_MAX / elementSize) {
        zavParser::Error("Parsing \"%s\" array with count = %i", KeywordName(table, id), count);
    }
    void *block = zavHeap::Malloc(count * elementSize, heap, __FILE__, 918);
    for (int i = 0; i < count; i++) {
        switch (elementType) {
            case AT_SHORT:
                static_cast<int16_t *>(block)[i] = static_cast<int16_t>(GetNumber());
                break;
            case AT_INT:
                static_cast<int32_t *>(block)[i] = GetNumber();
                break;
            case AT_FLOAT:
                static_cast<float *>(block)[i] = GetFloat();
                break;
            case AT_DOUBLE:
                // Parsed here because GetFloat would round the value to float precision.
                Find();
                if (tokenType != TT_NUMBER) {
                    zavParser::Error("%s is not a float", token);
                }
                static_cast<double *>(block)[i] = std::atof(token);
                break;
            default: {
                // Element i fills floats 3i to 3i + 2, so element 2 takes 6, 7 and 8.
                float *v = static_cast<float *>(block) + 3 * i;
                v[0] = GetFloat();
                v[1] = GetFloat();
                v[2] = GetFloat();
                break;
            }
        }
    }
    // On a syntax error below the block stays in its heap; the error is fatal.
    ExpectNextToken(TT_RBRACE);
    *out = block;
}
