// Menu widgets: defaults, the shared label routine, hit tests, and how each
// widget class reacts to the menu command flags.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/menuStack.h"
#include "menuFixture.h"

// These four variables live as long as the program and are shared by the tests. SetUp resets them
// except t_menuRange, so a test that uses that one has to write it before reading it.
ZAV_CVAR(t_menuSlide, "t_menuslide", "0.5", CVF_FLOAT, "menu test slider", 0.0f, 1.0f);
// The minimum of 1 shows whether the slidebar subtracts the lower bound: 5.5 is halfway, since
// (5.5 - 1) / 9 = 0.5.
ZAV_CVAR(t_menuRange, "t_menurange", "5", CVF_FLOAT, "menu test slider of a mouse's sensitivity", 1.0f, 10.0f);
ZAV_CVAR(t_menuToggle, "t_menutoggle", "0", CVF_BOOL, "menu test toggle");
ZAV_CVAR(t_menuCycle, "t_menucycle", "b", CVF_STRING, "menu test cycle");

namespace {

int s_callbacks = 0;
zavMenuObject *s_lastWidget = nullptr;
// The callback given to widgets under test. It records how often it ran and for which widget;
// SetUp clears both, and table tests clear the count again for each case.
void Count(zavMenuObject *w) {
    s_callbacks++;
    s_lastWidget = w;
}

// Fixture for single widgets. Tests allocate them into a bare menu, put command flags on the
// shared menuStack, call Tick or Draw on the widget itself, and then look at the cvars and at the
// recorded sounds, texts and draws.
class Widgets : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        s_callbacks = 0;
        s_lastWidget = nullptr;
        // The fade scales the alpha of what is drawn; at 1 the expected colours have an alpha of
        // 0xFF.
        menu.fade = 1.0f;
        t_menuSlide.Set("0.5");
        t_menuToggle.Set("0");
        t_menuCycle.Set("b");
    }
    // The cast is unchecked, so T must be the class that the string names. The menu keeps the
    // widget, and tests do not delete it.
    template <typename T>
    T *Make(const char *cls) {
        return static_cast<T *>(zavMenu::AllocateMenuObject(cls, &menu));
    }
    // Builds a selected cycle with the texts A, B, C over the values a, b, c. Its index is still 0
    // although SetUp put "b" in the variable; the first Tick brings the two together.
    zavMenuObjectCycle *MakeCycle() {
        auto *c = Make<zavMenuObjectCycle>("zavMenuObjectCycle");
        c->cvar = &t_menuCycle;
        c->AddItem("A", "a");
        c->AddItem("B", "b");
        c->AddItem("C", "c");
        c->callback = Count;
        c->selected = true;
        return c;
    }
    zavMenu menu;
};

TEST_F(Widgets, EachWidgetKindStartsWithItsDefaultSizeAndAlignment) {
    struct Case {
        const char *cls;
        float x2, y2;
        int align;
    };
    // x2 and y2 are a corner for the button, toggle and cycle, but a width and height for the
    // slidebar, which starts with no size at all.
    const Case cases[] = {
        {"zavMenuObjectButton", 100, 64, 1},
        {"zavMenuObjectSlidebar", 0, 0, 1},
        {"zavMenuObjectToggle", 100, 64, 0},
        {"zavMenuObjectCycle", 100, 64, 0},
    };
    for (const Case &c : cases) {
        zavMenuObject *w = zavMenu::AllocateMenuObject(c.cls, &menu);
        EXPECT_FLOAT_EQ(w->rect.x1, 0.0f) << c.cls;
        EXPECT_FLOAT_EQ(w->rect.y1, 0.0f) << c.cls;
        EXPECT_FLOAT_EQ(w->rect.x2, c.x2) << c.cls;
        EXPECT_FLOAT_EQ(w->rect.y2, c.y2) << c.cls;
        EXPECT_EQ(w->align, c.align) << c.cls;
        EXPECT_STREQ(w->label.c_str(), " ");
        // Packed colours hold alpha in the top byte, then blue, green and red: (180, 180, 124)
        // becomes 0xFF7CB4B4.
        EXPECT_EQ(zavMenuObject::PackColour(w->color1), 0xFF7CB4B4u);
        EXPECT_EQ(zavMenuObject::PackColour(w->color2), 0xFF2A3F4Du);
        EXPECT_FALSE(w->selected);
        EXPECT_FALSE(w->disabled);
        EXPECT_FALSE(w->smallFont);
        EXPECT_EQ(w->callback, nullptr);
    }
    // The loop allocated in table order, so index 1 is the slidebar and index 3 the cycle; the
    // casts depend on that order.
    auto *s = static_cast<zavMenuObjectSlidebar *>(menu.Widget(1));
    EXPECT_FLOAT_EQ(s->step, 0.1f);
    EXPECT_EQ(s->cvar, nullptr);
    auto *c = static_cast<zavMenuObjectCycle *>(menu.Widget(3));
    EXPECT_EQ(c->current, 0);
    EXPECT_EQ(c->values.Length(), 0u);
}

