// The sound system's reverb asks the game about the player: the game's
// answer (the pawn's movement state, spirit time, the environment of its
// area and the environments' reverb presets).
#include <gtest/gtest.h>

#include "../playLoopFixture.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/gameExports.h"
#include "game/player/player.h"
#include "game/world/sector.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

class SoundPlayerTest : public PlayFixture {
protected:
    void TearDown() override {
        soundPlayer.Install(nullptr);
        gameDefs.Environments().Reset();
        PlayerFields().spiritualTime = 0.0f;
        PlayFixture::TearDown();
    }
};

TEST_F(SoundPlayerTest, TheReverbReadsThePawnItsAreaAndTheEnvironmentTable) {
    // As the program's wiring installs it.
    soundPlayer.Install(&Game_SoundPlayer());
    zavSoundPlayerSource *source = soundPlayer.Held();
    zavSoundPlayerState state;
    EXPECT_FALSE(source->GetPlayerState(state)) << "no pawn yet";

    EnterLevel();
    gameDefs.Environments().Resize(2);
    gameDefs.Environments()[0].reverbType = 3;
    gameDefs.Environments()[1].reverbType = -1;
    zavPuppet *pawn = levelPawn.Puppet();
    pawn->Sector()->area->tail[zavArea::AMBIENT_SET] = 1;
    PawnFields(pawn).m_moveState = PMS_UNDERWATER;
    PlayerFields().spiritualTime = 2.5f;

    ASSERT_TRUE(source->GetPlayerState(state));
    EXPECT_EQ(state.movementState, PMS_UNDERWATER);
    EXPECT_EQ(state.effectTimer, 2.5f);
    EXPECT_EQ(state.areaEnvironment, 1);
    ASSERT_EQ(state.numEnvironments, 2);
    EXPECT_EQ(state.environmentReverbs[0], 3);
    EXPECT_EQ(state.environmentReverbs[1], -1);
    PawnFields(pawn).m_moveState = PMS_GROUND;
}

}  // namespace
