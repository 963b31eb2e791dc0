// The player's inventory: new-game values from the weapon definitions,
// weapon gifts and switching, ammunition limits and use, health and life
// force rules, spirit mode, victory and the information dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/save/saveGame.h"
#include "game/view/levelRules.h"
#include "playerFixture.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

// The fixture's SetUp has already run NewGameReset, so this case only reads its result. The pistol
// and the shotgun's alternate fire use the same bullets record, and each definition gives it 10 to
// begin with. The record holds 10 afterwards, not 20, so initial amounts that meet in one record
// are not added up.
TEST_F(PlayerTest, NewGameTakesOwnedDefaultAndInitialAmmunitionFromTheDefinitions) {
    EXPECT_TRUE(gamePlayer.HasWeapon(KNIFE));
    EXPECT_FALSE(gamePlayer.HasWeapon(PISTOL));
    EXPECT_EQ(gamePlayer.CurrentWeapon(), KNIFE);
    EXPECT_EQ(gamePlayer.GetAmmo(PISTOL), 10);
    EXPECT_EQ(gamePlayer.GetAmmo(SHOTGUN), 5);
    EXPECT_EQ(gamePlayer.GetAltAmmo(SHOTGUN), 10);  // bullets, shared with the pistol
    // The knife names no ammunition, so it has no record to read and the count is 0.
    EXPECT_EQ(gamePlayer.GetAmmo(KNIFE), 0);
    EXPECT_EQ(gamePlayer.Lives(), 2);
    EXPECT_EQ(gamePlayer.Health(), 100);
    EXPECT_EQ(gamePlayer.ExtraHealth(), 100);
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    EXPECT_EQ(gamePlayer.VictoryWarpTag(), -1);
    EXPECT_EQ(gamePlayer.CheckpointMap(), -1);  // no start map in the table
}

// Both calls need at least one weapon slot and stop the program without one. The text of the
// failed condition is compared, so rewording that assertion in the player's code means changing it
// here too.
TEST_F(PlayerTest, NewGameWithoutWeaponsIsFatal) {
    gamePlayer.SetupWeapons(0);
    EXPECT_FATAL(gamePlayer.NewGameReset(), "Assertion failed: m_pWeapons.Length() >= 1");
    EXPECT_FATAL(gamePlayer.SpawnWeapons(), "Assertion failed: m_pWeapons.Length() >= 1");
}

