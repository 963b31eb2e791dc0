// The menu table against the ways a player opens the pages: every page the
// menus lead to (from the title, the pause menu or a request of the game's
// flow, then buttons by the labels the player reads) is in the table under
// its name and opens as its own class; every page the table lists has such a
// way in; every slot holds its page.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/base/flowEvents.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"

namespace {

// Where a way in starts.
enum class Start { TITLE, FAILED_LEVEL, PAUSE, SAVE_REQUEST };

// One row is one walk: Follow reads start and buttons, and the tests check page and cls against
// the table and the menu that opened. With no buttons, the start alone must land on the page.
struct PageWay {
    const char *page;  // the table's name
    const char *cls;
    Start start;
    // Each label is looked up on the menu the press before it left open, so order matters: for
    // "mouse", OPTIONS is pressed on the title, INPUT on the options page, then "$str_034" on the
    // input page.
    std::vector<const char *> buttons;  // labels, pressed in turn
};

// Matched against the widget's stored label, so these are string keys rather than the translated
// text.
const char *const OPTIONS = "$str_098";
const char *const INPUT = "$str_052";
const char *const GAMEPLAY = "$str_053";

// Both tests read these rows. A table page without a row fails the slot test; a row whose page is
// not in the table fails the walking test.
const PageWay WAYS[] = {
    {"main", "zavMenuMain", Start::TITLE, {}},
    {"confirm", "zavMenuConfirm", Start::TITLE, {"$str_099"}},
    {"messagebox", "zavMenuMessageBox", Start::FAILED_LEVEL, {}},
    {"pause", "zavMenuPause", Start::PAUSE, {}},
    {"cheatcode", "zavMenuCheatCode", Start::TITLE, {OPTIONS, "$str_057"}},
    {"options", "zavMenuOptions", Start::TITLE, {OPTIONS}},
    {"save", "zavMenuSave", Start::SAVE_REQUEST, {}},
    {"load", "zavMenuLoad", Start::TITLE, {"$str_089"}},
    {"audio", "zavMenuAudio", Start::TITLE, {OPTIONS, "$str_055"}},
    {"gameplay", "zavMenuGameplay", Start::TITLE, {OPTIONS, GAMEPLAY}},
    {"input", "zavMenuInput", Start::TITLE, {OPTIONS, INPUT}},
    {"mouse", "zavMenuMouse", Start::TITLE, {OPTIONS, INPUT, "$str_034"}},
    {"joystick", "zavMenuJoyStick", Start::TITLE, {OPTIONS, INPUT, "$str_035"}},
    {"graphics", "zavMenuGraphics", Start::TITLE, {OPTIONS, "$str_054"}},
    {"saturation", "zavMenuSaturation", Start::TITLE, {OPTIONS, "$str_054", "$str_025"}},
    {"video", "zavMenuVideo", Start::TITLE, {OPTIONS, "$str_056"}},
    {"videodisplay", "zavMenuVideoDisplay", Start::TITLE, {OPTIONS, "$str_056", "primary display"}},
    {"bindings", "zavMenuBindings", Start::TITLE, {OPTIONS, INPUT, "$str_033"}},
    {"actionbindings", "zavMenuActionBindings", Start::TITLE, {OPTIONS, INPUT, "$str_033", "$str_036"}},
    {"weaponbindings", "zavMenuWeaponBindings", Start::TITLE, {OPTIONS, INPUT, "$str_033", "$str_037"}},
    {"automapbindings", "zavMenuAutomapBindings", Start::TITLE, {OPTIONS, INPUT, "$str_033", "$str_038"}},
    {"menubindings", "zavMenuMenuBindings", Start::TITLE, {OPTIONS, INPUT, "$str_033", "$str_039"}},
    {"levelkeys", "zavMenuLevelKeys", Start::PAUSE, {"$str_101"}},
    {"language", "zavMenuLanguage", Start::TITLE, {OPTIONS, "$str_106"}},
    {"cheatselect", "zavMenuCheatSelect", Start::TITLE, {OPTIONS, "$str_058"}},
    {"headbobbing", "zavMenuHeadBobbing", Start::TITLE, {OPTIONS, GAMEPLAY, "head bobbing options"}},
    {"hudoptions", "zavMenuHUDOptions", Start::TITLE, {OPTIONS, GAMEPLAY, "hud options"}},
};

class MenuTable : public MenuFixture {
protected:
    void SetUp() override {
        InitMenus();
        // Nothing an earlier test left in here carries over.
        rootMenus = {};
        MenuFixture::SetUp();
    }
    void TearDown() override {
        // Follow may leave a request or the failed-level flag behind when a walk stops early, so
        // both are dropped before the next test.
        flowRequests.Clear();
        runState.SetLevelFailed(false);
        MenuFixture::TearDown();
    }

