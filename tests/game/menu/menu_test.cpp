// The menu framework: class records and the menu table, widget allocation,
// showing, fade-in, the mouse cursor, keyboard navigation, closing, and the
// drawing primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "framework/console.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "support/fatalCapture.h"

// A widget that counts what the menu asks of it.
class zavTestWidget : public zavMenuObject {
    ZAV_CLASS_PROTOTYPE(zavTestWidget);

public:
    ~zavTestWidget() override {
        if (gone != nullptr) {
            ++*gone;
        }
    }
    void Draw() override { draws++; }
    void Tick() override {
        ticks++;
        presses += selected && (menuStack.MenuFlags() & MCF_SELECT) != 0;
    }
    bool CheckMouseSelect(float x, float y) override {
        hitX = x;
        hitY = y;
        return CheckMouseRect(x, y);
    }
    int draws = 0;
    int ticks = 0;
    int presses = 0;  // ticks it saw a select press while lit
    float hitX = -1.0f, hitY = -1.0f;
    int *gone = nullptr;  // counts this widget's deletion
};
ZAV_CLASS_DECLARATION(zavMenuObject, zavTestWidget)

namespace {

class Menu : public MenuFixture {
protected:
    zavTestWidget *Add(zavMenu &m, float x1 = 0, float y1 = 0, float x2 = 10, float y2 = 10) {
        auto *w = static_cast<zavTestWidget *>(zavMenu::AllocateMenuObject("zavTestWidget", &m));
        w->SetRect(x1, y1, x2, y2);
        return w;
    }
    // Two rows of the faded-in menu, the first lit, and the pointer resting
    // over the second (640 x 480 window over 320 x 240 units).
    void TwoRowsPointerOnSecond(zavTestWidget *&a, zavTestWidget *&b) {
        a = Add(menu, 0, 0, 100, 20);
        b = Add(menu, 0, 30, 100, 50);
        menu.fade = 1.0f;
        menu.selected = menu.lastSelected = 0;
        a->selected = true;
        inputSys->mouseX = 100;
        inputSys->mouseY = 80;
    }
    zavMenu menu;
    zavMenu empty;
};

TEST_F(Menu, ClassRecordsAndTheirParents) {
    struct Case {
        const char *name;
        const char *super;
        bool creates;
    };
    const Case cases[] = {
        {"zavMenu", "zavObject", true},
        {"zavMenuObject", "zavObject", false},
        {"zavMenuObjectButton", "zavMenuObject", true},
        {"zavMenuObjectSlidebar", "zavMenuObject", true},
        {"zavMenuObjectToggle", "zavMenuObject", true},
        {"zavMenuObjectCycle", "zavMenuObject", true},
        {"zavMenuConfirm", "zavMenu", true},
        {"zavMenuMessageBox", "zavMenu", true},
    };
    for (const Case &c : cases) {
        const zavRTTI *info = zavRTTI::Get(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        ASSERT_NE(info->GetSuper(), nullptr);
        EXPECT_STREQ(info->GetSuper()->GetName(), c.super) << c.name;
        zavObject *o = zavRTTI::CreateObject(c.name);
        EXPECT_EQ(o != nullptr, c.creates) << c.name;
        if (o != nullptr) {
            EXPECT_STREQ(o->GetClassName(), c.name);
        }
        delete o;
    }
}

TEST_F(Menu, TableHoldsTheStaticDialogsAndKeepsThemAgainstCreatedOnes) {
    zavMenu *confirm = zavMenu::Get(MENU_CONFIRM);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->InstanceOf(&zavMenuConfirm::Type));
    ASSERT_NE(zavMenu::Get(MENU_MESSAGEBOX), nullptr);
    EXPECT_TRUE(zavMenu::Get(MENU_MESSAGEBOX)->InstanceOf(&zavMenuMessageBox::Type));
    EXPECT_EQ(zavMenu::Get(-1), nullptr);
    EXPECT_EQ(zavMenu::Get(NUM_MENUS), nullptr);
    // One made by name neither replaces the static instance nor leaves a
    // dangling entry when it goes.
    zavObject *made = zavRTTI::CreateObject("zavMenuConfirm");
    EXPECT_EQ(zavMenu::Get(MENU_CONFIRM), confirm);
    delete made;
    EXPECT_EQ(zavMenu::Get(MENU_CONFIRM), confirm);
    EXPECT_EQ(confirm->Id(), MENU_CONFIRM);
}

TEST_F(Menu, DifficultyIsAHiddenWholeNumberFromZeroToOne) {
    zavCvar *cv = Cvar_Find("g_difficulty");
    ASSERT_EQ(cv, &g_difficulty);
    EXPECT_STREQ(cv->GetDefault(), "1");
    EXPECT_EQ(cv->GetFlags(), static_cast<uint32_t>(CVF_INT | CVF_HIDDEN));
    EXPECT_FLOAT_EQ(cv->GetMin(), 0.0f);
    EXPECT_FLOAT_EQ(cv->GetMax(), 1.0f);
    EXPECT_STREQ(cv->GetDescription(),
                 "Game difficulty (internal use only. use the game variable to set difficulty instead)");
}

TEST_F(Menu, NewMenuHasNoWidgetsSelectionOrFade) {
    EXPECT_EQ(menu.NumWidgets(), 0);
    EXPECT_EQ(menu.itemCount, 0);
    EXPECT_EQ(menu.selected, -1);
    EXPECT_EQ(menu.lastSelected, -1);
    EXPECT_FLOAT_EQ(menu.fade, 0.0f);
    EXPECT_EQ(menu.Id(), -1);
}

TEST_F(Menu, AllocateAppendsWithIndexAndOwner) {
    zavTestWidget *a = Add(menu);
    zavMenuObject *b = zavMenu::AllocateMenuObject("zavMenuObjectButton", &menu);
    ASSERT_EQ(menu.NumWidgets(), 2);
    EXPECT_EQ(menu.itemCount, 2);
    EXPECT_EQ(menu.Widget(0), a);
    EXPECT_EQ(menu.Widget(1), b);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(a->owner, &menu);
    EXPECT_EQ(b->owner, &menu);
    EXPECT_TRUE(b->InstanceOf(&zavMenuObjectButton::Type));
    EXPECT_EQ(menu.Widget(2), nullptr);
    EXPECT_EQ(menu.Widget(-1), nullptr);
}

// A menu owns the widgets it made: they go with it, once, and a menu whose
// widgets went already (the game's stop) deletes none again.
TEST_F(Menu, AMenuDeletesItsWidgetsOnceWhenItGoes) {
    int gone = 0;
    {
        zavMenu page;
        Add(page)->gone = &gone;
        Add(page)->gone = &gone;
    }
    EXPECT_EQ(gone, 2) << "a menu's widgets outlived it";
    auto *page = new zavMenu;
    Add(*page)->gone = &gone;
    page->DeleteWidgets();
    EXPECT_EQ(gone, 3);
    EXPECT_EQ(page->NumWidgets(), 0);
    delete page;
    EXPECT_EQ(gone, 3);
}

TEST_F(Menu, AllocateFailuresAreFatal) {
    struct Case {
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {"zavNoSuchWidget", "zavMenu::AllocateMenuObject: unknown class (\"zavNoSuchWidget\")\n"},
        {"zavmenuobjectbutton", "zavMenu::AllocateMenuObject: unknown class (\"zavmenuobjectbutton\")\n"},
        {nullptr, "zavMenu::AllocateMenuObject: unknown class (\"(null)\")\n"},
        // Abstract: creates nothing.
        {"zavMenuObject", "zavMenu::AllocateMenuObject: could not spawn (\"zavMenuObject\")\n"},
        // Created, but not a widget.
        {"zavMenu", "zavMenu::AllocateMenuObject: could not spawn (\"zavMenu\")\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavCatchFatal([&] { zavMenu::AllocateMenuObject(c.name, &menu); }), c.message)
            << (c.name ? c.name : "null");
    }
    EXPECT_EQ(menu.NumWidgets(), 0);
    EXPECT_EQ(menu.itemCount, 0);
}

TEST_F(Menu, ShowRestoresTheRememberedSelection) {
    struct Case {
        int lastSelected;
        int expectSelected;
    };
    // A remembered row past the widgets would light nothing: the first comes back.
    const Case cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 0}, {40, 0}};
    for (const Case &c : cases) {
        zavMenu m;
        zavTestWidget *w[3] = {Add(m), Add(m), Add(m)};
        m.lastSelected = c.lastSelected;
        m.fade = 0.7f;
        m.Show();
        EXPECT_FLOAT_EQ(m.fade, 0.0f);
        EXPECT_EQ(m.selected, c.expectSelected);
        EXPECT_EQ(m.lastSelected, c.expectSelected);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(w[i]->selected, i == c.expectSelected) << c.lastSelected << " " << i;
        }
    }
    empty.Show();
    EXPECT_EQ(empty.selected, 0);
    EXPECT_EQ(empty.lastSelected, 0);
}

