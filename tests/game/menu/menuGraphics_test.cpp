// The graphics, saturation, video and display pages: their widgets and the
// cvars they drive, the video page's search for the current mode and the
// index it leaves in v_displayrestart, and the choice of monitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menu/menuGraphics.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "support/translationFakes.h"

namespace {

struct CvarCase {
    const char *name, *value;
    uint32_t flags;
    float min, max;
};

// The renderer's and the platform's variables as they register them; a test
// run without that code makes its own.
const CvarCase kCvars[] = {
    {"r_fxaa", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_bloom", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_lightscatter", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_useocclusionquery", "1", CVF_BOOL, 0, 1},
    {"r_water_refraction", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_water_reflection", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_simpleactorshadows", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_finish", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_fov", "74.0", CVF_FLOAT | CVF_ARCHIVE, 1, 179},
    {"r_saturation", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"r_saturationpower", "1.5", CVF_FLOAT | CVF_ARCHIVE, 1, 4},
    {"r_saturation_r", "0", CVF_FLOAT | CVF_ARCHIVE, 0.03f, 1},
    {"r_saturation_g", "0", CVF_FLOAT | CVF_ARCHIVE, 0, 1},
    {"r_saturation_b", "0", CVF_FLOAT | CVF_ARCHIVE, 0, 1},
    {"v_windowed", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"v_borderless", "0", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"v_vsync", "1", CVF_BOOL | CVF_ARCHIVE, 0, 1},
    {"v_refresh", "60", CVF_INT | CVF_ARCHIVE, 0, 0},
    {"v_displayrestart", "-1", CVF_INT, 0, 0},
    {"v_displaymonitor", "0", CVF_INT | CVF_ARCHIVE, 0, 0},
};

// Three displays and four modes.
class FakeVideo : public zavMenuVideoSource {
public:
    void GetDisplayModes(zavArray<zavDisplayMode> &modes) override {
        for (const zavDisplayMode &m : list)
            modes.Push(m);
    }
    int NumDisplays() override { return 3; }
    const char *DisplayName(int i) override {
        static const char *const names[3] = {"Left", "Middle", nullptr};
        return i >= 0 && i < 3 ? names[i] : nullptr;
    }
    int WindowWidth() override { return width; }
    int WindowHeight() override { return height; }

    std::vector<zavDisplayMode> list = {{640, 480, 60, 640.0f / 480},
                                        {1280, 720, 60, 1280.0f / 720},
                                        {1280, 720, 144, 1280.0f / 720},
                                        {1920, 1080, 60, 1920.0f / 1080}};
    int width = 1280;
    int height = 720;
};

FakeVideo g_video;

class GraphicsMenus : public MenuFixture {
protected:
    static void SetUpTestSuite() {
        for (const CvarCase &c : kCvars) {
            if (Cvar_Find(c.name) == nullptr)
                zavCvar::Create(c.name, c.value, c.flags, "", c.min, c.max);
        }
        Menu_SetVideoSource(&g_video);
        InitMenus();
    }
    static void TearDownTestSuite() { Menu_SetVideoSource(nullptr); }
    void SetUp() override {
        MenuFixture::SetUp();
        savedTranslation = translation;
        translation = &keysAsTexts;
        for (const CvarCase &c : kCvars)
            Cvar_Find(c.name)->Set(c.value);
        g_video.width = 1280;
        g_video.height = 720;
        auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
        v->selectedMode = -1;
        v->modeCycle->current = 0;
    }
    void TearDown() override {
        translation = savedTranslation;
        MenuFixture::TearDown();
    }
    zavUntranslated keysAsTexts;
    zavTranslation *savedTranslation = nullptr;
    void Select(zavMenu *m, int index) {
        m->DeselectItems();
        m->selected = m->lastSelected = index;
        m->Widget(index)->selected = true;
    }
    void TickWith(zavMenu *m, uint32_t flags) {
        menuStack.SetMenuFlags(flags);
        m->Tick();
        menuStack.SetMenuFlags(0);
    }
    static int Restart() { return Cvar_Find("v_displayrestart")->GetInt(); }
};

struct WidgetCase {
    const char *cls;
    const char *label;
    float x1, y1, x2, y2;
    const char *cvar;
    int align;
};

zavCvar *CvarOf(zavMenuObject *w) {
    if (auto *s = dynamic_cast<zavMenuObjectSlidebar *>(w))
        return s->cvar;
    if (auto *t = dynamic_cast<zavMenuObjectToggle *>(w))
        return t->cvar;
    if (auto *y = dynamic_cast<zavMenuObjectCycle *>(w))
        return y->cvar;
    return nullptr;
}

void ExpectWidgets(zavMenu *menu, const std::vector<WidgetCase> &cases) {
    ASSERT_EQ(menu->NumWidgets(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); i++) {
        const WidgetCase &c = cases[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.label);
        zavMenuObject *w = menu->Widget(static_cast<int>(i));
        EXPECT_STREQ(w->GetInfo()->GetName(), c.cls);
        EXPECT_STREQ(w->label.c_str(), c.label);
        EXPECT_NEAR(w->rect.x1, c.x1, 1e-3f);
        EXPECT_NEAR(w->rect.y1, c.y1, 1e-3f);
        EXPECT_NEAR(w->rect.x2, c.x2, 1e-3f);
        EXPECT_NEAR(w->rect.y2, c.y2, 1e-3f);
        EXPECT_EQ(w->align, c.align);
        zavCvar *cv = CvarOf(w);
        if (c.cvar != nullptr) {
            ASSERT_NE(cv, nullptr);
            EXPECT_STREQ(cv->GetName(), c.cvar);
        } else {
            EXPECT_EQ(cv, nullptr);
        }
        if (!w->InstanceOf(&zavMenuObjectButton::Type)) {
            EXPECT_EQ(zavMenuObject::PackColour(w->color1), 0xFFC8C8C8u);
            EXPECT_EQ(zavMenuObject::PackColour(w->color2), 0xFF646464u);
        }
    }
}

const char *const T = "zavMenuObjectToggle";
const char *const C = "zavMenuObjectCycle";
const char *const B = "zavMenuObjectButton";
const char *const S = "zavMenuObjectSlidebar";

TEST_F(GraphicsMenus, GraphicsWidgets) {
    ExpectWidgets(zavMenu::Get(MENU_GRAPHICS), {
                                                   {T, "$str_017", 64, 153.6f, 448, 171.6f, "r_fxaa", 0},
                                                   {T, "$str_018", 64, 173.6f, 448, 191.6f, "r_bloom", 0},
                                                   {T, "light scatter", 64, 193.6f, 448, 211.6f, "r_lightscatter", 0},
                                                   {T, "$str_019", 64, 213.6f, 448, 231.6f, "r_useocclusionquery", 0},
                                                   {T, "$str_020", 64, 233.6f, 448, 251.6f, "r_water_refraction", 0},
                                                   {T, "$str_021", 64, 253.6f, 448, 271.6f, "r_water_reflection", 0},
                                                   {T, "$str_022", 64, 273.6f, 448, 291.6f, "r_simpleactorshadows", 0},
                                                   {T, "$str_023", 64, 293.6f, 448, 311.6f, "r_finish", 0},
                                                   {C, "$str_024", 64, 313.6f, 448, 331.6f, "r_fov", 0},
                                                   {B, "$str_025", 64, 333.6f, 448, 351.6f, nullptr, 0},
                                                   {B, "$str_026", 64, 401.06668f, 448, 419.06668f, nullptr, 1},
                                               });
}

TEST_F(GraphicsMenus, FieldOfViewOffersFiveValuesDefaultSecond) {
    zavMenu *m = zavMenu::Get(MENU_GRAPHICS);
    auto *fov = static_cast<zavMenuObjectCycle *>(m->Widget(8));
    ASSERT_EQ(fov->values.Length(), 5u);
    const char *const expected[5] = {"47.5", "74.0", "90.0", "110.0", "120.0"};
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_STREQ(fov->values[i].c_str(), expected[i]);
        EXPECT_STREQ(fov->texts[i].c_str(), expected[i]);
    }
    m->Show();
    for (int i = 0; i < 20; i++)
        m->Tick();
    EXPECT_EQ(fov->current, 1);
    Select(m, 8);
    TickWith(m, MCF_RIGHT);
    EXPECT_STREQ(Cvar_Find("r_fov")->GetString(), "90.0");
}

TEST_F(GraphicsMenus, GraphicsButtons) {
    zavMenu *m = zavMenu::Get(MENU_GRAPHICS);
    m->Widget(9)->callback(m->Widget(9));
    EXPECT_EQ(Opened(), std::vector<int>{MENU_SATURATION});
    m->Widget(10)->callback(m->Widget(10));
    // One level: the page opened over the root.
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(Closed(), 0);
}

TEST_F(GraphicsMenus, SaturationWidgets) {
    ExpectWidgets(zavMenu::Get(MENU_SATURATION),
                  {
                      {T, "$str_028", 64, 136.53334f, 448, 154.53334f, "r_saturation", 0},
                      {S, "$str_029", 76.8f, 176.53334f, 358.4f, 16, "r_saturationpower", 3},
                      {S, "$str_030", 76.8f, 224.53334f, 358.4f, 16, "r_saturation_r", 3},
                      {S, "$str_031", 76.8f, 272.53334f, 358.4f, 16, "r_saturation_g", 3},
                      {S, "$str_032", 76.8f, 320.53334f, 358.4f, 16, "r_saturation_b", 3},
                      {B, "$str_026", 64, 418.13336f, 448, 436.13336f, nullptr, 1},
                  });
}

TEST_F(GraphicsMenus, VideoWidgets) {
    ExpectWidgets(zavMenu::Get(MENU_VIDEO),
                  {
                      {C, "$str_080", 64, 168.53334f, 448, 186.53334f, nullptr, 0},
                      {T, "$str_078", 64, 188.53334f, 448, 206.53334f, "v_windowed", 0},
                      {T, "hide window border", 64, 208.53334f, 448, 226.53334f, "v_borderless", 0},
                      {T, "$str_079", 64, 228.53334f, 448, 246.53334f, "v_vsync", 0},
                      {B, "primary display", 64, 248.53334f, 448, 266.53334f, nullptr, 0},
                      {B, "$str_059", 64, 386.13336f, 448, 404.13336f, nullptr, 1},
                  });
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    ASSERT_EQ(v->modeCycle->texts.Length(), 4u);
    EXPECT_STREQ(v->modeCycle->texts[0].c_str(), "640x480 60hz");
    EXPECT_STREQ(v->modeCycle->texts[2].c_str(), "1280x720 144hz");
    EXPECT_STREQ(v->modeCycle->values[2].c_str(), "0");
    v->Widget(4)->callback(v->Widget(4));
    EXPECT_EQ(Opened(), std::vector<int>{MENU_VIDEODISPLAY});
}

// Which mode the first tick finds: by size and refresh, or by size alone
// when windowed; none leaves the cycle where it was.
TEST_F(GraphicsMenus, VideoFindsTheCurrentMode) {
    const struct {
        int w, h;
        const char *windowed, *refresh;
        int found;    // -1: none
        int restart;  // what v_displayrestart holds after the tick
    } cases[] = {
        {1280, 720, "0", "144", 2, 2}, {1280, 720, "0", "60", 1, 1},
        {1280, 720, "1", "144", 1, 1},                                // windowed: size alone, first match
        {1920, 1080, "0", "60", 3, 3}, {800, 600, "0", "60", -1, 0},  // not listed: the cycle's index is written
        {1280, 720, "0", "75", -1, 0},                                // refresh differs
    };
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.refresh + " w" + c.windowed);
        g_video.width = c.w;
        g_video.height = c.h;
        Cvar_Find("v_windowed")->Set(c.windowed);
        Cvar_Find("v_refresh")->Set(c.refresh);
        Cvar_Find("v_displayrestart")->Set("-1");
        v->selectedMode = -1;
        v->modeCycle->current = 0;
        v->Tick();
        EXPECT_EQ(v->selectedMode, c.found);
        EXPECT_EQ(Restart(), c.restart);
    }
}