TEST_F(Widgets, LabelsAlignInTheirRectangleForEachFont) {
    UseFonts();
    // "ABCD": 4 glyphs of 8 x 16; big font scale 0.5 -> 16 x 8, small 0.75 -> 24 x 12.
    struct Case {
        int align;
        bool small;
        float x, y;
        bool centre;
    };
    // The rectangle is x 20 to 120 with its top at 50. Centred cases pass the middle, (20 + 120) /
    // 2 = 70, and right-aligned ones subtract the measured width: 120 - 16 - 8 = 96. Alignment 3
    // reads x2 as a width, as a slidebar stores it, which gives 20 + 120 / 2 = 80.
    const Case cases[] = {
        {0, false, 28, 50, false},  // x1 + 8
        {0, true, 28, 54, false},   // small: 4 lower
        {1, false, 70, 50, true},   // middle of x1..x2
        {1, true, 70, 50, true},
        {2, false, 120 - 16 - 8, 50, false},  // right end 8 left of x2
        {2, true, 120 - 24 - 4, 54, false},   // small: 4 left, 4 lower
        {3, false, 20 + 60, 50, true},        // x1 + x2 / 2
    };
    for (const Case &c : cases) {
        screen.texts.clear();
        auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
        b->SetRect(20, 50, 120, 70);
        b->DrawLabel(zavStr("ABCD"), c.align, c.small);
        ASSERT_EQ(screen.texts.size(), 1u) << c.align;
        const DrawnText &t = screen.texts[0];
        EXPECT_EQ(t.text, "ABCD");
        EXPECT_EQ(t.big, !c.small);
        EXPECT_FLOAT_EQ(t.scale, c.small ? 0.75f : 0.5f);
        EXPECT_FLOAT_EQ(t.x, c.x) << c.align << " " << c.small;
        EXPECT_FLOAT_EQ(t.y, c.y) << c.align << " " << c.small;
        EXPECT_EQ(t.centre, c.centre) << c.align;
        // DrawLabel leaves the scaled size in the widget: 4 x 8 x 0.5 = 16 wide and 16 x 0.5 = 8
        // high. The slidebar places its bar from that height.
        EXPECT_FLOAT_EQ(b->textWidth, c.small ? 24.0f : 16.0f);
        EXPECT_FLOAT_EQ(b->textHeight, c.small ? 12.0f : 8.0f);
    }
    // Another alignment measures but draws nothing.
    screen.texts.clear();
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    b->DrawLabel(zavStr("AB"), 4, false);
    EXPECT_TRUE(screen.texts.empty());
    EXPECT_FLOAT_EQ(b->textWidth, 8.0f);
}

TEST_F(Widgets, LabelColoursFollowDisabledSelectedAndFade) {
    UseFonts();
    // A combination of widget state and menu fade, with the packed top and bottom colours that
    // should come out.
    struct Case {
        const char *what;
        bool disabled, selected;
        float fade;
        uint32_t c1, c2;
    };
    // Grey of (180, 180, 124): (37.8 + 129.6 + 8.68) x 0.5 = 88.04; of (77, 63, 42): 32.2.
    const Case cases[] = {
        {"plain", false, false, 1.0f, 0xFF7CB4B4u, 0xFF2A3F4Du},
        {"faded", false, false, 0.5f, 0x7F7CB4B4u, 0x7F2A3F4Du},
        {"selected", false, true, 1.0f, 0xFF9BE1E1u, 0xFF344E60u},  // x 1.25, truncated
        {"disabled", true, false, 1.0f, 0xFF585858u, 0xFF202020u},
        {"disabled and selected", true, true, 1.0f, 0xFF6E6E6Eu, 0xFF282828u},
    };
    for (const Case &c : cases) {
        screen.texts.clear();
        auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
        b->disabled = c.disabled;
        b->selected = c.selected;
        menu.fade = c.fade;
        b->DrawLabel(zavStr("A"), 1, false);
        ASSERT_EQ(screen.texts.size(), 1u);
        EXPECT_EQ(screen.texts[0].colour1, c.c1) << c.what;
        EXPECT_EQ(screen.texts[0].colour2, c.c2) << c.what;
    }
    // Bright colours saturate when selected.
    screen.texts.clear();
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    // Times 1.25, 250 and 210 pass 255 and must stop there instead of wrapping, while 10 becomes
    // 12 (0x0C).
    zavMenuObject::SetColour(b->color1, 250, 10, 210, 255);
    b->selected = true;
    menu.fade = 1.0f;
    b->DrawLabel(zavStr("A"), 1, false);
    EXPECT_EQ(screen.texts[0].colour1, 0xFFFF0CFFu);
}

