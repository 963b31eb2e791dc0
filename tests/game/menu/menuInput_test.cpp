// The input hub, the mouse page and the joystick page: their widgets, the
// cvars they drive, where back leads, and how each page frames itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menu/menuInput.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "menuWidgets.h"
#include "support/translationFakes.h"

namespace {

// The input settings as gameplay registers them; a test run without that code
// makes its own records so the pages have something to bind.
const CvarCase INPUT_CVARS[] = {
    {"cl_msensitivityx", "5", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f},
    {"cl_msensitivityy", "5", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f},
    {"cl_mlookinvert", "0", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f},
    {"cvarJoyInvertLook", "0", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f},
    {"cl_mousesmooth", "4", CVF_INT | CVF_ARCHIVE, 1.0f, 4.0f},
    {"cl_joylooksensitivity_x", "0.5", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 1.0f},
    {"cl_joylooksensitivity_y", "0.25", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 1.0f},
    {"cl_joymovesensitivity", "1", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 5.0f},
    {"cl_joystickthreshold", "4000", CVF_FLOAT | CVF_ARCHIVE, 500.0f, 10000.0f},
};

// Fixture for the three input pages. It swaps the global translation for one that leaves text
// untranslated, so labels and titles can be compared by key such as "$str_033", and it starts each
// test with the input cvars at their table values and nothing selected.
class InputMenus : public MenuFixture {
protected:
    // Runs once before the first test, so the records exist by the time SetUp reaches InitMenus
    // and the pages look for their cvars.
    static void SetUpTestSuite() { MakeMissingCvars(INPUT_CVARS); }
    void SetUp() override {
        InitMenus();
        MenuFixture::SetUp();
        // The old pointer is kept because keys is a member and dies with the fixture; TearDown
        // puts the old one back before that, or the global would dangle.
        saved = translation;
        translation = &keys;
        ResetCvars(INPUT_CVARS);
        // The pages come from zavMenu::Get and not from the fixture, so a selection made by an
        // earlier test is cleared here. The index -1 stands for no selected widget.
        for (int id : {MENU_INPUT, MENU_MOUSE, MENU_JOYSTICK}) {
            zavMenu::Get(id)->DeselectItems();
            zavMenu::Get(id)->selected = zavMenu::Get(id)->lastSelected = -1;
        }
    }
    void TearDown() override {
        translation = saved;
        MenuFixture::TearDown();
    }
    // Shows a page and ticks it until it has settled at full fade, which the title's alpha of 0xFF
    // relies on. Afterwards the first widget is the selected one, which is why tests clear
    // Widget(0) before they choose another.
    void Open(zavMenu *m) {
        m->DeselectItems();
        m->Show();
        for (int i = 0; i < 20; i++)
            m->Tick();
    }
    // The flags last for exactly one tick; clearing them keeps a later tick from repeating the
    // step.
    void TickWith(zavMenu *m, uint32_t flags) {
        menuStack.SetMenuFlags(flags);
        m->Tick();
        menuStack.SetMenuFlags(0);
    }
    // The highlight draw (16 vertices, 54 indices) of the last Draw, or null.
    const FakeDraw *Highlight() const {
        // The draw is found by its size: a 4 x 4 grid of vertices makes 9 quads, and 9 x 6 is 54
        // indices. Vertices 0 and 3 are then the two ends of the top row.
        for (const FakeDraw &d : rhi.draws) {
            if (d.nVertices == 16 && d.nIndices == 54)
                return &d;
        }
        return nullptr;
    }
    zavUntranslated keys;
    zavTranslation *saved = nullptr;
};

TEST_F(InputMenus, InputHubWidgets) {
    // The four numbers are the rectangle's x1, y1, x2 and y2. Rows are 18 high and 20 apart, and
    // 80 to 240 is centred on a width of 320.
    ExpectWidgets(zavMenu::Get(MENU_INPUT),
                  {
                      {"zavMenuObjectButton", "$str_033", 80, 138.66667f, 240, 156.66667f, nullptr, 1},
                      {"zavMenuObjectButton", "$str_034", 80, 158.66667f, 240, 176.66667f, nullptr, 1},
                      {"zavMenuObjectButton", "$str_035", 80, 178.66667f, 240, 196.66667f, nullptr, 1},
                      {"zavMenuObjectButton", "$str_026", 80, 198.66667f, 240, 216.66667f, nullptr, 1},
                  });
}

TEST_F(InputMenus, MousePageWidgets) {
    // A slidebar's last two numbers are its width and height, not a corner. It is inset by 8 on
    // each side of the 25 to 295 column: 25 + 8 = 33 and 270 - 16 = 254.
    ExpectWidgets(zavMenu::Get(MENU_MOUSE),
                  {
                      {"zavMenuObjectSlidebar", "$str_044", 33, 85.333336f, 254, 16, "cl_msensitivityx", 3},
                      {"zavMenuObjectSlidebar", "$str_045", 33, 133.33334f, 254, 16, "cl_msensitivityy", 3},
                      {"zavMenuObjectToggle", "$str_046", 25, 181.33334f, 295, 199.33334f, "cl_mlookinvert", 0},
                      {"zavMenuObjectCycle", "$str_047", 25, 201.33334f, 295, 219.33334f, "cl_mousesmooth", 0},
                      {"zavMenuObjectButton", "$str_026", 25, 261.33334f, 295, 279.33334f, nullptr, 1},
                  });
    // Row 3 of the table above is the cycle, which is what makes this cast valid. Its choices
    // cover the cvar's range of 1 to 4.
    auto *c = static_cast<zavMenuObjectCycle *>(zavMenu::Get(MENU_MOUSE)->Widget(3));
    // An assertion that stops the test, because the loop below indexes four entries.
    ASSERT_EQ(c->values.Length(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(std::string(c->values[i].c_str()), std::to_string(i + 1));
        EXPECT_EQ(std::string(c->texts[i].c_str()), std::to_string(i + 1));
    }
}

TEST_F(InputMenus, JoystickPageWidgets) {
    // The column runs from 56 to 392, and the slidebars are inset by 11.2 on each side: 56 + 11.2
    // = 67.2 and 336 - 22.4 = 313.6.
    ExpectWidgets(
        zavMenu::Get(MENU_JOYSTICK),
        {
            {"zavMenuObjectSlidebar", "$str_048", 67.2f, 104.53333f, 313.6f, 16, "cl_joylooksensitivity_x", 3},
            {"zavMenuObjectSlidebar", "$str_049", 67.2f, 152.53333f, 313.6f, 16, "cl_joylooksensitivity_y", 3},
            {"zavMenuObjectSlidebar", "$str_050", 67.2f, 200.53333f, 313.6f, 16, "cl_joymovesensitivity", 3},
            {"zavMenuObjectSlidebar", "$str_051", 67.2f, 248.53333f, 313.6f, 16, "cl_joystickthreshold", 3},
            {"zavMenuObjectToggle", "invert look", 56, 316.53333f, 392, 334.53333f, "cvarJoyInvertLook", 0},
            {"zavMenuObjectButton", "$str_026", 56, 380.8f, 392, 398.8f, nullptr, 1},
        });
}

TEST_F(InputMenus, InputHubButtonsOpenTheirPages) {
    // The callbacks are called directly with their own widget, since the handler picks the page
    // from the widget's index. Opened() lists the newest page last, so back takes MENU_JOYSTICK
    // off the end.
    zavMenu *hub = zavMenu::Get(MENU_INPUT);
    for (int i = 0; i < 3; i++)
        hub->Widget(i)->callback(hub->Widget(i));
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_BINDINGS, MENU_MOUSE, MENU_JOYSTICK}));
    // The fourth is back: one level closed.
    hub->Widget(3)->callback(hub->Widget(3));
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_BINDINGS, MENU_MOUSE}));
    // Another index does nothing.
    zavMenuObjectButton stray;
    stray.index = 7;
    zavMenuInput::OnButton(&stray);
    // A null widget is accepted too and leaves the stack alone.
    zavMenuInput::OnButton(nullptr);
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_BINDINGS, MENU_MOUSE}));
}

