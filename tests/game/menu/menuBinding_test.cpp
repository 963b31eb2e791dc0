// The key binding hub and pages: their rows, the capture of a key, mouse
// button, wheel step or joystick button, the five-second time-out, the key
// lists drawn per row and the capture prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/actions.h"
#include "framework/keys.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "game/base/gameDefs.h"
#include "game/base/gameText.h"
#include "game/menu/menuBinding.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "support/fakeSystem.h"

namespace {

// Keys as the test translation has them.
class TestTranslation : public zavTranslation {
public:
    // Nothing to load, since Translate answers from its own fixed list.
    void Init() override {}
    const char *GetString(int) override { return nullptr; }
    // Turns six known ids into fixed English and hands back other text unchanged, which is why
    // button labels such as "$str_026" can be compared by their ids. A null text is read as an
    // empty string for the comparisons and then returned as the null it was.
    const char *Translate(const char *text) override {
        const std::string t = text != nullptr ? text : "";
        if (t == "$str_040")
            return "none";
        if (t == "$str_041")
            return "Press a key for ";
        if (t == "$str_042")
            return "Credits over";  // the credits' prompt, not the bindings'
        if (t == "$str_210")
            return "Again to remove";
        if (t == "$str_043")
            return "Wait to cancel";
        return text;
    }
};

// Takes its argument by value, so the caller's string is left as it was. Just the ASCII letters a
// to z are raised; digits, signs and other bytes pass through.
std::string Upper(std::string s) {
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The running game's weapons as its definitions give them: the blocks'
// order in the file is not their slots' order.
const char *const WEAPON_DEFS = "launcher 2 { ammo \"shells\" }\nhands 0 { owned 1 }\npistol 1 { ammo \"rounds\" }\n";
// What the weapon page must show for them: one row per slot, in slot order.
const zavMenuBindingEntry WEAPON_ROWS[3] = {
    {"Hands", -1, "weapon 0"},
    {"Pistol", -1, "weapon 1"},
    {"Launcher", -1, "weapon 2"},
};

// Replaces the process's weapon definitions with those in the text. The old ones are cleared
// first, so that a second call does not add its weapons to the first call's.
void ParseWeaponDefs(const std::string &text) {
    gameDefs.WeaponDefs().Clear();
    // One byte more than the text, so that the copy below brings the terminating zero along. The
    // lexer is given the length without that zero.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer(WEAPON_DEFINITIONS, buf, static_cast<int>(text.size()));
    gameDefs.WeaponDefs().Parse(lex);
    zavParser::Close();
}

class Bindings : public MenuFixture {
protected:
    // Runs once, before the first test of the suite and so before the first SetUp calls InitMenus.
    // The weapon page can therefore find its three weapons when its rows are built.
    static void SetUpTestSuite() {
        // The game reads its definitions before it makes its menus.
        ParseWeaponDefs(WEAPON_DEFS);
        // Adds the actions just when none exist yet, so names another suite has registered are not
        // added twice. The index is the action's number, and tests rely on it: "forward" is 2 and
        // "straferight" is 5.
        if (Action_Count() == 0) {
            const char *names[6] = {"attack", "jump", "forward", "backward", "strafeleft", "straferight"};
            for (int i = 0; i < 6; i++)
                Action_Add(static_cast<uint8_t>(i), names[i]);
        }
    }
    // The definitions are the process's, as the game's stop clears them: their
    // nodes live in the "static" heap, which a quit purges without running
    // their destructors.
    static void TearDownTestSuite() { gameDefs.WeaponDefs().Clear(); }
    // The menus must exist before the loop below fetches the pages. The pages outlive a single
    // test, so a capture or a selection that the last test left would otherwise leak into this
    // one.
    void SetUp() override {
        InitMenus();
        MenuFixture::SetUp();
        Key_UnbindAll();
        saved = translation;
        translation = &tr;
        // Relies on the four page ids being consecutive, from the action page to the menu page.
        for (int id = MENU_ACTIONBINDINGS; id <= MENU_MENUBINDINGS; id++) {
            auto *p = Page(id);
            p->captureEntry = nullptr;
            p->captureTicks = 0;
            p->DeselectItems();
            // -1 stands for no widget. The index is kept apart from the widgets' own selected
            // marks, so both have to be reset.
            p->selected = p->lastSelected = -1;
        }
    }
    // The global translation must be put back here, because tr is a member of the fixture and dies
    // with it.
    void TearDown() override {
        Key_UnbindAll();
        translation = saved;
        MenuFixture::TearDown();
    }
    // The cast is unchecked, so it is valid for the four page ids alone. The hub is of another
    // class and has to be fetched with zavMenu::Get.
    static zavMenuBindingMgr *Page(int id) { return static_cast<zavMenuBindingMgr *>(zavMenu::Get(id)); }
    // Opens a page and lets it fade in.
    void Open(zavMenu *m) {
        // Drops the selection of an earlier showing, so that the page opens in the same state
        // whatever ran before.
        m->DeselectItems();
        m->Show();
        for (int i = 0; i < 20; i++)
            m->Tick();
    }
    // Shows the flags to exactly one tick and clears them afterwards, so that a test decides for
    // each tick whether the command is there.
    void TickWith(zavMenu *m, uint32_t flags) {
        menuStack.SetMenuFlags(flags);
        m->Tick();
        menuStack.SetMenuFlags(0);
    }
    TestTranslation tr;
    zavTranslation *saved = nullptr;
};

// ---- page layout ----

struct PageCase {
    int id;
    const char *title;
    const zavMenuBindingEntry *table;
    // Rows of the table without the back button, which is one widget more.
    unsigned count;
};

const PageCase PAGES[] = {
    {MENU_ACTIONBINDINGS, "action bindings", g_actionBindingEntries, 9},
    {MENU_WEAPONBINDINGS, "weapon bindings", WEAPON_ROWS, 3},
    {MENU_AUTOMAPBINDINGS, "automap bindings", g_automapBindingEntries, 3},
    {MENU_MENUBINDINGS, "menu bindings", g_menuBindingEntries, 7},
};

// The classes are listed in the order of the page ids, so index i serves both the list and
// MENU_ACTIONBINDINGS + i. Each class name is checked as well as its descent from the shared
// manager.
TEST_F(Bindings, PagesRegisteredUnderTheirIdsAsBindingManagers) {
    const zavRTTI *mgr = zavRTTI::Get("zavMenuBindingMgr");
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->GetSuper(), &zavMenu::Type);
    const char *classes[4] = {"zavMenuActionBindings", "zavMenuWeaponBindings", "zavMenuAutomapBindings",
                              "zavMenuMenuBindings"};
    for (int i = 0; i < 4; i++) {
        zavMenu *m = zavMenu::Get(MENU_ACTIONBINDINGS + i);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetInfo()->GetName(), classes[i]);
        EXPECT_TRUE(m->InstanceOf(&zavMenuBindingMgr::Type));
    }
    ASSERT_NE(zavMenu::Get(MENU_BINDINGS), nullptr);
    EXPECT_EQ(zavMenu::Get(MENU_BINDINGS)->GetInfo(), &zavMenuBindings::Type);
}