TEST_F(Widgets, OtherLanguagesShrinkAndLowerText) {
    UseFonts();
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    b->SetRect(0, 40, 100, 60);
    // Language 2 multiplies the scale by 0.75, 0.5 to 0.375, and moves the text down by 2. The
    // value goes back to 0 before any assertion, so a failure here cannot leave the language
    // changed for later tests.
    g_language.Set("2");
    b->DrawLabel(zavStr("AB"), 0, false);
    g_language.Set("0");
    b->DrawLabel(zavStr("AB"), 0, false);
    ASSERT_EQ(screen.texts.size(), 2u);
    EXPECT_FLOAT_EQ(screen.texts[0].scale, 0.375f);
    EXPECT_FLOAT_EQ(screen.texts[0].y, 42.0f);
    EXPECT_FLOAT_EQ(screen.texts[1].scale, 0.5f);
    EXPECT_FLOAT_EQ(screen.texts[1].y, 40.0f);
}

TEST_F(Widgets, NoFontNoText) {
    // UseFonts is not called in this test, so the label routine has no font to measure or draw
    // with.
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    b->Draw();
    EXPECT_TRUE(screen.texts.empty());
    // The slidebar still draws its bar.
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = &t_menuSlide;
    s->SetRect(10, 10, 100, 8);
    s->Draw();
    EXPECT_EQ(rhi.draws.size(), 1u);
    ASSERT_EQ(screen.texts.size(), 1u);  // the value, through the link
}

// CheckMouseSelect both returns the result and stores it in selected, so a miss deselects the
// widget. Points exactly on an edge count as inside.
TEST_F(Widgets, RectangleHitTestIsInclusive) {
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {10, 20, true},      {110, 40, true},    {60, 30, true},     {9.9f, 30, false},
        {110.1f, 30, false}, {60, 19.9f, false}, {60, 40.1f, false},
    };
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    auto *t = Make<zavMenuObjectToggle>("zavMenuObjectToggle");
    auto *c = Make<zavMenuObjectCycle>("zavMenuObjectCycle");
    // The casts give the list a single element type, so that one loop can run the same check over
    // three classes.
    for (zavMenuObject *w :
         {static_cast<zavMenuObject *>(b), static_cast<zavMenuObject *>(t), static_cast<zavMenuObject *>(c)}) {
        w->SetRect(10, 20, 110, 40);
        for (const Case &k : cases) {
            EXPECT_EQ(w->CheckMouseSelect(k.x, k.y), k.inside) << k.x << "," << k.y;
            EXPECT_EQ(w->selected, k.inside);
        }
    }
    // A miss releases a pressed button; a hit keeps it pressed.
    b->pressed = true;
    // Moving off a held button disarms it; moving within it must not.
    b->CheckMouseSelect(50, 30);
    EXPECT_TRUE(b->pressed);
    b->CheckMouseSelect(500, 30);
    EXPECT_FALSE(b->pressed);
}

TEST_F(Widgets, ButtonPressAndRelease) {
    // A case gives the button's state before the tick and the flags, then the state, callback
    // count and sound expected after it.
    struct Case {
        const char *what;
        bool selected, disabled, withCallback;
        bool pressedBefore;
        uint32_t flags;
        bool pressedAfter;
        int callbacks;
        const char *sound;  // null: none
    };
    // Press is looked at before release and ends the tick, so both flags together leave the button
    // armed. The action sound goes with the callback, so a release without one is silent. A
    // disabled button drops its pressed state and plays the refusal for either flag, and an
    // unselected one ignores both.
    const Case cases[] = {
        {"press arms", true, false, true, false, MCF_SELECT, true, 0, nullptr},
        {"release runs", true, false, true, true, MCF_SELECT_RELEASED, false, 1,
         "sounds/shaders/auto_shotgun_shot.zsnd"},
        {"press and release in one tick: press only", true, false, true, false, MCF_SELECT | MCF_SELECT_RELEASED, true,
         0, nullptr},
        {"release without a callback is silent", true, false, false, true, MCF_SELECT_RELEASED, false, 0, nullptr},
        {"release without a press still runs", true, false, true, false, MCF_SELECT_RELEASED, false, 1,
         "sounds/shaders/auto_shotgun_shot.zsnd"},
        {"disabled press", true, true, true, true, MCF_SELECT, false, 0, "sounds/shaders/menu_item_disabled.zsnd"},
        {"disabled release", true, true, true, true, MCF_SELECT_RELEASED, false, 0,
         "sounds/shaders/menu_item_disabled.zsnd"},
        {"not selected", false, false, true, false, MCF_SELECT | MCF_SELECT_RELEASED, false, 0, nullptr},
        {"other flags", true, false, true, true, MCF_LEFT | MCF_DOWN, true, 0, nullptr},
    };
    for (const Case &c : cases) {
        // A new button for each case, so no state carries over from the one before.
        auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
        b->selected = c.selected;
        b->disabled = c.disabled;
        b->pressed = c.pressedBefore;
        b->callback = c.withCallback ? Count : nullptr;
        // The sounds and the count are cleared after setup, so what is checked comes from this one
        // Tick.
        s_callbacks = 0;
        sounds.Clear();
        menuStack.SetMenuFlags(c.flags);
        b->Tick();
        EXPECT_EQ(b->pressed, c.pressedAfter) << c.what;
        EXPECT_EQ(s_callbacks, c.callbacks) << c.what;
        if (c.callbacks > 0) {
            EXPECT_EQ(s_lastWidget, b);
        }
        if (c.sound == nullptr) {
            EXPECT_TRUE(sounds.played.empty()) << c.what;
        } else {
            ASSERT_EQ(sounds.played.size(), 1u) << c.what;
            EXPECT_EQ(sounds.played[0], c.sound) << c.what;
        }
    }
}

