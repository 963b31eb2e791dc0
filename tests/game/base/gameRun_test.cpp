// The game run: what one run leaves in its objects is gone in the next, and
// the run's end names every run object it did not make and that still lives.
// Each case already plays in a run of the tests' main (support/gameStart.cpp);
// the cases end it, look, and begin it again for the main's end.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "game/base/flowEvents.h"
#include "game/base/gameRun.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"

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

namespace {

// A run-state class as a room would write one.
struct PlantedRunObject : zavRunObject {
    PlantedRunObject() : zavRunObject("PlantedRunObject") {}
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
    EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
    EXPECT_FALSE(__asan_address_is_poisoned(&levelPawn));
}
#endif

}  // namespace
