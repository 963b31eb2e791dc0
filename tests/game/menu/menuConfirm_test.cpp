// The confirm box and the message box: their buttons, the yes function,
// closing, and how their two lines are fitted and drawn.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/menuConfirm.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"

namespace {

// A callback is a plain function with no fixture to write to, so Yes leaves its record at file
// scope. SetUp clears both values before each test, and the table in ButtonsWithoutAFunctionClose
// also clears the count for each row.
int s_yesCalls = 0;
zavMenuObject *s_yesWidget = nullptr;
void Yes(zavMenuObject *w) {
    s_yesCalls++;
    s_yesWidget = w;
}

class Dialogs : public MenuFixture {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which already opens the two root menus on the stack.
        InitMenus();
        MenuFixture::SetUp();
        s_yesCalls = 0;
        s_yesWidget = nullptr;
        confirm = static_cast<zavMenuConfirm *>(zavMenu::Get(MENU_CONFIRM));
        box = static_cast<zavMenuMessageBox *>(zavMenu::Get(MENU_MESSAGEBOX));
        // A fatal failure in SetUp keeps the test body from running, so the tests use both
        // pointers without checking them again.
        ASSERT_NE(confirm, nullptr);
        ASSERT_NE(box, nullptr);
        confirm->DeselectItems();
        box->DeselectItems();
    }
    // Opens a dialog as the game object would, then lets it fade in fully.
    void Open(zavMenu *m) {
        // Show is called on the menu itself and adds no level to menuStack. A test that needs the
        // dialog on the stack calls ShowConfirmMenu first and then this.
        m->DeselectItems();
        m->Show();
        for (int i = 0; i < 20; i++) {
            m->Tick();
        }
    }
    // One tick with flags, as the game would run it.
    void TickWith(zavMenu *m, uint32_t flags) {
        // The flags hold for this one tick and are cleared after it, so a press and its release
        // take two calls.
        menuStack.SetMenuFlags(flags);
        m->Tick();
        menuStack.SetMenuFlags(0);
    }
    zavMenuConfirm *confirm = nullptr;
    zavMenuMessageBox *box = nullptr;
};

TEST_F(Dialogs, ConfirmHasYesAndNoButtonsInPlace) {
    ASSERT_EQ(confirm->NumWidgets(), 2);
    const char *labels[2] = {"$str_103", "$str_104"};
    for (int i = 0; i < 2; i++) {
        zavMenuObject *b = confirm->Widget(i);
        EXPECT_TRUE(b->InstanceOf(&zavMenuObjectButton::Type));
        EXPECT_FLOAT_EQ(b->rect.x1, 60.0f);
        // Each button is 18 units high with a gap of 2: 124 to 142 for yes, 144 to 162 for no.
        EXPECT_FLOAT_EQ(b->rect.y1, 124.0f + 20.0f * i);
        EXPECT_FLOAT_EQ(b->rect.x2, 260.0f);
        EXPECT_FLOAT_EQ(b->rect.y2, 142.0f + 20.0f * i);
        EXPECT_EQ(b->align, 1);
        EXPECT_STREQ(b->label.c_str(), labels[i]);
        EXPECT_EQ(b->callback, &zavMenuConfirm::OnButton);
        // Both buttons share one callback, so the widget handed to it has to tell them apart:
        // index 0 is yes, 1 is no.
        EXPECT_EQ(b->index, i);
    }
    ASSERT_EQ(box->NumWidgets(), 1);
    zavMenuObject *ok = box->Widget(0);
    // The single button takes the row of the confirm box's second button, 144 to 162.
    EXPECT_FLOAT_EQ(ok->rect.y1, 144.0f);
    EXPECT_FLOAT_EQ(ok->rect.y2, 162.0f);
    EXPECT_STREQ(ok->label.c_str(), "$str_105");
}

TEST_F(Dialogs, ShowConfirmFillsAndOpens) {
    menuStack.ShowConfirmMenu("Quit the game?", "Progress is lost", Yes);
    EXPECT_STREQ(confirm->line1.c_str(), "Quit the game?");
    EXPECT_STREQ(confirm->line2.c_str(), "Progress is lost");
    EXPECT_EQ(zavMenuConfirm::Callback(), &Yes);
    EXPECT_EQ(Opened(), std::vector<int>{MENU_CONFIRM});

    menuStack.ShowMessageBox("Saved", "Slot 3");
    EXPECT_STREQ(box->line1.c_str(), "Saved");
    EXPECT_STREQ(box->line2.c_str(), "Slot 3");
    // The inner parentheses are needed: the macro would otherwise split its arguments at the comma
    // between the ids.
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_CONFIRM, MENU_MESSAGEBOX}));

    // A key without a text becomes an empty line.
    menuStack.ShowMessageBox("$str_999999", "x");
    EXPECT_STREQ(box->line1.c_str(), "");
}

