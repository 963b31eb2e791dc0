// The gameplay console commands: cheats, debug toggles, definition listings,
// map and warp requests, save and load, and the menu navigation commands.
//
// The commands check their arguments, print their texts and count cheats;
// what they act on (the game object, the player, the play loop, the save
// games) is reached through zavGameCommandLink, which the program's wiring
// installs with Game_SetCommandLink.
// The menu commands act on the game object's menu stack and flag word.
//
//   Cmd_Execute("god");                 // in a level: toggles god mode
//   Cmd_Execute("menu_select 1");       // the game's menu flags |= MCF_SELECT_RELEASED
//   if (gameCommandFlags.freezeObjects) { ... }
//
// Cheat toggles show their state on the heads-up display, not the console;
// usage texts and listings go to the console. "In a level" below means the
// game state is GS_LEVEL and the player has a pawn; some commands need only
// GS_LEVEL. Main thread only.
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
    int32_t maxBackpack = 0;  // the limit with the backpack
};

// Heads-up display ticks of a cheat's on/off text.
constexpr int CHEAT_MESSAGE_TICKS = 120;

class zavGameCommandLink {
public:
    virtual ~zavGameCommandLink() = default;

    // --- Game state ---
    virtual int GameState() = 0;  // GS_ value
    virtual bool HasPlayer() = 0;
    // The play loop's pause: no world step while set.
    virtual bool Paused() = 0;
    virtual void SetPaused(bool paused) = 0;
    // Target game speed, already clamped to 0..1, with blend 4.0.
    virtual void SetGameSpeed(float speed) = 0;
    // Target game speed and blend back to 1.0 (the end of spirit mode).
    virtual void ResetGameSpeed() = 0;

    // --- Cheats ---
    // The game's cheat flag word (GCF_ bits of gameLocal.h).
    virtual uint32_t CheatFlags() = 0;
    virtual void SetCheatFlags(uint32_t flags) = 0;
    // Set on the first cheat; disables achievements, kept in save games.
    virtual bool CheatsUsed() = 0;
    virtual void SetCheatsUsed(bool used) = 0;

    // --- Definitions and game variables (null while absent) ---
    virtual const zavDefManager *AmmoDefs() = 0;
    virtual const zavDefManager *WeaponDefs() = 0;
    virtual const zavDefManager *ActorDefs() = 0;
    virtual zavDict *GameVariables() = 0;
    // Map entry n of the map definitions; boss-warp entry n.
    virtual const zavDict *MapDef(int index) = 0;
    virtual const zavDict *BossWarpDef(int index) = 0;
    virtual int HubCount() = 0;
    // hub is below HubCount(): the key bits are ORed into the hub's, its
    // remaining keys set.
    virtual void SetHubKeys(int hub, int32_t keyBits, int32_t remainingKeys) = 0;
    // Both persistent masks of map mapNum of hub hub (below HubCount(); mapNum
    // >= 0, checked against the hub's maps by the link) cleared.
    virtual void ClearMapPersistence(int hub, int mapNum) = 0;

    // --- Maps ---
    // In a level: the play loop's fade-out and pending map.
    virtual void PlayLoopChangeMap(const char *map) = 0;
    // Outside a level: pending map name and pending state GS_LOADMAP.
    virtual void RequestMap(const char *map) = 0;
    // Only in a level. Warp of the pawn to the warp point warpTid of the hub
    // map with that id (zavPlayLoop::StartWarp: nothing unless the pawn is in
    // a sector and warpTid is not the warp in progress).
    virtual void WarpToMap(int mapId, int warpTid) = 0;
    // The same to the map id of map mapNum of hub hubId (below HubCount();
    // mapNum >= 0 but unchecked against the hub's maps).
    virtual void WarpToBoss(int hubId, int mapNum, int warpTid) = 0;
    // Only in GS_LEVEL: unless a map load is pending, the camera's fade
    // (StartCinematic 0x40, or 0x42 when no cinematic runs or the camera's
    // flags hold 0x2) and the map as the play loop's pending map.
    virtual void StartCredits(const char *map) = 0;

    // --- Player (only called in a level unless said) ---
    virtual int SectorCount() = 0;
    // The pawn to origin, into sector (-1 keeps the current one, else relinked
    // there), angles in -pi..pi, all finite; sets PF_FLY.
    virtual void MovePlayer(const float origin[3], int sector, float yaw, float pitch, float roll) = 0;
    // Both flip the pawn's flag (PF_NOCLIP, PF_GOD) and return the new state.
    // Off: the pawn finds its sector again (UpdateSectorAtPosition). On: its
    // velocity zeroed; no-clip also ends a climb and raises the weapon again.
    virtual bool ToggleNoClip() = 0;
    virtual bool ToggleGod() = 0;
    // PF_FLY to match: on zeroes the velocity, off lets the pawn find its
    // sector again.
    virtual void SetPlayerFly(bool on) = 0;
    // PF_GOD to match.
    virtual void SetPlayerGod(bool on) = 0;
    // Any time: the player object's show-enemies and map-all bytes.
    virtual void SetPlayerShowEnemies(bool on) = 0;
    virtual void SetPlayerMapAll(bool on) = 0;
    // In GS_LEVEL (pawn or not): the player's spirit mode flag; the clear
    // also zeroes spiritualTime and spiritualTimeBlendOut.
    virtual bool PlayerInSpiritMode() = 0;
    virtual void ClearPlayerSpiritMode() = 0;
    // In GS_LEVEL: zavWorldLocal::SetStaticMeshDebugColors.
    virtual void SetStaticMeshDebugColors(bool on) = 0;
    virtual int WeaponCount() = 0;
    // weapon is below WeaponCount() in the calls below.
    virtual void GiveWeapon(int weapon, int ammo) = 0;
    virtual bool OwnsWeapon(int weapon) = 0;
    virtual int CurrentWeapon() = 0;
    virtual void SwitchWeapon(int weapon) = 0;
    virtual zavAmmoRef WeaponAmmo(int weapon, bool alternate) = 0;
    virtual bool HasBackpack() = 0;
    // Any time: translated, then on the heads-up display for ticks.
    virtual void HudMessage(const char *text, int ticks) = 0;
    virtual void RefreshKeyDisplay() = 0;
    // In GS_LEVEL: the camera's cinematic state is below 1; the player
    // object's automap-shown byte.
    virtual bool CameraNormal() = 0;
    virtual void ToggleAutomap() = 0;

    // --- Save games (slot 0..15) ---
    virtual void SaveGame(int slot) = 0;
    virtual void LoadGame(int slot) = 0;
};

// Borrowed; the program's wiring installs the game's (gameLinks.h).
void Game_SetCommandLink(zavGameCommandLink *link);
// The installed link; checked: a command needs one.
zavGameCommandLink &Game_CommandLink();

// Counts a cheat: the first prints the achievements warning and sets the
// cheats-used flag; later ones print nothing.
void Game_UseCheat();