TEST_F(Widgets, DeselectReleasesTheButton) {
    auto *b = Make<zavMenuObjectButton>("zavMenuObjectButton");
    b->selected = b->pressed = true;
    // Deselect clears pressed as well as selected, so a button chosen again later does not start
    // out held down.
    b->Deselect();
    EXPECT_FALSE(b->selected);
    EXPECT_FALSE(b->pressed);
    auto *t = Make<zavMenuObjectToggle>("zavMenuObjectToggle");
    t->selected = true;
    t->Deselect();
    EXPECT_FALSE(t->selected);
}

TEST_F(Widgets, SlidebarStepsItsVariableWithinItsRange) {
    struct Case {
        const char *what;
        const char *start;
        uint32_t flags;
        const char *after;
    };
    // The bar writes its value with six decimals, so the text tells a write from no write: "0.5"
    // left alone stays "0.5", while a step left and a step right give "0.500000". From 0.05 a step
    // left would reach -0.05 and is held at 0.
    const Case cases[] = {
        {"left", "0.5", MCF_LEFT, "0.400000"},
        {"right", "0.5", MCF_RIGHT, "0.600000"},
        {"right at max stays, rewritten", "1", MCF_RIGHT, "1.000000"},
        {"left at min", "0.05", MCF_LEFT, "0.000000"},
        {"left and right in one tick", "0.5", MCF_LEFT | MCF_RIGHT, "0.500000"},
        {"nothing", "0.5", MCF_UP, "0.5"},
    };
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    // One slidebar serves the whole table, because its value is read from the variable at each
    // tick. With these flags the pointer plays no part.
    s->cvar = &t_menuSlide;
    s->SetRect(20, 40, 100, 8);
    s->selected = true;
    for (const Case &c : cases) {
        t_menuSlide.Set(c.start);
        menuStack.SetMenuFlags(c.flags);
        sounds.Clear();
        s->Tick();
        EXPECT_STREQ(t_menuSlide.GetString(), c.after) << c.what;
        // A slidebar is silent, unlike the toggle and cycle, which play a sound for each step.
        EXPECT_TRUE(sounds.played.empty());
    }
    // Not selected: nothing.
    s->selected = false;
    t_menuSlide.Set("0.5");
    menuStack.SetMenuFlags(MCF_RIGHT);
    s->Tick();
    EXPECT_STREQ(t_menuSlide.GetString(), "0.5");
}

// A click sets the value where it lands on the drawn fill (1 unit inside the
// bar's left end, 2 units shorter than the bar); within 3 units of an end it
// is exactly that end (the frame round the bar is 1 unit, the hit area 2
// more), so a click just inside the left end gives 0, not a sliver.
TEST_F(Widgets, SlidebarFollowsTheMouseOnSelect) {
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = &t_menuSlide;
    s->SetRect(20, 40, 102, 8);  // the fill: 21 to 121, 100 units
    s->selected = true;
    struct Case {
        int mouseX;
        const char *value;
    };
    // Window 640 x 480 over 320 x 240: units = pixels / 2.
    const Case cases[] = {
        {142, "0.500000"},                     // the middle of the fill
        {62, "0.100000"},  {234, "0.960000"},  // inside the snap margins
        {46, "0.000000"},                      // 2 units inside the left end
        {48, "0.000000"},  {50, "0.040000"},   // the margin's edge and just past it
        {236, "1.000000"}, {240, "1.000000"}, {0, "0.000000"}, {600, "1.000000"},
    };
    // Set once for the loop: the slidebar does not clear the flag, so each Tick sees the select
    // again.
    menuStack.SetMenuFlags(MCF_SELECT);
    // A select moves the bar only while the pointer is in use, so the test turns it on first.
    zavMenu::SetPointer(zavMenu::POINTER_FOLLOWS);
    for (const Case &c : cases) {
        inputSys->mouseX = c.mouseX;
        s->Tick();
        EXPECT_STREQ(t_menuSlide.GetString(), c.value) << c.mouseX;
    }
    // A range that does not start at 0 reaches both its ends exactly.
    s->cvar = &t_menuRange;
    // Pixel 44 is unit 22, 1 from the left end, and gives the minimum of 1. Pixel 238 is unit 119,
    // 2 from the right end, and gives the maximum of 10.
    for (const Case &c : {Case{44, "1.000000"}, Case{238, "10.000000"}}) {
        inputSys->mouseX = c.mouseX;
        s->Tick();
        EXPECT_STREQ(t_menuRange.GetString(), c.value) << c.mouseX;
    }
    s->cvar = &t_menuSlide;
    t_menuSlide.Set("0.1");
    // Enter with the pointer hidden (keys hide it) leaves the value where it is.
    zavMenu::HidePointer();
    // Followed, this position would be unit 70 and set 0.49. The text staying "0.1" and not
    // "0.100000" shows that nothing was written at all.
    inputSys->mouseX = 140;
    s->Tick();
    EXPECT_STREQ(t_menuSlide.GetString(), "0.1") << "Enter set the bar where the hidden pointer is";
}

