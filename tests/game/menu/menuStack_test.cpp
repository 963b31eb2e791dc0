// The game object's menu stack as the menus reach it: the
// stack and the mouse around it, pausing outside cinematics, the flag word,
// the dialogs, the text shadow colours and the settings' game variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/keys.h"
#include "framework/session.h"
#include "game/base/flowEvents.h"
#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/view/camera.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "support/cameraAccess.h"
#include "support/fakeInput.h"
#include "support/gameFakes.h"
#include "support/menuStandIn.h"

namespace {

std::vector<std::string> g_log;

// Menus at the main, pause and options ids that only record.
class RecordingMenu : public zavMenu {
public:
    void Show() override {
        zavMenu::Show();
        g_log.push_back("show " + std::to_string(Id()));
    }
    void DeselectItems() override { g_log.push_back("deselect " + std::to_string(Id())); }
    void Tick() override {}
    void Draw() override {}
};

RecordingMenu s_main;
RecordingMenu s_pause;
RecordingMenu s_options;

void OnYes(zavMenuObject *) {}

class MenuStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_gameFakes.Install();
        m_savedInput = inputSys;
        inputSys = &m_input;
        menuStack.CloseMenu(true);
        runState.SetPaused(false);
        camera.Reset();
        g_log.clear();
    }
    void TearDown() override {
        menuStack.CloseMenu(true);
        runState.SetPaused(false);
        menuStack.SetMenuFlags(0);
        camera.Reset();
        session.ShowCursor(false);
        inputSys = m_savedInput;
        zavGameObjectFakes::Uninstall();
    }

    zavGameLocal &game = gameLocal;
    zavFakeInput m_input;
    zavGameObjectFakes m_gameFakes;
    zavMenuStandIn m_main{MENU_MAIN, s_main};
    zavMenuStandIn m_pause{MENU_PAUSE, s_pause};
    zavMenuStandIn m_options{MENU_OPTIONS, s_options};

private:
    zavInput *m_savedInput = nullptr;
};

TEST_F(MenuStackTest, OpeningAndClosingMenusOnTheGamesStack) {
    session.ShowCursor(false);
    m_input.grabWanted = true;
    menuStack.ShowMenu(MENU_MAIN);
    EXPECT_EQ(menuStack.CurrentMenu(), &s_main);
    EXPECT_EQ(menuStack.MenuDepth(), 1);
    EXPECT_TRUE(runState.Paused());
    EXPECT_FALSE(session.CursorShown()) << "the pointer is drawn before the player moves it";
    EXPECT_FALSE(m_input.grabWanted);

    menuStack.ShowMenu(MENU_OPTIONS);
    EXPECT_EQ(menuStack.MenuDepth(), 2);
    g_log.clear();
    menuStack.CloseMenu(false);
    // 5 is reset and fades; 0 comes back through Show alone.
    EXPECT_EQ(g_log, (std::vector<std::string>{"deselect 5", "show 0"}));
    EXPECT_EQ(menuStack.PreviousMenu(), &s_options);

    menuStack.CloseMenu(false);
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    EXPECT_FALSE(runState.Paused());
    EXPECT_FALSE(session.CursorShown());
    EXPECT_TRUE(m_input.grabWanted);
}

TEST_F(MenuStackTest, AMenuDuringACinematicDoesNotPause) {
    zavCameraTestAccess::Fields(camera).active = true;
    menuStack.ShowMenu(MENU_PAUSE);
    EXPECT_EQ(menuStack.CurrentMenu(), &s_pause);
    EXPECT_FALSE(runState.Paused());
}

TEST_F(MenuStackTest, ClosingTheLastMenuKeepsAFreeMouseFree) {
    // The mouse was free and the cursor shown before the menu opened.
    m_input.grabWanted = false;
    session.ShowCursor(true);
    menuStack.ShowMenu(MENU_MAIN);
    runState.SetPaused(true);
    menuStack.CloseMenu(false);
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    EXPECT_TRUE(session.CursorShown());
    EXPECT_FALSE(m_input.grabWanted);
    EXPECT_TRUE(runState.Paused()) << "not unpaused by this step";

    // With no menu open, a close only touches the mouse state.
    menuStack.CloseMenu(false);
    EXPECT_EQ(menuStack.MenuDepth(), 0);
}

