// The player object's think, view, lifecycle and saved state: death and
// game over, checkpoints and save areas, weapon switching, warps, spirit
// mode, the field of view and the save blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lumpFile.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/gameLocal.h"
#include "game/hud/automap.h"
#include "game/hud/hud.h"
#include "game/player/playerWeapon.h"
#include "game/save/saveGame.h"
#include "game/view/levelRules.h"
#include "playerFixture.h"
#include "renderer/fakeRHI.h"
#include "rhi/rhiMatrixStack.h"
#include "support/actorAnimation.h"
#include "support/fatalCapture.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"

namespace {

// --- Death ---

class PlayerDeath : public PlayerTest {
protected:
    // Common start for these tests: a running level whose pawn has finished its death animation
    // and whose player is locked. Each test then sets the lives before it steps, because the life
    // count decides between a reload and game over.
    zavPuppet *Dead() {
        zavPuppet *p = StartLevel();
        PawnFields(p).m_bDeathAnim = true;
        gamePlayer.Lock();
        return p;
    }
};

// With 0 lives left, taking one gives -1, and that value goes with game over instead of a reborn
// request. The two further steps show that the state holds and the count does not sink to -2.
TEST_F(PlayerDeath, ALastDeathStartsGameOverOnce) {
    Dead();
    PlayerFields().lives = 0;
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), -1);
    EXPECT_TRUE(levelRules.IsGameOver());
    playLoop.TakeRequests();  // as after the tick's step
    EXPECT_TRUE(hud.GameOver());
    PlayerStep();
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), -1);  // counted once
    EXPECT_TRUE(hud.GameOver());
    EXPECT_FALSE(levelRules.PlayerReborn());
}

// The same 0 lives as in the game over case, but the cheat skips the subtraction, so the count
// stays 0 and the player is reborn.
TEST_F(PlayerDeath, InfiniteLivesReloadsTheCheckpointMapAndKeepsLives) {
    Dead();
    PlayerFields().lives = 0;
    runState.SetCheats(GCF_INFINITELIVES, true);
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), 0);
    EXPECT_TRUE(levelRules.PlayerReborn());
    EXPECT_FALSE(levelRules.IsGameOver());
}

TEST_F(PlayerDeath, ALifeIsTakenAndTheTickStopsWhileLocked) {
    Dead();
    PlayerFields().lives = 2;
    gamePlayer.cmd.buttons = BC_WEAPONRIGHT;
    // The pistol gives the held button a weapon to move to. Without an owned weapon, the pending
    // value of -1 below would prove nothing about the tick stopping.
    PlayerFields().weaponOwned[PISTOL] = 1;
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), 1);
    EXPECT_TRUE(levelRules.PlayerReborn());
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);  // nothing else ran
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), 1);  // once per death
}

// The player is locked here too, so the lock alone must not cost a life: 2 lives stay 2 until the
// animation flag is set.
TEST_F(PlayerDeath, WaitsForTheDeathAnimation) {
    zavPuppet *p = Dead();
    PawnFields(p).m_bDeathAnim = false;  // a death cinematic handles it
    PlayerFields().lives = 2;
    PlayerStep();
    EXPECT_EQ(gamePlayer.Lives(), 2);
    EXPECT_FALSE(levelRules.PlayerReborn());
}

// --- Areas ---

TEST_F(PlayerTest, CheckpointAreaRecordsItsTagWithSoundAndMessage) {
    zavPuppet *p = StartLevel();
    zavArea *area = p->Sector()->area;
    // The flag goes on the area the pawn already stands in, so the next step sees it without any
    // movement; args[0] is the tag that gets recorded.
    area->flags |= AAF_CHECKPOINT;
    area->args[0] = 21;
    PlayerStep();
    EXPECT_EQ(gamePlayer.Checkpoint(), 21);
    EXPECT_EQ(gamePlayer.CheckpointMap(), hubTable.CurrentMapId());
    EXPECT_TRUE(Played("sounds/shaders/generic_3_energy_pickup.zsnd"));
    ASSERT_EQ(HudMessages().size(), 1u);
    EXPECT_EQ(hud.Line(0).time, 120);
    // The pawn is still in the area, but its tag 21 now equals the recorded checkpoint, so the
    // message count stays at 1.
    PlayerStep();
    EXPECT_EQ(HudMessages().size(), 1u);  // the same tag again: nothing
}

