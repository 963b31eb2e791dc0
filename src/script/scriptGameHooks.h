// The script system plugged into the game. The game library sits below the
// scripts, so it calls them through hook objects the program installs at
// start-up (ScriptSystem_InstallGameHooks, declared in scriptSystem.h):
//
//   - the game object's script hooks: start-up, level scripts, map script
//     threads, statistics, core functions;
//   - the game's view of the scripts (zavScriptsForGame, the game.scripts
//     slot): actors', the pawn's and weapons' script objects, the pawn's and
//     the weapons' callbacks (the pawn's over the functions below), the
//     animation actions that name a script method;
//
// The script objects' view of the game object (zavScriptObjectGameLocal) and
// the gameplay the script objects zGame, zPlayLoop, zPlayer, zPuppet and
// zWeapon reach (zavScriptGameplayLocal) are the script manager's own.
//
// Main thread only.
#pragma once

#include "game/gameScripts.h"
#include "script/scriptGame.h"

class zavActorScript;
class zavDict;
class zavPuppet;

class zavScriptsForGame final : public zavGameScripts {
public:
    void Init() override;
    void ClearLevelScript() override;
    void DrawStats() override;
    bool CallFunction(const char *decl) override;
    bool LoadLevelScript(const char *file) override;
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override;
    void CallMapScript(int id, zavActor *instigator) override;
    void UpdateScriptThreads() override;
    zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) override;
    bool CallAnimActionScript(zavActorScript *object, const animAction_s &action, zavActor *owner) override;
    zavActorScript *CreatePlayerScript(zavPuppet *owner, const zavStr &className) override;
    void OnPickup(zavActorScript *script, zavActor *pickup) override;
    bool OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount) override;
    void OnEnterWater(zavActorScript *script) override;
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) override;
    void OnBeginFire(zavActorScript *script) override;
    void OnFire(zavActorScript *script) override;
    void OnEndFire(zavActorScript *script) override;
    void OnLower(zavActorScript *script) override;
    void OnRaise(zavActorScript *script) override;
    void OnHoldster(zavActorScript *script) override;
};

// The player kind of script object ("(zPuppet@)" factory) for the pawn.
zavActorScript *ScriptSystem_CreatePlayerScript(zavPuppet *owner, const zavStr &className);
// The player kind's callbacks; nothing (OnArmorDamage: true) for a script
// object of another kind.
void ScriptSystem_OnPickup(zavActorScript *script, zavActor *pickup);
bool ScriptSystem_OnArmorDamage(zavActorScript *script, zavActor *instigator, zavDict *def, int amount);
void ScriptSystem_OnEnterWater(zavActorScript *script);

// Empties every slot ScriptSystem_InstallGameHooks filled.
void ScriptSystem_RemoveGameHooks();

// What scripts reach of gameplay. Fields of the pawn and weapon methods go to
// the actor only when it is of that class; for any other actor the pawn's
// fields are scratch values of this object, a weapon's position is the
// actor's own (or the offset as it is) and nothing fires.
class zavScriptGameplayLocal : public zavScriptGameplay {
public:
    // --- zGame ---
    zavDict *GameVariables() override;
    void PlaySound(const zavStr &shader) override;
    void Restart() override;
    void PrintLine(const char *text, int line, int ticks) override;
    void PrintHelp(const char *text, bool endGame) override;
    void ChangeMap(const char *name) override;
    void ShowMenu(int menu) override;
    int GetMapNumberFromName(const char *name) override;
    int GetCurrentMapID() override;
    int NumHubs() override;
    void HubKeyInfo(int hub, int &a, int &b, int &c) override;
    zavFx *SpawnFx(const zavStr &file, zavWorldObject *source, const zavVec3 &velocity, const zavVec3 &position,
                   const zavQuat &rotation, zavSector *sector) override;

    // --- zPlayLoop ---
    int PlayLoopTicks() override;
    void TagActorForBossBar(zavActor *actor) override;
    void RemoveBossActor() override;
    void CheckKeys() override;
    void PlayLoopChangeMap(const char *name) override;
    void StartWarp(zavActor *actor, int a, int b) override;
    void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId) override;
    void HandlePlayerDeath(bool loseLife) override;

    // --- zPlayer ---
    uint16_t Buttons() override;
    zavActor *PlayerPuppet() override;
    int NumWeapons() override;
    void ConsumeAmmo(int amount) override;
    int GetAmmo(int weapon) override;
    int GetAltAmmo(int weapon) override;
    bool HasAmmo(int weapon) override;
    bool HasAltAmmo(int weapon) override;
    bool HasWeapon(int weapon) override;
    int CurrentWeapon() override;
    bool GiveWeapon(int weapon, int ammo) override;
    void SetLocked(bool locked) override;
    bool Locked() override;
    int16_t &Armor() override;
    void Victory(int a, int b) override;

    // --- zPuppet ---
    float &ViewHeight(zavActor *puppet) override;
    float &RecoilPitch(zavActor *puppet) override;
    float LandingViewOffset(zavActor *puppet) override;
    uint32_t &PlayerFlags(zavActor *puppet) override;

    // --- zWeapon ---
    zavVec3 TransformToOwnerPosition(zavActor *weapon) override;
    zavVec3 TransformToOwnerPosition(zavActor *weapon, const zavVec3 &offset) override;
    void FireProjectile(zavActor *weapon, const zavStr &file, float x, float y, float z, bool flag) override;

private:
    // What a script writes to the pawn's fields of another actor.
    float m_scratchViewHeight = 0.0f;
    float m_scratchRecoilPitch = 0.0f;
    uint32_t m_scratchPlayerFlags = 0;
};