// The value drawn on the bar is how full the bar is, in whole percent, not
// the cvar's text.
TEST_F(Widgets, SlidebarShowsItsValueAsAPercentage) {
    UseFonts();
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->SetRect(20, 40, 102, 8);
    struct Case {
        zavCvar *cvar;
        const char *value;
        const char *shown;
    };
    // The percentage is rounded to the nearest whole number, so 99.6 shows 100% and 0.4 shows 0%.
    // It is measured from the variable's minimum: 5.5 in 1 to 10 is 50%. Values beyond the range
    // show as its nearer end.
    const Case cases[] = {
        {&t_menuSlide, "0.503968", "50%"}, {&t_menuSlide, "0.000000", "0%"}, {&t_menuSlide, "1", "100%"},
        {&t_menuSlide, "0.996", "100%"},   {&t_menuSlide, "0.004", "0%"},    {&t_menuRange, "5.5", "50%"},
        {&t_menuRange, "1", "0%"},         {&t_menuRange, "0", "0%"},        {&t_menuRange, "25", "100%"},
    };
    for (const Case &c : cases) {
        c.cvar->Set(c.value);
        s->cvar = c.cvar;
        screen.texts.clear();
        s->Draw();
        ASSERT_FALSE(screen.texts.empty()) << c.value;
        // The value is drawn after the label, so it is the last text recorded.
        EXPECT_EQ(screen.texts.back().text, c.shown) << c.cvar->GetName() << " " << c.value;
    }
    t_menuSlide.Set("0.5");
}

TEST_F(Widgets, SlidebarHitTestUsesTheBar) {
    UseFonts();
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = &t_menuSlide;
    s->label = "AB";
    s->SetRect(20, 40, 100, 10);
    // Drawing comes first because the hit area lies below the label, whose height is stored in the
    // widget by the draw. With a height of 8 the bar's top is 40 + 8 + 8 = 56.
    s->Draw();  // textHeight 8
    // left 18 .. 121, top 57 .. 65.
    struct Case {
        float x, y;
        bool inside;
    };
    // Edges count as inside and are tested from both sides, 0.1 unit apart. The area reaches a
    // little past the bar at the left and right, but starts 1 below its top and ends 1 above its
    // bottom.
    const Case cases[] = {{18, 57, true},      {121, 65, true},    {17.9f, 60, false},
                          {121.1f, 60, false}, {50, 56.9f, false}, {50, 65.1f, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(s->CheckMouseSelect(c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(s->selected, c.inside);
    }
}

// Checks the slidebar's geometry in one draw call: three quads of four vertices, with the frame at
// 0 to 3, the background at 4 to 7 and the fill at 8 to 11.
TEST_F(Widgets, SlidebarDrawsItsLabelTroughAndKnobAtTheValue) {
    UseFonts();
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = &t_menuSlide;
    s->label = "AB";
    s->SetRect(20, 40, 102, 10);
    t_menuSlide.Set("0.25");
    menu.fade = 1.0f;
    s->selected = true;
    s->Draw();
    // The counts are assertions that stop the test, since the checks below index straight into
    // these arrays.
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    ASSERT_EQ(d.vertices.size(), 12u);
    ASSERT_EQ(d.indices.size(), 18u);
    // The bar hangs below the label: the rectangle's top, the label's height of 8 and a gap of 8.
    const float barTop = 40 + 8 + 8;
    // Frame, selected colour.
    EXPECT_FLOAT_EQ(d.vertices[0].x, 19.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].y, barTop - 1);
    EXPECT_FLOAT_EQ(d.vertices[3].x, 19.0f + 104.0f);
    EXPECT_FLOAT_EQ(d.vertices[3].y, barTop - 1 + 12.0f);
    EXPECT_EQ(d.vertices[0].r, 120);
    EXPECT_EQ(d.vertices[0].g, 60);
    // Background.
    EXPECT_EQ(d.vertices[4].r, 0);
    EXPECT_FLOAT_EQ(d.vertices[7].x, 20.0f + 102.0f);
    // Fill: a quarter of x2 - 2.
    EXPECT_FLOAT_EQ(d.vertices[8].x, 21.0f);
    // Within a quad the order is top left, bottom left, top right, bottom right, so 8 and 9 share
    // the left edge and 10 is on the right.
    EXPECT_FLOAT_EQ(d.vertices[8].y, barTop + 1);
    EXPECT_FLOAT_EQ(d.vertices[9].y, barTop + 1 + 8);
    // The fill can be at most 102 - 2 = 100 wide, and 0.25 of that is 25.
    EXPECT_FLOAT_EQ(d.vertices[10].x, 21.0f + 25.0f);
    // Red goes from 255 at the left to 160 at the fill's right edge, so the fill is a gradient.
    EXPECT_EQ(d.vertices[8].r, 255);
    EXPECT_EQ(d.vertices[10].r, 160);
    EXPECT_EQ(d.vertices[8].a, 224);
    // Two triangles that share the edge between vertices 9 and 10. The fill's indices come after
    // the 12 that belong to the frame and background.
    const uint16_t fillOrder[6] = {8, 9, 10, 10, 9, 11};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d.indices[12 + i], fillOrder[i]);
    }
    // Value text, as the fill shows it, centred on the bar, in the widget's colours.
    ASSERT_EQ(screen.texts.size(), 2u);
    const DrawnText &v = screen.texts[1];
    EXPECT_EQ(v.text, "25%");
    EXPECT_FALSE(v.big);
    // The middle of the full bar, 21 + 100 / 2 = 71, and not of the part that is filled, so the
    // text stays put as the value changes.
    EXPECT_FLOAT_EQ(v.x, 21.0f + 50.0f);
    EXPECT_FLOAT_EQ(v.y, barTop - 2 + 5.0f);
    EXPECT_FLOAT_EQ(v.scale, 0.5f);
    EXPECT_TRUE(v.centre);
    // The value keeps the plain colour although the bar is selected; a selected label would have
    // been brightened to 0xFF9BE1E1.
    EXPECT_EQ(v.colour1, 0xFF7CB4B4u);

    // Unselected: frame and fill alpha change.
    rhi.draws.clear();
    s->selected = false;
    s->Draw();
    EXPECT_EQ(rhi.draws[0].vertices[0].r, 70);
    EXPECT_EQ(rhi.draws[0].vertices[8].a, 96);
}

