// One demo map of the generated package (the test's parameter) loaded into
// the real world and collision model, with only its player spawned by the
// actor factory from the map's own record: a pawn to walk by player commands
// and nothing to meet on the way.
//
//   class DemoWalls : public DemoPawnTest {};
//   PlacePawn(start, yaw);  gamePlayer.cmd.buttons = BC_FORWARD;  pawn->Tick();
//   INSTANTIATE_TEST_SUITE_P(Episode, DemoWalls, ::testing::ValuesIn(DEMO_MAPS), DemoMapTestName);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "actors/puppetFixture.h"
#include "demoSpawner.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/world/objectManager.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "support/gamePak.h"
#include "support/puppetAccess.h"
#include "support/skip.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

inline const char *const DEMO_MAPS[] = {"maps/demo.map", "maps/hub.map", "maps/arena.map", "maps/training.map"};

// "hub" for "maps/hub.map".
inline std::string DemoMapTestName(const ::testing::TestParamInfo<const char *> &info) {
    const std::string file = info.param;
    return file.substr(5, file.size() - 9);
}

class DemoPawnTest : public PuppetHooksTest, public ::testing::WithParamInterface<const char *> {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    // Packages outlive a run: the next suites start without this one.
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        PuppetHooksTest::SetUp();
        gameDefs.ActorDefs().LoadDirectory("defs/actors/");
        w.SetActorSpawner(&spawner);
        ASSERT_TRUE(w.LoadMap(GetParam()));
        // What the game's map load ends with.
        gamePlayer.TakePawn();
        pawn = levelPawn.Puppet();
        ASSERT_NE(pawn, nullptr) << GetParam() << " places no player";
    }
    void TearDown() override {
        if (s_present) {
            // The player is filed in the map's object tree: out of it before
            // the map's memory goes.
            objectManager.RemoveAllObjects();
            w.UnloadMap();
            zavModelManager::PurgeUnused();
            gameDefs.ActorDefs().Clear();
        }
        PuppetHooksTest::TearDown();
    }

    // The pawn standing still at start facing yaw, level, no button held.
    void PlacePawn(const zavVec3 &start, float yaw) {
        pawn->Reset();
        pawn->SetVelocity(zavVec3(0, 0, 0));
        pawn->SetMovement(zavVec3(0, 0, 0));
        PawnFields(pawn).m_moveSpeed.Clear();
        pawn->SetPosition(start);
        pawn->SetPrevOrigin(start);
        pawn->SetFloorHeight(pawn->GetFloorHeight());
        PawnFields(pawn).m_waterLevel = pawn->GetWaterLevel();
        pawn->SetYaw(yaw);
        pawn->SetPitch(0.0f);
        gamePlayer.cmd = {};
    }

    static inline bool s_present = false;
    FakeRHI rhi;
    DemoActorSpawner spawner{"player"};
    zavPuppet *pawn = nullptr;
};