// A mod's weapon file without a weapon, as a package or a loose file over the
// game's own package (mounted first): the game's own weapons are used.
TEST_F(PlayerTest, AModsWeaponFileWithoutWeaponsGivesWayToTheGamesOwn) {
    // The two weapons differ from the fixture's three: the shotgun sits at index 1 with 7 shells,
    // not at index 2 with 5. Values left over from SetUp therefore cannot pass for those of this
    // package.
    const std::vector<zipItem> game = {
        {"defs/weaponInfo.txt",
         "knife 0 { owned 1 defaultWeapon 0 actorType 110 }\n"
         "shotgun 1 { ammo \"shells\" initialAmmoAmount 7 actorType 114 }\n"},
        {"defs/ammoInfo.txt", "shells { max 20 maxBackpack 40 }"},
    };
    // Each text yields no finished weapon in its own way. The last one opens a knife block but
    // ends before the closing brace, and it has to count as no weapon just like the empty file.
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"comments only", "// the mod's weapons\n/* none yet */\n"},
        {"numbers and symbols only", "1 2 { } ;"},
        {"an error in the first block", "knife 0 { owned 1 "},
    };
    for (const bool loose : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.first) + (loose ? " (loose file)" : " (package)"));
            zavScratchDir base;
            Cvar_Set("zf_basepath", base.Path().c_str());
            zavPakFile::Shutdown();
            std::string fatal;
            zavPrintCapture prints;
            {
                // The order of mounting matters: the game's package goes in first and the mod's
                // over it. Both live only in this inner block, so they are destroyed before the
                // shutdown and the base path's reset below.
                MountedPak own(game);
                ASSERT_TRUE(own.ok);
                std::vector<zipItem> mod = {{"defs/weaponInfo.txt", c.second}};
                // For a loose file the text goes to the scratch base path with the developer cvar
                // on, and the second package holds only an unrelated file. The empty weapon file
                // can then come from the disk alone, not from a package.
                if (loose) {
                    Cvar_Set("developer", 1);
                    WriteAll(base / "defs/weaponInfo.txt", c.second);
                    mod = {{"other.txt", "x"}};
                }
                MountedPak over(mod);
                ASSERT_TRUE(over.ok);
                // A game starts with no weapon slots: the definitions give them.
                gamePlayer.SetupWeapons(0);
                // The whole chain from definitions to level start runs inside the catch, each step
                // working on what the one before built. A fallback that left no slots would show
                // up here as the fatal assertion of NewGameReset.
                fatal = zavCatchFatal([&] {
                    gameDefs.LoadDefinitions();
                    gameDefs.BuildAmmoTable();
                    gamePlayer.BuildWeaponSlots();
                    gamePlayer.NewGameReset();
                    StartLevel();
                });
                Cvar_Set("developer", 0);
            }
            zavPakFile::Shutdown();
            Cvar_Set("zf_basepath", "");
            // Checked only after the cvars and mounts are put back, because a failing ASSERT
            // leaves the test at once and would skip that cleaning up.
            ASSERT_EQ(fatal, "<no fatal error>");
            EXPECT_TRUE(
                prints.Contains("zavGameDefs::LoadDefinitions: defs/weaponInfo.txt defines no weapon: the "
                                "game's own copy is used\n"))
                << prints.Text();
            // The own file's two weapons, and what they give at a new game.
            ASSERT_EQ(gamePlayer.NumWeapons(), 2);
            EXPECT_TRUE(gamePlayer.HasWeapon(0));
            EXPECT_FALSE(gamePlayer.HasWeapon(1));
            EXPECT_EQ(gamePlayer.GetAmmo(1), 7);
            // An actor is spawned for each slot, owned or not: the shotgun at index 1 has one
            // although the player does not have it yet.
            EXPECT_NE(WeaponActor(0), nullptr);
            EXPECT_NE(WeaponActor(1), nullptr);
            // The weapon actors are let go before the next round empties the slots with
            // SetupWeapons(0).
            gamePlayer.LevelEnd();
        }
    }
}

// Follows the weapon actors through a level: LevelStart fills each slot with an actor and LevelEnd
// empties it again.
TEST_F(PlayerTest, LevelStartSpawnsHiddenCountedWeaponsAndShowsTheOneInHand) {
    StartLevel();
    for (int i = 0; i < 3; i++) {
        zavActor *w = gamePlayer.Weapon(i);
        ASSERT_NE(w, nullptr);
        // The index's own weapon actor, carried by the player with its ammunition.
        ASSERT_EQ(WeaponActor(i), w) << i;
        EXPECT_EQ(WeaponActor(i)->Owner(), &gamePlayer) << i;
        EXPECT_EQ(WeaponActor(i)->m_pAmmo, zavPlayerWeapon::AmmoForIndex(i)) << i;
        // The slot's reference is the only one, which is why LevelEnd alone brings the count down
        // to 0 below.
        EXPECT_EQ(w->RefCount(), 1);
        // All three actors exist from the start of the level, and only the one in hand is visible,
        // here the knife.
        EXPECT_EQ((w->Flags() & AF_HIDDEN) != 0, i != KNIFE) << i;
    }
    EXPECT_EQ(gamePlayer.Weapon(1)->ActorType(), 111);
    zavActor *w = gamePlayer.Weapon(0);
    gamePlayer.LevelEnd();
    // The pointer was taken before LevelEnd emptied the slot. Reading it here relies on the actor
    // outliving its last reference for a while, rather than being deleted the moment the count
    // reaches 0.
    EXPECT_EQ(w->RefCount(), 0);
    EXPECT_EQ(gamePlayer.Weapon(0), nullptr);
}

