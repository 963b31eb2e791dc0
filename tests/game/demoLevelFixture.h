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
#include "game/gameDefs.h"
#include "game/hubManager.h"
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

    // Skips without the package; else plays the map with only these actors
    // (definition names) until the level has settled. Started() tells which.
    // A test that watches the scripts' callbacks passes its own stand-in.
    void StartDemoMap(const char *map, std::vector<std::string> actors, zavFakeGameScripts *scripts = nullptr) {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        PlayFixture::SetUp();
        m_started = true;
        // The package's player has a script class.
        gameScripts.Install(scripts != nullptr ? scripts : &pawnScripts);
        gameDefs.LoadDefinitions();
        gameDefs.BuildAmmoTable();
        gameDefs.BuildWeaponSlots();
        gameDefs.BuildEnvironmentTable();
        hubManager.BuildHubTable();
        gamePlayer.ResetForNewGame();
        spawner.reset(new DemoActorSpawner(std::move(actors)));
        world.SetActorSpawner(spawner.get());
        hubManager.ChangeMap(map);
        game.Tick();  // the load
        game.Tick();  // the level starts
        ASSERT_EQ(game.GameState(), GS_LEVEL) << map;
        ASSERT_NE(gamePlayer.Pawn(), nullptr) << map;
        Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    }
    void TearDown() override {
        if (!m_started) {
            return;
        }
        gamePlayer.cmd = {};
        // The HUD's weapon wheel loads a picture a weapon definition at each
        // start: none may outlive this test's rendering interface.
        gameDefs.WeaponDefs().Clear();
        PlayFixture::TearDown();
        gameScripts.Install(nullptr);
        world.SetActorSpawner(nullptr);
        world.UnloadMap();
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
            if (game.PendingState() != 0) {
                game.Tick();
            } else {
                PlayTick();
            }
        }
        return t;
    }
    zavPuppet *Pawn() { return gamePlayer.Pawn(); }
    bool Started() const { return m_started && !HasFatalFailure(); }

    static inline bool s_present = false;
    FakeRHI rhi;  // after the world fixture has cleared the interface
    std::unique_ptr<DemoActorSpawner> spawner;
    zavFakeGameScripts pawnScripts;

private:
    bool m_started = false;
};
