// The console commands' link into the player object: `noclip` ends only a
// climb (and only then raises the weapon in hand), and the `weapon` command
// turns the HUD's wheel before it changes the choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameCommands.h"
#include "game/gameLinks.h"
#include "game/hud/hud.h"
#include "player/playerFixture.h"

namespace {

// Drives the player pawn, the HUD and the play loop through the interface returned by
// Game_CommandLink(), then reads their state directly to see what each call changed. SetUp
// installs the links once the base fixture is ready, and every test starts a level before it uses
// them. Tests that check the pawn itself also store it in the shared zavGame::cLocal and confirm
// that gamePlayer.Pawn() is the same object.
class CommandLinksTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The game's own links.
        Game_InstallLinks();
    }
    void TearDown() override {
        // Cleared in the reverse order of SetUp, so the command link is gone before the base
        // fixture takes down its own state.
        Game_SetCommandLink(nullptr);
        PlayerTest::TearDown();
    }
};

TEST_F(CommandLinksTest, NoClipEndsOnlyAClimbAndOnlyThenRaisesTheWeapon) {
    struct Case {
        int moveState;
        int stateAfter;
        bool raised;
    };
    // Only the climbing row expects a change; the other rows must keep both their move state and
    // an idle weapon.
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
        // Each row starts with the flag clear, so the first toggle turns noclip on and the second
        // turns it off.
        p->m_playerFlags &= ~PF_NOCLIP;
        p->m_moveState = c.moveState;
        // Nonzero on every axis, so the zero check after the toggle proves that the velocity was
        // reset.
        p->m_vVelocity = zavVec3(1.0f, 2.0f, 3.0f);
        WeaponActor(KNIFE)->m_fireState = PWS_IDLE;

        EXPECT_TRUE(Game_CommandLink().ToggleNoClip()) << c.moveState;
        EXPECT_TRUE(p->m_playerFlags & PF_NOCLIP) << c.moveState;
        EXPECT_EQ(p->m_vVelocity, zavVec3()) << c.moveState;
        EXPECT_EQ(p->m_moveState, c.stateAfter) << c.moveState;
        EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, c.raised ? PWS_RAISING : PWS_IDLE) << c.moveState;

        // Off again: nothing about climbing or the weapon either.
        p->m_moveState = c.moveState;
        // The climbing row left the weapon raising, so it must be idle again for the last check to
        // mean anything.
        WeaponActor(KNIFE)->m_fireState = PWS_IDLE;
        EXPECT_FALSE(Game_CommandLink().ToggleNoClip()) << c.moveState;
        EXPECT_EQ(p->m_moveState, c.moveState);
        EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, PWS_IDLE) << c.moveState;
    }
}

