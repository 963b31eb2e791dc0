// The console commands' link into the player object: `noclip` ends only a
// climb (and only then raises the weapon in hand), and the `weapon` command
// turns the HUD's wheel before it changes the choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameCommands.h"
#include "game/gameLinks.h"
#include "game/hud.h"
#include "game/pickup.h"
#include "playerFixture.h"

namespace {

class CommandLinksTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The game's own links; the weapons and the player's hooks stay
        // the fixture's recorders.
        Game_InstallLinks();
        SetPlayerWeaponHooks(&weapons);
        SetPlayerHooks(&playerHooks);
    }
    void TearDown() override {
        Game_SetCommandLink(nullptr);
        SetPickupHooks(nullptr);
        PlayerTest::TearDown();
    }
};

TEST_F(CommandLinksTest, NoClipEndsOnlyAClimbAndOnlyThenRaisesTheWeapon) {
    struct Case {
        int moveState;
        int stateAfter;
        bool raised;
    };
    const Case cases[] = {
        {PMS_CLIMB, PMS_GROUND, true},
        {PMS_GROUND, PMS_GROUND, false},
        {PMS_JUMP, PMS_JUMP, false},
        {PMS_SURFACESWIM, PMS_SURFACESWIM, false},
    };
    zavPuppet *p = StartLevel();
    zavGame::cLocal.m_pPlayerPuppet = p;
    ASSERT_EQ(gamePlayer.Pawn(), p);
    for (const Case &c : cases) {
        p->m_playerFlags &= ~PF_NOCLIP;
        p->m_moveState = c.moveState;
        p->m_vVelocity = zavVec3(1.0f, 2.0f, 3.0f);
        weapons.calls.clear();

        EXPECT_TRUE(Game_CommandLink().ToggleNoClip()) << c.moveState;
        EXPECT_TRUE(p->m_playerFlags & PF_NOCLIP) << c.moveState;
        EXPECT_EQ(p->m_vVelocity, zavVec3()) << c.moveState;
        EXPECT_EQ(p->m_moveState, c.stateAfter) << c.moveState;
        EXPECT_EQ(weapons.calls, c.raised ? std::vector<std::string>{"raise"} : std::vector<std::string>{})
            << c.moveState;

        // Off again: nothing about climbing or the weapon either.
        p->m_moveState = c.moveState;
        EXPECT_FALSE(Game_CommandLink().ToggleNoClip()) << c.moveState;
        EXPECT_EQ(p->m_moveState, c.moveState);
        EXPECT_EQ(weapons.calls.size(), c.raised ? 1u : 0u) << c.moveState;
    }
}

TEST_F(CommandLinksTest, TheWeaponCommandTurnsTheHudsWheelForwardsFirst) {
    // The HUD part of the player hooks is the game's own.
    SetPlayerHooks(&Game_PlayerLinks());
    StartLevel();
    gamePlayer.weaponOwned[PISTOL] = 1;
    zavHudWeaponWheel &wheel = GameHud().WeaponWheel();
    wheel.currentAngle = 0.25f;
    wheel.targetAngle = 2.0f;
    wheel.direction = 0;
    wheel.selectedPosition = 1;
    wheel.currentPosition = 0;
    wheel.turnStep = 0.5f;
    wheel.accumulatedTurn = 0.75f;

    Game_CommandLink().SwitchWeapon(PISTOL);
    EXPECT_EQ(gamePlayer.pendingWeapon, PISTOL);
    EXPECT_EQ(wheel.currentAngle, 2.0f);
    EXPECT_EQ(wheel.direction, 1);
    EXPECT_EQ(wheel.currentPosition, 1);
    EXPECT_EQ(wheel.turnStep, 0.0f);
    EXPECT_EQ(wheel.accumulatedTurn, 0.0f);
}

}  // namespace