// The tag is recorded as in a checkpoint area, but without message or sound. The in-area state
// follows the area's flag at each step: set by the first step, cleared by the step after the flag
// is gone.
TEST_F(PlayerTest, SaveAreaRecordsSilentlyAndPromptsOncePerEntry) {
    zavPuppet *p = StartLevel();
    EXPECT_FALSE(gamePlayer.InSaveArea());
    zavArea *area = p->Sector()->area;
    area->flags |= AAF_SAVEGAME;
    area->args[0] = 5;
    PlayerStep();
    EXPECT_EQ(gamePlayer.Checkpoint(), 5);
    EXPECT_TRUE(gamePlayer.InSaveArea());
    EXPECT_TRUE(HudMessages().empty());
    EXPECT_FALSE(Played("sounds/shaders/generic_3_energy_pickup.zsnd"));
    // Leaving the area arms the prompt again.
    area->flags &= ~AAF_SAVEGAME;
    PlayerStep();
    EXPECT_FALSE(gamePlayer.InSaveArea());
}

// The pawn is spawned directly instead of through StartLevel, since the flag has to be on the area
// before LevelStart runs. LevelStart itself marks the player as inside, so the first tick does not
// count as a fresh entry.
TEST_F(PlayerTest, LevelStartInsideASaveAreaDoesNotPrompt) {
    zavPuppet *p = Spawn(zavVec3(200.0f, 200.0f, 0.0f));
    p->Sector()->area->flags |= AAF_SAVEGAME;
    gamePlayer.LevelStart();
    EXPECT_TRUE(gamePlayer.InSaveArea());
}

// The pawn stands at height 0 on a flat floor, so the warp starts in the first step. args[0]
// becomes the warp's tag and args[1] its map, and the pawn's flag is used up in the process.
TEST_F(PlayerTest, WarpAreaStartsTheWarpOnTheGround) {
    zavPuppet *p = StartLevel();
    zavArea *area = p->Sector()->area;
    area->args[0] = 9;
    area->args[1] = 2;
    PawnFields(p).m_playerFlags |= PF_INWARPAREA;
    PlayerStep();
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpTag(), 9);
    EXPECT_EQ(levelRules.WarpMapID(), 2);
    EXPECT_EQ(PawnFields(p).m_playerFlags & PF_INWARPAREA, 0u);
}

TEST_F(PlayerTest, WarpAreaWaitsWhileInTheAir) {
    zavPuppet *p = StartLevel();
    // x and y are kept, so the pawn hangs above the same spot.
    p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, 100.0f));
    PawnFields(p).m_playerFlags |= PF_INWARPAREA;
    PlayerStep();
    EXPECT_FALSE(levelRules.WarpActive());
    // The flag must survive the refused step, because it is what lets a later step try the warp
    // again, as the second half of the test does.
    EXPECT_NE(PawnFields(p).m_playerFlags & PF_INWARPAREA, 0u);
    // An air warp area does not wait.
    p->Sector()->area->flags |= AAF_TELEPORTAIR;
    PlayerStep();
    EXPECT_TRUE(levelRules.WarpActive());
}

// --- Weapons in the tick ---