TEST_F(Widgets, SlidebarWithAnEmptyRangeDrawsAnEmptyFill) {
    // Minimum and maximum are equal, so value minus minimum over the range would be 0 / 0. The
    // fill must come out with no width. The variable is static, so it is created once even if the
    // test body runs again.
    static zavCvar *flat = zavCvar::Create("t_menuflat", "3", CVF_FLOAT, "flat", 3.0f, 3.0f);
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = flat;
    s->SetRect(0, 0, 50, 10);
    s->Draw();
    ASSERT_EQ(rhi.draws.size(), 1u);
    // Vertices 8 and 10 are the fill's left and right edges; the same x means an empty fill.
    EXPECT_FLOAT_EQ(rhi.draws[0].vertices[10].x, rhi.draws[0].vertices[8].x);
}

// The fill stays inside the bar: a value below the range (the red
// saturation's default 0 under its minimum 0.03) or above it.
TEST_F(Widgets, SlidebarFillStaysInsideTheBar) {
    static zavCvar *ranged = zavCvar::Create("t_menuranged", "0", CVF_FLOAT, "ranged", 0.03f, 1.0f);
    // Each value is turned into a share of the range from 0.03 to 1 and cut to 0 to 1. For 0.515
    // that is 0.485 / 0.97 = 0.5, which is 50 units of 100.
    struct Case {
        const char *value;
        float width;  // of the fill, in units of x2 - 2 = 100
    } cases[] = {{"0", 0.0f}, {"-5", 0.0f}, {"0.03", 0.0f}, {"1", 100.0f}, {"7", 100.0f}, {"0.515", 50.0f}};
    auto *s = Make<zavMenuObjectSlidebar>("zavMenuObjectSlidebar");
    s->cvar = ranged;
    s->SetRect(20, 0, 102, 10);
    menu.fade = 1.0f;
    for (const Case &c : cases) {
        ranged->Set(c.value);
        rhi.draws.clear();
        s->Draw();
        ASSERT_EQ(rhi.draws.size(), 1u);
        const auto &v = rhi.draws[0].vertices;
        EXPECT_FLOAT_EQ(v[8].x, 21.0f) << c.value;
        // A tolerance is needed here because the share comes from a division by 0.97, which floats
        // do not hold exactly.
        EXPECT_NEAR(v[10].x - v[8].x, c.width, 1e-3f) << c.value;
        EXPECT_GE(v[10].x, v[8].x) << c.value;
        EXPECT_LE(v[10].x, 21.0f + 100.0f) << c.value;
    }
}

