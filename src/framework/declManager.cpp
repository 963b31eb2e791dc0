/*
 * Turns text files of named, braced blocks of key and value pairs into dictionaries that can be
 * looked up later. The loaders open a file and hand it through ParseFile to Parse, which reads one
 * block at a time with ParseBody and stores it only once it is whole. A syntax error is thrown out
 * of the parser and caught in ParseFile, so blocks stored earlier stay. The definitions, their
 * file names, the list of names and a running key total grow together from file to file, and the
 * size caps are measured against them until Clear starts afresh.
 */
#include "framework/declManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"

zavDefManager::~zavDefManager() {
    names.Reset();
    m_cutShort.Reset();
}

void zavDefManager::Clear() {
    entries.DeleteAll();
    m_files.DeleteAll();
    names.Reset();
    // The total must go back to zero with the lists, or keys already deleted would still count
    // against MAX_KEYS.
    m_keys = 0;
    m_cutShort.Reset();
    m_bReading = false;
}

// Left while a block is still being read: a syntax error thrown out of it.
zavDefManager::BlockGuard::~BlockGuard() {
    if (m_defs.m_bReading) {
        // The record is copied because m_reading is reused by the next block; clearing the flag
        // then keeps a later guard from recording this one again.
        m_defs.m_cutShort.Push(m_defs.m_reading);
        m_defs.m_bReading = false;
    }
}

// The place is put into text now, while the lexer still stands at the block's heading; by the time
// an error is thrown its line has moved on.
void zavDefManager::BeginBlock(const zavStr &name, int index, const zavLexer *lexer) {
    m_reading.name = name;
    m_reading.index = index;
    m_reading.where = zavStr::Format("%s, line %d", zavParser::CurrentFileName(), static_cast<int>(lexer->line));
    m_bReading = true;
}

const char *zavDefManager::CutShort(const char *name) const {
    // Goes from newest to oldest, so a name cut short twice gives the later place. With three
    // records i takes 2, 1, 0; an empty list or a null name ends the loop at once.
    for (unsigned i = m_cutShort.Length(); name != nullptr && i-- > 0;) {
        if (m_cutShort[i].name.Compare(name) == 0) {
            return m_cutShort[i].where.c_str();
        }
    }
    return nullptr;
}

const char *zavDefManager::FileOf(const char *name) const {
    const zavStr *file = m_files.Find(name);
    return file != nullptr ? file->c_str() : nullptr;
}

const char *zavDefManager::FileOf(int index) const {
    const zavStr *file = m_files.FindByIndex(index);
    return file != nullptr ? file->c_str() : nullptr;
}

// Matches by address, not content: def must point into entries itself, and a copy of a definition
// gives null. Every node is visited, so the cost grows with the number of definitions.
const char *zavDefManager::NameOf(const zavDict *def) const {
    const char *name = nullptr;
    entries.ForEach([&](const zavHashList<zavDict>::hashKey_t &node) {
        if (&node.data == def) {
            name = node.name;
        }
    });
    return name;
}

const char *zavDefManager::CutShort(int index) const {
    // Negative indexes are turned away because -1 marks a block with no index read, which must not
    // match a lookup.
    for (unsigned i = m_cutShort.Length(); index >= 0 && i-- > 0;) {
        if (m_cutShort[i].index == index) {
            return m_cutShort[i].where.c_str();
        }
    }
    return nullptr;
}

// Parses one file; a syntax error keeps the blocks read whole before it and
// refuses the rest of the file, with a warning naming it.
void zavDefManager::ParseFile(zavLexer *lexer, const char *fileName, const char *source) {
    // Taken before parsing so the warning counts this file alone: 40 names before and 43 after the
    // error are reported as 3 definitions read.
    const unsigned before = names.Length();
    if (!zavParser::Recover([&] {
            Parse(lexer);
            zavParser::Close();
        })) {
        // The error left the lambda before its own Close, so the parser is closed here instead.
        zavParser::Close();
        const zavStr from = source != nullptr ? zavHostPath(source) : zavPakFile::SourceOf(fileName);
        sys->Warning("zavDefManager: %s%s%s%s is damaged: %u definitions read, the rest refused\n", fileName,
                     from.Length() > 0 ? " (from " : "", from.c_str(), from.Length() > 0 ? ")" : "",
                     names.Length() - before);
    }
}