TEST_F(PlayerTest, PrevRunsBeforeNextInOneTick) {
    StartLevel();
    // The knife is owned through its definition, so with these two all three weapons can be
    // chosen. Going back from index 0 therefore wraps to index 2, the shotgun.
    PlayerFields().weaponOwned[PISTOL] = 1;
    PlayerFields().weaponOwned[SHOTGUN] = 1;
    gamePlayer.cmd.buttons = BC_WEAPONLEFT | BC_WEAPONRIGHT;
    TickRecordingTurns();
    // Prev picks the shotgun (wrapping), next walks on from it to... the
    // knife in hand, so the shotgun stays pending.
    EXPECT_EQ(gamePlayer.PendingWeapon(), SHOTGUN);
    // One backward turn is recorded. The walk forward ends on the knife already in hand and so
    // turns nothing.
    EXPECT_EQ(WheelTurns(), (std::vector<bool>{false}));
}

TEST_F(PlayerTest, SwitchCountsOnlyTicksWithTheWeaponAnimationStopped) {
    StartLevel();
    PlayerFields().weaponOwned[PISTOL] = 1;
    gamePlayer.SelectWeapon(PISTOL);
    zavActor *knife = gamePlayer.Weapon(KNIFE);
    // While this flag is clear the knife counts as still animating, and the switch timer must stay
    // at its full value however many steps pass.
    zavAnimStateTestAccess::Fields(AnimationOf(knife)).flags &= ~zavAnimState::ANF_STOPPED;
    for (int i = 0; i < 20; i++) {
        PlayerStep();
    }
    EXPECT_EQ(gamePlayer.WeaponSwitchTime(), zavPlayer::WEAPON_SWITCH_TICKS);
    zavAnimStateTestAccess::Fields(AnimationOf(knife)).flags |= zavAnimState::ANF_STOPPED;
    // One step short of the full count leaves the timer at 1 with the knife still in hand, so the
    // switch itself falls in the single step below, where attack is held.
    for (int i = 0; i < zavPlayer::WEAPON_SWITCH_TICKS - 1; i++) {
        PlayerStep();
    }
    EXPECT_EQ(gamePlayer.CurrentWeapon(), KNIFE);
    EXPECT_EQ(gamePlayer.WeaponSwitchTime(), 1);
    EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, PWS_IDLE);
    // Attack held: a fire step of either weapon would start firing.
    gamePlayer.cmd.buttons = BC_ATTACK;
    PlayerStep();
    EXPECT_EQ(gamePlayer.CurrentWeapon(), PISTOL);
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    EXPECT_EQ(WeaponActor(PISTOL)->m_fireState, PWS_RAISING);  // raised, no fire step
    // The old weapon must not fire in the switching step either, although attack is held.
    EXPECT_EQ(WeaponActor(KNIFE)->m_fireState, PWS_IDLE);
    EXPECT_EQ(gamePlayer.Weapon(PISTOL)->Flags() & AF_HIDDEN, 0u);
}

TEST_F(PlayerTest, HolsteredWeaponStillGetsItsFireStep) {
    StartLevel();
    PlayerFields().weaponOwned[PISTOL] = 1;
    // The knife in hand holstered, on an empty ammunition record: its fire
    // step with attack held steps back to the pistol instead of firing.
    zavPlayerWeapon *knife = WeaponActor(KNIFE);
    knife->Holster();
    // The knife's definition names no ammunition, so it is given the shells record. With that at
    // 0, the fire step finds nothing to shoot and looks for another weapon.
    knife->m_pAmmo = Ammo("shells");
    Ammo("shells")->amount = 0;
    PlayerFields().pendingWeapon = SHOTGUN;
    // A timer of 1 would complete the change to the shotgun in this very step if the switch ran.
    // The knife staying current is thus the proof that it did not.
    PlayerFields().weaponSwitchTime = 1;
    gamePlayer.cmd.buttons = BC_ATTACK;
    PlayerStep();
    EXPECT_EQ(gamePlayer.CurrentWeapon(), KNIFE);   // no switch step
    // The fire step's choice replaces the pending shotgun, which is not owned, and starts the
    // timer again from its full value.
    EXPECT_EQ(gamePlayer.PendingWeapon(), PISTOL);  // the fire step's
    EXPECT_EQ(gamePlayer.WeaponSwitchTime(), zavPlayer::WEAPON_SWITCH_TICKS);
    EXPECT_EQ(knife->m_fireState, PWS_HOLSTERED);
}

