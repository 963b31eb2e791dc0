// A cheat turns achievements off: the cheat commands mark the game's run
// state, which tells the achievements; a save's mark does the same.
#include <gtest/gtest.h>

#include "framework/cmd.h"
#include "game/base/runState.h"
#include "game/flow/gameCommands.h"
#include "platform/achievements.h"
#include "platform/socialFakeService.h"

namespace {

class CheatAchievements : public SocialFixture {
protected:
    void SetUp() override {
        SocialFixture::SetUp();
        // A clean start; the use also links in the cheat commands, which
        // register themselves.
        gameCommandFlags = zavGameCommandFlags{};
        fake.signInAnswer = FakeSocialService::Answer::None;
        ASSERT_TRUE(socialManager.Init());
        runState.SetCheatsUsed(false);
        fake.calls.clear();
    }
    void TearDown() override {
        runState.SetCheatsUsed(false);
        runState.SetCheatFlags(0);
        SocialFixture::TearDown();
    }
    // One report; whether it went out to the service.
    bool Reported() {
        fake.calls.clear();
        const bool accepted = socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE);
        static_cast<zavSocialAchievementsGOG *>(socialAchievements)->Requests().Clear();
        return accepted && fake.Count("Request 0") == 1;
    }
};

TEST_F(CheatAchievements, ACheatCommandRefusesLaterReportsUntilTheMarkIsCleared) {
    ASSERT_TRUE(Reported());

    // "bigheads" is a cheat that needs no level; its own bit is another word.
    Cmd_Execute("bigheads");
    EXPECT_EQ(runState.CheatFlags() & GCF_BIGHEADS, static_cast<uint32_t>(GCF_BIGHEADS));
    EXPECT_TRUE(runState.CheatsUsed());
    EXPECT_TRUE(socialAchievements->CheatsUsed());
    EXPECT_FALSE(Reported());
    EXPECT_FALSE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 1, 5));
    EXPECT_EQ(fake.Count("Request 0"), 0);

    // Turning the game's cheat off again does not clear the mark.
    Cmd_Execute("bigheads");
    EXPECT_EQ(runState.CheatFlags() & GCF_BIGHEADS, 0u);
    EXPECT_FALSE(Reported());

    // What a save game stored without cheats does when it is loaded.
    runState.SetCheatsUsed(false);
    EXPECT_FALSE(socialAchievements->CheatsUsed());
    EXPECT_TRUE(Reported());
}

}  // namespace