// Derives the expected layout from the number of rows alone, so one loop covers four pages of
// different lengths.
TEST_F(Bindings, PageRowsAndBackButton) {
    for (const PageCase &c : PAGES) {
        SCOPED_TRACE(c.title);
        zavMenuBindingMgr *p = Page(c.id);
        EXPECT_STREQ(p->title, c.title);
        // An assertion that stops the test, because the loop below indexes both the page's entries
        // and the table up to this count.
        ASSERT_EQ(p->entryCount, c.count);
        for (unsigned i = 0; i < c.count; i++) {
            EXPECT_STREQ(p->entries[i].label, c.table[i].label) << i;
            EXPECT_STREQ(p->entries[i].command, c.table[i].command) << i;
            EXPECT_EQ(p->entries[i].action, c.table[i].action) << i;
        }
        ASSERT_EQ(p->NumWidgets(), static_cast<int>(c.count) + 1);
        // The height is counted in lines of 11 units, two more than there are rows. With 3 rows
        // that makes 5 lines or 55 units, and top is (240 - 55 + 32) / 2 = 108.5.
        const float rows = static_cast<float>(c.count + 2);
        const float top = ((240.0f - rows * 11.0f) + 32.0f) * 0.5f;
        for (unsigned i = 0; i < c.count; i++) {
            zavMenuObject *b = p->Widget(static_cast<int>(i));
            EXPECT_TRUE(b->InstanceOf(&zavMenuObjectButton::Type));
            // Scales the position into the widgets' own units. For top = 108.5 the first row is at
            // 116.5 x 1.8667 = 217.47; the next follow 20 further down, and a height of 18 leaves
            // a gap of 2.
            const float y = (top + 8.0f) * 1.8666666746139526f + 20.0f * static_cast<float>(i);
            EXPECT_NEAR(b->rect.y1, y, 1e-3f) << i;
            EXPECT_NEAR(b->rect.y2, y + 18.0f, 1e-3f) << i;
            EXPECT_FLOAT_EQ(b->rect.x1, 32.0f);
            EXPECT_FLOAT_EQ(b->rect.x2, 480.0f);
            EXPECT_STREQ(b->label.c_str(), c.table[i].label);
            EXPECT_EQ(b->align, 0);
            EXPECT_EQ(zavMenuObject::PackColour(b->color1), 0xFF969696u);
            EXPECT_EQ(zavMenuObject::PackColour(b->color2), 0xFF960096u);
            // The rows share one static callback, which is given nothing but the widget and must
            // work out the page and the row from it.
            EXPECT_EQ(b->callback, &zavMenuBindingMgr::OnEntrySelected);
        }
        zavMenuObject *back = p->Widget(static_cast<int>(c.count));
        // Measured from the lower end of the block and not from the last row. With 3 rows it is
        // (55 + 108.5 - 16) x 1.8667 = 275.33.
        const float backY = (rows * 11.0f + top - 16.0f) * 1.8666666746139526f;
        EXPECT_NEAR(back->rect.y1, backY, 1e-3f);
        EXPECT_NEAR(back->rect.y2, backY + 18.0f, 1e-3f);
        EXPECT_STREQ(back->label.c_str(), "$str_026");
        EXPECT_EQ(back->align, 1);
        // Closes a menu of the stack, so the root menus are opened anew before the next page; the
        // expected count of 1 then holds on each round.
        back->callback(back);
        EXPECT_EQ(Closed(), 1);
        OpenRoot();
    }
}

