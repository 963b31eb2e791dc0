// Definition managers: named blocks of key/value pairs read from text files.
//
// A definition file holds blocks "name { key value key value ... }"; each
// block becomes one zavDict, found by its name (zavDefManager) or also by a
// number given after the name (zavIndexDefManager: "name 3 { ... }"). A later
// block of the same name or number hides an earlier one; the names list keeps
// every block name in file order, duplicates included.
//
//   zavDefManager ammo;
//   ammo.LoadFile("defs/ammoInfo.txt");         // a missing file is skipped
//   if (zavDict *d = ammo.Find("shells")) { int n; d->GetInt("max", n); }
//
//   zavIndexDefManager weapons;
//   weapons.LoadDirectory("defs/actors/");      // every listed ".txt" file
//   zavDict *w = weapons.GetEntry(3);
//
// A syntax error is a warning naming the file, line and column: the blocks
// read whole before it are kept, the rest of that file is refused. The block
// it cut short is remembered (CutShort names its file and line), so a user of
// that name or number can refuse it instead of taking it for undefined. A brace
// where a name, key or value belongs (a block left open or closed twice) is
// one; other tokens between blocks are passed over. Counts are
// capped (keys per block, blocks per file, blocks in all) with a warning
// naming the file: what lies past a cap is dropped. A quit signal stops a
// load between two keys; what was read whole stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/array.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/str.h"

class zavLexer;

class zavDefManager {
public:
    // Far above what the game's own files or a reasonable mod hold.
    static constexpr unsigned MAX_KEYS_PER_BLOCK = 16384;
    static constexpr unsigned MAX_BLOCKS_PER_FILE = 16384;
    static constexpr unsigned MAX_BLOCKS = 65536;
    static constexpr unsigned MAX_KEYS = 1u << 20;  // in all blocks together

    zavDefManager() = default;
    // The nodes live in the "static" heap, purged at quit without running
    // destructors: an owner calls Clear when done, or what they hold is lost.
    ~zavDefManager();
    zavDefManager(const zavDefManager &) = delete;
    zavDefManager &operator=(const zavDefManager &) = delete;

    void LoadFile(const char *fileName);
    // The game's own copy of the file (zavPakFile::OpenOwnFile), for a reader
    // that cannot use the player's.
    void LoadOwnFile(const char *fileName);
    void LoadDirectory(const char *dir);
    virtual void Parse(zavLexer *lexer);

    zavDict *Find(const char *name) const { return entries.Find(name); }
    const zavArray<zavStr> &GetNames() const { return names; }
    const zavHashList<zavDict> &GetEntries() const { return entries; }
    // Deletes every block.
    void Clear();
    // "file, line N" of the block of that name (or, in an index manager, that
    // number) a syntax error cut short, or null; a whole block of the same
    // name or number read later hides it.
    const char *CutShort(const char *name) const;
    const char *CutShort(int index) const;
    // The file the block of that name (or number) was read from, or null.
    const char *FileOf(const char *name) const;
    const char *FileOf(int index) const;
    // The name of the block read into def, or null when def is none of this
    // manager's (a walk of every block: for warnings).
    const char *NameOf(const zavDict *def) const;

protected:
    // A syntax error when the lexer's token is a brace.
    static void RefuseBrace(const zavLexer *lexer, const char *where);
    // Passes over a block body whose "{" is the current token.
    static void SkipBody(zavLexer *lexer);
    // Reads "{ key value ... }" of the block blockName into the dictionary;
    // false when a quit signal stopped it. Keys past a cap are dropped with
    // one warning naming the file, the block and the cap.
    bool ParseBody(zavLexer *lexer, const char *blockName, zavDict *dict);
    // The cap that one more block would pass ("more than ..."), or null.
    // blocksInFile counts the blocks of the file kept so far.
    const char *CapReached(unsigned blocksInFile, char *buf, size_t bufSize) const;
    // Whether one more block of the file being parsed may be kept: false,
    // after a warning naming the file, once a cap is reached or a quit signal
    // has come.
    bool MayAddBlock(unsigned blocksInFile) const;
    // Parses and closes the lexer, recovering from a syntax error.
    // Its warnings name the file and where it came from: source, or the
    // package (or loose file) OpenFile reads it from when source is null.
    void ParseFile(zavLexer *lexer, const char *fileName, const char *source = nullptr);
    // ParseFile over a block of the "static" heap as OpenFile gives it.
    void ParseBlock(const char *fileName, uint8_t *data, int size, const char *source = nullptr);

    // The block being read: remembered as cut short when a syntax error
    // stops the file inside it.
    void BeginBlock(const zavStr &name, int index, const zavLexer *lexer);
    void EndBlock() { m_bReading = false; }
    // Held over a Parse: a block still being read when it ends was cut short.
    class BlockGuard {
    public:
        explicit BlockGuard(zavDefManager &defs) : m_defs(defs) {}
        ~BlockGuard();
        BlockGuard(const BlockGuard &) = delete;
        BlockGuard &operator=(const BlockGuard &) = delete;

    private:
        zavDefManager &m_defs;
    };

    zavHashList<zavDict> entries;
    zavArray<zavStr> names;
    unsigned m_keys = 0;  // kept in all blocks
    // Each block's file, keyed as entries are.
    zavHashList<zavStr> m_files;

private:
    struct cutShort_s {
        zavStr name;
        int index = -1;
        zavStr where;
    };
    zavArray<cutShort_s> m_cutShort;
    cutShort_s m_reading;
    bool m_bReading = false;
};

class zavIndexDefManager : public zavDefManager {
public:
    void Parse(zavLexer *lexer) override;
    zavDict *GetEntry(int index) const { return entries.FindByIndex(index); }
};