TEST_F(MenuStackTest, CloseAllEmptiesTheStack) {
    menuStack.ShowMenu(MENU_MAIN);
    menuStack.ShowMenu(MENU_OPTIONS);
    menuStack.ShowMenu(MENU_PAUSE);
    menuStack.CloseMenu(true);
    EXPECT_EQ(menuStack.MenuDepth(), 0);
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    EXPECT_EQ(menuStack.PreviousMenu(), nullptr);
    EXPECT_FALSE(runState.Paused());
    EXPECT_FALSE(session.CursorShown());
    EXPECT_TRUE(m_input.grabWanted);
}

TEST_F(MenuStackTest, TheFontsAreTheGames) {
    auto *big = reinterpret_cast<zavFont *>(0x1000);
    auto *small = reinterpret_cast<zavFont *>(0x2000);
    gameText.SetFonts(small, big);
    EXPECT_EQ(gameText.BigFont(), big);
    EXPECT_EQ(gameText.SmallFont(), small);
    gameText.SetFonts(nullptr, nullptr);
    // Without fonts nothing is drawn (and nothing breaks).
    gameText.DrawBigText("LOADING", 160, 120, 0.5f, true, 0xFF7CB4B4u, 0xFF2A3F4Du);
    gameText.DrawSmallText(nullptr, 0, 0, 1.0f, false, 0, 0);
    gameText.DrawBigTextByIndex(-1, 0, 0, 1.0f, false, 0, 0);
}

TEST_F(MenuStackTest, ShadowColoursAreAQuarterWithAlphaKept) {
    struct Case {
        uint32_t colour;
        uint32_t shadow;
    };
    const Case cases[] = {
        {0xFF7CB4B4u, 0xFF1F2D2Du},  // red 0x2D, green 0x2D, blue 0x1F
        {0xFF2A3F4Du, 0xFF0A0F13u}, {0x80FFFFFFu, 0x803F3F3Fu}, {0x00000003u, 0x00000000u}, {0xFFFFFFFFu, 0xFF3F3F3Fu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavGameText::ShadowColour(c.colour), c.shadow) << std::hex << c.colour;
    }
}

TEST_F(MenuStackTest, TheDialogsAreFilledThenOpened) {
    zavMenu *confirm = zavMenu::Get(MENU_CONFIRM);
    ASSERT_NE(confirm, nullptr);
    confirm->Init();
    menuStack.ShowConfirmMenu("Save here?", "It costs a life", OnYes);
    EXPECT_EQ(menuStack.CurrentMenu(), confirm);
    EXPECT_STREQ(static_cast<zavMenuConfirm *>(confirm)->line1.c_str(), "Save here?");
    EXPECT_STREQ(static_cast<zavMenuConfirm *>(confirm)->line2.c_str(), "It costs a life");
    EXPECT_EQ(zavMenuConfirm::Callback(), &OnYes);

    zavMenu *box = zavMenu::Get(MENU_MESSAGEBOX);
    ASSERT_NE(box, nullptr);
    box->Init();
    menuStack.ShowMessageBox("Saved", "Done");
    EXPECT_EQ(menuStack.CurrentMenu(), box);
    EXPECT_EQ(menuStack.MenuDepth(), 2);
    EXPECT_STREQ(static_cast<zavMenuMessageBox *>(box)->line1.c_str(), "Saved");
}