TEST_F(Dialogs, ConfirmOpensOnNoAndOneStepReachesYes) {
    // Starts from yes on purpose: ending on 1 shows that opening picks no again and does not
    // restore the last choice.
    confirm->lastSelected = 0;
    Open(confirm);
    EXPECT_EQ(confirm->selected, 1);
    EXPECT_EQ(confirm->lastSelected, 1);
    EXPECT_FALSE(confirm->Widget(0)->selected);
    EXPECT_TRUE(confirm->Widget(1)->selected);
    // With two buttons a step down from the last one wraps to the first, so either direction
    // reaches yes.
    menuStack.SetMenuFlags(MCF_DOWN);
    const gameEvent_s ev = NoEvent();
    EXPECT_TRUE(confirm->ProcessInput(&ev));
    EXPECT_EQ(confirm->selected, 0);
    EXPECT_TRUE(confirm->Widget(0)->selected);
}

TEST_F(Dialogs, YesRunsTheFunctionAndLeavesTheBoxOpen) {
    menuStack.ShowConfirmMenu("a", "b", Yes);
    Open(confirm);
    menuStack.SetMenuFlags(MCF_UP);
    const gameEvent_s ev = NoEvent();
    confirm->ProcessInput(&ev);  // to yes
    // Press and release are separate ticks, and the count is read after both, so a function run on
    // each of them would give 2.
    TickWith(confirm, MCF_SELECT);
    TickWith(confirm, MCF_SELECT_RELEASED);
    EXPECT_EQ(s_yesCalls, 1);
    EXPECT_EQ(s_yesWidget, confirm->Widget(0));
    // Yes only records the call and closes nothing, so the dialog must still be on the stack:
    // closing is left to the function.
    EXPECT_EQ(Opened(), std::vector<int>{MENU_CONFIRM});
}

TEST_F(Dialogs, ButtonsWithoutAFunctionClose) {
    struct Case {
        const char *what;
        zavMenuCallback yes;
        int button;
        int yesCalls;
        int closes;
    };
    const Case cases[] = {
        {"no", Yes, 1, 0, 1},
        {"yes without a function acts as no", nullptr, 0, 0, 1},
        {"yes with a function", Yes, 0, 1, 0},
    };
    for (const Case &c : cases) {
        s_yesCalls = 0;
        // Some rows close a root level, so each row starts again from two.
        OpenRoot();
        // Fill sets the lines and the function without opening the dialog. A close therefore takes
        // a root level: 2 - 1 leaves one, and Closed() gives 1.
        zavMenuConfirm::Fill("a", "b", c.yes);
        zavMenuConfirm::OnButton(confirm->Widget(c.button));
        EXPECT_EQ(s_yesCalls, c.yesCalls) << c.what;
        EXPECT_EQ(Closed(), c.closes) << c.what;
    }
    OpenRoot();
    zavMenuMessageBox::OnButton(box->Widget(0));
    EXPECT_EQ(Closed(), 1);
}

TEST_F(Dialogs, BackClosesWithoutTheFunction) {
    menuStack.ShowConfirmMenu("a", "b", Yes);
    Open(confirm);
    // The release arrives together with back. ProcessInput has to clear the whole flag word, or
    // the Tick below would still find a release to act on.
    menuStack.SetMenuFlags(MCF_BACK | MCF_SELECT_RELEASED);
    const gameEvent_s ev = NoEvent();
    EXPECT_TRUE(confirm->ProcessInput(&ev));
    // One level: the box, back to the root.
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Closed(), 0);
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
    confirm->Tick();
    EXPECT_EQ(s_yesCalls, 0);
}

TEST_F(Dialogs, LinesFitIntoTheBox) {
    UseFonts();
    // 8-unit glyphs at scale 0.5: 4 units a character; 48 characters are 192.
    struct Case {
        const char *what;
        int chars1, chars2;
        bool messageBox;
        float y0, scale;
    };
    // A line of 192 units or more moves the start: the expected y0 is then 74 + 8 x scale in the
    // confirm box and 74 + 28 x scale in the message box. At 384 units the scale is halved to
    // 0.25, which gives 76 and 81. Below 192, as with 47 characters (188), it stays 74.
    const Case cases[] = {
        {"short", 10, 5, false, 74.0f, 0.5f},
        {"just under", 47, 3, false, 74.0f, 0.5f},
        {"exactly 192", 48, 3, false, 78.0f, 0.5f},
        {"second line decides", 3, 48, false, 78.0f, 0.5f},
        {"384 wide", 96, 10, false, 76.0f, 0.25f},
        {"message box, short", 10, 5, true, 74.0f, 0.5f},
        {"message box, exactly 192", 48, 3, true, 88.0f, 0.5f},
        {"message box, 384 wide", 96, 3, true, 81.0f, 0.25f},
    };
    for (const Case &c : cases) {
        // Draw appends to the record, so without this the indices below would read the first
        // case's lines again.
        screen.texts.clear();
        zavMenu *m = c.messageBox ? static_cast<zavMenu *>(box) : static_cast<zavMenu *>(confirm);
        if (c.messageBox) {
            menuStack.ShowMessageBox(std::string(c.chars1, 'A').c_str(), std::string(c.chars2, 'B').c_str());
        } else {
            menuStack.ShowConfirmMenu(std::string(c.chars1, 'A').c_str(), std::string(c.chars2, 'B').c_str(), Yes);
        }
        m->fade = 1.0f;
        m->Draw();
        // The two lines come first, then the button labels.
        ASSERT_GE(screen.texts.size(), 2u) << c.what;
        const DrawnText &l1 = screen.texts[0];
        const DrawnText &l2 = screen.texts[1];
        EXPECT_FLOAT_EQ(l1.x, 160.0f) << c.what;
        EXPECT_TRUE(l1.centre);
        EXPECT_TRUE(l1.big);
        EXPECT_FLOAT_EQ(l1.y, c.y0) << c.what;
        EXPECT_FLOAT_EQ(l1.scale, c.scale) << c.what;
        // The line distance shrinks with the text: 18 units at scale 0.5, 9 at 0.25.
        EXPECT_FLOAT_EQ(l2.y - l1.y, 36.0f * c.scale) << c.what;
        EXPECT_EQ(l1.colour1, 0xFF7CB4B4u);
        EXPECT_EQ(l1.colour2, 0xFF2A3F4Du);
    }
}

