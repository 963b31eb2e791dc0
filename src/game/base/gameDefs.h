// zavGameDefs: the game's definitions, read from "defs/" at start-up (actors,
// weapons, maps, boss warps, environments, animation actions, ammunition,
// damage, footsteps, head tracking), the file lookup that turns numbers in
// maps and animations into sound, music and effect files, and the
// ammunition and environment tables built from them.
//
//   gameDefs.LoadDefinitions();                       // game start-up
//   gameDefs.BuildAmmoTable();                        // once they are read
//   const zavDict *d = gameDefs.GetDamageDef("fire"); // null when none
//
// Main thread only.
//
// Not run state: read at start-up, they outlive every game run (gameRun.h).
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/declManager.h"
#include "framework/dict.h"
#include "framework/hashList.h"
#include "framework/missingNames.h"
#include "framework/str.h"

class zavLexer;

// One ammunition kind of "defs/ammoInfo.txt".
struct ammoInfo_s {
    int32_t amount = 0;  // the player's count
    int32_t max = 1;
    int32_t unused = 0;
    int32_t maxBackpack = 1;  // the limit with the backpack
    float offset = 0.0f;
    float yoffset = 0.0f;
    float iconWidth = 0.0f;
    float iconHeight = 0.0f;
    zavStr icon;
};

// One environment of "defs/environmentInfo.txt": ambient sounds and reverb.
struct zavEnvironmentInfo {
    int32_t randomFactor = 0;
    int32_t reverbType = -1;
    zavArray<zavStr> sounds;
};

// The weapon definitions; one player weapon slot each.
inline constexpr const char *WEAPON_DEFINITIONS = "defs/weaponInfo.txt";

class zavGameDefs {
public:
    // File lookup numbers from outside data stop here.
    static constexpr int MAX_FILE_LOOKUP = 65536;

    zavGameDefs() = default;
    ~zavGameDefs();
    zavGameDefs(const zavGameDefs &) = delete;
    zavGameDefs &operator=(const zavGameDefs &) = delete;

    // --- Definitions (the game's Init) ---
    // Every table of "defs/" and the file lookup; a second load starts over.
    void LoadDefinitions();
    // "defs/fileLookup.txt": "Sounds", "Music" and "Fx" blocks of
    // "$N = \"file\"" entries.
    void LoadFileLookup(const char *fileName);
    // The same over an open lexer (appends to the lists; the caller closes it).
    void ParseFileLookup(zavLexer *lexer);
    zavIndexDefManager &ActorDefs() { return m_actorDefs; }
    zavIndexDefManager &WeaponDefs() { return m_weaponDefs; }
    zavIndexDefManager &MapDefs() { return m_mapDefs; }
    zavIndexDefManager &BossWarpDefs() { return m_bossWarpDefs; }
    zavIndexDefManager &EnvironmentDefs() { return m_environmentDefs; }
    // Animation action definitions by action type ("defs/animActions.txt").
    zavIndexDefManager &AnimActionDefs() { return m_animActionDefs; }
    zavDefManager &AmmoDefs() { return m_ammoDefs; }
    zavDefManager &DamageDefs() { return m_damageDefs; }
    zavDefManager &FootstepDefs() { return m_footstepDefs; }
    zavDefManager &HeadTrackDefs() { return m_headTrackDefs; }
    // The damage definition of that name, or null.
    zavDict *GetDamageDef(const char *name) const { return name != nullptr ? m_damageDefs.Find(name) : nullptr; }
    // The file lookup lists, indexed by number; unset entries are empty.
    zavArray<zavStr> &SoundLookup() { return m_soundLookup; }
    const zavArray<zavStr> &SoundLookup() const { return m_soundLookup; }
    zavArray<zavStr> &MusicLookup() { return m_musicLookup; }
    zavArray<zavStr> &FxLookup() { return m_fxLookup; }
    // Entry index of the Sounds list; null when it has none (or an empty
    // one): a warning names the index and asker (null: "the game") once per
    // index, until the list is read again.
    const zavStr *SoundEntry(int index, const char *asker);
    // The game's stop: every definition, list and table goes. Their nodes
    // live in the "static" heap, which the quit purges without running
    // destructors: what the dictionaries hold would be lost.
    void Clear();

    // --- Tables (the game's Start) ---
    void BuildAmmoTable();
    void BuildEnvironmentTable();
    ammoInfo_s *FindAmmo(const char *name) const { return m_ammoTable.Find(name); }
    zavArray<zavEnvironmentInfo> &Environments() { return m_environmentList; }

private:
    // Every block of the definition managers.
    void ClearDefinitions();

    zavIndexDefManager m_actorDefs;
    zavIndexDefManager m_weaponDefs;
    zavIndexDefManager m_mapDefs;
    zavIndexDefManager m_environmentDefs;
    zavIndexDefManager m_animActionDefs;
    zavIndexDefManager m_bossWarpDefs;
    zavDefManager m_ammoDefs;
    zavDefManager m_damageDefs;
    zavDefManager m_footstepDefs;
    zavDefManager m_headTrackDefs;
    zavArray<zavStr> m_soundLookup;
    zavArray<zavStr> m_musicLookup;
    zavArray<zavStr> m_fxLookup;
    zavMissingNames m_missingSounds{1024, "Sound lookup", "sound ids without an entry named",
                                    "it plays no sound (the Sounds list of defs/fileLookup.txt has no such entry)"};
    zavArray<zavEnvironmentInfo> m_environmentList;
    zavHashList<ammoInfo_s> m_ammoTable;
};

extern zavGameDefs gameDefs;