TEST_F(Widgets, ToggleFlipsItsVariableUnlessDisabled) {
    // One tick of the toggle: the variable's text before and after, and the sounds in the order
    // they should be played.
    struct Case {
        const char *what;
        const char *start;
        bool disabled;
        uint32_t flags;
        const char *after;
        std::vector<std::string> sounds;
    };
    const std::string step = "sounds/shaders/ready_pistol.zsnd";
    const std::string action = "sounds/shaders/auto_shotgun_shot.zsnd";
    const std::string refused = "sounds/shaders/menu_item_disabled.zsnd";
    // Left and right set a fixed state and do nothing when it is already there; select flips. Left
    // is handled before select, so with both flags 1 goes to 0 and back to 1, with two sounds. A
    // disabled toggle stops at the first command it refuses, so both flags give one refusal sound.
    const Case cases[] = {
        {"left turns off", "1", false, MCF_LEFT, "0", {step}},
        {"left when off: nothing", "0", false, MCF_LEFT, "0", {}},
        {"right turns on", "0", false, MCF_RIGHT, "1", {step}},
        {"right when on: no sound, no write", "1", false, MCF_RIGHT, "1", {}},
        {"select flips on", "0", false, MCF_SELECT, "1", {action}},
        {"select flips off", "1", false, MCF_SELECT, "0", {action}},
        {"left then select", "1", false, MCF_LEFT | MCF_SELECT, "1", {step, action}},
        {"disabled left stops", "1", true, MCF_LEFT | MCF_SELECT, "1", {refused}},
        {"disabled select", "0", true, MCF_SELECT, "0", {refused}},
    };
    auto *t = Make<zavMenuObjectToggle>("zavMenuObjectToggle");
    t->cvar = &t_menuToggle;
    t->selected = true;
    for (const Case &c : cases) {
        t_menuToggle.Set(c.start);
        t->disabled = c.disabled;
        menuStack.SetMenuFlags(c.flags);
        sounds.Clear();
        t->Tick();
        EXPECT_STREQ(t_menuToggle.GetString(), c.after) << c.what;
        EXPECT_EQ(sounds.played, c.sounds) << c.what;
    }
    // Without a variable, select still plays its sound.
    t->cvar = nullptr;
    // The last case left the toggle disabled, which would have played the refusal instead.
    t->disabled = false;
    sounds.Clear();
    menuStack.SetMenuFlags(MCF_SELECT);
    t->Tick();
    EXPECT_EQ(sounds.played, std::vector<std::string>{action});
}

TEST_F(Widgets, ToggleDrawsOnOrOffAtTheRight) {
    UseFonts();
    auto *t = Make<zavMenuObjectToggle>("zavMenuObjectToggle");
    t->cvar = &t_menuToggle;
    t->label = "AB";
    t->SetRect(10, 10, 200, 30);
    t_menuToggle.Set("1");
    t->Draw();
    t_menuToggle.Set("0");
    t->Draw();
    // Each Draw records the label and then the state, so the second draw's state is at index 3.
    ASSERT_EQ(screen.texts.size(), 4u);
    EXPECT_EQ(screen.texts[0].text, "AB");
    EXPECT_FLOAT_EQ(screen.texts[0].x, 18.0f);
    EXPECT_EQ(screen.texts[1].text, "on");
    // The state ends 8 units left of x2: "on" is 2 x 8 x 0.5 = 8 wide, so it starts at 200 - 8 - 8
    // = 184.
    EXPECT_FLOAT_EQ(screen.texts[1].x, 200 - 8 - 8);
    EXPECT_TRUE(screen.texts[1].big);
    EXPECT_EQ(screen.texts[3].text, "off");
    // Without a variable: the label alone.
    screen.texts.clear();
    t->cvar = nullptr;
    t->Draw();
    EXPECT_EQ(screen.texts.size(), 1u);
}

TEST_F(Widgets, CycleFollowsTheVariable) {
    zavMenuObjectCycle *c = MakeCycle();
    // Even an unselected cycle takes its index from the variable at each tick, so a change made
    // elsewhere shows up without any input.
    c->selected = false;
    menuStack.SetMenuFlags(0);
    c->Tick();
    EXPECT_EQ(c->current, 1);
    t_menuCycle.Set("c");
    c->Tick();
    EXPECT_EQ(c->current, 2);
    // A value not in the list: current stays; the next step writes a listed value.
    t_menuCycle.Set("zz");
    c->Tick();
    EXPECT_EQ(c->current, 2);
    c->selected = true;
    // The index stayed at 2, the last choice, so a step right wraps to 0 and writes "a" over the
    // unknown value.
    menuStack.SetMenuFlags(MCF_RIGHT);
    c->Tick();
    EXPECT_EQ(c->current, 0);
    EXPECT_STREQ(t_menuCycle.GetString(), "a");
    // Case matters.
    t_menuCycle.Set("B");
    menuStack.SetMenuFlags(0);
    c->Tick();
    EXPECT_EQ(c->current, 0);
}