// Spot checks of both kinds of row: one with an action number, such as 5, and one with -1, which
// stands for a plain command.
TEST_F(Bindings, TablesBindTheirCommands) {
    EXPECT_STREQ(g_actionBindingEntries[2].command, "forward");
    EXPECT_EQ(g_actionBindingEntries[5].action, 5);
    EXPECT_EQ(g_actionBindingEntries[6].action, -1);
    EXPECT_STREQ(g_actionBindingEntries[7].command, "+weapprev");
    EXPECT_STREQ(g_menuBindingEntries[5].command, "*menu_select");
    EXPECT_STREQ(g_automapBindingEntries[0].command, "automap");
}

// A game with more weapons than the page has room for shows the first ones
// in slot order, and the player is told which file has more.
TEST_F(Bindings, MoreWeaponsThanRowsAreCutWithAWarning) {
    std::string defs;
    // Four weapons too many, so that the cut shows.
    const int count = zavMenuWeaponBindings::MAX_WEAPON_ROWS + 4;
    // Written from the highest slot down. A page that took the file's order would start with the
    // highest slot, and the check for "Gun0" in the first row would fail.
    for (int slot = count - 1; slot >= 0; slot--) {
        defs += "gun" + std::to_string(slot) + " " + std::to_string(slot) + " { }\n";
    }
    ParseWeaponDefs(defs);
    // Stands in for the system while the page is built, so that its warnings can be read
    // afterwards.
    zavRecordingSystem warned;
    zavSystem *savedSys = sys;
    sys = &warned;
    zavMenuWeaponBindings page;  // outside the table: the game's page stays as it is
    page.Init();
    // The system and the usual definitions are both put back before the first assertion. ASSERT_EQ
    // leaves the test at once, and sys would otherwise go on pointing at a local object that is
    // gone.
    sys = savedSys;
    ParseWeaponDefs(WEAPON_DEFS);
    ASSERT_EQ(page.entryCount, static_cast<unsigned>(zavMenuWeaponBindings::MAX_WEAPON_ROWS));
    // The definitions these rows were made from have been replaced by now, so the page's labels
    // and commands must not depend on them.
    for (unsigned i = 0; i < page.entryCount; i++) {
        EXPECT_EQ(std::string(page.entries[i].label), "Gun" + std::to_string(i));
        EXPECT_EQ(std::string(page.entries[i].command), "weapon " + std::to_string(i));
    }
    EXPECT_TRUE(warned.Warned(WEAPON_DEFINITIONS)) << (warned.warnings.empty() ? "no warning" : warned.warnings[0]);
}

