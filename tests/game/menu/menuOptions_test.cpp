// The options hub and its audio, gameplay, head-bobbing, HUD and language
// pages: widgets and the cvars they drive, the difficulty kept in step with
// the game variable and the live enemies, the options image, and where each
// page puts its highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../ai/aiAccess.h"
#include "framework/dict.h"
#include "framework/zpf.h"
#include "game/ai/ai.h"
#include "game/base/runState.h"
#include "game/menu/menu.h"
#include "game/menu/menuOptions.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "menuWidgets.h"
#include "support/translationFakes.h"
#include "support/worldFakes.h"

namespace {

// Gameplay's settings as it registers them; a test run without that code
// makes its own records so the pages have something to bind.
const CvarCase GAMEPLAY_CVARS[] = {
    {"g_showintromovie", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_showgameintros", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_showplayerdeath", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_autoswitchnewweapon", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_environmentsounds", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_perpolyparticlecollision", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_extendeddrawdistance", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_headbob", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_turnbob", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_viewgroundtrack", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_underwaterbob", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_violencelevel", "0", CVF_INT | CVF_ARCHIVE, 0, 2},
    {"hud_opacity", "255", CVF_INT | CVF_ARCHIVE, 0, 255},
    {"g_showcrosshair", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_drawhud", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"g_weaponbobbing", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
};

// The game object's game variables, where the difficulty lives.
zavDict &Vars() { return runState.GameVariables(); }

// The difficulty game variable; "(absent)" when the dictionary lacks it.
std::string Difficulty() {
    // The null test keeps a missing key apart from one stored with an empty value, which comes
    // back as "".
    const zavKeyValue *kv = Vars().Find("g_difficulty");
    return kv != nullptr ? kv->value.c_str() : "(absent)";
}

// Every key the game variables hold: a write that added one shows here.
unsigned KeyCount() {
    unsigned n = 0;
    // The lengths of the buckets add up to the number of entries, so a key of another name counts
    // too, which a lookup of g_difficulty would miss.
    for (unsigned i = 0; i < Vars().BucketCount(); i++) {
        n += Vars().Bucket(i).Length();
    }
    return n;
}

// Empties the dictionary first, so afterwards it holds this one key and a case can expect
// KeyCount() to be 1. The value is text, which lets a case store "7" or "junk" as easily as a real
// level.
void SetDifficulty(const char *value) {
    Vars().Empty();
    Vars().Add("g_difficulty", value);
}

// Fixture for pages that are shared between cases. A case usually calls Open to show a page and
// run it in, Select to choose a widget and TickWith to press a key for one tick. HighlightAt then
// draws the page and reads the highlight's position from the recorded geometry. SetUp and TearDown
// put back the globals these steps change, so the order of the cases should not matter.
class OptionMenus : public MenuFixture {
protected:
    // Runs once, before the first case. ResetCvars in SetUp relies on these records being there.
    static void SetUpTestSuite() { MakeMissingCvars(GAMEPLAY_CVARS); }
    void SetUp() override {
        // Packages outlive a run: an earlier case's would lend the pages its pictures.
        zavPakFile::Shutdown();
        // Comes after the package shutdown, so the options page finds no picture, as
        // OptionsWithoutTheImageStillDraws expects. It also comes before the loop below, which
        // needs the menus and their widgets to exist.
        InitMenus();
        MenuFixture::SetUp();
        // The global translation is about to point at a member of this fixture. TearDown must
        // restore the old pointer, or it would dangle once the fixture is destroyed.
        saved = translation;
        translation = &keys;
        Vars().Empty();
        ResetCvars(GAMEPLAY_CVARS);
        // g_difficulty is not in GAMEPLAY_CVARS, so the reset above does not cover it and it is
        // set by hand.
        g_difficulty.Set("1");
        // The menu objects outlive a case, and so would their selection. An index of -1 means that
        // no widget is selected.
        for (int id : {MENU_OPTIONS, MENU_AUDIO, MENU_GAMEPLAY, MENU_LANGUAGE, MENU_HEADBOBBING, MENU_HUDOPTIONS}) {
            zavMenu::Get(id)->DeselectItems();
            zavMenu::Get(id)->selected = zavMenu::Get(id)->lastSelected = -1;
        }
    }
    void TearDown() override {
        // The shared state is cleaned before the base fixture is torn down, while keys is still
        // alive for whatever uses the translation.
        Vars().Empty();
        translation = saved;
        g_difficulty.Set("1");
        MenuFixture::TearDown();
    }
    // Clears an old selection before Show, then runs 20 ticks so the page is past its opening when
    // a case draws it or sends it a key. Show itself may change cvars: the gameplay page sets
    // g_difficulty there, so game variables must be in place before this call.
    void Open(zavMenu *m) {
        m->DeselectItems();
        m->Show();
        for (int i = 0; i < 20; i++)
            m->Tick();
    }
    // The selection is held twice, as an index in the menu and as a flag on the widget, and both
    // must agree. DeselectItems drops the previous widget's flag first, or two would be lit. The
    // index must be that of an existing widget.
    void Select(zavMenu *m, int index) {
        m->DeselectItems();
        m->selected = m->lastSelected = index;
        m->Widget(index)->selected = true;
    }
    // The flags last for a single tick and are cleared after it, so one call is one key press.
    // Without the clearing, a later plain Tick would repeat the press.
    void TickWith(zavMenu *m, uint32_t flags) {
        menuStack.SetMenuFlags(flags);
        m->Tick();
        menuStack.SetMenuFlags(0);
    }
    // Finds the highlight by its shape: 16 vertices form a 4 by 4 grid, whose 9 cells of two
    // triangles each need 54 indices. The first such draw is returned, or null when there is none.
    // The pointer leads into rhi.draws, so it is good only until that list is cleared or grows.
    const FakeDraw *Highlight() const {
        for (const FakeDraw &d : rhi.draws) {
            if (d.nVertices == 16 && d.nIndices == 54)
                return &d;
        }
        return nullptr;
    }
    // Draws m with widget index selected; the highlight's top-left corner.
    bool HighlightAt(zavMenu *m, int index, float &x, float &y, float &w) {
        Select(m, index);
        // Earlier draws must go, or Highlight would return the first frame's highlight instead of
        // this one's.
        rhi.draws.clear();
        m->Draw();
        const FakeDraw *h = Highlight();
        // The outputs are left unset on this path, which is why callers assert the result before
        // they read them.
        if (h == nullptr)
            return false;
        x = h->vertices[0].x;
        y = h->vertices[0].y;
        // Vertex 3 ends the grid's first row of four, so its distance from vertex 0 is the full
        // width: 248 - 72 = 176 on the hub.
        w = h->vertices[3].x - x;
        return true;
    }

    zavUntranslated keys;
    zavTranslation *saved = nullptr;
};

void ExpectItems(zavMenuObject *w, const std::vector<std::pair<std::string, std::string>> &items) {
    // The cast gives null for a widget of another type. That check and the length check below are
    // ASSERTs, which leave this helper at once, so the loop cannot index past the items.
    auto *c = dynamic_cast<zavMenuObjectCycle *>(w);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->texts.Length(), items.size());
    for (unsigned i = 0; i < items.size(); i++) {
        EXPECT_EQ(std::string(c->texts[i].c_str()), items[i].first);
        EXPECT_EQ(std::string(c->values[i].c_str()), items[i].second);
    }
}

// ---- options hub ----

TEST_F(OptionMenus, OptionsButtonsOpenEveryPage) {
    zavMenu *hub = zavMenu::Get(MENU_OPTIONS);
    const char *labels[9] = {"$str_052", "$str_053", "$str_054", "$str_055", "$str_056",
                             "$str_106", "$str_057", "$str_058", "$str_059"};
    ASSERT_EQ(hub->NumWidgets(), 9);
    for (int i = 0; i < 9; i++) {
        zavMenuObject *b = hub->Widget(i);
        EXPECT_TRUE(b->InstanceOf(&zavMenuObjectButton::Type));
        EXPECT_STREQ(b->label.c_str(), labels[i]);
        EXPECT_FLOAT_EQ(b->rect.x1, 72.0f);
        EXPECT_FLOAT_EQ(b->rect.x2, 248.0f);
        // Rows are 20 apart and 18 high, leaving a gap of 2: the first spans 116 to 134, the
        // second starts at 136.
        EXPECT_FLOAT_EQ(b->rect.y1, 116.0f + 20.0f * i);
        EXPECT_FLOAT_EQ(b->rect.y2, 134.0f + 20.0f * i);
        EXPECT_EQ(b->align, 1);
        b->callback(b);
        // Each page opens over the last; back, the ninth, closes the one on top.
        const int pages[8] = {MENU_INPUT, MENU_GAMEPLAY, MENU_GRAPHICS,  MENU_AUDIO,
                              MENU_VIDEO, MENU_LANGUAGE, MENU_CHEATCODE, MENU_CHEATSELECT};
        // The expected list grows with i, since nothing is closed between presses: three pages
        // after i = 2, all eight after i = 7. Back at i = 8 takes off MENU_CHEATSELECT and leaves
        // seven.
        EXPECT_EQ(Opened(), std::vector<int>(pages, pages + (i < 8 ? i + 1 : 7))) << i;
    }
}

TEST_F(OptionMenus, OptionsHighlightsEveryButtonAt112Plus20PerIndex) {
    zavMenu *hub = zavMenu::Get(MENU_OPTIONS);
    Open(hub);
    for (int i = 0; i < 9; i++) {
        float x, y, w;
        ASSERT_TRUE(HighlightAt(hub, i, x, y, w)) << i;
        EXPECT_FLOAT_EQ(x, 72.0f);
        // The highlight starts 4 above its button, whose top is 116 + 20 * i, and has the button's
        // width.
        EXPECT_FLOAT_EQ(y, 112.0f + 20.0f * i);
        EXPECT_FLOAT_EQ(w, 176.0f);
    }
}

TEST_F(OptionMenus, OptionsImageIsHeldDrawnCentredAndReleasedWithTheMenu) {
    // The package must be mounted before Init, which is where the page looks up its image.
    pak = std::make_unique<MountedPak>(std::vector<zipItem>{{zavMenuOptions::IMAGE, SolidTGA(64, 32, 32, 10, 20, 30)}});
    // A separate instance is made by class name because this case deletes its menu; the one in the
    // table has to survive for the other cases.
    auto *menu = static_cast<zavMenuOptions *>(zavRTTI::CreateObject("zavMenuOptions"));
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(zavMenu::Get(MENU_OPTIONS), menu);  // the table keeps the static menu
    menu->Init();
    zavTexture *image = menu->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(renderResources.FindTexture(zavMenuOptions::IMAGE), image);
    // This menu is neither shown nor ticked, so the fade is set by hand. At 1 the picture is fully
    // opaque, which the alpha of 255 below confirms.
    menu->fade = 1.0f;
    rhi.draws.clear();
    menu->Draw();
    const FakeDraw *quad = nullptr;
    for (const FakeDraw &d : rhi.draws) {
        // Matching the texture as well as the vertex count keeps other four-vertex draws out.
        if (d.boundTexture == image->RHITexture() && d.nVertices == 4)
            quad = &d;
    }
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(quad->vertices[0].x, 128.0f);  // 160 - 64 / 2
    EXPECT_FLOAT_EQ(quad->vertices[0].y, 42.0f);   // 26 + 32 / 2
    // Vertex 3 is the corner opposite vertex 0, so the picture keeps its own size: 128 + 64 = 192
    // and 42 + 32 = 74.
    EXPECT_FLOAT_EQ(quad->vertices[3].x, 192.0f);
    EXPECT_FLOAT_EQ(quad->vertices[3].y, 74.0f);
    EXPECT_EQ(quad->vertices[0].a, 255);
    delete menu;
    // The lookup goes by name because the image pointer may no longer be used after the delete.
    EXPECT_EQ(renderResources.FindTexture(zavMenuOptions::IMAGE), nullptr);
}

TEST_F(OptionMenus, OptionsWithoutTheImageStillDraws) {
    zavMenu *hub = zavMenu::Get(MENU_OPTIONS);
    EXPECT_EQ(static_cast<zavMenuOptions *>(hub)->Image(), nullptr);  // no package at start
    Open(hub);
    rhi.draws.clear();
    hub->Draw();
    EXPECT_NE(Highlight(), nullptr);
}

// ---- audio ----

TEST_F(OptionMenus, AudioPageLaysOutItsVolumesAndSwitches) {
    const float top = 320.0f / 3.0f;
    // Slidebar rows give a width and height (254 by 16) where toggle and button rows give their
    // right and bottom edges (295 and top + 114).
    ExpectWidgets(zavMenu::Get(MENU_AUDIO),
                  {
                      {"zavMenuObjectSlidebar", "$str_060", 33, top, 254, 16, "snd_volume", 3},
                      {"zavMenuObjectSlidebar", "$str_061", 33, top + 48, 254, 16, "snd_musicvolume", 3},
                      {"zavMenuObjectToggle", "$str_062", 25, top + 96, 295, top + 114, "snd_hardwarereverb", 0},
                      {"zavMenuObjectButton", "$str_059", 25, top + 128, 295, top + 146, nullptr, 1},
                  });
    auto *s = static_cast<zavMenuObjectSlidebar *>(zavMenu::Get(MENU_AUDIO)->Widget(0));
    EXPECT_FLOAT_EQ(s->step, 0.1f);
}

TEST_F(OptionMenus, AudioBackButtonHighlightsAt232) {
    zavMenu *audio = zavMenu::Get(MENU_AUDIO);
    Open(audio);
    const float top = 320.0f / 3.0f;
    // The first three highlights sit 4 above their widgets. Back does not follow that rule: its
    // top is top + 128 = 234.667, yet its highlight is at 232, so moving the button's rect need
    // not move the highlight.
    const float expected[4] = {top - 4, top + 44, top + 92, 232.0f};
    for (int i = 0; i < 4; i++) {
        float x, y, w;
        ASSERT_TRUE(HighlightAt(audio, i, x, y, w));
        // Sliders start at x 33, but their highlight still starts at 25 and is 270 wide, the same
        // as for the toggle and the button.
        EXPECT_FLOAT_EQ(x, 25.0f);
        EXPECT_NEAR(y, expected[i], 1e-3f) << i;
        EXPECT_FLOAT_EQ(w, 270.0f);
    }
}

// ---- gameplay ----

TEST_F(OptionMenus, GameplayPageLaysOutItsChoicesAndSwitches) {
    // The twelve rows before back share this grid, from row(0) = 187.2 to row(11) = 407.2. Back
    // stands apart at 488.8.
    auto row = [](int i) { return 187.2f + 20.0f * i; };
    std::vector<WidgetCase> cases = {
        {"zavMenuObjectCycle", "$str_072", 78, row(0), 546, row(0) + 18, "g_difficulty", 0},
        {"zavMenuObjectCycle", "$str_077", 78, row(1), 546, row(1) + 18, "g_perpolyparticlecollision", 0},
    };
    const char *toggles[7][2] = {{"$str_063", "g_extendeddrawdistance"}, {"$str_064", "g_showintromovie"},
                                 {"$str_065", "g_showgameintros"},       {"$str_066", "g_showplayerdeath"},
                                 {"$str_069", "g_weaponbobbing"},        {"$str_070", "g_autoswitchnewweapon"},
                                 {"$str_071", "g_environmentsounds"}};
    for (int i = 0; i < 7; i++) {
        // The toggles fill rows 2 to 8. Order matters here, since a widget's index is also its row
        // and the checks below address widgets by index.
        cases.push_back({"zavMenuObjectToggle", toggles[i][0], 78, row(2 + i), 546, row(2 + i) + 18, toggles[i][1], 0});
    }
    cases.push_back({"zavMenuObjectCycle", "$str_182", 78, row(9), 546, row(9) + 18, "g_violencelevel", 0});
    cases.push_back({"zavMenuObjectButton", "head bobbing options", 78, row(10), 546, row(10) + 18, nullptr, 0});
    cases.push_back({"zavMenuObjectButton", "hud options", 78, row(11), 546, row(11) + 18, nullptr, 0});
    cases.push_back({"zavMenuObjectButton", "$str_059", 78, 488.8f, 546, 506.8f, nullptr, 1});
    zavMenu *page = zavMenu::Get(MENU_GAMEPLAY);
    ExpectWidgets(page, cases);
    ExpectItems(page->Widget(0), {{"easy", "0"}, {"normal", "1"}, {"hard", "2"}, {"hardcore", "3"}});
    ExpectItems(page->Widget(1), {{"default", "0"}, {"precise", "1"}});
    ExpectItems(page->Widget(9), {{"$str_183", "0"}, {"$str_184", "1"}, {"$str_185", "2"}});
    EXPECT_EQ(page->Widget(0)->callback, &zavMenuGameplay::OnDifficultyChanged);
    EXPECT_EQ(page->Widget(1)->callback, nullptr);
    EXPECT_EQ(page->Widget(9)->callback, nullptr);
    for (int i : {10, 11})
        page->Widget(i)->callback(page->Widget(i));
    // Neither press closes a page, so both remain open in the order pressed, and back then removes
    // the HUD page.
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_HEADBOBBING, MENU_HUDOPTIONS}));
    // The last is back: one level closed.
    page->Widget(12)->callback(page->Widget(12));
    EXPECT_EQ(Opened(), std::vector<int>{MENU_HEADBOBBING});
}