TEST_F(Widgets, CycleStepsThroughItsChoicesUnlessDisabled) {
    // One tick of the cycle: the variable's start value and the flags, then the index, the
    // variable, the callback count and the sounds in order.
    struct Case {
        const char *what;
        const char *start;
        bool disabled;
        uint32_t flags;
        int current;
        const char *after;
        int callbacks;
        std::vector<std::string> sounds;
    };
    const std::string step = "sounds/shaders/ready_pistol.zsnd";
    const std::string action = "sounds/shaders/auto_shotgun_shot.zsnd";
    const std::string refused = "sounds/shaders/menu_item_disabled.zsnd";
    // The flags are handled in the order left, right, select, each with its own sound, and the
    // callback runs once at the end if something moved. Left and right from "b" go 1, 0, 1: two
    // sounds and one callback, although the value is back where it began. Right then select from
    // "a" goes 0, 1, 2.
    const Case cases[] = {
        {"left", "b", false, MCF_LEFT, 0, "a", 1, {step}},
        {"left at 0 wraps", "a", false, MCF_LEFT, 2, "c", 1, {step}},
        {"right", "b", false, MCF_RIGHT, 2, "c", 1, {step}},
        {"right at end wraps", "c", false, MCF_RIGHT, 0, "a", 1, {step}},
        {"left and right: one callback", "b", false, MCF_LEFT | MCF_RIGHT, 1, "b", 1, {step, step}},
        {"select steps forward", "b", false, MCF_SELECT, 2, "c", 1, {action}},
        {"right then select", "a", false, MCF_RIGHT | MCF_SELECT, 2, "c", 1, {step, action}},
        {"disabled", "b", true, MCF_LEFT, 1, "b", 0, {refused}},
        {"disabled select", "b", true, MCF_SELECT, 1, "b", 0, {refused}},
        {"no flags", "b", false, MCF_UP, 1, "b", 0, {}},
    };
    for (const Case &c : cases) {
        // A new cycle has index 0 whatever the case starts with. Tick has to read the variable
        // before it steps, or "right" from "b" would end at 1 instead of 2.
        zavMenuObjectCycle *w = MakeCycle();
        t_menuCycle.Set(c.start);
        w->disabled = c.disabled;
        s_callbacks = 0;
        sounds.Clear();
        menuStack.SetMenuFlags(c.flags);
        w->Tick();
        EXPECT_EQ(w->current, c.current) << c.what;
        EXPECT_STREQ(t_menuCycle.GetString(), c.after) << c.what;
        EXPECT_EQ(s_callbacks, c.callbacks) << c.what;
        EXPECT_EQ(sounds.played, c.sounds) << c.what;
    }
}

TEST_F(Widgets, CycleWithoutItemsOrVariable) {
    // With no choices there is nothing to wrap around, so Tick must leave before it steps, plays a
    // sound or calls back.
    auto *empty = Make<zavMenuObjectCycle>("zavMenuObjectCycle");
    empty->selected = true;
    empty->callback = Count;
    menuStack.SetMenuFlags(MCF_RIGHT | MCF_SELECT);
    empty->Tick();
    EXPECT_EQ(s_callbacks, 0);
    EXPECT_TRUE(sounds.played.empty());

    // Without a variable it steps its own index only.
    zavMenuObjectCycle *c = MakeCycle();
    // With no variable to read back, the index is the cycle's own state: it starts at 0 and one
    // step right makes it 1.
    c->cvar = nullptr;
    t_menuCycle.Set("b");
    menuStack.SetMenuFlags(MCF_RIGHT);
    c->Tick();
    EXPECT_EQ(c->current, 1);
    EXPECT_STREQ(t_menuCycle.GetString(), "b");

    // An index set outside the list starts over instead of reading past it.
    c->current = 7;
    c->Tick();
    EXPECT_EQ(c->current, 1);
}

TEST_F(Widgets, CycleDrawsTheCurrentText) {
    UseFonts();
    zavMenuObjectCycle *c = MakeCycle();
    c->label = "AB";
    c->SetRect(0, 0, 200, 20);
    // Draw shows the index as it stands and does not read the variable, which still holds "b";
    // without a Tick the text is "C".
    c->current = 2;
    c->Draw();
    ASSERT_EQ(screen.texts.size(), 2u);
    EXPECT_EQ(screen.texts[1].text, "C");
    // One glyph is 8 x 0.5 = 4 wide and ends 8 units left of x2, so it starts at 188.
    EXPECT_FLOAT_EQ(screen.texts[1].x, 200 - 4 - 8);
    screen.texts.clear();
    // Index 3 is one past the last choice; Draw must leave the value out and draw the label alone.
    c->current = 3;
    c->Draw();
    EXPECT_EQ(screen.texts.size(), 1u);
}

}  // namespace