TEST_F(InputMenus, BackClosesOnlyForTheBackButtonsIndex) {
    // The index that closes is that of the last widget on each page, 4 for the mouse and 5 for the
    // joystick. A row added above back moves it, and the handler must follow.
    const struct {
        zavMenuCallback back;
        int index;
        bool closes;
    } cases[] = {
        {zavMenuMouse::OnBack, 4, true},
        {zavMenuMouse::OnBack, 3, false},
        {zavMenuJoyStick::OnBack, 5, true},
        {zavMenuJoyStick::OnBack, 4, false},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh stack, so Closed() counts this case alone.
        OpenRoot();
        zavMenuObjectButton b;
        b.index = c.index;
        c.back(&b);
        EXPECT_EQ(Closed(), c.closes ? 1 : 0) << c.index;
    }
    // Ties the handlers called above to the widgets that really carry them.
    EXPECT_EQ(zavMenu::Get(MENU_MOUSE)->Widget(4)->callback, &zavMenuMouse::OnBack);
    EXPECT_EQ(zavMenu::Get(MENU_JOYSTICK)->Widget(5)->callback, &zavMenuJoyStick::OnBack);
}

TEST_F(InputMenus, BackAndActivateCloseEachPage) {
    const gameEvent_s ev = NoEvent();
    for (int id : {MENU_INPUT, MENU_MOUSE, MENU_JOYSTICK}) {
        OpenRoot();
        // The command arrives through the flags, not the event. ProcessInput has to use the flag
        // up, or the same press could close a second level.
        menuStack.SetMenuFlags(MCF_BACK);
        EXPECT_TRUE(zavMenu::Get(id)->ProcessInput(&ev));
        EXPECT_EQ(Closed(), 1) << id;
        EXPECT_EQ(menuStack.MenuFlags(), 0u);
    }
}