TEST_F(Menu, DeselectItemsClearsEveryWidget) {
    zavTestWidget *a = Add(menu);
    zavTestWidget *b = Add(menu);
    a->selected = b->selected = true;
    menu.DeselectItems();
    EXPECT_FALSE(a->selected);
    EXPECT_FALSE(b->selected);
}

TEST_F(Menu, FadeReachesOneAfterTwentyTicks) {
    for (int i = 1; i <= 19; i++) {
        menu.Tick();
        EXPECT_LT(menu.fade, 1.0f) << i;
    }
    menu.Tick();
    EXPECT_FLOAT_EQ(menu.fade, 1.0f);
    menu.Tick();
    EXPECT_EQ(menu.fade, 1.0f);
}

// The pointer shows, and the highlight follows it, on a move of the player's
// (the input system counts those); a new position alone is where the program
// or the window put it. A key, the console and a lost focus hide it again.
TEST_F(Menu, OnlyAMoveOfThePlayersShowsThePointer) {
    zavTestWidget *a, *b;
    TwoRowsPointerOnSecond(a, b);
    session.ShowCursor(true);
    menu.TickWithItems();
    EXPECT_FALSE(zavMenu::CursorShown()) << "a position the player did not move to showed the pointer";
    EXPECT_FALSE(session.CursorShown());
    EXPECT_EQ(menu.selected, 0);

    inputSys->pointerMoves++;
    menu.TickWithItems();
    EXPECT_TRUE(zavMenu::HighlightFollowsPointer());
    EXPECT_TRUE(session.CursorShown());
    EXPECT_EQ(menu.selected, 1) << "the highlight did not follow the moved pointer";
    EXPECT_TRUE(b->selected);
    // Resting where the player left it, it stays drawn.
    menu.TickWithItems();
    EXPECT_TRUE(zavMenu::HighlightFollowsPointer());

    // Each way away from the menu hides it, and a move made there is spent.
    zavConsole typed;
    zavConsole *previous = console;
    console = &typed;
    const std::function<void()> ways[] = {
        [&] {
            const gameEvent_s key = KeyDown('x');
            menu.NavigateItems(&key);
        },
        [&] {
            typed.Open();
            inputSys->pointerMoves++;
            menu.TickWithItems();
            typed.Close();
        },
        [&] {
            inputSys->focusLosses++;
            inputSys->pointerMoves++;
        },
    };
    for (size_t i = 0; i < std::size(ways); i++) {
        SCOPED_TRACE(i);
        zavMenu::SetPointer(zavMenu::POINTER_FOLLOWS);
        menu.DeselectItems();
        menu.selected = menu.lastSelected = 0;
        a->selected = true;
        ways[i]();
        menu.TickWithItems();
        EXPECT_FALSE(zavMenu::CursorShown());
        EXPECT_FALSE(session.CursorShown());
        EXPECT_EQ(menu.selected, 0) << "the hidden pointer moved the highlight";
        EXPECT_FALSE(b->selected);
        inputSys->pointerMoves++;
        menu.TickWithItems();
        EXPECT_TRUE(zavMenu::HighlightFollowsPointer()) << "a move after it did not show the pointer";
    }
    console = previous;
}