// Levels run from 0 to 3. An absent variable and the out-of-range 7 and -1 give the cvar 1, while
// "junk" reads as the number 0, which is a valid level and is kept.
TEST_F(OptionMenus, ShowBringsTheDifficultyCvarInLineWithTheGameVariable) {
    const struct {
        const char *gameVar;  // null: absent
        const char *cvar;
    } cases[] = {
        {nullptr, "1"}, {"0", "0"}, {"2", "2"}, {"3", "3"}, {"7", "1"}, {"-1", "1"}, {"junk", "0"},
    };
    zavMenu *page = zavMenu::Get(MENU_GAMEPLAY);
    for (const auto &c : cases) {
        // Needed for the absent case, where SetDifficulty is not called and the previous value
        // would remain.
        Vars().Empty();
        if (c.gameVar != nullptr)
            SetDifficulty(c.gameVar);
        // Starting from 3 means that a result of 0, 1 or 2 must have been written by Show.
        g_difficulty.Set("3");
        page->Show();
        EXPECT_STREQ(g_difficulty.GetString(), c.cvar) << (c.gameVar ? c.gameVar : "absent");
        // The game variable itself is left as it was, and an absent one absent.
        EXPECT_EQ(Difficulty(), c.gameVar != nullptr ? c.gameVar : "(absent)");
        EXPECT_EQ(KeyCount(), c.gameVar != nullptr ? 1u : 0u);
    }
}