TEST_F(InputMenus, SlidersWriteTheirCvarsWithinTheCvarsRange) {
    zavMenu *joy = zavMenu::Get(MENU_JOYSTICK);
    Open(joy);
    joy->Widget(0)->selected = false;
    joy->Widget(3)->selected = true;  // threshold, 500..10000
    zavCvar *threshold = Cvar_Find("cl_joystickthreshold");
    // One step of 0.1 would give 10000.05, so the result must be cut to the maximum; below, 500 -
    // 0.1 is held at the minimum in the same way.
    threshold->Set("9999.95");
    TickWith(joy, MCF_RIGHT);
    EXPECT_FLOAT_EQ(threshold->GetFloat(), 10000.0f);
    threshold->Set("500");
    TickWith(joy, MCF_LEFT);
    EXPECT_FLOAT_EQ(threshold->GetFloat(), 500.0f);

    zavMenu *mouse = zavMenu::Get(MENU_MOUSE);
    Open(mouse);
    TickWith(mouse, MCF_RIGHT);  // x sensitivity 5 -> 5.1
    EXPECT_NEAR(Cvar_Find("cl_msensitivityx")->GetFloat(), 5.1f, 1e-5f);
    mouse->Widget(0)->selected = false;
    mouse->Widget(3)->selected = true;  // smoothing 4 wraps to 1
    TickWith(mouse, MCF_RIGHT);
    EXPECT_STREQ(Cvar_Find("cl_mousesmooth")->GetString(), "1");
    // The cycle also reacts to MCF_SELECT, so it is deselected before the toggle is tried.
    mouse->Widget(3)->selected = false;
    mouse->Widget(2)->selected = true;
    TickWith(mouse, MCF_SELECT);
    EXPECT_TRUE(Cvar_Find("cl_mlookinvert")->GetBool());
}

// What a page should draw: its title and height, and the highlight's left end and width. The bar
// spans the page's button column, for example 25 to 295 gives 270.
struct FrameCase {
    int id;
    const char *title;
    float titleY;
    float barX, barWidth;
};

TEST_F(InputMenus, PagesDrawTitleAndHighlight) {
    UseFonts();
    const FrameCase cases[] = {
        {MENU_INPUT, "$str_052", 72, 80, 160},
        {MENU_MOUSE, "$str_034", 32, 25, 270},
        {MENU_JOYSTICK, "$str_035", 24, 56, 336},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.title);
        zavMenu *m = zavMenu::Get(c.id);
        Open(m);
        m->Widget(0)->selected = false;
        // Both indices and the widget's own flag name widget 1, so the bar is expected exactly
        // there and not between two rows.
        m->selected = m->lastSelected = 1;
        m->Widget(1)->selected = true;
        // Drops what Open left behind, so that texts[0] is the first text of this Draw, the title.
        screen.texts.clear();
        rhi.draws.clear();
        m->Draw();
        ASSERT_FALSE(screen.texts.empty());
        EXPECT_EQ(screen.texts[0].text, c.title);
        EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
        EXPECT_FLOAT_EQ(screen.texts[0].y, c.titleY);
        EXPECT_EQ(screen.texts[0].colour1, 0xFF32FF32u);
        const FakeDraw *h = Highlight();
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h->vertices[0].x, c.barX);
        EXPECT_FLOAT_EQ(h->vertices[3].x, c.barX + c.barWidth);
        // The bar starts 4 units above its widget; for the hub's second button that is 158.67 - 4
        // = 154.67.
        EXPECT_FLOAT_EQ(h->vertices[0].y, m->Widget(1)->rect.y1 - 4.0f);
    }
}

}  // namespace
