// zavPlayer: the one player object. It outlives levels but is a game run's
// (gameRun.h): each run makes him afresh and drops him at its end, so
// nothing one run (or test case) gives him is seen by the next. He holds the
// command of the current tick, the statistics (health, armour, lives, life
// force, secrets, checkpoint), spirit mode, the stored victory warp, the
// weapon actors with the owned list, each weapon's ammunition records and
// the weapon switch, and the lock that takes control away (cinematics,
// death, scripts). The ammunition counts themselves are kept in the game's
// ammunition records (gameDefs, which outlive a run): a new game sets them
// from each weapon's initial amount. His body in the world is the level's
// zavPuppet, which levelPawn holds; taking it links the pawn back to him.
//
//   gamePlayer.TakePawn();              // the map load's end: the pawn's m_pPlayer
//   gamePlayer.NewGameReset();          // a new game (needs the weapon table)
//   gamePlayer.LevelStart();            // after the pawn exists: weapon actors
//   gamePlayer.Tick();                  // every world step, after the objects
//   gamePlayer.SetupView(pawn, view);   // every frame without a cinematic
//   gamePlayer.LevelEnd();              // drops the weapon actors
//   gamePlayer.GiveWeapon(2, 20);       // pickups, cheats, scripts
//
// The game object and the play loop call it directly (command input, the
// level's lifecycle, think and view); it raises HUD messages and the
// automap's zoom as hudEvents, asks for the menus through flowRequests,
// asks for warps, death and shots through levelRequests (all flowEvents.h). What it needs of pieces that sit
// elsewhere or above the game goes through hooks: the scene renderer
// (the game.scene slot) and the pawn's script object (the game.scripts slot).
// The weapon actors are zavPlayerWeapon's, called directly.
// What its pawn and the pickups read and call of it is zavPawnPlayer's
// (the actors'), which it derives from; they reach it only through the
// pawn's m_pPlayer.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/array.h"
#include "game/actors/pawnPlayer.h"
#include "game/base/gameRun.h"
#include "game/base/playerCmd.h"

class zavActor;
class zavActorScript;
class zavDict;
class zavLumpFile;
class zavPlayerWeapon;
class zavPuppet;
class zavRenderView;
class zavStr;
struct ammoInfo_s;
class zavQuat;
struct zavSavePlayerState;

// Weapon fire states (the weapon actor's).
enum zavPlayerWeaponState : int {
    PWS_IDLE = 0,
    PWS_RAISING = 1,
    PWS_LOWERING = 2,
    PWS_FIRING = 3,
    PWS_HOLSTERED = 4,
    PWS_RELEASED = 7,
};

class zavPlayer final : public zavPawnPlayer, public zavRunObject {
public:
    static constexpr int MAX_LIVES = 9;
    static constexpr int COINS_PER_LIFE = 100;
    static constexpr int WEAPON_SWITCH_TICKS = 10;

    zavPlayer();
    ~zavPlayer() = default;
    zavPlayer(const zavPlayer &) = delete;
    zavPlayer &operator=(const zavPlayer &) = delete;

    // --- Think, view and lifecycle (player.cpp) ---
    void Tick();
    // The pawn's eyes; the field of view narrowed by fovNarrowing degrees
    // (the warp's fade).
    void SetupView(zavPuppet *pawn, zavRenderView &view, float fovNarrowing = 0.0f);
    // Fatal without weapons.
    void NewGameReset();
    void RebornReset();
    bool PlaceAtCheckpoint();
    void LevelStart();
    void LevelEnd();
    // The game's start: per-weapon arrays of count entries, then the
    // ammunition tables.
    void SetupWeapons(int count);
    // SetupWeapons with one slot per weapon definition (gameDefs).
    void BuildWeaponSlots();
    // The game's start: empty command and the new-game values (the weapon
    // part only when there are weapons).
    void ResetForNewGame();
    // The game's stop.
    void Shutdown();

    // Links the level's pawn (levelPawn) to this player: its m_pPlayer, what
    // the pawn reads and calls of him. The map load's end, once the pawn exists.
    void TakePawn();

    // Script-visible.
    uint16_t Buttons() const { return cmd.buttons; }