// ---- capture ----

TEST_F(Bindings, ActivatingARowStartsAFiveSecondCapture) {
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    zavMenuBindingMgr::OnEntrySelected(p->Widget(1));
    EXPECT_EQ(p->captureEntry, &g_actionBindingEntries[1]);
    // Five seconds at 60 ticks a second.
    EXPECT_EQ(p->captureTicks, 300);
    // A second activation during the capture changes nothing.
    zavMenuBindingMgr::OnEntrySelected(p->Widget(3));
    EXPECT_EQ(p->captureEntry, &g_actionBindingEntries[1]);
    // The back button of another menu's widgets never starts one.
    zavMenuBindingMgr *q = Page(MENU_AUTOMAPBINDINGS);
    // The automap page has three rows, 0 to 2, so widget 3 is its back button and has no entry
    // behind it.
    zavMenuBindingMgr::OnEntrySelected(q->Widget(3));
    EXPECT_EQ(q->captureEntry, nullptr);
    // The hub is not a binding page, so the callback must recognise a widget whose menu has no
    // entries to capture for, and leave that menu alone.
    zavMenuBindingMgr::OnEntrySelected(zavMenu::Get(MENU_BINDINGS)->Widget(0));
    EXPECT_EQ(zavMenu::Get(MENU_BINDINGS)->GetInfo(), &zavMenuBindings::Type);
}

struct CaptureCase {
    const char *what;
    int type;
    // A character, a button number or a wheel step, depending on the type.
    int data1;
    int code;  // the key bound, -1 when the event is not used
};

const CaptureCase CAPTURES[] = {
    {"key released", ev_keyup, 'k', 'k'},
    {"key pressed", ev_keydown, 'k', -1},
    {"wheel up step", ev_mousedown, 4, KEY_MOUSE_BASE + 4},
    {"wheel down step", ev_mousedown, 5, KEY_MOUSE_BASE + 5},
    {"mouse button pressed", ev_mousedown, 1, -1},
    {"mouse button released", ev_mouseup, 1, KEY_MOUSE_BASE + 1},
    {"joystick button released", ev_joybtnup, 2, KEY_JOYSTICK_BASE + 2},
    {"joystick button pressed", ev_joybtndown, 2, -1},
    {"mouse motion", ev_mouse, 'k', -1},
    {"joystick axis", ev_joystick, 'k', -1},
};

// A key or button is taken when it is released, whereas wheel steps 4 and 5 are taken from their
// press event. The two motion rows also carry 'k', which shows that the type of the event decides
// and not its data.
TEST_F(Bindings, CaptureTakesReleasesAndWheelSteps) {
    zavMenuBindingMgr *p = Page(MENU_AUTOMAPBINDINGS);
    for (const CaptureCase &c : CAPTURES) {
        SCOPED_TRACE(c.what);
        Key_UnbindAll();
        // An event that is not used leaves the capture running, and a running capture ignores a
        // new start. Without this reset the next case would inherit the old countdown.
        p->captureEntry = nullptr;
        zavMenuBindingMgr::OnEntrySelected(p->Widget(1));  // "mapzoomin"
        const gameEvent_s ev{c.type, c.data1, 0, 0, 0};
        const bool used = p->ProcessInput(&ev);
        // The return value tells the caller whether the event was consumed; here that is so
        // exactly when it binds a key.
        EXPECT_EQ(used, c.code != -1);
        if (c.code != -1) {
            EXPECT_TRUE(Key_IsBoundTo(c.code, "mapzoomin"));
            EXPECT_FALSE(p->Capturing());
            EXPECT_EQ(p->captureTicks, 0);
        } else {
            // A refused event neither ends the capture nor costs time: the countdown stays at 300,
            // as it is the ticks that lower it.
            EXPECT_TRUE(p->Capturing());
            EXPECT_EQ(p->captureTicks, 300);
        }
    }
}

TEST_F(Bindings, AKeyWithoutANameIsIgnoredAndTheCaptureGoesOn) {
    // Makes sure of the premise first: if key 1 had a code, the rest of the test would prove
    // nothing.
    ASSERT_EQ(Key_GetKeyboardCode(1), -1);
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    zavMenuBindingMgr::OnEntrySelected(p->Widget(0));
    const gameEvent_s ev{ev_keyup, 1, 0, 0, 0};
    EXPECT_FALSE(p->ProcessInput(&ev));
    EXPECT_TRUE(p->Capturing());
    // A null event is refused too, even with a capture running.
    EXPECT_FALSE(p->ProcessInput(nullptr));
}

