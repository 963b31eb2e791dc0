// zavFxManager: the one keeper of particle effects. It reads effect files
// (".zfx") the first time they are asked for and keeps every parsed file for
// the rest of the run, keyed by the name exactly as the caller spells it.
//
//   fxFile_s *file = fxManager.Load("fx/sparks.zfx");   // never null
//   if (!file->bLoaded) { /* missing: no entries, and it is not tried again */ }
//
// The file:
//   fx [2] = {
//       { scale = 1.5 lifeTime = 30 bBlood = 1 whiteColor = { 1 0.5 0 }
//         sprite = "smoke" onImpact { fx = "fx/puff.zfx" [3] { sound = "hit_stone" } } }
//       { }
//   }
// Anything outside an "fx" block is skipped; a later block replaces the entries
// of an earlier one. Syntax errors are fatal parser errors naming the file,
// line and column; an unknown damage class is a warning. Sprites, shader
// programs and lens flares are resolved while the file loads, trails later by
// name. Main thread only.
#pragma once

#include "framework/hashList.h"
#include "framework/lexer.h"
#include "framework/str.h"
#include "game/fxFile.h"

class zavDefManager;

class zavFxManager {
public:
    static constexpr int NUM_KEYWORDS = 93;
    // Slots of every event but onImpact.
    static constexpr int EVENT_SLOTS = 1;

    zavFxManager() = default;
    zavFxManager(const zavFxManager &) = delete;
    zavFxManager &operator=(const zavFxManager &) = delete;

    // The cached file of that name (whether it loaded or not), else a new
    // cached entry read from the file; a missing file leaves the entry empty
    // and not loaded. Never null.
    fxFile_s *Load(const zavStr &fileName);
    fxFile_s *Load(const char *fileName);
    // The cached file of that name, or null; reads nothing.
    fxFile_s *FindCached(const char *fileName) const;
    int NumCached() const;
    // Frees every cached file (tests, and the end of the run).
    void Shutdown();

    // Reads the text of the current lexer into file to its end, closes the
    // lexer and sets bLoaded.
    void Parse(fxFile_s &file, zavLexer *lex);
    // Reads one event block, "{" to "}", into numSlots slots.
    void ParseEvent(fxEvent_s *slots, int numSlots, zavLexer *lex);

    // Stand-in until gameplay owns the damage definitions of
    // "defs/damageInfo.txt": the table event "damageClass" names are looked up
    // in. Null (the start) makes every damage class unknown.
    void SetDamageDefinitions(const zavDefManager *defs) { m_damageDefs = defs; }

    // The keyword table (NUM_KEYWORDS rows ended by id -1), for the tools.
    static const zavKeyword *Keywords();

    // Effect objects (the draw list, the free pool, spawning) extend this
    // class beside the file cache.

private:
    void ParseEntry(fxInfo_s &info, zavLexer *lex);

    zavHashList<fxFile_s> m_files;
    const zavDefManager *m_damageDefs = nullptr;
};

// The one global manager.
extern zavFxManager fxManager;