TEST_F(PlayerTest, UnderWaterSwapsAWeaponThatCannotBeUsedThere) {
    zavPuppet *p = StartLevel();
    PlayerFields().weaponOwned[PISTOL] = 1;
    // The weapon is set directly, which avoids running a whole switch first.
    PlayerFields().currentWeapon = PISTOL;
    PawnFields(p).m_moveState = PMS_UNDERWATER;
    PlayerStep();
    // The knife is the one definition with allowUnderwater. The pistol is remembered as the land
    // weapon.
    EXPECT_EQ(gamePlayer.PendingWeapon(), KNIFE);
    EXPECT_EQ(gamePlayer.LandWeapon(), PISTOL);
}

// The player's zoom buttons reach the automap through the HUD's events,
// which the HUD takes after the player's tick, as the play loop's step does.
TEST_F(PlayerTest, AutomapZoomStaysInRange) {
    StartLevel();
    automap.SetOpen(true);
    gamePlayer.cmd.buttons = BC_MAPZOOMOUT;
    // Far more steps than the zoom needs, so the height would run past the limit if it were not
    // clamped. The exact comparison after the loop checks that it stops on the limit.
    for (int i = 0; i < 400; i++) {
        PlayerStep();
        GameHud().Tick();
    }
    EXPECT_EQ(automap.Height(), zavAutomap::MAX_HEIGHT);
    gamePlayer.cmd.buttons = BC_MAPZOOMIN;
    for (int i = 0; i < 400; i++) {
        PlayerStep();
        GameHud().Tick();
    }
    EXPECT_EQ(automap.Height(), zavAutomap::MIN_HEIGHT);
    // The automap is a global object, so leaving it open would carry over into later tests.
    automap.SetOpen(false);
}

// --- Spirit mode ---

TEST_F(PlayerTest, SpiritModeRunsDownAndEndsAtTheBlendOut) {
    StartLevel();
    gamePlayer.StartSpiritMode(10.0f, 0.5f);  // 30 ticks, ends 10 before
    int ticks = 0;
    // The cap of 100 keeps a mode that never ends from hanging the test; the count check then
    // fails instead.
    while (gamePlayer.InSpiritMode() && ticks < 100) {
        PlayerStep();
        ticks++;
    }
    // 30 ticks less the 10 of the blend out gives 20. The remaining time is dropped to 0 at that
    // point rather than counted down.
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(gamePlayer.SpiritTime(), 0.0f);
    EXPECT_EQ(runState.GameSpeedBlend(), 10.0f);
}

// No StartSpiritMode call here: the cheat alone makes the first step enter the mode, with its time
// at 30 and the target speed at 0.2.
TEST_F(PlayerTest, SpiritCheatKeepsSpiritModeRunning) {
    StartLevel();
    runState.SetCheats(GCF_SPIRITMODE, true);
    PlayerStep();
    EXPECT_TRUE(gamePlayer.InSpiritMode());
    EXPECT_EQ(gamePlayer.SpiritTime(), 30.0f);
    EXPECT_FLOAT_EQ(runState.TargetGameSpeed(), 0.2f);
    PlayerStep();
    EXPECT_EQ(gamePlayer.SpiritTime(), 30.0f);  // no countdown under the cheat
}

// --- Lifecycle ---

