// The generated package's training room played with the package's own
// scripts: the script manager started in the level-scripts slot, the map
// loaded with the player alone (no opening shot), and the manager shut down
// after the level. Each suite mounts its own scripts/main.txt over the
// package's, which opens the title menu, in its SetUpTestSuite.
//
//   class MyTest : public TrainingRoomFixture {
//       static void SetUpTestSuite() { TrainingRoomFixture::SetUpTestSuite(); MountOver({{"scripts/main.txt", ...}}); }
//       void SetUp() override { StartTrainingRoom(); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../game/demoLevelFixture.h"
#include "../renderer/rendererFixtures.h"
#include "script/scriptSystem.h"
#include "support/fatalCapture.h"

class TrainingRoomFixture : public DemoLevelFixture {
protected:
    // The suite's files over the package's, mounted at each set-up of the
    // suite: the suite's end shuts the packages down, and a suite run again
    // (--gtest_repeat) would play the package's own scripts otherwise.
    static void MountOver(const std::vector<zipItem> &items) {
        s_over = std::make_unique<MountedPak>(items);
        ASSERT_TRUE(s_over->ok) << "the suite's files were not written";
    }
    static void TearDownTestSuite() {
        DemoLevelFixture::TearDownTestSuite();
        s_over.reset();
    }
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
    static inline std::unique_ptr<MountedPak> s_over;
    bool m_bScripts = false;
};