TEST_F(GraphicsMenus, VideoFollowsTheCycleOnceFound) {
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    Cvar_Find("v_refresh")->Set("144");
    v->Show();
    for (int i = 0; i < 20; i++)
        v->Tick();
    EXPECT_EQ(v->selectedMode, 2);
    Select(v, 0);
    TickWith(v, MCF_RIGHT);  // the cycle steps to 3 during the widget tick
    v->Tick();
    EXPECT_EQ(v->selectedMode, 3);
    EXPECT_EQ(Restart(), 3);
    // An index from outside is clamped into the list.
    v->modeCycle->current = 9;
    v->DeselectItems();
    v->Tick();
    EXPECT_EQ(v->selectedMode, 3);
    EXPECT_EQ(v->modeCycle->current, 3);
}

TEST_F(GraphicsMenus, VideoSearchRunsAgainUntilFound) {
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    g_video.width = 800;
    g_video.height = 600;
    v->Tick();
    EXPECT_EQ(v->selectedMode, -1);
    g_video.width = 640;
    g_video.height = 480;
    v->Tick();
    EXPECT_EQ(v->selectedMode, 0);
    EXPECT_EQ(Restart(), 0);
}

TEST_F(GraphicsMenus, DisplayPageOneButtonPerDisplay) {
    zavMenu *d = zavMenu::Get(MENU_VIDEODISPLAY);
    ExpectWidgets(d, {
                         {B, "Left", 64, 147.2f, 448, 165.2f, nullptr, 1},
                         {B, "Middle", 64, 167.2f, 448, 185.2f, nullptr, 1},
                         {B, "", 64, 187.2f, 448, 205.2f, nullptr, 1},
                     });
    d->Widget(1)->callback(d->Widget(1));
    EXPECT_EQ(Cvar_Find("v_displaymonitor")->GetInt(), 1);
    EXPECT_EQ(Closed(), 1);
    // No back button: back closes the page.
    OpenRoot();
    menuStack.SetMenuFlags(MCF_BACK);
    gameEvent_s ev = NoEvent();
    EXPECT_TRUE(d->ProcessInput(&ev));
    EXPECT_EQ(Closed(), 1);
}

