// The game run and the level in it: what one run (level) leaves in its
// objects is gone in the next, and the end of either names every object of
// its own that it did not make and that still lives. Each case already plays
// in a run and a level of the tests' main (support/gameStart.cpp); the cases
// end them, look, and begin them again for the main's end.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "game/base/flowEvents.h"
#include "game/base/gameObject.h"
#include "game/base/gameRun.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZAV_TEST_ASAN 1
#endif
#if defined(ZAV_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

// Reaches into an owner's registry to damage its list.
struct zavStateOwnerTestAccess {
    static zavRunObject *&Next(zavRunObject &o) { return o.m_pNext; }
};

namespace {

// A run-state class as a room would write one.
struct PlantedRunObject : zavRunObject {
    PlantedRunObject() : zavRunObject("PlantedRunObject") {}
};

// And one of a level's.
struct PlantedLevelObject : zavLevelObject {
    PlantedLevelObject() : zavLevelObject("PlantedLevelObject") {}
};

// Held in a function, as the menu pages and the HUD's help box once were.
PlantedRunObject &FunctionStaticRunObject() {
    static PlantedRunObject object;
    return object;
}

// One run object's state: changed from what a fresh one has (its header's
// defaults), then seen again in the next run.
struct RunStateCase {
    const char *what;
    std::function<void()> change;
    std::function<bool()> fresh;
};

TEST(GameRun, NothingOfOneRunIsSeenByTheNext) {
    const RunStateCase cases[] = {
        {"runState's speed and pause",
         [] {
             runState.SetCurrentGameSpeed(0.25f);
             runState.SetPaused(true);
             runState.GameVariables().Add("g_startmap", "maps/left.map");
         },
         [] {
             return runState.GameSpeed() == 1.0f && !runState.Paused() &&
                    runState.GameVariables().Find("g_startmap") == nullptr;
         }},
        {"levelState's ticks and automap",
         [] {
             levelState.SetTicks(900);
             levelState.SetAutomapOpen(true);
         },
         [] { return levelState.Ticks() == 0 && !levelState.AutomapOpen(); }},
        {"a HUD event", [] { hudEvents.Add(HUDEV_DAMAGE_FLASH, 192); }, [] { return hudEvents.Num() == 0; }},
        {"a flow request",
         [] {
             flowRequests.restart = true;
             flowRequests.creditsFinished = true;
         },
         [] { return !flowRequests.restart && !flowRequests.creditsFinished; }},
        {"a level request", [] { levelRequests.Warp(7, 2); }, [] { return levelRequests.Num() == 0; }},
        {"the help box", [] { HudHelpBox().active = true; }, [] { return !HudHelpBox().active; }},
        {"an open menu", [] { menuStack.ShowMenu(MENU_OPTIONS); }, [] { return menuStack.CurrentMenu() == nullptr; }},
        {"the hubs' maps",
         [] {
             hubTable.SetGameStartMap("maps/left.map");
             hubTable.ChangeMap("maps/next.map");
         },
         [] { return hubTable.GameStartMap().IsEmpty() && hubTable.PendingMapName().IsEmpty(); }},
        {"the camera's field of view", [] { camera.SetFov(30.0f); }, [] { return camera.Fov() == 74.0f; }},
        {"the rules' game over", [] { levelRules.GameOver(); }, [] { return !levelRules.IsGameOver(); }},
        {"the world's music", [] { world.SetMusicIndex(5); }, [] { return world.MusicIndex() == -1; }},
        // The player: what a script, a pickup or a victory shot leaves in him
        // (a later case's guards met the armour and never hurt him).
        {"the player's armour, backpack, lives, spirit mode and lock",
         [] {
             gamePlayer.GiveArmor(30);
             gamePlayer.TakeBackpack();
             gamePlayer.TakeLife();
             gamePlayer.StartSpiritMode(16.0f, 30.0f);
             gamePlayer.Lock();
         },
         [] {
             return gamePlayer.Armor() == 0 && !gamePlayer.HasBackpack() && gamePlayer.Lives() == 0 &&
                    !gamePlayer.InSpiritMode() && gamePlayer.SpiritTime() == 0.0f && !gamePlayer.Locked();
         }},
        {"the player's stored victory warp", [] { gamePlayer.Victory(3, 4); },
         [] {
             return !gamePlayer.VictoryWarpStored() && gamePlayer.VictoryWarpTag() == -1 &&
                    gamePlayer.VictoryWarpMap() == -1;
         }},
        {"the player's weapons and their ammunition tables",
         [] {
             gamePlayer.SetupWeapons(2);
             gamePlayer.SetWeaponOwned(1, true);
         },
         [] {
             return gamePlayer.NumWeapons() == 0 && !gamePlayer.HasWeapon(1) && zavPlayerWeapon::NumAmmoEntries() == 0;
         }},
        {"the player's tick command", [] { gamePlayer.cmd.buttons = BC_ATTACK; },
         [] { return gamePlayer.Buttons() == 0; }},
    };
    for (const RunStateCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ASSERT_FALSE(c.fresh()) << "the change did not take";
        EXPECT_EQ(std::string(gameRun.End().c_str()), "");
        EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
        EXPECT_TRUE(c.fresh()) << "the next run still sees it";
    }
}

TEST(GameRun, EachRunHasItsOwnMenuPagesInTheTable) {
    zavMenu *page = zavMenu::Get(MENU_OPTIONS);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(page->GetClassName()), "zavMenuOptions");
    EXPECT_EQ(std::string(gameRun.End().c_str()), "");
    EXPECT_EQ(zavMenu::Get(MENU_OPTIONS), nullptr) << "a slot still names the ended run's page";
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    for (int id = 0; id < NUM_MENUS; id++) {
        EXPECT_NE(zavMenu::Get(id), nullptr) << zavMenu::PageName(id);
    }
}