void zavDefManager::LoadFile(const char *fileName) {
    zavLexer *lexer = zavParser::Open(fileName);
    if (lexer) {
        ParseFile(lexer, fileName);
    }
}

void zavDefManager::ParseBlock(const char *fileName, uint8_t *data, int size, const char *source) {
    // The loaders pass on what they got without checking it, so a failed open, with null data or a
    // negative size, ends here quietly.
    if (size < 0 || !data) {
        return;
    }
    ParseFile(zavParser::OpenBuffer(fileName, reinterpret_cast<char *>(data), size), fileName, source);
}

void zavDefManager::LoadOwnFile(const char *fileName) {
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenOwnFile(fileName, &data, &g_heapStatic);
    ParseBlock(fileName, data, size, zavPakFile::OwnPackage());
}

void zavDefManager::LoadDirectory(const char *dir) {
    zavArray<zavStr> list;
    zavPakFile::GetMatchingFiles(list, dir);
    for (unsigned i = 0; i < list.Length() && !zavSystem::QuitSignalled(); i++) {
        const char *name = list[i].c_str();
        if (!std::strstr(name, ".txt")) {
            continue;
        }
        char why[64];
        // No file is open yet, so the per-file count is 0 and the totals decide. Asking here gives
        // one warning for the whole directory, not one for each file left.
        if (const char *cap = CapReached(0, why, sizeof(why))) {
            sys->Warning("zavDefManager: %s: %s: %s and the files after it are dropped\n", dir, cap, name);
            return;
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

namespace {

// Printed once for the file being read when a quit signal stops its load.
void WarnQuitting() {
    sys->Warning("zavDefManager: %s: loading stopped, the program is quitting\n", zavParser::CurrentFileName());
}

}  // namespace

// Asked before a block is added, hence the >= tests: with a cap of 3, counts 0, 1 and 2 pass and
// the fourth block is refused. The result is buf itself, so it lasts only as long as the caller's
// buffer.
const char *zavDefManager::CapReached(unsigned blocksInFile, char *buf, size_t bufSize) const {
    if (blocksInFile >= MAX_BLOCKS_PER_FILE) {
        std::snprintf(buf, bufSize, "more than %u definitions in one file", MAX_BLOCKS_PER_FILE);
    } else if (names.Length() >= MAX_BLOCKS) {
        std::snprintf(buf, bufSize, "more than %u definitions in all", MAX_BLOCKS);
    } else if (m_keys >= MAX_KEYS) {
        std::snprintf(buf, bufSize, "more than %u keys in all", MAX_KEYS);
    } else {
        return nullptr;
    }
    return buf;
}

bool zavDefManager::MayAddBlock(unsigned blocksInFile) const {
    if (zavSystem::QuitSignalled()) {
        WarnQuitting();
        return false;
    }
    char why[64];
    if (const char *cap = CapReached(blocksInFile, why, sizeof(why))) {
        sys->Warning("zavDefManager: %s: %s: the rest of the file is dropped\n", zavParser::CurrentFileName(), cap);
        return false;
    }
    return true;
}

// False means only that a quit signal came, and the caller must then throw dict away. Syntax
// errors are thrown instead, and a block that met a key cap still counts as whole.
bool zavDefManager::ParseBody(zavLexer *lexer, const char *blockName, zavDict *dict) {
    lexer->ExpectNextToken(TT_LBRACE);
    unsigned keys = 0;  // kept
    bool dropping = false;
    while (true) {
        if (zavSystem::QuitSignalled()) {
            WarnQuitting();
            return false;
        }
        // A block still open at the end of the text is an error, not an
        // endless run of empty pairs.
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_RBRACE || lexer->tokenType == TT_END) {
            return true;
        }
        RefuseBrace(lexer, "inside a block");
        // Copied, since reading the value replaces the lexer's token.
        zavStr key = lexer->token;
        if (!lexer->Find()) {
            lexer->AssureTokenType(TT_RBRACE);
        }
        if (lexer->tokenType == TT_RBRACE) {
            return true;  // a key without a value is dropped
        }
        RefuseBrace(lexer, "inside a block");
        // Pairs over a cap are still read, only not stored, so that the closing brace is found and
        // the next block starts in the right place. The total counts keys as they are read, so
        // those of a block later cut short stay in it.
        if (keys < MAX_KEYS_PER_BLOCK && m_keys < MAX_KEYS) {
            dict->Add(key.c_str(), lexer->token);
            m_keys++;
            keys++;
        } else if (!dropping) {
            // Once, at the first key dropped, whichever cap it met.
            dropping = true;
            sys->Warning("zavDefManager: %s: definition %s: more than %u keys %s: the rest of its keys are dropped\n",
                         zavParser::CurrentFileName(), blockName,
                         keys < MAX_KEYS_PER_BLOCK ? MAX_KEYS : MAX_KEYS_PER_BLOCK,
                         keys < MAX_KEYS_PER_BLOCK ? "in all" : "in one definition");
        }
    }
}

// Blocks are read into a local dictionary and added only when whole, so a
// syntax error never leaves half a definition behind.
void zavDefManager::Parse(zavLexer *lexer) {
    const BlockGuard guard(*this);
    const unsigned first = names.Length();
    while (!lexer->AtEnd()) {
        if (!lexer->Find() || lexer->tokenType == TT_END) {
            break;
        }
        RefuseBrace(lexer, "between blocks");
        if (lexer->tokenType != TT_STRING && lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        if (!MayAddBlock(names.Length() - first)) {
            return;
        }
        const zavStr name = lexer->token;
        zavDict dict;
        BeginBlock(name, -1, lexer);
        const bool whole = ParseBody(lexer, name.c_str(), &dict);
        EndBlock();
        if (!whole) {
            return;
        }
        *entries.Add(name.c_str()) = dict;
        *m_files.Add(name.c_str()) = zavParser::CurrentFileName();
        // Pushed only after a whole block, so cut-short ones do not count against the caps; a
        // repeated name is pushed, and counted, again.
        names.Push(name);
    }
}

void zavDefManager::SkipBody(zavLexer *lexer) {
    // The caller has already taken the opening brace, so depth starts at 1: for "{ a { b } c }" it
    // goes 1, 2, 1, 0.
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
    const BlockGuard guard(*this);
    bool afterString = false;
    const unsigned first = names.Length();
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
        // Set anew at each token, so only a brace directly after a string opens a skipped block.
        // The skip has to come before RefuseBrace, which would take that brace for an error.
        afterString = lexer->tokenType == TT_STRING;
        RefuseBrace(lexer, "between blocks");
        if (lexer->tokenType != TT_IDENTIFIER) {
            continue;
        }
        if (!MayAddBlock(names.Length() - first)) {
            return;
        }
        const zavStr name = lexer->token;
        // Begun twice: first with -1, so an error while reading the number is still recorded under
        // the name, then with the index, so CutShort can find the block by either.
        BeginBlock(name, -1, lexer);
        const int index = lexer->GetNumber();
        BeginBlock(name, index, lexer);
        zavDict dict;
        const bool whole = ParseBody(lexer, name.c_str(), &dict);
        EndBlock();
        if (!whole) {
            return;
        }
        names.Push(name);
        *entries.Add(name.c_str(), index) = dict;
        // AddKey is given only the name, so the index is written into its node by hand. The file
        // name is stored below in the same two steps; keep both lists in step.
        zavHashList<zavDict>::hashKey_t *byName = entries.AddKey(name.c_str());
        byName->index = index;
        byName->data = dict;
        const zavStr file(zavParser::CurrentFileName());
        *m_files.Add(name.c_str(), index) = file;
        zavHashList<zavStr>::hashKey_t *fileByName = m_files.AddKey(name.c_str());
        fileByName->index = index;
        fileByName->data = file;
    }
}