TEST_F(Menu, WidgetsTickOnlyOnceFullyShown) {
    zavTestWidget *w = Add(menu);
    menu.fade = 0.9f;
    menu.TickWithItems();  // 0.95
    EXPECT_EQ(w->ticks, 0);
    menu.TickWithItems();  // 1.0
    EXPECT_EQ(w->ticks, 1);
}

TEST_F(Menu, MouseHitTestInMenuUnitsLastHitWins) {
    // 640 x 480 window over 320 x 240 units: pixels halve.
    zavTestWidget *a = Add(menu, 0, 0, 100, 100);
    zavTestWidget *b = Add(menu, 50, 50, 150, 150);
    zavTestWidget *c = Add(menu, 200, 200, 220, 220);
    menu.fade = 1.0f;
    zavMenu::SetPointer(zavMenu::POINTER_FOLLOWS);
    inputSys->mouseX = 150;  // 75 units
    inputSys->mouseY = 140;  // 70 units
    menu.TickItems();
    EXPECT_FLOAT_EQ(a->hitX, 75.0f);
    EXPECT_FLOAT_EQ(a->hitY, 70.0f);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(c->selected);
    EXPECT_EQ(menu.selected, 1);
    EXPECT_EQ(menu.lastSelected, 1);

    // A miss everywhere keeps the menu's selection but clears the flags.
    inputSys->mouseX = 600;
    menu.TickItems();
    EXPECT_FALSE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_EQ(menu.selected, 1);

    // No hit test while the cursor is hidden.
    zavMenu::HidePointer();
    a->hitX = -1.0f;
    menu.TickItems();
    EXPECT_FLOAT_EQ(a->hitX, -1.0f);
}