    // Opens the way's start, then presses its buttons as the player would;
    // the page it ends on, or null with the failure added.
    static zavMenu *Follow(const PageWay &way) {
        // Ways are walked one after another within a single test; a menu still open from the last
        // one could be mistaken for this one's page.
        menuStack.CloseMenu(true);
        switch (way.start) {
            case Start::FAILED_LEVEL:
                // Set before the call, since this flag is all that separates this start from the
                // plain title.
                runState.SetLevelFailed(true);
                hubManager.ShowTitleAfterLevel();
                break;
            case Start::TITLE:
                hubManager.ShowTitleAfterLevel();
                break;
            case Start::PAUSE:
                menuStack.ShowMenu(zavMenu::FindPage("pause"));
                break;
            case Start::SAVE_REQUEST:
                flowRequests.openSaveMenu = true;
                // The flag alone opens nothing; the save menu comes up when the stack takes the
                // request.
                menuStack.TakeRequests();
                break;
        }
        for (const char *label : way.buttons) {
            zavMenu *on = menuStack.CurrentMenu();
            if (on == nullptr) {
                ADD_FAILURE() << "no menu open to press \"" << label << "\" on";
                return nullptr;
            }
            zavMenuObject *button = nullptr;
            for (int i = 0; i < on->NumWidgets() && button == nullptr; i++) {
                zavMenuObject *w = on->Widget(i);
                // Compare gives 0 on a match. A widget with the right label but no callback, or a
                // disabled one, is passed over, and the loop stops at the first that fits.
                button = !w->label.Compare(label) && w->callback != nullptr && !w->disabled ? w : nullptr;
            }
            if (button == nullptr) {
                ADD_FAILURE() << on->GetClassName() << " has no button \"" << label << "\" to press";
                return nullptr;
            }
            // Called directly instead of through key flags and ticks, so no fade has to run first.
            button->callback(button);
            // A callback may only post a request. Taking it now opens that menu before the next
            // label is searched for.
            menuStack.TakeRequests();
        }
        return menuStack.CurrentMenu();
    }
};

TEST_F(MenuTable, EveryPageAWayLeadsToIsInTheTableAndOpens) {
    UseFonts();
    for (const PageWay &way : WAYS) {
        SCOPED_TRACE(way.page);
        const int id = zavMenu::FindPage(way.page);
        // An unknown name gives -1. The row is then skipped, not asserted, so one bad row doesn't
        // hide the rest.
        if (id < 0) {
            ADD_FAILURE() << "page \"" << way.page << "\" (" << way.cls << ") is not in the menu table";
            continue;
        }
        zavMenu *opened = Follow(way);
        if (opened == nullptr) {
            ADD_FAILURE() << "the way to \"" << way.page << "\" ends on no menu";
            continue;
        }
        // Compares pointers: it must be the very object in the slot, not another of the same
        // class.
        EXPECT_EQ(opened, zavMenu::Get(id))
            << "the way to \"" << way.page << "\" opened "
            << (zavMenu::PageName(opened->Id()) ? zavMenu::PageName(opened->Id()) : "a menu outside the table");
        EXPECT_STREQ(opened->GetClassName(), way.cls);
        EXPECT_GT(opened->NumWidgets(), 0) << way.page << " opened without its widgets";
        // No expectation follows; the page just has to get through one tick and one draw.
        opened->Tick();
        opened->Draw();
    }
}

TEST_F(MenuTable, EverySlotHoldsItsOwnRegisteredPageWithAWayIn) {
    std::set<std::string> ways;
    for (const PageWay &way : WAYS) {
        ways.insert(way.page);
    }
    std::set<const zavMenu *> pages;
    for (int id = 0; id < NUM_MENUS; id++) {
        const char *name = zavMenu::PageName(id);
        // Asserted because the name becomes a std::string below, which must not be built from
        // null.
        ASSERT_NE(name, nullptr) << "slot " << id;
        SCOPED_TRACE(name);
        EXPECT_EQ(ways.count(name), 1u) << "table page \"" << name << "\" has no way in for the player";
        // The name must lead back to its slot, so two slots sharing a name fail for at least one
        // of them.
        EXPECT_EQ(zavMenu::FindPage(name), id);
        const zavMenu *page = zavMenu::Get(id);
        if (page == nullptr) {
            ADD_FAILURE() << "slot \"" << name << "\" is empty";
            continue;
        }
        EXPECT_EQ(page->Id(), id);
        // insert reports false in second when an earlier slot already gave this pointer.
        EXPECT_TRUE(pages.insert(page).second) << "\"" << name << "\" shares its page with another slot";
        EXPECT_EQ(zavRTTI::Get(page->GetClassName()), page->GetInfo()) << page->GetClassName() << " not registered";
    }
    // One past the last slot has no name, and an unknown name gives the -1 that the walking test's
    // id check relies on.
    EXPECT_EQ(zavMenu::PageName(NUM_MENUS), nullptr);
    EXPECT_EQ(zavMenu::FindPage("no such page"), -1);
}

}  // namespace