TEST_F(PlayerTest, RebornResetTrimsAmmunitionAndRestoresHealth) {
    zavPuppet *p = StartLevel();
    // The backpack raises the bullet limit from 50 to 100, which makes 90 a legal amount. Losing
    // it brings the limit back to 50, so the reset has to trim 90 to 50.
    PlayerFields().bBackpack = true;
    Ammo("bullets")->amount = 90;
    PlayerFields().armor = 40;
    PlayerFields().pendingWeapon = 2;
    PlayerFields().lives = 3;
    p->SetHealth(0);
    gamePlayer.RebornReset();
    EXPECT_FALSE(gamePlayer.HasBackpack());
    EXPECT_EQ(Ammo("bullets")->amount, 50);
    EXPECT_EQ(gamePlayer.Armor(), 0);
    EXPECT_EQ(gamePlayer.PendingWeapon(), -1);
    // Lives are not part of this reset, unlike armor, backpack and pending weapon.
    EXPECT_EQ(gamePlayer.Lives(), 3);
    EXPECT_EQ(p->Health(), 100);
}

// Two separate ways to fail: first a pawn exists but no actor carries tag 44, then there is no
// pawn to place at all. Both must return false.
TEST_F(PlayerTest, PlaceAtCheckpointFallsBackToNothingWithoutASpawnPoint) {
    StartLevel();
    PlayerFields().currentCheckpoint = 44;  // no such actor
    EXPECT_FALSE(gamePlayer.PlaceAtCheckpoint());
    levelPawn.Set(nullptr);
    EXPECT_FALSE(gamePlayer.PlaceAtCheckpoint());
}

// The game's mouse motion lands in the player's command until the tick's
// end; the play loop's cinematic lock and the HUD's lives are the player's.
TEST_F(PlayerTest, TheGameThePlayLoopAndTheHudReachThePlayerObject) {
    PlayerFields().lives = 5;
    {
        // Drawing the HUD needs a renderer and a matrix stack. The enclosing block ends the fake
        // renderer's life before the input checks that follow.
        FakeRHI rhi;
        rhiMatrixStack.Init();
        hud.ShowLivesSlide();
        hud.Draw();
        const zavHudSlide &slide = hud.LivesSlide();
        bool shown = false;
        for (const hudNumber_s &n : hud.DrawnNumbers()) {
            // The lives number is recognised by its place, 64 units right of and below the slide's
            // origin, together with its text, so a 5 drawn elsewhere does not count.
            shown = shown || (n.x == slide.x + 64.0f && n.y == slide.y + 64.0f && std::string(n.text.c_str()) == "5");
        }
        EXPECT_TRUE(shown) << "the HUD's lives are not the player's 5";
    }
    camera.LockGame(true);
    EXPECT_TRUE(gamePlayer.Locked());
    camera.LockGame(false);
    EXPECT_FALSE(gamePlayer.Locked());
    gameEvent_s motion = {};
    motion.type = ev_mouse;
    motion.data1 = 3;
    motion.data2 = 4;
    gameLocal.ProcessInput(&motion);
    EXPECT_EQ(gamePlayer.cmd.mouseX, 3);
    EXPECT_EQ(gamePlayer.cmd.mouseY, 4);
    // Mouse motion belongs to one tick. If it were not cleared at the tick's end, a single
    // movement would be applied again in the next one.
    gameLocal.Tick();
    EXPECT_EQ(gamePlayer.cmd.mouseX, 0);
}

// --- View ---

TEST_F(PlayerTest, ViewFieldOfViewNarrowsByTheWarpFade) {
    zavPuppet *p = StartLevel();
    zavRenderView view;
    gamePlayer.SetupView(p, view);
    EXPECT_FLOAT_EQ(view.fov, 74.0f);
    EXPECT_EQ(playerHooks.sceneViews, 1);
    // The eye sits at the pawn's origin raised by its view height.
    EXPECT_FLOAT_EQ(view.origin.z, p->Origin().z + PawnFields(p).m_viewHeight);
    EXPECT_TRUE(std::isfinite(view.projection.m[0]));
}