// One gift: startAmmo and owned are the state before it, expect is the returned value and
// ammoAfter the count in the weapon's primary record. For a weapon without a record startAmmo has
// no effect.
struct GiveWeaponCase {
    const char *name;
    int weapon;
    int amount;
    int startAmmo;
    bool owned;
    bool expect;
    int ammoAfter;
};

class GiveWeapon : public PlayerTest, public ::testing::WithParamInterface<GiveWeaponCase> {};

TEST_P(GiveWeapon, EachKindFillsItsSlotAndAmmunition) {
    const GiveWeaponCase &c = GetParam();
    // Null for the knife, which has no ammunition record to prepare.
    if (ammoInfo_s *a = zavPlayerWeapon::AmmoForIndex(c.weapon)) {
        a->amount = c.startAmmo;
    }
    // Written straight into the field, so that a case does not depend on what the new game gave:
    // the knife would be owned and the other two not.
    PlayerFields().weaponOwned[c.weapon] = c.owned ? 1 : 0;
    EXPECT_EQ(gamePlayer.GiveWeapon(c.weapon, c.amount), c.expect);
    EXPECT_EQ(gamePlayer.GetAmmo(c.weapon), c.ammoAfter);
    if (c.expect) {
        EXPECT_TRUE(gamePlayer.HasWeapon(c.weapon));
    }
}

// Bullets stop at 50 without a backpack: 10 + 20 gives 30, while 45 + 20 would be 65 and is cut to
// 50. With the count already at 50 the gift is refused only if the weapon is owned too, since a
// new weapon is a gain in itself.
INSTANTIATE_TEST_SUITE_P(Player, GiveWeapon,
                         ::testing::Values(GiveWeaponCase{"NewWithAmmo", PISTOL, 20, 10, false, true, 30},
                                           GiveWeaponCase{"NewAmmoFull", PISTOL, 20, 50, false, true, 50},
                                           GiveWeaponCase{"OwnedAmmoFullRefused", PISTOL, 20, 50, true, false, 50},
                                           GiveWeaponCase{"OwnedAmmoClampedToMax", PISTOL, 20, 45, true, true, 50},
                                           GiveWeaponCase{"NoAmmoRecord", KNIFE, 5, 0, true, true, 0},
                                           GiveWeaponCase{"ZeroAmountKeepsAmmo", SHOTGUN, 0, 3, false, true, 3}),
                         [](const ::testing::TestParamInfo<GiveWeaponCase> &i) { return std::string(i.param.name); });

// Valid indices are 0 to 2, so 3 is the first one past the end. The queries must answer such an
// index with false or 0 instead of reading outside the slots.
TEST_F(PlayerTest, GiveWeaponOutsideTheListIsFalse) {
    EXPECT_FALSE(gamePlayer.GiveWeapon(-1, 5));
    EXPECT_FALSE(gamePlayer.GiveWeapon(3, 5));
    EXPECT_FALSE(gamePlayer.HasWeapon(3));
    EXPECT_EQ(gamePlayer.GetAmmo(7), 0);
    EXPECT_FALSE(gamePlayer.HasAmmo(7));
}

TEST_F(PlayerTest, ANewWeaponIsSelectedOnlyWithAutoSwitch) {
    EXPECT_TRUE(gamePlayer.GiveWeapon(PISTOL, 5));
    EXPECT_EQ(gamePlayer.PendingWeapon(), PISTOL);
    EXPECT_EQ(gamePlayer.WeaponSwitchTime(), zavPlayer::WEAPON_SWITCH_TICKS);

    // The first gift left the pistol pending. Without clearing it, the check below could not tell
    // whether the shotgun had been selected.
    PlayerFields().pendingWeapon = -1;
    // SetUp puts this cvar back to 1 before each case of the fixture, so switching it off here
    // does not reach the next one.
    g_autoswitchnewweapon.Set("0");
    EXPECT_TRUE(gamePlayer.GiveWeapon(SHOTGUN, 5));
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
}

