#include "framework/declManager.h"

#include <cstdlib>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"

zavDefManager::~zavDefManager() { names.Reset(); }

void zavDefManager::Clear() {
    entries.DeleteAll();
    names.Reset();
}

// Parses one file; a syntax error keeps the blocks read whole before it and
// refuses the rest of the file, with a warning naming it.
void zavDefManager::ParseFile(zavLexer *lexer, const char *fileName) {
    const unsigned before = names.Length();
    if (!zavParser::Recover([&] {
            Parse(lexer);
            zavParser::Close();
        })) {
        zavParser::Close();
        sys->Warning("zavDefManager: %s is damaged: %u definitions read, the rest refused\n", fileName,
                     names.Length() - before);
    }
}

void zavDefManager::LoadFile(const char *fileName) {
    zavLexer *lexer = zavParser::Open(fileName);
    if (lexer) {
        ParseFile(lexer, fileName);
    }
}

void zavDefManager::ParseBlock(const char *fileName, uint8_t *data, int size) {
    if (size < 0 || !data) {
        sys->DPrintf("zavParser::Open: %s not found\n", fileName);
        return;
    }
    ParseFile(zavParser::OpenBuffer(fileName, reinterpret_cast<char *>(data), size), fileName);
}

void zavDefManager::LoadOwnFile(const char *fileName) {
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenOwnFile(fileName, &data, &g_heapStatic);
    ParseBlock(fileName, data, size);
}

void zavDefManager::LoadDirectory(const char *dir) {
    zavArray<zavStr> list;
    zavPakFile::GetMatchingFiles(list, dir);
    for (unsigned i = 0; i < list.Length(); i++) {
        const char *name = list[i].c_str();
        if (!std::strstr(name, ".txt")) {
            continue;
        }
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
        ParseBlock(name, data, size);
    }
}

// A brace where a name, key or value belongs is a block left open or closed
// twice: read on, it would take the next block's name and pairs for pairs
// of this one, or drop a block without a word.
void zavDefManager::RefuseBrace(const zavLexer *lexer, const char *where) {
    if (lexer->tokenType == TT_LBRACE || lexer->tokenType == TT_RBRACE) {
        zavParser::Error("a lone '%s' %s", lexer->token, where);
    }
}

void zavDefManager::ParseBody(zavLexer *lexer, zavDict *dict) {
    lexer->ExpectNextToken(TT_LBRACE);
    while (true) {
        // A block still open at the end of the text is an error, not an
        // endless run of empty pairs.
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_RBRACE || lexer->tokenType == TT_END) {
            return;
        }
        RefuseBrace(lexer, "inside a block");
        zavStr key = lexer->token;
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_RBRACE) {
            return;  // a key without a value is dropped
        }
        RefuseBrace(lexer, "inside a block");
        dict->Add(key.c_str(), lexer->token);
    }
}

// Blocks are read into a local dictionary and added only when whole, so a
// syntax error never leaves half a definition behind.
void zavDefManager::Parse(zavLexer *lexer) {
    while (!lexer->AtEnd()) {
        if (!lexer->Find() || lexer->tokenType == TT_END) {
            break;
        }
        RefuseBrace(lexer, "between blocks");
        if (lexer->tokenType != TT_STRING && lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        const zavStr name = lexer->token;
        zavDict dict;
        ParseBody(lexer, &dict);
        *entries.Add(name.c_str()) = dict;
        names.Push(name);
    }
}

void zavDefManager::SkipBody(zavLexer *lexer) {
    int depth = 1;
    while (depth > 0) {
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_LBRACE) {
            depth++;
        } else if (lexer->tokenType == TT_RBRACE) {
            depth--;
        }
    }
}

void zavIndexDefManager::Parse(zavLexer *lexer) {
    bool afterString = false;
    while (!lexer->AtEnd()) {
        if (!lexer->Find() || lexer->tokenType == TT_END) {
            break;
        }
        // A block named by a string is passed over whole.
        if (afterString && lexer->tokenType == TT_LBRACE) {
            afterString = false;
            SkipBody(lexer);
            continue;
        }
        afterString = lexer->tokenType == TT_STRING;
        RefuseBrace(lexer, "between blocks");
        if (lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        const zavStr name = lexer->token;
        const int index = lexer->GetNumber();
        zavDict dict;
        ParseBody(lexer, &dict);
        names.Push(name);
        *entries.Add(name.c_str(), index) = dict;
        zavHashList<zavDict>::hashKey_t *byName = entries.AddKey(name.c_str());
        byName->index = index;
        byName->data = dict;
    }
}