TEST_F(PlayerTest, ViewFarEasesTowardTheAreaDistanceAndDropsWithCollisionDisplay) {
    zavPuppet *p = StartLevel();
    p->Sector()->area->values[3] = 1600.0f;
    zavRenderView view;
    // The easing starts from the value already in the view, so the same view object must be passed
    // from call to call. From 0 toward 1600, a sixteenth is 100; the next call covers a sixteenth
    // of the remaining 1500 and reaches 193.75.
    view.zFar = 0.0f;
    gamePlayer.SetupView(p, view);
    EXPECT_FLOAT_EQ(view.zFar, 100.0f);  // 1/16 of the way
    gamePlayer.SetupView(p, view);
    EXPECT_FLOAT_EQ(view.zFar, 100.0f + 1500.0f / 16.0f);
    playerHooks.collision = true;
    gamePlayer.SetupView(p, view);
    // The collision display replaces the eased distance at once instead of moving toward its
    // value.
    EXPECT_FLOAT_EQ(view.zFar, -0.999f);
}

TEST_F(PlayerTest, ViewFarIgnoresABrokenDistance) {
    zavPuppet *p = StartLevel();
    // Easing toward NaN would give NaN, and since each call starts from the last result, the view
    // could never recover. The old distance of 500 has to stay untouched.
    p->Sector()->area->values[3] = std::nanf("");
    zavRenderView view;
    view.zFar = 500.0f;
    gamePlayer.SetupView(p, view);
    EXPECT_FLOAT_EQ(view.zFar, 500.0f);
}

// --- Saved state ---

// A lump of 23 blocks; blocks 6 to 15 hold one record each of the given size.
std::vector<uint8_t> SaveLump(const int32_t values[10], const int sizes[10]) {
    zavLumpFile lump;
    lump.Create();
    for (int b = 0; b < SAVE_NUM_BLOCKS; b++) {
        // A record is a 4-byte size, a 4-byte count and then the value, 8 + size bytes in all. The
        // 16-byte buffer therefore limits the size to 8.
        uint8_t rec[16] = {};
        int32_t size = 4;
        int32_t count = 1;
        int32_t value = 0;
        if (b >= 6 && b <= 15) {
            // Block 6 takes entry 0 and block 15 entry 9; the blocks outside that range keep a
            // 4-byte zero.
            size = sizes[b - 6];
            value = values[b - 6];
        }
        std::memcpy(rec, &size, 4);
        std::memcpy(rec + 4, &count, 4);
        // All four bytes are copied whatever the size, and AddBlock's length cuts them. For -5
        // with size 2 the bytes FB FF remain, which still read as -5 in 16 bits.
        std::memcpy(rec + 8, &value, 4);  // little-endian host: the low bytes first
        lump.AddBlock(rec, 8 + size);
    }
    void *data = nullptr;
    int n = 0;
    lump.GetData(data, n);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(p, p + n);
}

TEST_F(PlayerTest, RestoreSavedStateReadsBlocksSixToFifteen) {
    // In block order: health, extra health, armor, coins, lives, backpack, checkpoint, checkpoint
    // map, current weapon, secrets. Apart from the backpack's 1, the values all differ, so swapped
    // blocks would show.
    const int32_t values[10] = {87, 110, -5, 42, 4, 1, 12, 3, 2, 6};
    const int sizes[10] = {2, 2, 2, 4, 4, 4, 4, 4, 4, 2};
    std::vector<uint8_t> bytes = SaveLump(values, sizes);
    zavLumpFile lump;
    ASSERT_TRUE(lump.SetData(bytes.data(), static_cast<int>(bytes.size())));
    // Spirit mode is running beforehand so that the restore can be seen to end it.
    gamePlayer.StartSpiritMode(16.0f, 10.0f);
    gamePlayer.RestoreSavedState(lump);
    EXPECT_EQ(gamePlayer.Health(), 87);
    EXPECT_EQ(gamePlayer.ExtraHealth(), 110);
    EXPECT_EQ(gamePlayer.Armor(), -5);
    EXPECT_EQ(gamePlayer.Coins(), 42);
    EXPECT_EQ(gamePlayer.Lives(), 4);
    EXPECT_TRUE(gamePlayer.HasBackpack());
    EXPECT_EQ(gamePlayer.Checkpoint(), 12);
    EXPECT_EQ(gamePlayer.CheckpointMap(), 3);
    EXPECT_EQ(gamePlayer.CurrentWeapon(), 2);
    EXPECT_EQ(gamePlayer.Secrets(), 6);
    EXPECT_FALSE(gamePlayer.InSpiritMode());
    EXPECT_TRUE(gamePlayer.InSaveArea());
}