TEST_F(PlayerTest, BackpackRaisesTheAmmunitionLimit) {
    // 50 is the limit for bullets without a backpack, so even a small gift is refused. With the
    // backpack the limit is 100, and 50 + 80 = 130 is cut to that.
    Ammo("bullets")->amount = 50;
    EXPECT_FALSE(gamePlayer.GiveAmmo(Ammo("bullets"), 10));
    PlayerFields().bBackpack = true;
    EXPECT_TRUE(gamePlayer.GiveAmmo(Ammo("bullets"), 80));
    EXPECT_EQ(Ammo("bullets")->amount, 100);
    EXPECT_FALSE(gamePlayer.GiveAmmo(nullptr, 1));
}

// Called through the fixture's wrappers, which note whether the HUD's wheel was prepared for a
// turn. Finding no other weapon must leave both the pending weapon and the wheel alone.
TEST_F(PlayerTest, NextWeaponWithOnlyTheWeaponInHandChangesNothing) {
    NextWeapon();
    PrevWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    EXPECT_TRUE(WheelTurns().empty());
}

TEST_F(PlayerTest, NextAndPrevWalkOwnedWeaponsWithAmmunitionAndWrap) {
    PlayerFields().weaponOwned[PISTOL] = 1;
    PlayerFields().weaponOwned[SHOTGUN] = 1;
    NextWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), PISTOL);
    NextWeapon();  // walks on from the pending weapon
    EXPECT_EQ(gamePlayer.PendingWeapon(), SHOTGUN);
    PlayerFields().pendingWeapon = -1;
    PrevWeapon();  // 0 wraps below to the last
    EXPECT_EQ(gamePlayer.PendingWeapon(), SHOTGUN);
    // Two steps forwards and one back, in the order they were made. The call also empties the
    // record.
    EXPECT_EQ(WheelTurns(), (std::vector<bool>{true, true, false}));

    // A weapon without ammunition is skipped.
    PlayerFields().pendingWeapon = -1;
    Ammo("bullets")->amount = 0;
    // The shotgun still counts as usable with no bullets, because its 5 shells remain.
    gamePlayer.NextWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), SHOTGUN);
}

// With three slots, index 17 is never met on the way round. The walk must therefore end after a
// counted lap and not on coming back to the weapon it started from.
TEST_F(PlayerTest, WeaponStepEndsWithACurrentWeaponOutsideTheList) {
    PlayerFields().currentWeapon = 17;  // a saved game's value
    gamePlayer.NextWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), KNIFE);
    PlayerFields().weaponOwned[KNIFE] = 0;
    PlayerFields().pendingWeapon = -1;
    gamePlayer.NextWeapon();  // nothing owned: one lap and out
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
}

// The water level belongs to the pawn, so the level has to be started first. Of the three
// definitions only the knife's has allowUnderwater.
TEST_F(PlayerTest, UnderWaterOnlyWeaponsAllowedThereAreSelected) {
    zavPuppet *p = StartLevel();
    PlayerFields().weaponOwned[PISTOL] = 1;
    PawnFields(p).m_waterLevel = WLT_UNDER;
    gamePlayer.SelectWeapon(PISTOL);
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    // The only weapon allowed here is the knife already in hand, so the walk finds nothing to
    // change to.
    gamePlayer.NextWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);

    // In an anti-gravity area water does not count.
    p->Sector()->area->flags |= AAF_ANTIGRAVITY;
    gamePlayer.SelectWeapon(PISTOL);
    EXPECT_EQ(gamePlayer.PendingWeapon(), PISTOL);
}

TEST_F(PlayerTest, UnderwaterWeaponAndBackOnLand) {
    StartLevel();
    PlayerFields().weaponOwned[PISTOL] = 1;
    PlayerFields().currentWeapon = PISTOL;
    gamePlayer.SelectUnderwaterWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), KNIFE);
    EXPECT_EQ(gamePlayer.LandWeapon(), PISTOL);
    // The selection only sets the pending weapon, and no ticks run here to complete the change, so
    // the knife is put in hand directly.
    PlayerFields().currentWeapon = KNIFE;
    gamePlayer.RestoreLandWeapon();
    EXPECT_EQ(gamePlayer.PendingWeapon(), PISTOL);
    // -1 means that no land weapon is remembered; restoring it uses up the stored one.
    EXPECT_EQ(gamePlayer.LandWeapon(), -1);
}