TEST_F(OptionMenus, ShowingTheGameplayPageWithDifficulty7ShowsNormal) {
    SetDifficulty("7");
    zavMenu *page = zavMenu::Get(MENU_GAMEPLAY);
    Open(page);
    auto *cycle = static_cast<zavMenuObjectCycle *>(page->Widget(0));
    // The cycle shows the corrected cvar, not the game variable: entry 1 is "normal", although the
    // variable still says 7.
    EXPECT_EQ(cycle->current, 1);
    EXPECT_EQ(Difficulty(), "7");
}

TEST_F(OptionMenus, ChangingTheDifficultyUpdatesTheGameVariableAndLiveEnemies) {
    SetDifficulty("1");
    zavAI live;
    zavAI stale;
    // The qualified call runs the base class's Spawn even if zavAI has its own, so the enemies are
    // spawned without AI set-up. The second is removed again to show that the update passes over
    // it.
    live.zavGameObject::Spawn();
    stale.zavGameObject::Spawn();
    stale.zavGameObject::Remove();
    // -1 is no difficulty level, so a change to the field must come from the page.
    zavAITestAccess::Fields(&live).difficultyMode = -1;
    zavAITestAccess::Fields(&stale).difficultyMode = -1;

    zavMenu *page = zavMenu::Get(MENU_GAMEPLAY);
    // Must follow SetDifficulty: Show copies the variable's 1 into the cvar, and the press to the
    // right then steps from 1 to 2.
    Open(page);
    Select(page, 0);
    TickWith(page, MCF_RIGHT);  // normal -> hard
    EXPECT_STREQ(g_difficulty.GetString(), "2");
    EXPECT_EQ(Difficulty(), "2");
    EXPECT_EQ(live.DifficultyMode(), 2);
    EXPECT_FLOAT_EQ(live.AnimScalar(), 0.85f);
    EXPECT_EQ(stale.DifficultyMode(), -1);

    // The select key also steps the cycle forward, here from 2 to 3.
    TickWith(page, MCF_SELECT);  // hard -> hardcore
    EXPECT_EQ(Difficulty(), "3");
    EXPECT_EQ(live.DifficultyMode(), 3);
}