    // --- Inventory (playerInventory.cpp) ---
    int NumWeapons() const { return static_cast<int>(m_pWeapons.Length()); }
    // The weapon actor of the index; null outside the list or before the level start.
    zavActor *Weapon(int index) const;
    // The same as a zavPlayerWeapon; null for any other actor.
    zavPlayerWeapon *WeaponActor(int index) const;
    void SpawnWeapons();
    bool HasWeapon(int index) const;
    // One owned flag a weapon slot, as a save keeps them.
    const zavArray<uint8_t> &WeaponsOwned() const { return weaponOwned; }
    bool GiveWeapon(int index, int amount) override;
    void SelectWeapon(int index);
    void NextWeapon();
    void PrevWeapon();
    void SelectUnderwaterWeapon() override;
    void RestoreLandWeapon() override;
    // The weapon in hand comes up / goes down (nothing without its actor).
    void RaiseWeapon() override;
    void HolsterWeapon() override;
    bool GiveAmmo(ammoInfo_s *ammo, int amount);
    void ConsumeAmmo(int amount);
    int GetAmmo(int index) const;
    int GetAltAmmo(int index) const;
    bool HasAmmo(int index) const;
    bool HasAltAmmo(int index) const;
    bool HasAltAmmo() const { return HasAltAmmo(currentWeapon); }
    bool GiveHealth(int amount, bool limited) override;
    bool GiveArmor(int amount) override;
    // The scripts' "int16 &Armor()" hands them the armour itself: a script
    // that writes it sets the player's armour. Only the script binder
    // reaches it.
    struct ScriptFields {
        static int16_t &Armor(zavPlayer *p) { return p->armor; }
    };
    bool GiveLifeForce(int amount) override;
    // A life lost; false once none is left (the lives counter below 0).
    bool TakeLife();
    int Lives() const { return lives; }
    void StartSpiritMode(float blendOut, float seconds) override;
    void EndSpiritMode(float blend);
    // Spirit mode is on, and the ticks of its blend back at its end.
    bool InSpiritMode() const { return bInSpiritMode; }
    float SpiritBlendOut() const { return spiritualTimeBlendOut; }
    // Spirit mode is switched off at once (the cheat's off), with no blend.
    void CancelSpiritMode();
    int SetCheckpoint(int tag, int unused, int mapId);
    void Victory(int tid = -1, int mapId = -1);
    // The end of the victory cinematic: the stored warp, if any. Always false.
    bool StartVictoryWarp();
    void PrintInfo(FILE *f) const;
    // The pawn's health ceilings ("player.maxHealth", "player.maxExtraHealth").
    int MaxHealth() const;
    int MaxExtraHealth() const;

    // --- Saved state (playerSave.cpp) ---
    // Blocks 6 to 15 of a save game lump (fatal without data or blocks),
    // once the saved map has loaded.
    void RestoreSavedState(const zavLumpFile &lump);
    void GetSavedState(zavSavePlayerState &out) const;

    // --- What the other rooms read ---
    int16_t ExtraHealth() const { return extraHealth; }
    int16_t Secrets() const { return secretCount; }
    int Coins() const { return coins; }
    // The checkpoint he reached (its tag) and its map id; -1 none.
    int Checkpoint() const { return currentCheckpoint; }
    int CheckpointMap() const { return currentCheckpointMap; }
    bool InSaveArea() const { return bEnteredSaveGameSector; }
    // The warp the victory shot's end starts, when one is stored.
    bool VictoryWarpStored() const { return bVictoryWarp; }
    int VictoryWarpTag() const { return victoryWarpTID; }
    int VictoryWarpMap() const { return victoryWarpMapID; }
    // The weapon in hand, the one being switched to (-1 none), the one held
    // before the water (-1 none) and the switch's ticks left.
    int CurrentWeapon() const { return currentWeapon; }
    int PendingWeapon() const { return pendingWeapon; }
    int LandWeapon() const { return prevWeaponOnLand; }
    int WeaponSwitchTime() const { return weaponSwitchTime; }
    bool InfiniteLivesNoticeShown() const { return bInfiniteLivesNotice; }
    // A saved game's record of a weapon he owns; nothing outside the list.
    void SetWeaponOwned(int index, bool owned);
    // Each weapon index's ammunition records, main and alternate (entries
    // may be null), as zavPlayerWeapon::SetupAmmo built them.
    const zavArray<ammoInfo_s *> &AmmoTable() const { return m_ammoTable; }
    const zavArray<ammoInfo_s *> &AltAmmoTable() const { return m_altAmmoTable; }
    void TakeAmmoTables(zavArray<ammoInfo_s *> ammo, zavArray<ammoInfo_s *> alt);

private:
    friend struct zavPlayerTestAccess;

    void ResetValues(bool requireWeapons);
    void ResetSpiritMode();
    // Under water for the weapon rules: water level 3 outside anti-gravity.
    bool PawnUnderwater() const;
    bool UsableUnderwater(int index) const;
    void StepWeapon(int direction);

    zavArray<zavActor *> m_pWeapons;  // one counted actor per weapon index
    int16_t extraHealth;
    int16_t secretCount;
    int32_t coins;
    int32_t currentCheckpoint;
    int32_t currentCheckpointMap;
    bool bEnteredSaveGameSector;
    bool bVictoryWarp;
    int32_t victoryWarpTID;
    int32_t victoryWarpMapID;
    int32_t currentWeapon;
    int32_t pendingWeapon;
    int32_t prevWeaponOnLand;
    int32_t weaponSwitchTime;
    zavArray<uint8_t> weaponOwned;
    // One entry per weapon index (zavPlayerWeapon::SetupAmmo); the records are gameDefs'.
    zavArray<ammoInfo_s *> m_ammoTable;
    zavArray<ammoInfo_s *> m_altAmmoTable;
    // The infinite-lives notice was shown (once per run).
    bool bInfiniteLivesNotice;
    int32_t lives;
    float spiritualTimeBlendOut;
    bool bInSpiritMode;
};

// The game's player object; made afresh by each run (gameRun.h).
extern zavPlayer &gamePlayer;
