// A demo map of the generated package played by the game: the definitions
// loaded and the tables built as a new game has them, the map loaded through
// a map change with only the named actors spawned, and the level started and
// settled. The stand-ins are the play loop fixture's.
//
//   class MyTest : public DemoLevelFixture {
//       void SetUp() override {
//           StartDemoMap("maps/hub.map", {"player", "keyGold"});
//           if (!Started()) return;   // skipped, or the map did not start
//           ...
//       }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demoSpawner.h"
#include "framework/actions.h"
#include "framework/session.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/effects/fxManager.h"
#include "playLoopFixture.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "support/gamePak.h"
#include "support/skip.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

class DemoLevelFixture : public PlayFixture {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }

    // The play fixture's set-up runs in StartDemoMap, once: run here too, it
    // would take its own stand-ins for what it must put back.
    void SetUp() override {}

    // Skips without the package; else plays the map with only these actors
    // (definition names) until the level has settled. Started() tells which.
    // A test that watches the scripts' callbacks passes its own stand-in.
    void StartDemoMap(const char *map, std::vector<std::string> actors, zavFakeGameScripts *scripts = nullptr) {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        PlayFixture::SetUp();
        m_bStarted = true;
        // The package's player has a script class: stand-ins answer for the
        // scripts unless the test passes its own or plays the package's own
        // (levelScripts).
        gameScripts.Install(scripts != nullptr ? scripts : levelScripts != nullptr ? levelScripts : &pawnScripts);
        gameDefs.LoadDefinitions();
        // Effects cached by an earlier test point at the damage classes just
        // read again: they go, and the effects read from here on name the
        // new ones, as the game's start has them.
        fxManager.Shutdown();
        fxManager.SetDamageDefinitions(&gameDefs.DamageDefs());
        gameDefs.BuildAmmoTable();
        gamePlayer.BuildWeaponSlots();
        gameDefs.BuildEnvironmentTable();
        hubTable.Build();
        gamePlayer.ResetForNewGame();
        spawner.reset(new DemoActorSpawner(std::move(actors)));
        world.SetActorSpawner(spawner.get());
        hubTable.ChangeMap(map);
        game.Tick();  // the load
        game.Tick();  // the level starts
        ASSERT_EQ(runState.GameState(), GS_LEVEL) << map;
        ASSERT_NE(levelPawn.Puppet(), nullptr) << map;
        Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    }
    void TearDown() override {
        if (!m_bStarted) {
            return;
        }
        gamePlayer.cmd = {};
        for (int id = 0; id < Action_Count(); id++) {
            Action_SetState(id, ACTION_IDLE);
        }
        // The HUD's weapon wheel loads a picture a weapon definition at each
        // start: none may outlive this test's rendering interface.
        gameDefs.WeaponDefs().Clear();
        PlayFixture::TearDown();
        gameScripts.Install(nullptr);
        world.UnloadMap();
        // The effects this test cached name the damage classes of its own
        // definitions load: a later load frees them under the cache.
        fxManager.Shutdown();
        zavModelManager::PurgeUnused();
        gameDefs.ActorDefs().Clear();
    }

    void Ticks(int n) {
        for (int t = 0; t < n; t++) {
            PlayTick();
        }
    }
    // Play ticks, and the game's own while a map change is pending, until
    // done says so or the limit passes; the ticks taken.
    template <typename Done>
    int PlayUntil(Done done, int limit) {
        int t = 0;
        for (; t < limit && !done(); t++) {
            if (runState.PendingState() != 0) {
                game.Tick();
            } else {
                PlayTick();
            }
        }
        return t;
    }
    // One tick as the session runs it: the game builds the player's command
    // from the input actions, ticks the play loop and blends its speed; then
    // the tick's presses grow old.
    void GameTick() {
        session.m_ticksThisFrame = 1;
        game.Tick();
        Action_EndTick();
    }
    // An input action ("attack", "+weapnext", ...) as its key drives it: held
    // down or let go, or pressed once.
    static void HoldAction(const char *name, bool down) {
        gameLocal.AddActions();
        const int id = Action_Find(name);
        ASSERT_GE(id, 0) << name;
        if (down) {
            Action_Hold(id);
        } else {
            Action_Release(id);
        }
    }
    static void PressAction(const char *name) {
        gameLocal.AddActions();
        const int id = Action_Find(name);
        ASSERT_GE(id, 0) << name;
        Action_SetState(id, ACTION_PRESSED_ONCE);
    }
    zavPuppet *Pawn() { return levelPawn.Puppet(); }
    bool Started() const { return m_bStarted && !HasFatalFailure(); }

    static inline bool s_present = false;
    FakeRHI rhi;  // after the world fixture has cleared the interface
    std::unique_ptr<DemoActorSpawner> spawner;
    zavFakeGameScripts pawnScripts;
    zavGameScripts *levelScripts = nullptr;  // set before StartDemoMap

private:
    bool m_bStarted = false;
};