TEST_F(OptionMenus, DifficultyIsNotAddedToADictionaryWithoutIt) {
    // The callback takes null for its widget, as it works from the cvar. SetUp left the dictionary
    // empty, so a write would raise KeyCount above 0.
    zavMenuGameplay::OnDifficultyChanged(nullptr);
    EXPECT_EQ(Difficulty(), "(absent)");
    EXPECT_EQ(KeyCount(), 0u);
    // An out-of-range cvar writes nothing either.
    SetDifficulty("1");
    // 9 lies above the highest level, 3, so the stored 1 must survive the callback.
    g_difficulty.Set("9");
    zavMenuGameplay::OnDifficultyChanged(nullptr);
    EXPECT_EQ(Difficulty(), "1");
}

TEST_F(OptionMenus, GameplayHighlightFollowsEveryWidget) {
    zavMenu *page = zavMenu::Get(MENU_GAMEPLAY);
    Open(page);
    // Samples the first row, a toggle, the last row of the grid and the back button that stands
    // outside it.
    for (int i : {0, 5, 11, 12}) {
        float x, y, w;
        ASSERT_TRUE(HighlightAt(page, i, x, y, w));
        EXPECT_FLOAT_EQ(x, 78.0f);
        // Back follows the same rule here as the other rows: 488.8 - 4 = 484.8.
        EXPECT_NEAR(y, page->Widget(i)->rect.y1 - 4.0f, 1e-3f);
        EXPECT_FLOAT_EQ(w, 468.0f);
    }
}

