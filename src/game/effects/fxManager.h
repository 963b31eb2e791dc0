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

#include "framework/countCap.h"
#include "framework/cvar.h"
#include "framework/hashList.h"
#include "framework/lexer.h"
#include "framework/linkList.h"
#include "framework/stack.h"
#include "framework/str.h"
#include "game/effects/fxFile.h"

class zavDefManager;
class zavFx;
class zavGameObject;
class zavWorldObject;
struct zavSector;

class zavFxManager {
public:
    static constexpr int NUM_KEYWORDS = 93;
    // Slots of every event but onImpact.
    static constexpr int EVENT_SLOTS = 1;

    // Destroying it frees the pool's storage only: at exit the effects
    // themselves may already be gone with their heap.
    zavFxManager() = default;
    zavFxManager(const zavFxManager &) = delete;
    zavFxManager &operator=(const zavFxManager &) = delete;

    // The cached file of that name (whether it loaded or not), else a new
    // cached entry read from the file; a missing file leaves the entry empty
    // and not loaded, and so does a damaged one of which the game's own
    // package has no readable copy. Never null.
    fxFile_s *Load(const zavStr &fileName);
    fxFile_s *Load(const char *fileName);
    // The cached file of that name, or null; reads nothing.
    fxFile_s *FindCached(const char *fileName) const;
    int NumCached() const;
    // Frees every cached file (tests, and the end of the run). Effects still
    // alive lose their definition and end on their next tick; pooled effects
    // are freed.
    void Shutdown();

    // Reads the text of the current lexer into file to its end, closes the
    // lexer and sets bLoaded.
    void Parse(fxFile_s &file, zavLexer *lex);
    // Parse with a syntax error as a warning: false, the lexer closed and the
    // file left empty and not loaded.
    bool ReadFile(fxFile_s &file, zavLexer *lex);
    // Reads one event block, "{" to "}", into numSlots slots.
    void ParseEvent(fxEvent_s *slots, int numSlots, zavLexer *lex);

    // The game's damage definitions ("defs/damageInfo.txt", set by the game
    // object's Init): the table event "damageClass" names are looked up in.
    // Null (the start) makes every damage class unknown.
    void SetDamageDefinitions(const zavDefManager *defs) { m_damageDefs = defs; }

    // The keyword table (NUM_KEYWORDS rows ended by id -1), for the tools.
    static const zavKeyword *Keywords();

    // Live effects of one definition beyond this are not spawned (projectiles
    // and bullets excepted).
    static constexpr int MAX_LIVE_PER_DEFINITION = 200;
    // Squared 204.8 units: the near/far line of bNoSpawnNear and bNoSpawnFar.
    static constexpr float NEAR_DIST_SQ = 41943.035f;

    // Missing effect files kept (each named once); past this many a missing
    // name is not kept, and one warning says so.
    static constexpr int MAX_MISSING_FILES_KEPT = 1024;
    // What every spawn may have made, whoever asks (a script, a weapon, a
    // map's emitter, an effect's child; each of a definition's instances
    // counts): effects alive in all, far above what a level shows;
    // projectiles and bullets alive, each of which sweeps past every other
    // in its sectors on every tick. Each definition is held to
    // MAX_LIVE_PER_DEFINITION besides (projectiles and bullets excepted).
    static constexpr int MAX_LIVE_FX = 8192;
    static constexpr int MAX_LIVE_PROJECTILES = 256;
    // Whether one more effect of def may be made now; past MAX_LIVE_FX or
    // MAX_LIVE_PROJECTILES one warning naming the cap.
    bool RoomForOne(const fxInfo_s &def);
    // Whether a script's spawn of the file may go ahead: not when every
    // definition of it held to MAX_LIVE_PER_DEFINITION is full (one warning).
    bool RoomForScriptFx(const char *fileName);
    // Projectiles and bullets made and not yet gone.
    int NumLiveProjectiles() const { return m_liveProjectiles; }
    // An effect counted in its definition's liveCount has gone.
    void CountGone(fxInfo_s &def);
    // Effects made and not back in the pool.
    int NumLiveFx() const;

    // Spawns the file's definitions that pass the spawn rules at position;
    // the last effect allocated, or null when none was.
    zavFx *Spawn(const zavStr &fileName, zavWorldObject *source, const zavVec3 &velocity, const zavVec3 &position,
                 const zavQuat &rotation, zavSector *sector, zavWorldObject *parent, bool bloodAllowed);
    // A pooled effect, else a new one made by class name (fatal when that fails).
    zavFx *AllocFx();
    // Back to the pool; the game's object tick calls it for released effects.
    void FreeFx(zavFx *fx);
    // Removes (marks stale) every effect of the draw list.
    void RemoveAll();
    // The two pool lines of the statistics overlay while statfx is on.
    void DrawStats();
    // Game start: an empty draw list and an empty pool (pooled effects are freed).
    void ResetObjects();
    // Hands released zavFx objects of the game's object tick to FreeFx.
    // AllocFx installs it the first time; harmless to repeat.
    static void InstallPool();

    zavLinkList<zavFx> &DrawList() { return m_drawList; }
    // Pool storage (the first release takes 128 slots, then it doubles, so
    // releasing n effects costs O(n)) and effects waiting in it.
    unsigned PoolSize() const { return m_freeFx.Length(); }
    unsigned NumFreeFx() const { return m_freeFx.CurrentLength(); }

    bool PerPolyCollision() const { return m_bPerPolyCollision; }
    void SetPerPolyCollision(bool on) { m_bPerPolyCollision = on; }
    bool StatFx() const { return m_bStatFx; }
    void ToggleStatFx() { m_bStatFx = !m_bStatFx; }

private:
    // Frees the pooled effects and the pool storage.
    void FreePool();

    void ParseEntry(fxInfo_s &info, zavLexer *lex);

    zavHashList<fxFile_s> m_files;
    // Missing files kept in m_files; past the cap a missing name gets
    // m_unkept, refilled each time.
    int m_missingKept = 0;
    fxFile_s m_unkept;
    zavCountCap m_missingCap{MAX_MISSING_FILES_KEPT, "zavFxManager::Load", "missing effect files kept"};
    const zavDefManager *m_damageDefs = nullptr;

    zavLinkList<zavFx> m_drawList;
    zavStack<zavFx *> m_freeFx;
    bool m_bPerPolyCollision = false;
    bool m_bStatFx = false;
    int m_liveProjectiles = 0;
    zavCountCap m_fxCap{MAX_LIVE_FX, "zavFxManager::Spawn", "effects alive"};
    zavCountCap m_projectileCap{MAX_LIVE_PROJECTILES, "zavFxManager::Spawn", "projectiles and bullets alive"};
    zavCountCap m_definitionCap{MAX_LIVE_PER_DEFINITION, "SpawnFx",
                                "effects of one definition alive when a script asks"};
};

// The one global manager.
extern zavFxManager fxManager;