TEST_F(GraphicsMenus, VideoNotesAndTitles) {
    UseFonts();
    const struct {
        int id;
        const char *title;
        float titleY;
    } pages[] = {{MENU_GRAPHICS, "$str_027", 40},
                 {MENU_SATURATION, "$str_028", 32},
                 {MENU_VIDEO, "$str_056", 47},
                 {MENU_VIDEODISPLAY, "primary display", 37}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.title);
        zavMenu *m = zavMenu::Get(p.id);
        m->fade = 1.0f;
        screen.texts.clear();
        m->Draw();
        ASSERT_FALSE(screen.texts.empty());
        EXPECT_EQ(screen.texts[0].text, p.title);
        EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
        EXPECT_FLOAT_EQ(screen.texts[0].y, p.titleY);
    }
    zavMenu *v = zavMenu::Get(MENU_VIDEO);
    for (const char *lang : {"0", "1"}) {
        g_language.Set(lang);
        screen.texts.clear();
        v->Draw();
        ASSERT_GE(screen.texts.size(), 3u);
        EXPECT_EQ(screen.texts[1].text, "$str_081");
        EXPECT_FLOAT_EQ(screen.texts[1].y, 322.13336f);
        EXPECT_EQ(screen.texts[2].text, "$str_082");
        EXPECT_FLOAT_EQ(screen.texts[2].y, 343.4667f);
        EXPECT_FLOAT_EQ(screen.texts[1].scale, lang[0] == '1' ? 0.4f : 0.5f);
        EXPECT_EQ(screen.texts[1].colour1, 0xFF00FFFFu);
        EXPECT_EQ(screen.texts[1].colour2, 0xFF202040u);
    }
}

TEST(GraphicsMenusEmpty, NoDisplayModesNeverMatches) {
    // A page outside the table, with no modes.
    FakeVideo none;
    none.list.clear();
    Menu_SetVideoSource(&none);
    zavMenuVideo v;
    v.Init();
    Menu_SetVideoSource(nullptr);
    EXPECT_EQ(v.modeCycle->texts.Length(), 0u);
}

}  // namespace