// ---- head bobbing and HUD ----

TEST_F(OptionMenus, HeadBobbingAndHudWidgets) {
    const float top = 221.866684f;
    ExpectWidgets(
        zavMenu::Get(MENU_HEADBOBBING),
        {
            {"zavMenuObjectToggle", "head bobbing", 64, top, 448, top + 18, "g_headbob", 0},
            {"zavMenuObjectToggle", "turn bobbing", 64, top + 20, 448, top + 38, "g_turnbob", 0},
            {"zavMenuObjectToggle", "adjust view to slopes", 64, top + 40, 448, top + 58, "g_viewgroundtrack", 0},
            {"zavMenuObjectToggle", "underwater bobbing", 64, top + 60, 448, top + 78, "g_underwaterbob", 0},
            {"zavMenuObjectButton", "$str_059", 64, 332.8f, 448, 350.8f, nullptr, 1},
        });
    // The opacity slider is inset by 12.8 on both sides of the 64 to 448 column: it starts at 76.8
    // and ends at 76.8 + 358.4 = 435.2.
    ExpectWidgets(zavMenu::Get(MENU_HUDOPTIONS),
                  {
                      {"zavMenuObjectToggle", "$str_067", 64, top, 448, top + 18, "g_showcrosshair", 0},
                      {"zavMenuObjectToggle", "$str_068", 64, top + 20, 448, top + 38, "g_drawhud", 0},
                      {"zavMenuObjectSlidebar", "$str_187", 76.8f, top + 40, 358.4f, 16, "hud_opacity", 3},
                      {"zavMenuObjectButton", "$str_059", 64, 332.8f, 448, 350.8f, nullptr, 1},
                  });
}