TEST_F(PlayerTest, ConsumeAmmoUsesAlternateFirstAndSwitchesWhenDry) {
    StartLevel();
    PlayerFields().weaponOwned[SHOTGUN] = 1;
    PlayerFields().currentWeapon = SHOTGUN;
    Ammo("shells")->amount = 1;
    Ammo("bullets")->amount = 2;
    // The shotgun's alternate ammunition goes first. Asking for 5 with 2 bullets left takes those
    // 2 and drops the other 3: they are not charged to the shells, which stay at 1. As a shell is
    // left, no change of weapon follows yet.
    gamePlayer.ConsumeAmmo(5);
    EXPECT_EQ(Ammo("bullets")->amount, 0);  // not below 0
    EXPECT_EQ(Ammo("shells")->amount, 1);
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    gamePlayer.ConsumeAmmo(1);
    EXPECT_EQ(Ammo("shells")->amount, 0);
    EXPECT_EQ(gamePlayer.PendingWeapon(), KNIFE);  // dry: the next usable weapon

    // Infinite ammunition takes nothing.
    Ammo("shells")->amount = 3;
    runState.SetCheats(GCF_INFINITEAMMO, true);
    gamePlayer.ConsumeAmmo(1);
    EXPECT_EQ(Ammo("shells")->amount, 3);
}

// extra is the player's extraHealth before the gift, the ceiling for limited gifts, and extraAfter
// is the ceiling afterwards. start and health are the pawn's own health.
struct HealthCase {
    const char *name;
    int start;
    int extra;
    int amount;
    bool limited;
    bool expect;
    int health;
    int extraAfter;
};

class GiveHealth : public PlayerTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(GiveHealth, HealthRisesToItsLimitAndSaysWhetherTaken) {
    const HealthCase &c = GetParam();
    zavPuppet *p = StartLevel();
    // Set on the pawn and read back from it, because GiveHealth works on the pawn's health once
    // there is one.
    p->SetHealth(static_cast<int16_t>(c.start));
    PlayerFields().extraHealth = static_cast<int16_t>(c.extra);
    EXPECT_EQ(gamePlayer.GiveHealth(c.amount, c.limited), c.expect);
    EXPECT_EQ(p->Health(), c.health);
    EXPECT_EQ(gamePlayer.ExtraHealth(), c.extraAfter);
}

// The amount's sign picks the rule. Zero fills up to the ceiling, 40 to 100. A positive amount is
// added and cut at the ceiling, or at 250 if unlimited: 240 + 25 = 265 becomes 250. A negative one
// raises the ceiling by its size and fills health to it: -10 turns 100 into 110, while 115 + 10 =
// 125 stops at 120.
INSTANTIATE_TEST_SUITE_P(Player, GiveHealth,
                         ::testing::Values(HealthCase{"ZeroFillsToCeiling", 40, 100, 0, true, true, 100, 100},
                                           HealthCase{"ZeroAtCeiling", 100, 100, 0, true, false, 100, 100},
                                           HealthCase{"LimitedClamped", 90, 100, 25, true, true, 100, 100},
                                           HealthCase{"LimitedAtCeiling", 100, 100, 25, true, false, 100, 100},
                                           HealthCase{"UnlimitedToMax", 240, 100, 25, false, true, 250, 100},
                                           HealthCase{"UnlimitedAtMax", 250, 100, 25, false, false, 250, 100},
                                           HealthCase{"NegativeRaisesCeiling", 50, 100, -10, true, true, 110, 110},
                                           HealthCase{"NegativeCappedAt120", 50, 115, -10, true, true, 120, 120}),
                         [](const ::testing::TestParamInfo<HealthCase> &i) { return std::string(i.param.name); });