// The key starts with two commands, and the capture removes the one that belongs to the row. The
// other must survive, so the key cannot simply be unbound.
TEST_F(Bindings, CapturingABoundKeyRemovesItAndKeepsItsOtherBindings) {
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    Key_Bind('j', "jump");
    Key_Bind('j', "screenshot");
    zavMenuBindingMgr::OnEntrySelected(p->Widget(1));  // "jump"
    const gameEvent_s up{ev_keyup, 'j', 0, 0, 0};
    EXPECT_TRUE(p->ProcessInput(&up));
    EXPECT_FALSE(Key_IsBoundTo('j', "jump"));
    EXPECT_TRUE(Key_IsBoundTo('j', "screenshot"));
    // The second press binds it again: the row toggles.
    zavMenuBindingMgr::OnEntrySelected(p->Widget(1));
    EXPECT_TRUE(p->ProcessInput(&up));
    EXPECT_TRUE(Key_IsBoundTo('j', "jump"));
}

// Binding a key on one page must not take it away from another. Enter first gets "attack" and then
// "menu_activate", and both have to hold at the end.
TEST_F(Bindings, OneKeyMayServeSeveralRowsAndPages) {
    zavMenuBindingMgr *actions = Page(MENU_ACTIONBINDINGS);
    zavMenuBindingMgr *menus = Page(MENU_MENUBINDINGS);
    const gameEvent_s up{ev_keyup, 13, 0, 0, 0};  // Enter
    ASSERT_NE(Key_GetKeyboardCode(13), -1);
    zavMenuBindingMgr::OnEntrySelected(actions->Widget(0));
    EXPECT_TRUE(actions->ProcessInput(&up));
    zavMenuBindingMgr::OnEntrySelected(menus->Widget(0));
    EXPECT_TRUE(menus->ProcessInput(&up));
    EXPECT_TRUE(Key_IsBoundTo(13, "attack"));
    EXPECT_TRUE(Key_IsBoundTo(13, "menu_activate"));
}

// The captured key is one that can itself mean "back". If the pending flags outlived the capture,
// the page would close straight after taking the key, so they must be 0 and nothing closed.
TEST_F(Bindings, ACaptureClearsThePendingMenuCommands) {
    zavMenuBindingMgr *p = Page(MENU_MENUBINDINGS);
    zavMenuBindingMgr::OnEntrySelected(p->Widget(6));  // "menu_back"
    menuStack.SetMenuFlags(MCF_BACK | MCF_DOWN);
    const gameEvent_s up{ev_keyup, 27, 0, 0, 0};
    EXPECT_TRUE(p->ProcessInput(&up));
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
    EXPECT_EQ(Closed(), 0);
    EXPECT_TRUE(Key_IsBoundTo(27, "menu_back"));
}

TEST_F(Bindings, BackAndActivateDoNotCloseAPageWhileItCaptures) {
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    zavMenuBindingMgr::OnEntrySelected(p->Widget(0));
    menuStack.SetMenuFlags(MCF_BACK);
    // An event the capture has no use for, so the call gets past the key handling with the capture
    // still running.
    const gameEvent_s motion = NoEvent();
    EXPECT_FALSE(p->ProcessInput(&motion));
    EXPECT_EQ(Closed(), 0);
    // The flag stays pending: the capture holds it off but does not consume it.
    EXPECT_EQ(menuStack.MenuFlags(), static_cast<uint32_t>(MCF_BACK));
    // Without a capture the same closes the page and clears the flags.
    p->captureEntry = nullptr;
    p->captureTicks = 0;
    menuStack.SetMenuFlags(MCF_ACTIVATE);
    EXPECT_TRUE(p->ProcessInput(&motion));
    EXPECT_EQ(Closed(), 1);
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
}