TEST_F(OptionMenus, HudOpacityStepsBy16AndReachesZeroIn16Presses) {
    zavMenu *hud = zavMenu::Get(MENU_HUDOPTIONS);
    Open(hud);
    Select(hud, 2);
    zavCvar *opacity = Cvar_Find("hud_opacity");
    for (int i = 1; i <= 16; i++) {
        TickWith(hud, MCF_LEFT);
        // 255 is not a multiple of 16: fifteen presses leave 15, and the sixteenth would give -1
        // but stops at 0.
        EXPECT_FLOAT_EQ(opacity->GetFloat(), std::max(0.0f, 255.0f - 16.0f * i)) << i;
    }
    // Compares the text because GetFloat would read "0" and "0.000000" alike; the slider leaves a
    // float's six decimals in the cvar.
    EXPECT_STREQ(opacity->GetString(), "0.000000");
}

TEST_F(OptionMenus, BobbingPagesDrawTheirPlainTitles) {
    UseFonts();
    const struct {
        int id;
        const char *title;
    } cases[] = {{MENU_HEADBOBBING, "bobbing options"}, {MENU_HUDOPTIONS, "hud options"}};
    for (const auto &c : cases) {
        zavMenu *m = zavMenu::Get(c.id);
        Open(m);
        // Cleared after Open, so the first recorded text comes from the draw inside HighlightAt.
        // The title must therefore be drawn before the widget labels.
        screen.texts.clear();
        float x, y, w;
        ASSERT_TRUE(HighlightAt(m, 1, x, y, w));
        ASSERT_FALSE(screen.texts.empty());
        EXPECT_EQ(screen.texts[0].text, c.title);
        EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
        EXPECT_FLOAT_EQ(screen.texts[0].y, 72.0f);
        EXPECT_EQ(screen.texts[0].colour1, 0xFF32FF32u);
        EXPECT_EQ(screen.texts[0].colour2, 0xFF32FFFFu);
        EXPECT_FLOAT_EQ(x, 64.0f);
        // Widget 1 starts at 221.867 + 20, and the highlight 4 above that, hence the 16.
        EXPECT_NEAR(y, 221.866684f + 16.0f, 1e-3f);
        EXPECT_FLOAT_EQ(w, 384.0f);
    }
}