TEST_F(PlayerTest, LifeForceTurnsIntoLives) {
    StartLevel();
    PlayerFields().lives = 8;
    PlayerFields().coins = 99;
    // 99 + 1 makes 100 coins, which are exchanged for one life: lives go from 8 to 9 and the coins
    // start again at 0.
    EXPECT_TRUE(gamePlayer.GiveLifeForce(1));
    EXPECT_EQ(gamePlayer.Lives(), 9);
    EXPECT_EQ(gamePlayer.Coins(), 0);
    // The gift only leaves events for the HUD. The slides and the message line change when these
    // are taken, so this has to come before the checks.
    hud.TakeEvents();
    EXPECT_EQ(hud.LivesSlide().state, zavHudSlide::MOVING_IN);
    EXPECT_EQ(hud.LifeForceSlide().state, zavHudSlide::MOVING_IN);
    ASSERT_EQ(HudMessages().size(), 1u);
    EXPECT_EQ(hud.Line(0).time, 180);
    EXPECT_TRUE(Played("sounds/shaders/generic_234.zsnd"));
}

TEST_F(PlayerTest, LifeForceAtNineLivesIsRefusedPastNinetyNine) {
    PlayerFields().lives = 9;
    PlayerFields().coins = 97;
    // With 9 lives the coins can no longer become a life. 97 + 5 = 102 would pass 99, so the whole
    // gift is refused and not cut to fit; 97 + 2 = 99 just fits and is taken.
    EXPECT_FALSE(gamePlayer.GiveLifeForce(5));
    EXPECT_EQ(gamePlayer.Coins(), 97);
    EXPECT_FALSE(gamePlayer.InfiniteLivesNoticeShown());
    EXPECT_TRUE(gamePlayer.GiveLifeForce(2));
    EXPECT_EQ(gamePlayer.Coins(), 99);
    // At 99 the unlock notice shows once.
    EXPECT_FALSE(gamePlayer.GiveLifeForce(1));
    // The fixture's TearDown clears this flag, so a notice shown here does not count as shown in a
    // later case.
    EXPECT_TRUE(gamePlayer.InfiniteLivesNoticeShown());
    EXPECT_FALSE(gamePlayer.GiveLifeForce(1));
    EXPECT_EQ(gamePlayer.Lives(), 9);
}

// TakeLife returns false when no life was left to take, and still counts down: 1 to 0 is true, 0
// to -1 is false. Armor has no lower limit here either: 30 - 50 gives -20, and the call still
// returns true.
TEST_F(PlayerTest, TakeLifeAndArmor) {
    PlayerFields().lives = 1;
    EXPECT_TRUE(gamePlayer.TakeLife());
    EXPECT_FALSE(gamePlayer.TakeLife());
    EXPECT_EQ(gamePlayer.Lives(), -1);
    EXPECT_TRUE(gamePlayer.GiveArmor(30));
    EXPECT_TRUE(gamePlayer.GiveArmor(-50));
    EXPECT_EQ(gamePlayer.Armor(), -20);
}

TEST_F(PlayerTest, SpiritModeEndsAndGameSpeedReturnsUnlessTheCheatHoldsIt) {
    gamePlayer.StartSpiritMode(16.0f, 10.0f);
    runState.SetGameSpeed(0.2f, 60.0f);
    // Ending the mode also sends the game speed from 0.2 back towards 1. The blend asked for is
    // 0.5, which is raised to 1.
    gamePlayer.EndSpiritMode(0.5f);
    EXPECT_FALSE(gamePlayer.InSpiritMode());
    EXPECT_EQ(gamePlayer.SpiritTime(), 0.0f);
    EXPECT_EQ(runState.TargetGameSpeed(), 1.0f);
    EXPECT_EQ(runState.GameSpeedBlend(), 1.0f);  // blend at least 1

    gamePlayer.StartSpiritMode(16.0f, 10.0f);
    runState.SetCheats(GCF_SPIRITMODE, true);
    // While the cheat is set, the same call leaves the mode running.
    gamePlayer.EndSpiritMode(8.0f);
    EXPECT_TRUE(gamePlayer.InSpiritMode());
}