// Checks both ends of the countdown: the page stays open through 300 ticks, though the back button
// is selected and is being activated in each of them, and closes on the tick after.
TEST_F(Bindings, ACaptureGivesUpAfter300TicksAndFreezesTheWidgets) {
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    Open(p);
    // Select the back button, then start a capture on row 2.
    p->Widget(0)->selected = false;
    // The action page has nine rows, 0 to 8, so index 9 is the back button. The index and the
    // widget's own mark have to agree.
    p->selected = p->lastSelected = 9;
    p->Widget(9)->selected = true;
    zavMenuBindingMgr::OnEntrySelected(p->Widget(2));
    for (int i = 0; i < 299; i++) {
        TickWith(p, MCF_SELECT_RELEASED);  // the back button would close the page
    }
    EXPECT_TRUE(p->Capturing());
    // 300 - 299 = 1, so one tick of the capture is left.
    EXPECT_EQ(p->captureTicks, 1);
    EXPECT_EQ(Closed(), 0);
    TickWith(p, MCF_SELECT_RELEASED);  // the last capture tick: still no widgets
    EXPECT_FALSE(p->Capturing());
    EXPECT_EQ(p->captureTicks, 0);
    EXPECT_EQ(Closed(), 0);
    // The same flags as before, but now the widgets run again and the back button closes the page.
    TickWith(p, MCF_SELECT_RELEASED);
    EXPECT_EQ(Closed(), 1);
    zavArray<zavStr> names;
    // Action 2 is "forward", the row that was capturing. Running out of time must bind nothing to
    // it.
    Key_GetActionKeys(2, names);
    EXPECT_EQ(names.Length(), 0u);
}

// ---- key lists ----

TEST_F(Bindings, RowKeyTexts) {
    zavMenuBindingMgr *p = Page(MENU_ACTIONBINDINGS);
    // No key: the translated "$str_040" in capitals.
    EXPECT_STREQ(p->RowKeysText(2).c_str(), "NONE");
    // An action row lists the keys whose binds drive that action.
    Key_Bind('w', "forward");
    // Two keys on one action are joined with " + ", here the keyboard key before the mouse button.
    Key_Bind(KEY_MOUSE_BASE + 2, "forward");
    const std::string expected = Upper(Key_GetName('w')) + " + " + Upper(Key_GetName(KEY_MOUSE_BASE + 2));
    EXPECT_EQ(std::string(p->RowKeysText(2).c_str()), expected);
    // A command row lists the keys bound to its text in any case.
    Key_Bind('q', "+WEAPNEXT");
    // Row 6 has the action number -1, so its keys are found by the command's text and not by an
    // action.
    EXPECT_EQ(std::string(p->RowKeysText(6).c_str()), Upper(Key_GetName('q')));
    // Out of range: empty.
    EXPECT_STREQ(p->RowKeysText(99).c_str(), "");
}

TEST_F(Bindings, DrawShowsTitleRowsAndKeysRightAligned) {
    UseFonts();
    zavMenuBindingMgr *p = Page(MENU_AUTOMAPBINDINGS);
    Open(p);
    Key_Bind('m', "automap");
    // Drops what was drawn up to here, so that index 0 is the title of the Draw below.
    screen.texts.clear();
    p->Draw();
    // rows = 5: t = (240 - 55 + 32) / 2 = 108.5.
    ASSERT_FALSE(screen.texts.empty());
    EXPECT_EQ(screen.texts[0].text, "automap bindings");
    EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
    // 24 above the block's top: 108.5 - 24 = 84.5.
    EXPECT_FLOAT_EQ(screen.texts[0].y, 84.5f);
    EXPECT_FLOAT_EQ(screen.texts[0].scale, 0.5f);
    EXPECT_EQ(screen.texts[0].colour1, 0xFF32FF32u);
    EXPECT_EQ(screen.texts[0].colour2, 0xFF32FFFFu);
    // Then one key list per row in the small font, right-aligned at x2 - 4.
    ASSERT_GE(screen.texts.size(), 4u);
    // Just the first row has a key. The other two show the translated word for none, in capitals
    // like the key names.
    const std::string rowTexts[3] = {Upper(Key_GetName('m')), "NONE", "NONE"};
    for (int i = 0; i < 3; i++) {
        // Text 0 is the title, so row i is at 1 + i; the key lists must follow the title directly.
        const DrawnText &t = screen.texts[1 + i];
        EXPECT_EQ(t.text, rowTexts[i]);
        EXPECT_FALSE(t.big);
        EXPECT_FALSE(t.centre);
        // A character takes 8 x 0.75 = 6 units. "NONE" is 24 wide and so starts at 480 - 24 - 4 =
        // 452.
        EXPECT_FLOAT_EQ(t.x, 480.0f - 8.0f * 0.75f * static_cast<float>(t.text.size()) - 4.0f);
    }
    // No prompt without a capture.
    for (const DrawnText &t : screen.texts)
        EXPECT_EQ(t.text.find("Press a key"), std::string::npos);
}

