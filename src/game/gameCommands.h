// The gameplay console commands: cheats, debug toggles, definition listings,
// map and warp requests, save and load, and the menu navigation commands.
//
// The commands check their arguments, print their texts and count cheats;
// what they act on (the game object, the player, the play loop, the save
// games) is reached through zavGameCommandLink, which the game object installs
// with Game_SetCommandLink. Until then the stand-in below is in place: no
// level and no player; it keeps its own cheat word, cheats-used flag and pause.
// The menu commands go through the menu game link (menu/menuGameLink.h).
//
//   Cmd_Execute("god");                 // in a level: toggles god mode
//   Cmd_Execute("menu_select 1");       // Menu_GameLink() flags |= MCF_SELECT_RELEASED
//   if (gameCommandFlags.freezeObjects) { ... }
//
// Main thread only.
#pragma once

#include <cstdint>

class zavDefManager;
class zavDict;

// Display and debug switches toggled by their commands; the game object and
// the play loop read them.
struct zavGameCommandFlags {
    bool statSound = false;      // "statsound": sound statistics
    bool statObject = false;     // "statobject": object statistics
    bool freezeObjects = false;  // "freezeobjects": objects do not think
    bool statPlayLoop = false;   // "statplayloop": play-loop statistics
};
extern zavGameCommandFlags gameCommandFlags;

// One of a weapon's ammunition counters: null amount when the weapon has none.
struct zavAmmoRef {
    int32_t *amount = nullptr;
    int32_t max = 0;
    int32_t maxBackpack = 0;     // the limit with the backpack
};

class zavGameCommandLink {
public:
    virtual ~zavGameCommandLink() = default;

    // --- Game state ---
    virtual int GameState();                   // GS_ value; stand-in GS_NONE
    virtual bool HasPlayer() { return false; }
    virtual bool Paused() { return m_paused; }
    virtual void SetPaused(bool paused) { m_paused = paused; }
    // Target game speed, already clamped to 0..1.
    virtual void SetGameSpeed(float /*speed*/) {}

    // --- Cheats ---
    // The game's cheat flag word (GCF_ bits of gameLocal.h).
    virtual uint32_t CheatFlags() { return m_cheatFlags; }
    virtual void SetCheatFlags(uint32_t flags) { m_cheatFlags = flags; }
    // Set on the first cheat; disables achievements, kept in save games.
    virtual bool CheatsUsed() { return m_cheatsUsed; }
    virtual void SetCheatsUsed(bool used) { m_cheatsUsed = used; }

    // --- Definitions and game variables (null while absent) ---
    virtual const zavDefManager *AmmoDefs() { return nullptr; }
    virtual const zavDefManager *WeaponDefs() { return nullptr; }
    virtual const zavDefManager *ActorDefs() { return nullptr; }
    virtual zavDict *GameVariables() { return nullptr; }
    // Map entry n of the map definitions; boss-warp entry n.
    virtual const zavDict *MapDef(int /*index*/) { return nullptr; }
    virtual const zavDict *BossWarpDef(int /*index*/) { return nullptr; }
    virtual int HubCount() { return 0; }
    // hub is below HubCount().
    virtual void SetHubKeys(int /*hub*/, int32_t /*keyBits*/, int32_t /*remainingKeys*/) {}

    // --- Maps ---
    // In a level: the play loop's fade-out and pending map.
    virtual void PlayLoopChangeMap(const char * /*map*/) {}
    // Outside a level: pending map name and pending state GS_LOADMAP.
    virtual void RequestMap(const char * /*map*/) {}
    // Warp to the warp point warpTid of the hub map with that id.
    virtual void WarpToMap(int /*mapId*/, int /*warpTid*/) {}
    // Warp to map mapNum of hub hubId (below HubCount(); mapNum >= 0 but
    // unchecked against the hub's maps), warp point warpTid.
    virtual void WarpToBoss(int /*hubId*/, int /*mapNum*/, int /*warpTid*/) {}
    // The credits map, with a fade.
    virtual void StartCredits(const char * /*map*/) {}

    // --- Player (only called in a level) ---
    virtual int SectorCount() { return 0; }
    // sector -1 keeps the current one; yaw is in -pi..pi; all finite.
    virtual void MovePlayer(const float /*origin*/[3], int /*sector*/, float /*yaw*/, float /*pitch*/,
                            float /*roll*/) {}
    // Both return the new state.
    virtual bool ToggleNoClip() { return false; }
    virtual bool ToggleGod() { return false; }
    virtual int WeaponCount() { return 0; }
    // weapon is below WeaponCount() in the calls below.
    virtual void GiveWeapon(int /*weapon*/, int /*ammo*/) {}
    virtual bool OwnsWeapon(int /*weapon*/) { return false; }
    virtual int CurrentWeapon() { return -1; }
    virtual void SwitchWeapon(int /*weapon*/) {}
    virtual zavAmmoRef WeaponAmmo(int /*weapon*/, bool /*alternate*/) { return zavAmmoRef(); }
    virtual bool HasBackpack() { return false; }
    virtual void HudMessage(const char * /*text*/) {}
    virtual void RefreshKeyDisplay() {}
    // The camera runs no cinematic.
    virtual bool CameraNormal() { return true; }
    virtual void ToggleAutomap() {}

    // --- Save games (slot 0..15) ---
    virtual void SaveGame(int /*slot*/) {}
    virtual void LoadGame(int /*slot*/) {}

private:
    uint32_t m_cheatFlags = 0;
    bool m_cheatsUsed = false;
    bool m_paused = false;
};

// Installs the game's link; null puts the stand-in back.
void Game_SetCommandLink(zavGameCommandLink *link);
zavGameCommandLink &Game_CommandLink();

// Counts a cheat: the first prints the achievements warning and sets the
// cheats-used flag; later ones print nothing.
void Game_UseCheat();
