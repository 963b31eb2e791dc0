// An explicit fake of the gameplay scripts reach (zGame, zPlayLoop, zPlayer,
// zPuppet, zWeapon), for tests that run scripts without the game: no map
// table, no hubs, no player, no weapons, tick 0; what scripts print, play or
// spawn goes nowhere. The player's lock and armour and the pawn's fields
// are values of the fake itself, which scripts may read back. Tests derive
// from it to record or answer what they check.
//
//   zavFakeScriptGameplay gameplay;
//   scriptManager.SetGameplay(&gameplay);
//   ...
//   scriptManager.SetGameplay(nullptr);   // the game's back
#pragma once

#include <cstdint>

#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "script/scriptGame.h"

class zavFakeScriptGameplay : public zavScriptGameplay {
public:
    // --- zGame ---
    zavDict *GameVariables() override { return &m_gameVariables; }
    void PlaySound(const zavStr &) override {}
    void Restart() override {}
    void PrintLine(const char *, int, int) override {}
    void PrintHelp(const char *, bool) override {}
    void ChangeMap(const char *) override {}
    void ShowMenu(int) override {}
    int GetMapNumberFromName(const char *) override { return -1; }
    int GetCurrentMapID() override { return 0; }
    int NumHubs() override { return 0; }
    void HubKeyInfo(int, int &a, int &b, int &c) override { a = b = c = 0; }
    zavFx *SpawnFx(const zavStr &, zavWorldObject *, const zavVec3 &, const zavVec3 &, const zavQuat &,
                   zavSector *) override {
        return nullptr;
    }

    // --- zPlayLoop ---
    int PlayLoopTicks() override { return 0; }
    void TagActorForBossBar(zavActor *) override {}
    void RemoveBossActor() override {}
    void CheckKeys() override {}
    void PlayLoopChangeMap(const char *) override {}
    void StartWarp(zavActor *, int, int) override {}
    void StartFreeWarp(zavActor *, const zavVec3 &, float, int, int) override {}
    void HandlePlayerDeath(bool) override {}

    // --- zPlayer ---
    uint16_t Buttons() override { return 0; }
    zavActor *PlayerPuppet() override { return nullptr; }
    int NumWeapons() override { return 0; }
    void ConsumeAmmo(int) override {}
    int GetAmmo(int) override { return 0; }
    int GetAltAmmo(int) override { return 0; }
    bool HasAmmo(int) override { return false; }
    bool HasAltAmmo(int) override { return false; }
    bool HasWeapon(int) override { return false; }
    int CurrentWeapon() override { return 0; }
    bool GiveWeapon(int, int) override { return false; }
    void SetLocked(bool locked) override { m_locked = locked; }
    bool Locked() override { return m_locked; }
    int16_t &Armor() override { return m_armor; }
    void Victory(int, int) override {}

    // --- zPuppet ---
    float &ViewHeight(zavActor *) override { return m_viewHeight; }
    float &RecoilPitch(zavActor *) override { return m_recoilPitch; }
    float LandingViewOffset(zavActor *) override { return 0.0f; }
    uint32_t &PlayerFlags(zavActor *) override { return m_playerFlags; }

    // --- zWeapon: the actor's own origin, carried as an offset ---
    zavVec3 TransformToOwnerPosition(zavActor *weapon) override {
        return TransformToOwnerPosition(weapon, weapon->m_vOrigin);
    }
    zavVec3 TransformToOwnerPosition(zavActor *, const zavVec3 &offset) override { return offset; }
    void FireProjectile(zavActor *, const zavStr &, float, float, float, bool) override {}

protected:
    zavDict m_gameVariables;
    int16_t m_armor = 0;
    bool m_locked = false;
    float m_viewHeight = 0.0f;
    float m_recoilPitch = 0.0f;
    uint32_t m_playerFlags = 0;
};