// The pointer rests outside every item (as when the window opens with it in
// the middle): the hit test clears the flags, yet the highlight stays. A key
// then acts on the highlighted item, and on it alone.
TEST_F(Menu, AKeyAfterAPointerMissActsOnTheHighlightedItem) {
    zavTestWidget *a = Add(menu, 0, 0, 100, 20);
    zavTestWidget *b = Add(menu, 0, 30, 100, 50);
    menu.fade = 1.0f;
    menu.selected = menu.lastSelected = 1;
    zavMenu::SetPointer(zavMenu::POINTER_FOLLOWS);
    inputSys->mouseX = 600;
    inputSys->mouseY = 400;
    menu.TickItems();
    ASSERT_FALSE(b->selected);
    menuStack.SetMenuFlags(0);
    const gameEvent_s enter = KeyDown(13);
    menu.NavigateItems(&enter);
    EXPECT_FALSE(zavMenu::CursorShown());
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_EQ(menu.selected, 1);
    // The same after another key already hid the pointer (a movie skipped
    // with Escape before the menu showed).
    b->selected = false;
    menu.NavigateItems(&enter);
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(b->selected);
}

TEST_F(Menu, DrawItemsOnlyWhileVisible) {
    zavTestWidget *w = Add(menu);
    menu.fade = 0.0f;
    const int binds = rhi.shaders.defaultBinds;
    menu.DrawItems();
    EXPECT_EQ(w->draws, 0);
    EXPECT_EQ(rhi.shaders.defaultBinds, binds);
    menu.fade = 0.05f;
    menu.DrawItems();
    EXPECT_EQ(w->draws, 1);
    EXPECT_EQ(rhi.shaders.defaultBinds, binds + 1);
}

TEST_F(Menu, BackOrActivateClosesOneMenuAndClearsAllFlags) {
    const uint32_t cases[] = {MCF_BACK, MCF_ACTIVATE, MCF_BACK | MCF_DOWN | MCF_SELECT, MCF_ACTIVATE | MCF_UP};
    for (uint32_t flags : cases) {
        OpenRoot();
        menuStack.SetMenuFlags(flags);
        const gameEvent_s ev = NoEvent();
        EXPECT_TRUE(menu.ProcessInput(&ev));
        EXPECT_EQ(menuStack.MenuFlags(), 0u);
        EXPECT_EQ(Closed(), 1) << flags;
    }
    // Otherwise it navigates (an empty menu: nothing).
    OpenRoot();
    menuStack.SetMenuFlags(MCF_DOWN);
    const gameEvent_s ev = NoEvent();
    EXPECT_FALSE(menu.ProcessInput(&ev));
    EXPECT_EQ(Closed(), 0);
    EXPECT_EQ(menuStack.MenuFlags(), MCF_DOWN);
}

