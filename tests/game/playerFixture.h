// Shared set-up of the player object's tests: the pawn's map and fixture,
// the player object installed, three weapons (a knife usable under water,
// a pistol on bullets, a shotgun on shells with bullets as its alternate),
// recording weapon actors, the game's HUD afresh and the player object's HUD
// and scene hooks;
// no script objects.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/gameFakes.h"
#include "support/playerFakes.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actorFactory.h"
#include "game/gameCvars.h"
#include "game/player.h"
#include "game/playLoop.h"
#include "freshGameHud.h"
#include "puppetFixture.h"

inline void PlayerParseDefs(zavDefManager &m, const std::string &text) {
    m.Clear();
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// Weapon actors are plain actors; fire states and calls are recorded here.
class RecordingWeapons : public zavFakePlayerWeaponHooks {
public:
    zavActor *Spawn(int index, zavDict *def, int type, int sector) override {
        zavActor *a = actorFactory.SpawnActor("zavActor", def, type, 0.0f, 0.0f, 0.0f, 0.0f, sector);
        spawned.push_back(index);
        // A weapon at rest has its animation stopped.
        a->m_animState.flags |= zavAnimState::ANF_STOPPED;
        return a;
    }
    int FireState(zavActor *w) override { return w != nullptr && states.count(w) ? states[w] : PWS_IDLE; }
    void UpdateFire(zavActor *w) override { calls.push_back(w != nullptr ? "fire" : "fire-none"); }
    void Raise(zavActor *w) override {
        zavFakePlayerWeaponHooks::Raise(w);
        calls.push_back("raise");
        if (w != nullptr) {
            states[w] = PWS_RAISING;
        }
    }
    void Holster(zavActor *w) override {
        calls.push_back("holster");
        if (w != nullptr) {
            states[w] = PWS_HOLSTERED;
        }
    }
    std::vector<int> spawned;
    std::vector<std::string> calls;
    std::map<zavActor *, int> states;
};

class RecordingPlayerHooks : public zavFakePlayerHudHooks, public zavFakePlayerSceneHooks {
public:
    void WeaponWheelTurn(bool forward) override { turns.push_back(forward); }
    void SceneSetupView(zavRenderView &, const zavQuat &) override { sceneViews++; }
    bool ShowCollision() override { return collision; }
    std::vector<bool> turns;
    int sceneViews = 0;
    bool collision = false;
};

// Weapon indices of the fixture's definitions.
constexpr int KNIFE = 0;
constexpr int PISTOL = 1;
constexpr int SHOTGUN = 2;

class PlayerTest : public PuppetTest {
protected:

    void SetUp() override {
        PuppetTest::SetUp();
        InstallPlayerHooks();
        SetPlayerWeaponHooks(&weapons);
        SetPlayerHudHooks(&playerHooks);
        SetPlayerSceneHooks(&playerHooks);
        SetPlayerScriptHooks(&scripts);
        playLoop.Init();
        FreshGameHud();
        g_autoswitchnewweapon.Set("1");
        zavGameLocal &game = zavGame::cLocal;
        PlayerParseDefs(game.AmmoDefs(), "bullets { max 50 maxBackpack 100 } shells { max 20 maxBackpack 40 }");
        game.BuildAmmoTable();
        PlayerParseDefs(game.WeaponDefs(),
                        "knife 0 { owned 1 defaultWeapon 0 allowUnderwater 1 actorType 110 }\n"
                        "pistol 1 { ammo \"bullets\" initialAmmoAmount 10 actorType 111 }\n"
                        "shotgun 2 { ammo \"shells\" initialAmmoAmount 5 altAmmo \"bullets\" initialAltAmmoAmount 10 actorType 114 }\n");
        gamePlayer.SetupWeapons(3);
        gamePlayer.NewGameReset();
        PlayerCmd_Reset(gamePlayer.cmd);
    }
    void TearDown() override {
        gamePlayer.LevelEnd();
        gamePlayer.SetupWeapons(0);
        gamePlayer.bInfiniteLivesNotice = false;
        zavGameLocal &game = zavGame::cLocal;
        game.CloseMenu(true);
        game.WeaponDefs().Clear();
        game.AmmoDefs().Clear();
        game.BuildAmmoTable();
        game.SetGameSpeed(1.0f, 1.0f);
        playLoop.Init();
        FreshGameHud();
        zavPlayerFakes::Uninstall();
        RemovePlayerHooks();
        PuppetTest::TearDown();
    }

    // A pawn in the dry flat square, then the level start.
    zavPuppet *StartLevel() {
        zavPuppet *p = Spawn(zavVec3(200.0f, 200.0f, 0.0f));
        gamePlayer.LevelStart();
        return p;
    }

    ammoInfo_t *Ammo(const char *name) { return zavGame::cLocal.FindAmmo(name); }

    RecordingWeapons weapons;
    zavHud &hud = GameHud();
    RecordingPlayerHooks playerHooks;
    zavFakePlayerScriptHooks scripts;
};
