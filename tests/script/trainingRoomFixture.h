// The generated package's training room played with the package's own
// scripts: the script manager started in the level-scripts slot, the map
// loaded with the player alone (no opening shot), and the manager shut down
// after the level. Each suite mounts its own scripts/main.txt over the
// package's, which opens the title menu, in its SetUpTestSuite.
//
//   class MyTest : public TrainingRoomFixture {
//       static void SetUpTestSuite() { TrainingRoomFixture::SetUpTestSuite(); static MountedPak main(...); }
//       void SetUp() override { StartTrainingRoom(); }
//   };
#pragma once

#include <gtest/gtest.h>

#include "../game/demoLevelFixture.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"

class TrainingRoomFixture : public DemoLevelFixture {
protected:
    // Skips without the package; else starts the scripts and the map.
    void StartTrainingRoom() {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        ASSERT_EQ(zavCatchFatal([] { scriptManager.Init(); }), "<no fatal error>");
        m_bScripts = true;
        levelScripts = &scriptManager;
        StartDemoMap("maps/training.map", {"player"});
    }
    void TearDown() override {
        DemoLevelFixture::TearDown();
        if (m_bScripts) {
            scriptManager.Shutdown();
        }
    }

private:
    bool m_bScripts = false;
};