TEST_F(Menu, NavigationWithoutWidgetsDoesNothing) {
    zavMenu::SetPointer(zavMenu::POINTER_FOLLOWS);
    menuStack.SetMenuFlags(MCF_DOWN);
    const gameEvent_s ev = KeyDown(280);
    EXPECT_FALSE(empty.NavigateItems(&ev));
    EXPECT_TRUE(zavMenu::CursorShown());
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(Menu, NavigationMovesTheSelectionSkippingWhatCannotBeChosen) {
    struct Case {
        const char *what;
        int start;
        uint32_t flags;
        gameEvent_s ev;
        bool moved;
        int expect;
    };
    const Case cases[] = {
        {"down flag", 0, MCF_DOWN, NoEvent(), true, 1},
        {"down from last wraps", 2, MCF_DOWN, NoEvent(), true, 0},
        {"up flag", 1, MCF_UP, NoEvent(), true, 0},
        {"up from first wraps", 0, MCF_UP, NoEvent(), true, 2},
        {"never shown, forward", -1, MCF_DOWN, NoEvent(), true, 1},
        {"never shown, backward", -1, MCF_UP, NoEvent(), true, 2},
        {"both bits: forward", 1, MCF_UP | MCF_DOWN, NoEvent(), true, 2},
        {"down key without a bind", 0, 0, KeyDown(280), true, 1},
        {"up key", 0, 0, KeyDown(281), true, 2},
        {"down key released", 0, 0, gameEvent_s{ev_keyup, 280, 0, 0, 0}, false, 0},
        {"other key", 0, 0, KeyDown('a'), false, 0},
        {"left flag", 1, MCF_LEFT | MCF_SELECT, NoEvent(), false, 1},
    };
    for (const Case &c : cases) {
        zavMenu m;
        zavTestWidget *w[3] = {Add(m), Add(m), Add(m)};
        m.selected = m.lastSelected = c.start;
        if (c.start >= 0) {
            w[c.start]->selected = true;
        }
        menuStack.SetMenuFlags(c.flags);
        sounds.Clear();
        EXPECT_EQ(m.NavigateItems(&c.ev), c.moved) << c.what;
        EXPECT_EQ(m.selected, c.expect) << c.what;
        if (c.moved) {
            EXPECT_EQ(m.lastSelected, c.expect) << c.what;
            ASSERT_EQ(sounds.played.size(), 1u) << c.what;
            EXPECT_EQ(sounds.played[0], "sounds/shaders/ready_pistol.zsnd");
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(w[i]->selected, i == c.expect) << c.what << " " << i;
            }
        } else {
            EXPECT_TRUE(sounds.played.empty()) << c.what;
        }
    }
}

// A tap: the key's press and release reach the menu in one tick, both while
// the press's command bit is still set. The selection moves once per press.
TEST_F(Menu, OneTapInATickStepsOnce) {
    struct Case {
        const char *what;
        std::vector<gameEvent_s> events;  // a press sets its bit first
        uint32_t bit;
        int expect;
    };
    const gameEvent_s mouse{ev_mouse, 1, 0, 5, 5};
    const Case cases[] = {
        {"down arrow tap", {KeyDown(280), gameEvent_s{ev_keyup, 280, 0, 0, 0}}, MCF_DOWN, 1},
        {"up arrow tap", {KeyDown(281), gameEvent_s{ev_keyup, 281, 0, 0, 0}}, MCF_UP, 3},
        {"bound key tap", {KeyDown('s'), gameEvent_s{ev_keyup, 's', 0, 0, 0}}, MCF_DOWN, 1},
        {"tap then mouse motion", {KeyDown(280), gameEvent_s{ev_keyup, 280, 0, 0, 0}, mouse}, MCF_DOWN, 1},
        {"two taps",
         {KeyDown(280), gameEvent_s{ev_keyup, 280, 0, 0, 0}, KeyDown(280), gameEvent_s{ev_keyup, 280, 0, 0, 0}},
         MCF_DOWN,
         2},
    };
    for (const Case &c : cases) {
        zavMenu m;
        zavTestWidget *w[4] = {Add(m), Add(m), Add(m), Add(m)};
        m.selected = m.lastSelected = 0;
        w[0]->selected = true;
        menuStack.SetMenuFlags(0);
        for (const gameEvent_s &ev : c.events) {
            if (ev.type == ev_keydown) {
                menuStack.SetMenuFlags(menuStack.MenuFlags() | c.bit);  // the press's binding ran first
            }
            m.ProcessInput(&ev);
        }
        EXPECT_EQ(m.selected, c.expect) << c.what;
    }
}