TEST_F(Dialogs, ConfirmDrawsItsLinesAndButtonsAtItsFade) {
    UseFonts();
    menuStack.ShowConfirmMenu("Sure", "Really", Yes);
    confirm->DeselectItems();
    confirm->Show();
    // Set after Show and with no tick in between, so the drawing happens at exactly half fade.
    confirm->fade = 0.5f;
    // The phase is static and shared by the menus, so it is set here and not inherited from an
    // earlier test.
    zavMenu::SetHighlightPhase(-0.015f);
    confirm->Draw();
    // Dim rectangle, two bevel boxes of five rectangles, the highlight batch.
    ASSERT_EQ(rhi.draws.size(), 12u);
    const FakeDraw &dim = rhi.draws[0];
    // The 2-D screen is 320 x 240, so the rectangle reaches one full screen past each edge.
    EXPECT_FLOAT_EQ(dim.vertices[0].x, -320.0f);
    EXPECT_FLOAT_EQ(dim.vertices[0].y, -240.0f);
    EXPECT_FLOAT_EQ(dim.vertices[3].x, 640.0f);
    EXPECT_FLOAT_EQ(dim.vertices[3].y, 480.0f);
    EXPECT_EQ(dim.vertices[0].a, 60);
    EXPECT_EQ(rhi.draws[1].vertices[0].r, 30);
    EXPECT_EQ(rhi.draws[1].vertices[0].a, 110);
    EXPECT_EQ(rhi.draws[2].vertices[0].r, 15);  // sunken: dark top edge
    // Draws 1 to 5 are the first box and 6 to 10 the second, whose top lies 6 units above the yes
    // button.
    EXPECT_FLOAT_EQ(rhi.draws[6].vertices[0].y, 118.0f);
    const FakeDraw &glow = rhi.draws[11];
    ASSERT_EQ(glow.vertices.size(), 16u);
    EXPECT_FLOAT_EQ(glow.vertices[0].x, 60.0f);
    // The highlight follows the selected no button, 144 to 162: it starts 2 units above and ends 4
    // below.
    EXPECT_FLOAT_EQ(glow.vertices[0].y, 142.0f);  // 122 + 20 x 1
    EXPECT_FLOAT_EQ(glow.vertices[15].y, 166.0f);
    // Lines at half alpha, then the two button labels.
    ASSERT_EQ(screen.texts.size(), 4u);
    // Alpha is the top byte: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(screen.texts[0].colour1 >> 24, 127u);
    EXPECT_EQ(screen.texts[0].text, "Sure");
    EXPECT_EQ(screen.texts[1].text, "Really");

    // No highlight while nothing valid is selected.
    rhi.draws.clear();
    // Without a valid selection only the highlight batch drops out, which leaves 11 of the 12
    // draws.
    confirm->selected = -1;
    confirm->Draw();
    EXPECT_EQ(rhi.draws.size(), 11u);
}

TEST_F(Dialogs, MessageBoxDrawing) {
    menuStack.ShowMessageBox("Done", "OK");
    box->DeselectItems();
    box->Show();
    box->fade = 1.0f;
    box->Draw();
    ASSERT_EQ(rhi.draws.size(), 12u);
    EXPECT_FLOAT_EQ(rhi.draws[1].vertices[3].y, 137.0f);
    EXPECT_FLOAT_EQ(rhi.draws[6].vertices[0].y, 138.0f);
    EXPECT_FLOAT_EQ(rhi.draws[11].vertices[0].y, 142.0f);  // 142 + 20 x 0
    // The OK button closes it through the select release.
    for (int i = 0; i < 20; i++) {
        // The drawing above set the fade by hand; the ticks let the box open fully before the
        // button is pressed.
        box->Tick();
    }
    TickWith(box, MCF_SELECT);
    TickWith(box, MCF_SELECT_RELEASED);
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Closed(), 0);
}

}  // namespace