TEST(GameRun, TheEndNamesWhatItDidNotDrop) {
    // Made in the run and never destroyed; made while no run was; held in a function.
    PlantedRunObject *leaked = new PlantedRunObject;
    EXPECT_EQ(std::string(gameRun.End().c_str()), "not dropped: PlantedRunObject\n");
    PlantedRunObject *outside = new PlantedRunObject;
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    EXPECT_EQ(std::string(gameRun.End().c_str()), "made outside the run: PlantedRunObject\n")
        << "each left-over object is named once";
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    FunctionStaticRunObject();
    EXPECT_EQ(std::string(gameRun.End().c_str()), "not dropped: PlantedRunObject\n");
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    delete leaked;
    delete outside;
    // Made and gone inside the run: nothing to say.
    { PlantedRunObject passing; }
    EXPECT_EQ(std::string(gameRun.End().c_str()), "");
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
}

TEST(GameRun, TheBeginNamesAnObjectStillInItsStorageAndLeavesIt) {
    // As if End had not destroyed it: a run state object still registered
    // where the run makes runState.
    const int own = gameRun.NumLive();
    EXPECT_EQ(std::string(gameRun.End().c_str()), "");
    // Objects of earlier cases' (the planted function-static one) stay.
    const int others = gameRun.NumLive();
#if defined(ZAV_TEST_ASAN)
    __asan_unpoison_memory_region(&runState, sizeof(zavRunState));
#endif
    new (&runState) zavRunState;
    runState.SetPaused(true);
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "still live in runState at the run's begin: zavRunState\n");
    EXPECT_TRUE(runState.Paused()) << "the run made a new object over the live one";
    EXPECT_EQ(gameRun.NumLive(), own) << "each run object registered once";
    // The next end destroys it with the rest, and the run after starts clean.
    EXPECT_EQ(std::string(gameRun.End().c_str()), "");
    EXPECT_EQ(gameRun.NumLive(), others);
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    EXPECT_FALSE(runState.Paused());
    EXPECT_EQ(gameRun.NumLive(), own);
}

#if defined(ZAV_TEST_ASAN)
TEST(GameRun, BetweenRunsTheNamesReachNoObject) {
    EXPECT_FALSE(__asan_address_is_poisoned(&runState));
    gameRun.End();
    EXPECT_TRUE(__asan_address_is_poisoned(&runState));
    EXPECT_TRUE(__asan_address_is_poisoned(&menuStack));
    EXPECT_TRUE(__asan_address_is_poisoned(&levelPawn));
    EXPECT_TRUE(__asan_address_is_poisoned(&gamePlayer));
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    EXPECT_FALSE(__asan_address_is_poisoned(&levelPawn));
    EXPECT_FALSE(__asan_address_is_poisoned(&gamePlayer));
}
#endif

// --- The level ---

TEST(GameLevel, ALevelsEndDropsItsStateAndKeepsTheRuns) {
    // What a level plays: its shot and its objects; what the run keeps over
    // a level change: the hubs' records, the camera's place, the rules'
    // rebirth.
    builtinCinematic.running = true;
    builtinCinematic.entry = &cinematicTable[CINEMATIC_KEYPICKUP];
    objectManager.ConstructObject("zavActor")->CallSpawn();
    ASSERT_FALSE(gameObjectList.IsEmpty());
    hubTable.SetGameStartMap("maps/kept.map");
    camera.SetFov(30.0f);

    EXPECT_EQ(std::string(gameLevel.End().c_str()), "");
    EXPECT_TRUE(gameRun.Live());
    EXPECT_TRUE(gameObjectList.IsEmpty()) << "an object of the level outlived it";
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    EXPECT_FALSE(builtinCinematic.running) << "the next level still plays the last one's shot";
    EXPECT_EQ(builtinCinematic.entry, nullptr);
    EXPECT_EQ(std::string(hubTable.GameStartMap().c_str()), "maps/kept.map") << "the level's end took run state";
    EXPECT_EQ(camera.Fov(), 30.0f);
}