TEST_F(Menu, DisabledWidgetsAreNotSkipped) {
    zavTestWidget *a = Add(menu);
    zavTestWidget *b = Add(menu);
    b->disabled = true;
    menu.selected = 0;
    a->selected = true;
    menuStack.SetMenuFlags(MCF_DOWN);
    const gameEvent_s ev = NoEvent();
    menu.NavigateItems(&ev);
    EXPECT_EQ(menu.selected, 1);
}

TEST_F(Menu, EventsSetTheCursorFlag) {
    Add(menu);
    struct Case {
        gameEvent_s ev;
        bool before, after;
    };
    const Case cases[] = {
        {KeyDown('x'), true, false},
        {gameEvent_s{ev_joybtndown, 3, 0, 0, 0}, true, false},
        {gameEvent_s{ev_mousedown, 1, 0, 0, 0}, false, true},
        {gameEvent_s{ev_keyup, 'x', 0, 0, 0}, true, true},
        {gameEvent_s{ev_mouse, 1, 1, 5, 5}, false, false},
    };
    menuStack.SetMenuFlags(0);
    for (const Case &c : cases) {
        zavMenu::SetPointer(c.before ? zavMenu::POINTER_FOLLOWS : zavMenu::POINTER_HIDDEN);
        menu.NavigateItems(&c.ev);
        EXPECT_EQ(zavMenu::CursorShown(), c.after) << c.ev.type;
    }
}

// A click on the hidden pointer shows it and leaves the lit row; the next
// click, on the drawn pointer, presses the row under it and never the lit one
// (a toggle flips on the press, a slide bar takes the pointer's place).
TEST_F(Menu, OnlyAClickOnTheDrawnPointerPressesTheRowUnderIt) {
    zavTestWidget *a, *b;
    // Over b, not moved by the player.
    TwoRowsPointerOnSecond(a, b);
    zavMenu::HidePointer();
    const gameEvent_s press{ev_mousedown, 1, 0, 0, 0};
    const gameEvent_s release{ev_mouseup, 1, 0, 0, 0};
    // As the bindings set the flags before the menu sees the event.
    auto click = [&](uint32_t flag, const gameEvent_s &ev) {
        menuStack.SetMenuFlags(flag);
        menu.NavigateItems(&ev);
        menu.TickItems();
    };
    click(MCF_SELECT, press);
    click(MCF_SELECT_RELEASED, release);
    EXPECT_TRUE(zavMenu::CursorShown());
    EXPECT_EQ(menu.selected, 0) << "the click that showed the pointer moved the highlight";
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_EQ(a->presses + b->presses, 0);
    click(MCF_SELECT, press);
    EXPECT_EQ(a->presses, 0) << "the lit row took the press of a click elsewhere";
    EXPECT_EQ(b->presses, 1);
    EXPECT_EQ(menu.selected, 1);
    menuStack.SetMenuFlags(0);
}