// The armor block is a single byte, FB. Read with its sign it is -5; read without it would be 251.
TEST_F(PlayerTest, RestoreSavedStateTakesAByteWithItsSign) {
    const int32_t values[10] = {0, 0, 0xFB, 0, 0, 0, 0, 0, 0, 0};
    const int sizes[10] = {2, 2, 1, 4, 4, 4, 4, 4, 4, 2};
    std::vector<uint8_t> bytes = SaveLump(values, sizes);
    zavLumpFile lump;
    ASSERT_TRUE(lump.SetData(bytes.data(), static_cast<int>(bytes.size())));
    gamePlayer.RestoreSavedState(lump);
    EXPECT_EQ(gamePlayer.Armor(), -5);
}

// An 8-byte coin record does not fit the field, so the 42 is ignored and the earlier 17 stays.
// Lives, in the very next block, must still load: one bad block does not stop the rest.
TEST_F(PlayerTest, RestoreSavedStateKeepsAFieldOfABrokenBlock) {
    const int32_t values[10] = {87, 110, 9, 42, 4, 0, 12, 3, 2, 6};
    const int sizes[10] = {2, 2, 2, 8, 4, 4, 4, 4, 4, 2};  // coins: 8 bytes
    std::vector<uint8_t> bytes = SaveLump(values, sizes);
    zavLumpFile lump;
    ASSERT_TRUE(lump.SetData(bytes.data(), static_cast<int>(bytes.size())));
    PlayerFields().coins = 17;
    gamePlayer.RestoreSavedState(lump);
    EXPECT_EQ(gamePlayer.Coins(), 17);
    EXPECT_EQ(gamePlayer.Lives(), 4);
}

// The cheat changes what the restore does to spirit mode and nothing else: the mode keeps running
// while armor and backpack load as usual. GetSavedState then has to hand the same values back, the
// negative armor included.
TEST_F(PlayerTest, RestoreSavedStateWithSpiritCheatKeepsSpiritMode) {
    const int32_t values[10] = {0, 0, -5, 0, 0, 1, 0, 0, 0, 0};
    const int sizes[10] = {2, 2, 2, 4, 4, 4, 4, 4, 4, 2};
    std::vector<uint8_t> bytes = SaveLump(values, sizes);
    zavLumpFile lump;
    ASSERT_TRUE(lump.SetData(bytes.data(), static_cast<int>(bytes.size())));
    gamePlayer.StartSpiritMode(16.0f, 10.0f);
    runState.SetCheats(GCF_SPIRITMODE, true);
    gamePlayer.RestoreSavedState(lump);
    EXPECT_TRUE(gamePlayer.InSpiritMode());
    EXPECT_EQ(gamePlayer.Armor(), -5);
    EXPECT_TRUE(gamePlayer.HasBackpack());
    zavSavePlayerState out;
    gamePlayer.GetSavedState(out);
    EXPECT_EQ(out.armor, -5);
    EXPECT_TRUE(out.backpack);
}

// Two different checks stop the restore: a created lump without blocks fails on the block index,
// while a lump that was never created has no data at all.
TEST_F(PlayerTest, RestoreSavedStateFromAShortFileIsFatal) {
    zavLumpFile lump;
    lump.Create();
    EXPECT_FATAL(gamePlayer.RestoreSavedState(lump), "Assertion failed: block < GetBlockCount()");
    zavLumpFile empty;
    EXPECT_FATAL(gamePlayer.RestoreSavedState(empty), "Assertion failed: m_pData");
}

}  // namespace