TEST(GameLevel, TheEndNamesWhatItDidNotDrop) {
    PlantedLevelObject *leaked = new PlantedLevelObject;
    EXPECT_EQ(std::string(gameLevel.End().c_str()), "not dropped: PlantedLevelObject\n");
    PlantedLevelObject *outside = new PlantedLevelObject;
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    EXPECT_EQ(std::string(gameLevel.End().c_str()), "made outside the level: PlantedLevelObject\n")
        << "each left-over object is named once";
    delete leaked;
    delete outside;
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    // The run's end ends its level first and says what that left.
    PlantedLevelObject *underRun = new PlantedLevelObject;
    EXPECT_EQ(std::string(gameRun.End().c_str()), "not dropped: PlantedLevelObject\n");
    EXPECT_FALSE(gameLevel.Live());
    delete underRun;
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    // A run object is not the level's to report.
    PlantedRunObject *runs = new PlantedRunObject;
    EXPECT_EQ(std::string(gameLevel.End().c_str()), "");
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    delete runs;
}

TEST(GameLevel, TheBeginNamesAnObjectStillInItsStorageAndLeavesIt) {
    EXPECT_EQ(std::string(gameLevel.End().c_str()), "");
#if defined(ZAV_TEST_ASAN)
    __asan_unpoison_memory_region(&builtinCinematic, sizeof(zavCinematic));
#endif
    new (&builtinCinematic) zavCinematic;
    builtinCinematic.running = true;
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()),
              "still live in builtinCinematic at the level's begin: zavCinematic\n");
    EXPECT_TRUE(builtinCinematic.running) << "the level made a new object over the live one";
    EXPECT_EQ(std::string(gameLevel.End().c_str()), "");
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    EXPECT_FALSE(builtinCinematic.running);
}

// A damaged list (an object pointing back at one before it) ends each walk
// at the count of registered objects: the end's report comes back naming
// each object once, and the begin's search of its slots returns.
TEST(StateOwners, AWalkOfADamagedListEnds) {
    struct OwnerCase {
        const char *what;
        zavStateOwner *owner;
        std::function<zavRunObject *()> plant;
        std::function<void(zavRunObject *)> drop;
        const char *line;
    };
    const OwnerCase cases[] = {
        {"the run", &gameRun, [] { return new PlantedRunObject; },
         [](zavRunObject *o) { delete static_cast<PlantedRunObject *>(o); },
         "made outside the run: PlantedRunObject\n"},
        {"the level", &gameLevel, [] { return new PlantedLevelObject; },
         [](zavRunObject *o) { delete static_cast<PlantedLevelObject *>(o); },
         "made outside the level: PlantedLevelObject\n"},
    };
    for (const OwnerCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The run's end ends its level too; the level's leaves the run live.
        EXPECT_EQ(std::string(c.owner->End().c_str()), "");
        const int others = c.owner->NumLive();
        zavRunObject *first = c.plant();
        zavRunObject *second = c.plant();
        ASSERT_EQ(c.owner->NumLive(), others + 2);
        // Newest first: second, first, the older ones; first now leads back.
        zavRunObject *after = zavStateOwnerTestAccess::Next(*first);
        zavStateOwnerTestAccess::Next(*first) = second;
        EXPECT_EQ(std::string(c.owner->End().c_str()), std::string(c.line) + c.line);
        EXPECT_EQ(std::string(c.owner->Begin().c_str()), "");
        EXPECT_EQ(std::string(c.owner->End().c_str()), "");
        zavStateOwnerTestAccess::Next(*first) = after;
        c.drop(second);
        c.drop(first);
        EXPECT_EQ(c.owner->NumLive(), others);
        EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
        EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    }
}

#if defined(ZAV_TEST_ASAN)
TEST(GameLevel, BetweenLevelsTheLevelsNamesReachNoObject) {
    EXPECT_FALSE(__asan_address_is_poisoned(&builtinCinematic));
    gameLevel.End();
    EXPECT_TRUE(__asan_address_is_poisoned(&builtinCinematic));
    // The run's objects live on between its levels.
    EXPECT_FALSE(__asan_address_is_poisoned(&world));
    EXPECT_FALSE(__asan_address_is_poisoned(&hubTable));
    EXPECT_EQ(std::string(gameLevel.Begin().c_str()), "");
    EXPECT_FALSE(__asan_address_is_poisoned(&builtinCinematic));
}
#endif

}  // namespace