TEST_F(Menu, DrawRectFadesAlphaAndSetsBlending) {
    menu.fade = 0.5f;
    menu.DrawRect(10, 20, 50, 80, 30, 40, 50, 201);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_TRUE(d.blend);
    EXPECT_EQ(d.boundTexture, renderResources.whiteTexture->RHITexture());
    ASSERT_EQ(d.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(d.vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 20.0f);
    EXPECT_FLOAT_EQ(d.vertices[3].x, 50.0f);
    EXPECT_FLOAT_EQ(d.vertices[3].y, 80.0f);
    EXPECT_EQ(d.vertices[0].r, 30);
    EXPECT_EQ(d.vertices[0].g, 40);
    EXPECT_EQ(d.vertices[0].b, 50);
    EXPECT_EQ(d.vertices[0].a, 100);  // 201 x 0.5 truncated

    // Corners in either order give the same box.
    menu.fade = 1.0f;
    menu.DrawRect(50, 80, 10, 20, 1, 2, 3, 4);
    ASSERT_EQ(rhi.draws.size(), 2u);
    EXPECT_FLOAT_EQ(rhi.draws[1].vertices[0].x, 50.0f);
    EXPECT_FLOAT_EQ(rhi.draws[1].vertices[3].x, 90.0f);

    // An empty rectangle draws nothing (not the texture's own size).
    menu.DrawRect(10, 10, 10, 40, 255, 255, 255, 255);
    EXPECT_EQ(rhi.draws.size(), 2u);
}

TEST_F(Menu, BevelBoxShades) {
    struct Case {
        bool sunken;
        uint8_t topRight, bottomLeft;
    };
    const Case cases[] = {{false, 60, 15}, {true, 15, 60}};
    for (const Case &c : cases) {
        rhi.draws.clear();
        menu.fade = 1.0f;
        menu.DrawBevelBox(60, 70, 260, 117, 30, 30, 30, 220, 1, c.sunken);
        ASSERT_EQ(rhi.draws.size(), 5u);
        struct Expect {
            float x, y, x2, y2;
            uint8_t shade;
        };
        const Expect e[5] = {
            {60, 70, 260, 117, 30},          {60, 70, 260, 71, c.topRight},
            {259, 70, 260, 117, c.topRight}, {60, 116, 260, 117, c.bottomLeft},
            {60, 70, 61, 117, c.bottomLeft},
        };
        for (int i = 0; i < 5; i++) {
            const zavBatchVertex *v = rhi.draws[i].vertices.data();
            EXPECT_FLOAT_EQ(v[0].x, e[i].x) << i;
            EXPECT_FLOAT_EQ(v[0].y, e[i].y) << i;
            EXPECT_FLOAT_EQ(v[3].x, e[i].x2) << i;
            EXPECT_FLOAT_EQ(v[3].y, e[i].y2) << i;
            EXPECT_EQ(v[0].r, e[i].shade) << i;
            EXPECT_EQ(v[0].g, e[i].shade) << i;
            EXPECT_EQ(v[0].b, e[i].shade) << i;
            EXPECT_EQ(v[0].a, 220) << i;
        }
    }
    // A light shade that would not fit a byte stays white.
    rhi.draws.clear();
    menu.DrawBevelBox(0, 0, 10, 10, 200, 100, 0, 255, 1, false);
    EXPECT_EQ(rhi.draws[1].vertices[0].r, 255);
    EXPECT_EQ(rhi.draws[1].vertices[0].g, 200);
    EXPECT_EQ(rhi.draws[3].vertices[0].r, 100);
}

TEST_F(Menu, HighlightGridColoursAndPulse) {
    zavMenu::SetHighlightPhase(-0.015f);  // p = 0 at this call
    menu.fade = 1.0f;
    menu.DrawHighlight(60, 122, 200, 24);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_EQ(d.boundTexture, renderResources.whiteTexture->RHITexture());
    EXPECT_TRUE(d.blend);
    ASSERT_EQ(d.vertices.size(), 16u);
    ASSERT_EQ(d.indices.size(), 54u);
    // Geometry: thirds of the box.
    const float xs[4] = {60, 60 + 200 / 3.0f, 60 + 200 - 200 / 3.0f, 260};
    const float ys[4] = {122, 130, 138, 146};
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, xs[i % 4]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].y, ys[i / 4]) << i;
        const bool inner = i == 5 || i == 6 || i == 9 || i == 10;
        EXPECT_EQ(d.vertices[i].a, inner ? 220 : 0) << i;
    }
    // p = 0: A 220, B 125, C 80. Top-left P(0) = (220, 125, 125); top-right
    // P(1) = (220, 220, 80); bottom-left P(1); bottom-right P(0).
    auto rgb = [&](int i) { return std::vector<int>{d.vertices[i].r, d.vertices[i].g, d.vertices[i].b}; };
    EXPECT_EQ(rgb(0), (std::vector<int>{220, 125, 125}));
    EXPECT_EQ(rgb(3), (std::vector<int>{220, 220, 80}));
    EXPECT_EQ(rgb(12), (std::vector<int>{220, 220, 80}));
    EXPECT_EQ(rgb(15), (std::vector<int>{220, 125, 125}));
    // Q(g2) at the end of the second row: (220, 125 + 2/3 x -45, 125 + 2/3 x 95).
    EXPECT_EQ(rgb(7), (std::vector<int>{220, 95, 188}));
    // First cell's triangles.
    EXPECT_EQ(d.indices[0], 0);
    EXPECT_EQ(d.indices[1], 1);
    EXPECT_EQ(d.indices[2], 4);
    EXPECT_EQ(d.indices[3], 1);
    EXPECT_EQ(d.indices[4], 5);
    EXPECT_EQ(d.indices[5], 4);
    // Last cell starts at vertex 10.
    EXPECT_EQ(d.indices[48], 10);
    EXPECT_EQ(d.indices[53], 14);

    // Full strength while the menu still fades in (the lit row shows from the
    // first frame); the phase is a triangle wave over 0..2.
    menu.fade = 0.0f;
    zavMenu::SetHighlightPhase(0.985f);  // p = 1: nine tenths, A 198, B 112.5, C 72
    menu.DrawHighlight(0, 0, 30, 30);
    EXPECT_EQ(rhi.draws[1].vertices[5].a, 220);
    EXPECT_EQ(rhi.draws[1].vertices[0].r, 198);
    EXPECT_EQ(rhi.draws[1].vertices[0].g, 112);
    zavMenu::SetHighlightPhase(1.995f);
    menu.DrawHighlight(0, 0, 30, 30);
    EXPECT_NEAR(zavMenu::HighlightPhase(), 0.01f, 1e-5f);
}