TEST_F(Bindings, DrawShowsThePromptWhileCapturing) {
    UseFonts();
    zavMenuBindingMgr *p = Page(MENU_AUTOMAPBINDINGS);
    Open(p);
    zavMenuBindingMgr::OnEntrySelected(p->Widget(2));
    screen.texts.clear();
    p->Draw();
    ASSERT_GE(screen.texts.size(), 3u);
    // The prompt's three lines are the last texts drawn, which puts them over the rows.
    const DrawnText *prompt = &screen.texts[screen.texts.size() - 3];
    EXPECT_EQ(prompt[0].text, "Press a key for Zoom Out");
    EXPECT_EQ(prompt[1].text, "Again to remove");
    EXPECT_EQ(prompt[2].text, "Wait to cancel");
    // Widest line 24 characters x 8 x 0.25 = 48, + 5; rows (16 x 0.25 + 5) = 9.
    const float h = 27.0f;
    // Three rows of 9 make 27, centred on 120, so the box starts at 106.5 and the lines stand at
    // 109, 118 and 127.
    const float top = 120.0f - h * 0.5f;
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(prompt[i].x, 160.0f);
        EXPECT_FLOAT_EQ(prompt[i].y, top + 2.5f + 9.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(prompt[i].scale, 0.25f);
        EXPECT_TRUE(prompt[i].centre);
    }
    // Without the big font no prompt is drawn (and nothing breaks).
    gameText.SetFonts(gameText.SmallFont(), nullptr);
    // The capture is still running here, so the missing font is what keeps the prompt away.
    screen.texts.clear();
    p->Draw();
    for (const DrawnText &t : screen.texts)
        EXPECT_EQ(t.text.find("Press a key"), std::string::npos);
}

// ---- hub ----

TEST_F(Bindings, HubButtonsOpenThePages) {
    // Calls the buttons' callbacks in order without closing anything in between, so the opened
    // pages pile up.
    zavMenu *hub = zavMenu::Get(MENU_BINDINGS);
    ASSERT_EQ(hub->NumWidgets(), 5);
    const char *labels[5] = {"$str_036", "$str_037", "$str_038", "$str_039", "$str_026"};
    for (int i = 0; i < 5; i++) {
        zavMenuObject *b = hub->Widget(i);
        EXPECT_STREQ(b->label.c_str(), labels[i]);
        EXPECT_FLOAT_EQ(b->rect.x1, 80.0f);
        EXPECT_FLOAT_EQ(b->rect.x2, 240.0f);
        // Starts at 132 in steps of 20, so the fifth button runs from 212 to 230.
        EXPECT_FLOAT_EQ(b->rect.y1, 132.0f + 20.0f * i);
        EXPECT_FLOAT_EQ(b->rect.y2, 150.0f + 20.0f * i);
        EXPECT_EQ(b->align, 1);
        b->callback(b);
        // Each page opens over the last; back closes the one on top.
        const int pages[4] = {18, 19, 20, 21};
        // After button i the first i + 1 pages are open, from {18} to {18, 19, 20, 21}. Button 4
        // is back and closes page 21, which leaves three.
        EXPECT_EQ(Opened(), std::vector<int>(pages, pages + (i < 4 ? i + 1 : 3))) << i;
    }
}

TEST_F(Bindings, HubTitleShrinksInGerman) {
    UseFonts();
    zavMenu *hub = zavMenu::Get(MENU_BINDINGS);
    Open(hub);
    const struct {
        const char *language;
        float scale;
    } cases[] = {{"0", 0.5f}, {"1", 0.5f}, {"2", 0.45f}, {"4", 0.5f}};
    // The same hub is drawn again after each change of language, so the scale must be chosen while
    // drawing and not once at Init. Language "2" alone gets the smaller 0.45; the position stays
    // the same.
    for (const auto &c : cases) {
        g_language.Set(c.language);
        screen.texts.clear();
        hub->Draw();
        ASSERT_FALSE(screen.texts.empty());
        EXPECT_EQ(screen.texts[0].text, "$str_033");
        EXPECT_FLOAT_EQ(screen.texts[0].y, 67.0f);
        EXPECT_FLOAT_EQ(screen.texts[0].scale, c.scale) << c.language;
    }
}

}  // namespace