TEST_F(CommandLinksTest, TheWeaponCommandTurnsTheHudsWheelForwardsFirst) {
    StartLevel();
    gamePlayer.weaponOwned[PISTOL] = 1;
    zavHudWeaponWheel &wheel = GameHud().WeaponWheel();
    // The wheel is caught in mid-turn, at 0.25 on its way to 2.0. The switch must finish that
    // turn: the angle lands on 2.0, the position takes the selected 1, and the step and
    // accumulated turn drop to zero.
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

TEST_F(CommandLinksTest, BugItGoPutsThePawnWhereAskedAndLetsItFly) {
    zavPuppet *p = StartLevel();
    zavGameCommandLink &link = Game_CommandLink();
    ASSERT_GE(link.SectorCount(), 1);
    zavSector *home = p->Sector();
    ASSERT_NE(home, nullptr);

    zavGame::cLocal.m_pPlayerPuppet = p;
    ASSERT_EQ(gamePlayer.Pawn(), p);
    // A sector of -1 keeps the pawn in its home sector, while 0 is looked up by index. The three
    // angles differ within a row, so swapped axes would show.
    struct {
        int sector;
        float yaw, pitch, roll;
    } cases[] = {{-1, 1.0f, -0.5f, 0.25f}, {0, -2.5f, 0.75f, -0.125f}};
    for (const auto &c : cases) {
        // Cleared for each row, so the flag seen afterwards was set by that call.
        p->m_playerFlags &= ~PF_FLY;
        const float origin[3] = {300.0f, 250.0f, 40.0f};
        link.MovePlayer(origin, c.sector, c.yaw, c.pitch, c.roll);
        EXPECT_EQ(p->m_vOrigin, zavVec3(300.0f, 250.0f, 40.0f)) << c.sector;
        EXPECT_EQ(p->Sector(), c.sector < 0 ? home : world->GetSector(c.sector)) << c.sector;
        EXPECT_FLOAT_EQ(static_cast<float>(p->Yaw()), c.yaw) << c.sector;
        EXPECT_FLOAT_EQ(static_cast<float>(p->Pitch()), c.pitch) << c.sector;
        EXPECT_FLOAT_EQ(static_cast<float>(p->Roll()), c.roll) << c.sector;
        EXPECT_TRUE(p->m_playerFlags & PF_FLY) << c.sector;
    }
}

TEST_F(CommandLinksTest, GodFlipsThePawnsFlagAndSetGodMatches) {
    zavPuppet *p = StartLevel();
    zavGameCommandLink &link = Game_CommandLink();
    zavGame::cLocal.m_pPlayerPuppet = p;
    ASSERT_EQ(gamePlayer.Pawn(), p);
    EXPECT_TRUE(link.ToggleGod());
    EXPECT_TRUE(p->m_playerFlags & PF_GOD);
    EXPECT_FALSE(link.ToggleGod());
    EXPECT_FALSE(p->m_playerFlags & PF_GOD);
    // The repeated true shows that setting an already set flag leaves it on, where a toggle would
    // clear it.
    for (bool on : {true, true, false}) {
        link.SetPlayerGod(on);
        EXPECT_EQ((p->m_playerFlags & PF_GOD) != 0, on);
    }
}

TEST_F(CommandLinksTest, AllKeysAddsToTheHubsKeysAndWarpBossGoesToTheHubsMap) {
    zavPuppet *p = StartLevel();
    zavGame::cLocal.m_pPlayerPuppet = p;
    zavGameCommandLink &link = Game_CommandLink();
    std::vector<zavHubInfo> &hubs = zavGame::cLocal.HubInfoList();
    hubs.clear();
    hubs.emplace_back();
    hubs.back().keyBits = 0x2;
    hubs.back().remainingKeys = 5;
    hubs.back().mapIds.Push(7);
    hubs.back().mapIds.Push(12);

    // Key bits are merged, 0x2 | 0x5 = 0x7, but the remaining count is replaced, going from 5 to
    // 0.
    link.SetHubKeys(0, 0x5, 0);
    EXPECT_EQ(hubs[0].keyBits, 0x7);
    EXPECT_EQ(hubs[0].remainingKeys, 0);
    // With one hub in the list, -1 and 1 fall just outside it on either side, and both calls must
    // leave hub 0 alone.
    for (int hub : {-1, 1}) {
        link.SetHubKeys(hub, 0x100, 9);
    }
    EXPECT_EQ(hubs[0].keyBits, 0x7);
    EXPECT_EQ(hubs[0].remainingKeys, 0);

    // The second argument is a zero-based index into the hub's mapIds, so 1 picks map 12, not 7.
    link.WarpToBoss(0, 1, 3);
    EXPECT_TRUE(playLoop.WarpActive());
    EXPECT_EQ(playLoop.WarpMapID(), 12);
    EXPECT_EQ(playLoop.WarpTID(), 3);
    // The list belongs to the shared zavGame::cLocal, so this hub would otherwise outlast the
    // test.
    hubs.clear();
}

TEST_F(CommandLinksTest, GiveAmmoReachesTheWeaponsAmmoCounts) {
    StartLevel();
    zavGameCommandLink &link = Game_CommandLink();
    struct {
        int weapon;
        bool alternate;
        const char *ammo;  // null: none
    } cases[] = {
        {1, false, "bullets"}, {2, false, "shells"}, {2, true, "bullets"}, {0, false, nullptr}, {1, true, nullptr},
    };
    for (const auto &c : cases) {
        const zavAmmoRef ref = link.WeaponAmmo(c.weapon, c.alternate);
        if (c.ammo == nullptr) {
            EXPECT_EQ(ref.amount, nullptr) << c.weapon << c.alternate;
            continue;
        }
        ammoInfo_t *ammo = Ammo(c.ammo);
        ASSERT_NE(ammo, nullptr);
        // The address is compared, not the count, so a write through ref.amount lands in the
        // player's own ammo. Weapon 1 and the alternate fire of weapon 2 therefore share one
        // bullets counter.
        EXPECT_EQ(ref.amount, &ammo->amount) << c.weapon << c.alternate;
        EXPECT_EQ(ref.max, ammo->max) << c.weapon << c.alternate;
        EXPECT_EQ(ref.maxBackpack, ammo->maxBackpack) << c.weapon << c.alternate;
    }
    // The loop only compares the link with the ammo table; these fixed figures pin the table
    // itself.
    EXPECT_EQ(Ammo("bullets")->max, 50);
    EXPECT_EQ(Ammo("bullets")->maxBackpack, 100);
}

TEST_F(CommandLinksTest, TheAutomapOpensAndClosesAndCreditsWaitForALevel) {
    StartLevel();
    zavGameCommandLink &link = Game_CommandLink();
    // The starting state is read, not assumed; two toggles must return to it.
    const bool was = playLoop.Automap().IsOpen();
    link.ToggleAutomap();
    EXPECT_EQ(playLoop.Automap().IsOpen(), !was);
    link.ToggleAutomap();
    EXPECT_EQ(playLoop.Automap().IsOpen(), was);

    // The credits check only holds outside GS_LEVEL, and StartLevel is expected not to have
    // entered that state.
    ASSERT_NE(zavGame::cLocal.GameState(), GS_LEVEL);
    link.StartCredits("maps/credits.map");
    EXPECT_STRNE(playLoop.PendingMap().c_str(), "maps/credits.map");
}

}  // namespace