TEST_F(Menu, HighlightOfAnEmptyBoxStaysFinite) {
    menu.fade = 1.0f;
    menu.DrawHighlight(5, 5, 0, 0);
    ASSERT_EQ(rhi.draws.size(), 1u);
    for (const zavBatchVertex &v : rhi.draws[0].vertices) {
        EXPECT_FLOAT_EQ(v.x, 5.0f);
        EXPECT_LE(v.r, 220);
    }
}

TEST_F(Menu, AfterStartUpEveryMenuIdHoldsItsClass) {
    // The static menus enter the table before main; InitAll keeps them linked in.
    struct {
        int id;
        const char *className;
    } cases[] = {
        {MENU_MAIN, "zavMenuMain"},
        {MENU_CONFIRM, "zavMenuConfirm"},
        {MENU_MESSAGEBOX, "zavMenuMessageBox"},
        {MENU_PAUSE, "zavMenuPause"},
        {MENU_CHEATCODE, "zavMenuCheatCode"},
        {MENU_OPTIONS, "zavMenuOptions"},
        {MENU_SAVE, "zavMenuSave"},
        {MENU_LOAD, "zavMenuLoad"},
        {MENU_AUDIO, "zavMenuAudio"},
        {MENU_GAMEPLAY, "zavMenuGameplay"},
        {MENU_INPUT, "zavMenuInput"},
        {MENU_MOUSE, "zavMenuMouse"},
        {MENU_JOYSTICK, "zavMenuJoyStick"},
        {MENU_GRAPHICS, "zavMenuGraphics"},
        {MENU_SATURATION, "zavMenuSaturation"},
        {MENU_VIDEO, "zavMenuVideo"},
        {MENU_VIDEODISPLAY, "zavMenuVideoDisplay"},
        {MENU_BINDINGS, "zavMenuBindings"},
        {MENU_ACTIONBINDINGS, "zavMenuActionBindings"},
        {MENU_WEAPONBINDINGS, "zavMenuWeaponBindings"},
        {MENU_AUTOMAPBINDINGS, "zavMenuAutomapBindings"},
        {MENU_MENUBINDINGS, "zavMenuMenuBindings"},
        {MENU_LEVELKEYS, "zavMenuLevelKeys"},
        {MENU_LANGUAGE, "zavMenuLanguage"},
        {MENU_CHEATSELECT, "zavMenuCheatSelect"},
        {MENU_HEADBOBBING, "zavMenuHeadBobbing"},
        {MENU_HUDOPTIONS, "zavMenuHUDOptions"},
    };
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<size_t>(NUM_MENUS));
    for (const auto &c : cases) {
        zavMenu *m = zavMenu::Get(c.id);
        ASSERT_NE(m, nullptr) << c.className;
        EXPECT_STREQ(m->GetClassName(), c.className) << c.id;
        EXPECT_EQ(m->Id(), c.id) << c.className;
    }
}

TEST_F(Menu, InitAllInitialisesTheTableMenus) {
    InitMenus();
    zavMenu *confirm = zavMenu::Get(MENU_CONFIRM);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->NumWidgets(), 2);
    EXPECT_EQ(zavMenu::Get(MENU_MESSAGEBOX)->NumWidgets(), 1);
}

}  // namespace
