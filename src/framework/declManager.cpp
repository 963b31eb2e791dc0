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

void zavDefManager::LoadFile(const char *fileName) {
    zavLexer *lexer = zavParser::Open(fileName);
    if (lexer) {
        Parse(lexer);
        zavParser::Close();
    }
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
        if (size < 0 || !data) {
            sys->DPrintf("zavParser::Open: %s not found\n", name);
            continue;
        }
        zavLexer *lexer = zavParser::OpenBuffer(name, reinterpret_cast<char *>(data), size);
        Parse(lexer);
        zavParser::Close();
    }
}

void zavDefManager::ParseBody(zavLexer *lexer, zavDict *dict, zavDict *dict2) {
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
        zavStr key = lexer->token;
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_RBRACE) {
            return;  // a key without a value is dropped
        }
        dict->Add(key.c_str(), lexer->token);
        if (dict2) {
            dict2->Add(key.c_str(), lexer->token);
        }
    }
}

void zavDefManager::Parse(zavLexer *lexer) {
    while (!lexer->AtEnd()) {
        if (!lexer->Find() || lexer->tokenType == TT_END) {
            break;
        }
        if (lexer->tokenType != TT_STRING && lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        zavDict *dict = entries.Add(lexer->token);
        names.Push(zavStr(lexer->token));
        ParseBody(lexer, dict, nullptr);
    }
}

void zavIndexDefManager::Parse(zavLexer *lexer) {
    while (!lexer->AtEnd()) {
        if (!lexer->Find() || lexer->tokenType == TT_END) {
            break;
        }
        if (lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        zavStr name = lexer->token;
        names.Push(name);
        const int index = lexer->GetNumber();
        zavDict *byIndex = entries.Add(name.c_str(), index);
        zavHashList<zavDict>::hashKey_t *byName = entries.AddKey(name.c_str());
        byName->index = index;
        ParseBody(lexer, byIndex, &byName->data);
    }
}
