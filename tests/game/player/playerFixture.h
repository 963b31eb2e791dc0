// Shared set-up of the player object's tests: the pawn's map and fixture,
// the player object with three weapons (a knife usable under water,
// a pistol on bullets, a shotgun on shells with bullets as its alternate)
// spawned as real weapon actors at the level start, the game's HUD afresh and
// scene hooks; no script objects.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../actors/puppetFixture.h"
#include "../freshGameHud.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/actorFactory.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/runState.h"
#include "game/flow/playLoop.h"
#include "game/hud/hud.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/levelRules.h"
#include "renderer/font.h"
#include "support/gameFakes.h"
#include "support/playerAccess.h"
#include "support/playerFakes.h"

inline void PlayerParseDefs(zavDefManager &m, const std::string &text) {
    m.Clear();
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

class RecordingPlayerHooks : public zavFakeGameScene {
public:
    void SetupView(const zavRenderView &, const zavQuat &) override { sceneViews++; }
    bool ShowCollision() override { return collision; }
    int sceneViews = 0;
    bool collision = false;
};

// Weapon indices of the fixture's definitions.
constexpr int KNIFE = 0;
constexpr int PISTOL = 1;
constexpr int SHOTGUN = 2;

class PlayerTest : public PuppetTest {
protected:
    // The player's step of the tick, then the level's rules take what it
    // asked for, as in the play loop.
    static void PlayerStep() {
        gamePlayer.Tick();
        levelRules.TakeRequests();
    }

    void SetUp() override {
        PuppetTest::SetUp();
        gameScene.Install(&playerHooks);
        gameScripts.Install(&scripts);
        playLoop.Init();
        FreshGameHud();
        g_autoswitchnewweapon.Set("1");
        PlayerParseDefs(gameDefs.AmmoDefs(), "bullets { max 50 maxBackpack 100 } shells { max 20 maxBackpack 40 }");
        gameDefs.BuildAmmoTable();
        PlayerParseDefs(gameDefs.WeaponDefs(),
                        "knife 0 { owned 1 defaultWeapon 0 allowUnderwater 1 actorType 110 }\n"
                        "pistol 1 { ammo \"bullets\" initialAmmoAmount 10 actorType 111 }\n"
                        "shotgun 2 { ammo \"shells\" initialAmmoAmount 5 altAmmo \"bullets\" initialAltAmmoAmount 10 "
                        "actorType 114 }\n");
        gamePlayer.SetupWeapons(3);
        gamePlayer.NewGameReset();
        PlayerCmd_Reset(gamePlayer.cmd);
    }
    void TearDown() override {
        gamePlayer.LevelEnd();
        gamePlayer.SetupWeapons(0);
        PlayerFields().bInfiniteLivesNotice = false;
        menuStack.CloseMenu(true);
        gameDefs.WeaponDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.BuildAmmoTable();
        runState.SetGameSpeed(1.0f, 1.0f);
        playLoop.Init();
        FreshGameHud();
        // The HUD's start cached an empty number font (no package here); the
        // font table lives for the program, and a later case would draw with
        // it, not with the font of its own package.
        zavFont::PurgeAll();
        zavPlayerFakes::Uninstall();
        PuppetTest::TearDown();
    }

    // A pawn in the dry flat square, then the level start.
    zavPuppet *StartLevel() {
        zavPuppet *p = Spawn(zavVec3(200.0f, 200.0f, 0.0f));
        gamePlayer.LevelStart();
        return p;
    }

    ammoInfo_s *Ammo(const char *name) { return gameDefs.FindAmmo(name); }
    // The weapon actor of the index, once the level has started.
    static zavPlayerWeapon *WeaponActor(int index) { return gamePlayer.WeaponActor(index); }

    // The turns the HUD's weapon wheel was prepared for since the last
    // call (true forwards): each turn resets the step this parks.
    std::vector<bool> WheelTurns() {
        std::vector<bool> out = m_turns;
        m_turns.clear();
        return out;
    }
    void NextWeapon() { StepAndRecord(&zavPlayer::NextWeapon); }
    void PrevWeapon() { StepAndRecord(&zavPlayer::PrevWeapon); }
    void TickRecordingTurns() { StepAndRecord(&zavPlayer::Tick); }

    zavHud &hud = GameHud();
    RecordingPlayerHooks playerHooks;
    zavFakeGameScripts scripts;

private:
    static constexpr float PARKED_STEP = -1.0f;
    void StepAndRecord(void (zavPlayer::*step)()) {
        zavHudWeaponWheel &wheel = GameHud().WeaponWheel();
        wheel.turnStep = PARKED_STEP;
        (gamePlayer.*step)();
        GameHud().TakeEvents();
        if (wheel.turnStep != PARKED_STEP) {
            m_turns.push_back(wheel.direction == 1);
        }
    }
    std::vector<bool> m_turns;
};