// ---- language ----

TEST_F(OptionMenus, LanguageCycleDrivesGLanguage) {
    zavMenu *page = zavMenu::Get(MENU_LANGUAGE);
    ExpectWidgets(page, {
                            {"zavMenuObjectCycle", "$str_106", 25, 149.333f, 295, 167.333f, "g_language", 0},
                            {"zavMenuObjectButton", "$str_059", 25, 192, 295, 210, nullptr, 1},
                        });
    ExpectItems(page->Widget(0),
                {{"english", "0"}, {"french", "1"}, {"german", "2"}, {"italian", "3"}, {"spanish", "4"}});
    EXPECT_EQ(page->Widget(0)->callback, nullptr);
    Open(page);
    // There is no Select call: after Open the cycle, as the first widget, already takes the key.
    TickWith(page, MCF_LEFT);  // english wraps to spanish
    EXPECT_EQ(g_language.GetInt(), 4);
    float x, y, w;
    ASSERT_TRUE(HighlightAt(page, 1, x, y, w));
    // Back's highlight is 2.667 above its button at 192, while the cycle's below is the usual 4
    // above 149.333.
    EXPECT_NEAR(y, 189.333f, 1e-3f);
    ASSERT_TRUE(HighlightAt(page, 0, x, y, w));
    EXPECT_NEAR(y, 145.333f, 1e-3f);
    EXPECT_FLOAT_EQ(x, 25.0f);
    EXPECT_FLOAT_EQ(w, 270.0f);
}

TEST_F(OptionMenus, BackClosesEveryPage) {
    const gameEvent_s ev = NoEvent();
    for (int id : {MENU_OPTIONS, MENU_AUDIO, MENU_GAMEPLAY, MENU_LANGUAGE, MENU_HEADBOBBING, MENU_HUDOPTIONS}) {
        // Opening the root anew gives each page a level to close, so the count of 1 belongs to
        // this page alone.
        OpenRoot();
        menuStack.SetMenuFlags(MCF_BACK);
        // The back command arrives through the menu flags rather than the event, and a true result
        // means the page consumed it.
        EXPECT_TRUE(zavMenu::Get(id)->ProcessInput(&ev)) << id;
        EXPECT_EQ(Closed(), 1) << id;
    }
}

}  // namespace