TEST_F(PlayerTest, CheckpointAndVictoryTargets) {
    EXPECT_EQ(gamePlayer.SetCheckpoint(12, 99, 3), 12);
    EXPECT_EQ(gamePlayer.Checkpoint(), 12);
    EXPECT_EQ(gamePlayer.CheckpointMap(), 3);

    // A tag of -1 stands for no target, so nothing is stored and the map given with it does not
    // matter.
    gamePlayer.Victory(-1, 4);
    EXPECT_FALSE(gamePlayer.VictoryWarpStored());
    gamePlayer.Victory(7, 4);
    EXPECT_TRUE(gamePlayer.VictoryWarpStored());
    EXPECT_EQ(gamePlayer.VictoryWarpTag(), 7);
    EXPECT_EQ(gamePlayer.VictoryWarpMap(), 4);

    StartLevel();
    gamePlayer.Victory(7, 4);
    // The warp does not begin inside this call: the player only asks for it, and the level's rules
    // act on the request when they take it.
    EXPECT_FALSE(gamePlayer.StartVictoryWarp());
    levelRules.TakeRequests();  // as the play loop after the camera's step
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpTag(), 7);
    EXPECT_EQ(levelRules.WarpMapID(), 4);
}

TEST_F(PlayerTest, PrintInfoWritesTheBlockInOrder) {
    PlayerFields().lives = 4;
    PlayerFields().spiritualTime = 1.5f;
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    gamePlayer.PrintInfo(f);
    // C requires a repositioning between writing to a stream and reading from it, and the reading
    // has to begin at the top anyway.
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f) != nullptr) {
        text += buf;
    }
    std::fclose(f);
    // A search backwards from position 0 can only match at the very beginning, so this checks that
    // the text starts with the block's heading.
    EXPECT_EQ(text.rfind("\n------------Player Info-------------\nhealth = 100\nextraHealth = 100\n", 0), 0u);
    EXPECT_NE(text.find("lives = 4\ncoins = 0\n"), std::string::npos);
    EXPECT_NE(text.find("spiritualTime = 1.500000\n"), std::string::npos);
    EXPECT_NE(text.find("weaponSwitchTime = 0\nbLocked = 0\n"), std::string::npos);
}

TEST_F(PlayerTest, FlyAndStopClimbingCheats) {
    zavPuppet *p = StartLevel();
    p->SetVelocity(zavVec3(1.0f, 2.0f, 3.0f));
    p->SetFly(true);
    EXPECT_TRUE(PawnFields(p).m_playerFlags & PF_FLY);
    // Turning flight on clears the vertical speed of 3 set above, so the pawn does not keep rising
    // from its earlier motion.
    EXPECT_EQ(p->Velocity().z, 0.0f);
    p->SetFly(false);
    EXPECT_FALSE(PawnFields(p).m_playerFlags & PF_FLY);

    // Each piece of climbing state is given a value other than its resting one, so that a field
    // StopClimbing forgets to reset shows up below.
    PawnFields(p).m_moveState = PMS_CLIMB;
    PawnFields(p).m_playerFlags |= PF_CLIMBTHRUST;
    PawnFields(p).m_climbPitch = 0.3f;
    PawnFields(p).m_bClimbKick = true;
    PawnFields(p).m_viewPitchOffset = 0.2f;
    p->StopClimbing();
    EXPECT_EQ(PawnFields(p).m_moveState, PMS_GROUND);
    EXPECT_FALSE(PawnFields(p).m_playerFlags & PF_CLIMBTHRUST);
    EXPECT_EQ(PawnFields(p).m_climbPitch, 0.0f);
    EXPECT_FALSE(PawnFields(p).m_bClimbKick);
    EXPECT_EQ(PawnFields(p).m_viewPitchOffset, 0.0f);
}

}  // namespace