// The player asks for the dialogs and the save menu through flowRequests;
// the menu stack takes each as its own call would open it, and once only.
TEST_F(MenuStackTest, TheRequestedDialogsAndSaveMenuOpen) {
    zavMenu *confirm = zavMenu::Get(MENU_CONFIRM);
    zavMenu *box = zavMenu::Get(MENU_MESSAGEBOX);
    zavMenu *save = zavMenu::Get(MENU_SAVE);
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(save, nullptr);
    confirm->Init();
    box->Init();
    flowRequests.AskConfirm("Save here?", "It costs a life", OnYes);
    menuStack.TakeRequests();
    EXPECT_EQ(menuStack.CurrentMenu(), confirm);
    EXPECT_STREQ(static_cast<zavMenuConfirm *>(confirm)->line2.c_str(), "It costs a life");
    EXPECT_EQ(zavMenuConfirm::Callback(), &OnYes);

    flowRequests.AskMessageBox("Saved", "Done");
    menuStack.TakeRequests();
    EXPECT_EQ(menuStack.CurrentMenu(), box);
    EXPECT_STREQ(static_cast<zavMenuMessageBox *>(box)->line2.c_str(), "Done");
    EXPECT_EQ(menuStack.MenuDepth(), 2);

    // The save area's yes: every open menu closes, the save menu alone opens.
    flowRequests.openSaveMenu = true;
    menuStack.TakeRequests();
    EXPECT_EQ(menuStack.CurrentMenu(), save);
    EXPECT_EQ(menuStack.MenuDepth(), 1);

    // Taken requests are gone: the next tick opens nothing again.
    menuStack.TakeRequests();
    EXPECT_EQ(menuStack.CurrentMenu(), save);
    EXPECT_EQ(menuStack.MenuDepth(), 1);
}

// From key presses to the dialog's button, through the game's input and
// tick: the bound keys set the menu flags, the dialog steps to "yes", the
// press and release within one tick activate it on the next, and every tick
// ends with the flags cleared.
int s_yesCalls = 0;
void CountYes(zavMenuObject *widget) {
    s_yesCalls++;
    EXPECT_EQ(widget != nullptr ? widget->index : -1, 0);
}

TEST_F(MenuStackTest, AKeyPressReachesTheButtonsCallbackThroughTheGamesInputAndTick) {
    const int up = Key_GetCode("up");
    const int enter = Key_GetCode("enter");
    ASSERT_GE(up, 0);
    ASSERT_GE(enter, 0);
    Key_Bind(up, "menu_up");
    Key_Bind(enter, "*menu_select");
    zavMenu *confirm = zavMenu::Get(MENU_CONFIRM);
    ASSERT_NE(confirm, nullptr);
    if (confirm->NumWidgets() == 0) {
        confirm->Init();
    }
    s_yesCalls = 0;
    menuStack.SetMenuFlags(0);
    menuStack.ShowConfirmMenu("Quit?", "Really", CountYes);
    ASSERT_EQ(menuStack.CurrentMenu(), confirm);
    ASSERT_EQ(confirm->selected, 1);  // "no" first
    for (int i = 0; i < 20; i++) {    // fully faded in: its buttons tick
        game.Tick();
    }

    auto key = [&](int code, bool down) {
        const gameEvent_s ev = {down ? ev_keydown : ev_keyup, code, 0, 0, 0};
        game.ProcessInput(&ev);
    };
    key(up, true);
    key(up, false);
    EXPECT_EQ(confirm->selected, 0);  // "yes"
    game.Tick();
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
    EXPECT_EQ(s_yesCalls, 0);

    // Pressed and released within one tick: seen as a press, the release
    // carried into the next tick, where the button acts once.
    key(enter, true);
    key(enter, false);
    EXPECT_EQ(menuStack.MenuFlags() & (MCF_SELECT | MCF_SELECT_RELEASED),
              static_cast<uint32_t>(MCF_SELECT | MCF_SELECT_RELEASED));
    game.Tick();
    EXPECT_EQ(s_yesCalls, 0);
    EXPECT_EQ(menuStack.MenuFlags(), static_cast<uint32_t>(MCF_SELECT_RELEASED));
    game.Tick();
    EXPECT_EQ(s_yesCalls, 1);
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
    game.Tick();
    EXPECT_EQ(s_yesCalls, 1);

    Key_Unbind(up, "menu_up");
    Key_Unbind(enter, "*menu_select");
}

}  // namespace
