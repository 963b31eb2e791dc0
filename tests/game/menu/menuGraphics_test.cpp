// The graphics, saturation, video and display pages: their widgets and the
// cvars they drive, the video page's search for the current mode and the
// index it leaves in v_displayrestart, and the choice of monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/menu/menuGraphics.h"
#include "game/menu/menuStack.h"
#include "menuFixture.h"
#include "menuWidgets.h"
#include "support/translationFakes.h"

namespace {

// The renderer's and the platform's variables as they register them; a test
// run without that code makes its own.
const CvarCase CVARS[] = {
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
    {"v_width", "1280", CVF_INT | CVF_ARCHIVE, 0, 0},
    {"v_height", "720", CVF_INT | CVF_ARCHIVE, 0, 0},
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
    // Appends to the caller's array and reads the list anew on each call, so a test can change or
    // empty the list beforehand.
    void GetDisplayModes(zavArray<zavDisplayMode> &modes) override {
        for (const zavDisplayMode &m : list)
            modes.Push(m);
    }
    int NumDisplays() override { return 3; }
    const char *DisplayName(int i) override {
        // The third display has no name, which on the display page must give a button with an
        // empty label. An index out of range also gives null and never reads past the array.
        static const char *const names[3] = {"Left", "Middle", nullptr};
        return i >= 0 && i < 3 ? names[i] : nullptr;
    }
    int WindowWidth() override { return width; }
    int WindowHeight() override { return height; }
    bool Windowed() override { return windowed; }
    int DisplayIndex() override { return 0; }

    // Entries 1 and 2 share a size and differ only in refresh, so a search by size alone stops at
    // 1 and only the refresh leads to 2. The fourth value is width over height; the float literals
    // keep it from being an integer division.
    std::vector<zavDisplayMode> list = {{640, 480, 60, 640.0f / 480},
                                        {1280, 720, 60, 1280.0f / 720},
                                        {1280, 720, 144, 1280.0f / 720},
                                        {1920, 1080, 60, 1920.0f / 1080}};
    int width = 1280;
    int height = 720;
    bool windowed = false;
};

// Lives at file scope because the suite set-up registers its address before any fixture object
// exists.
FakeVideo g_video;

class GraphicsMenus : public MenuFixture {
protected:
    static void SetUpTestSuite() {
        // Has to run before the first SetUp: InitMenus binds the settings to the cvars registered
        // by then. The video source is set here for the same reason, as the pages take their modes
        // and displays from it.
        MakeMissingCvars(CVARS);
        Menu_SetVideoSource(&g_video);
    }
    static void TearDownTestSuite() { Menu_SetVideoSource(nullptr); }
    void SetUp() override {
        InitMenus();
        MenuFixture::SetUp();
        savedTranslation = translation;
        // With this translation the page draws the keys themselves, so the tests can look for
        // "$str_080" among the drawn texts.
        translation = &keysAsTexts;
        // The tests write these cvars through the pages, so each one starts from the table again.
        ResetCvars(CVARS);
        g_video.width = 1280;
        g_video.height = 720;
        g_video.windowed = false;
        auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
        // Cleared so that a windowed toggle flipped in one test does not decide what the page
        // shows in the next.
        v->windowedChanged = false;
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it has to be put back before the
        // fixture is destroyed.
        translation = savedTranslation;
        MenuFixture::TearDown();
    }
    zavUntranslated keysAsTexts;
    zavTranslation *savedTranslation = nullptr;
    // The selection is held twice, as an index in the menu and as a flag in the widget. Both are
    // set here after the old selection is cleared, so that they agree.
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
    // The index of the mode chosen for the next start, or -1 while none is chosen.
    static int Restart() { return Cvar_Find("v_displayrestart")->GetInt(); }
    // The texts of one drawing of the page, in drawing order.
    std::vector<std::string> Shown(zavMenu *m) {
        // Only the texts of this one drawing are wanted. A widget's label and its value are
        // separate texts, the value directly after the label, and the tests rely on that order.
        screen.texts.clear();
        m->Draw();
        std::vector<std::string> texts;
        for (const DrawnText &t : screen.texts)
            texts.push_back(t.text);
        return texts;
    }
    // Opens the page again and lets it fade in: its widgets act from then on.
    static void Reopen(zavMenu *m) {
        m->DeselectItems();
        // Show is called directly, so the page is not on menuStack: a close it asks for takes a
        // root level.
        m->Show();
        for (int i = 0; i < 20; i++)
            m->Tick();
    }
};

// The type column of the ExpectWidgets tables below.
const char *const T = "zavMenuObjectToggle";
const char *const C = "zavMenuObjectCycle";
const char *const B = "zavMenuObjectButton";
const char *const S = "zavMenuObjectSlidebar";

TEST_F(GraphicsMenus, GraphicsPageLaysOutItsSwitchesAndVariables) {
    // The order of the rows is the widget index the next tests use: 8 is the field of view, 9
    // opens the saturation page and 10 goes back. Rows are 18 units high and 20 apart, so row 8
    // starts at 153.6 + 160 = 313.6.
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
    // Values and texts run in parallel, one entry each per choice, and here hold the same strings.
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_STREQ(fov->values[i].c_str(), expected[i]);
        EXPECT_STREQ(fov->texts[i].c_str(), expected[i]);
    }
    m->Show();
    for (int i = 0; i < 20; i++)
        m->Tick();
    // Opening the page looks up the cvar's "74.0" among the values and finds it at index 1.
    EXPECT_EQ(fov->current, 1);
    Select(m, 8);
    TickWith(m, MCF_RIGHT);
    // One step right goes from index 1 to 2. Comparing the string shows that the value is stored
    // as it is listed, not reformatted.
    EXPECT_STREQ(Cvar_Find("r_fov")->GetString(), "90.0");
}

TEST_F(GraphicsMenus, GraphicsButtonsOpenTheirSubPages) {
    zavMenu *m = zavMenu::Get(MENU_GRAPHICS);
    // The callback is called directly, so neither the fade nor the input flags matter here.
    m->Widget(9)->callback(m->Widget(9));
    EXPECT_EQ(Opened(), std::vector<int>{MENU_SATURATION});
    m->Widget(10)->callback(m->Widget(10));
    // One level: the page opened over the root.
    EXPECT_TRUE(Opened().empty());
    // The graphics page was never on the stack, so back took the saturation page and both root
    // levels remain.
    EXPECT_EQ(Closed(), 0);
}

TEST_F(GraphicsMenus, SaturationPageLaysOutItsSwitchAndSliders) {
    // The slide bar rows give width and height as their last two numbers, not a second corner: 16
    // could not be a lower edge below 176.53. The bars are 48 units apart.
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

TEST_F(GraphicsMenus, VideoPageLaysOutItsModeAndWindowSettings) {
    // The mode cycle and the windowed toggle name no cvar. The page handles these two itself,
    // which lets it show the running window without writing the settings.
    ExpectWidgets(zavMenu::Get(MENU_VIDEO),
                  {
                      {C, "$str_080", 64, 168.53334f, 448, 186.53334f, nullptr, 0},
                      {T, "$str_078", 64, 188.53334f, 448, 206.53334f, nullptr, 0},
                      {T, "hide window border", 64, 208.53334f, 448, 226.53334f, "v_borderless", 0},
                      {T, "$str_079", 64, 228.53334f, 448, 246.53334f, "v_vsync", 0},
                      {B, "primary display", 64, 248.53334f, 448, 266.53334f, nullptr, 0},
                      {B, "$str_059", 64, 386.13336f, 448, 404.13336f, nullptr, 1},
                  });
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    // At least four and not exactly four: the page may add an entry for a window whose size or
    // refresh no mode has.
    ASSERT_GE(v->modeCycle->texts.Length(), 4u);
    EXPECT_STREQ(v->modeCycle->texts[0].c_str(), "640x480 60hz");
    EXPECT_STREQ(v->modeCycle->texts[2].c_str(), "1280x720 144hz");
    v->Widget(4)->callback(v->Widget(4));
    EXPECT_EQ(Opened(), std::vector<int>{MENU_VIDEODISPLAY});
}

// The settings of the next start as the configuration holds them; the page
// may change them only when the player does.
struct videoSettings {
    // Kept as strings, so that a value written back in another spelling also counts as a change.
    std::string width, height, refresh, windowed, restart;
    bool operator==(const videoSettings &o) const {
        return width == o.width && height == o.height && refresh == o.refresh && windowed == o.windowed &&
               restart == o.restart;
    }
};
// Lets a failed comparison print both sets of settings in readable form.
std::ostream &operator<<(std::ostream &os, const videoSettings &v) {
    return os << v.width << "x" << v.height << " " << v.refresh << "hz windowed " << v.windowed << " restart "
              << v.restart;
}
videoSettings VideoSettings() {
    // The order must follow the members of videoSettings, as the initialiser fills them by
    // position.
    return {Cvar_Find("v_width")->GetString(), Cvar_Find("v_height")->GetString(), Cvar_Find("v_refresh")->GetString(),
            Cvar_Find("v_windowed")->GetString(), Cvar_Find("v_displayrestart")->GetString()};
}

// Opened and looked at, the page shows the window as it runs and changes no
// setting: the quit copies no mode (v_displayrestart stays -1) and the
// windowed setting stays as the configuration has it.
TEST_F(GraphicsMenus, VideoShowsTheRunningWindowAndWritesNothing) {
    // In full screen the refresh takes part in the match, so 1280x720 at 144 finds entry 2. A
    // combination that is not listed, such as 800x600 at 75, is shown as its own entry. In a
    // window the refresh is ignored, and an unlisted size is shown without one.
    const struct {
        int w, h;
        bool windowed;
        const char *refresh;
        const char *mode;  // what the cycle shows
        const char *windowedShown;
    } cases[] = {
        {1280, 720, false, "144", "1280x720 144hz", "off"},
        {1280, 720, false, "60", "1280x720 60hz", "off"},
        {1280, 720, true, "144", "1280x720 60hz", "on"},  // windowed: the size alone, first match
        {1000, 700, true, "60", "1000x700", "on"},        // a window of a size no mode has
        {800, 600, false, "75", "800x600 75hz", "off"},
        {1280, 720, false, "75", "1280x720 75hz", "off"},  // no mode of that refresh
    };
    UseFonts();
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.refresh +
                     (c.windowed ? " windowed" : ""));
        g_video.width = c.w;
        g_video.height = c.h;
        g_video.windowed = c.windowed;
        Cvar_Find("v_width")->Set(std::to_string(c.w).c_str());
        Cvar_Find("v_height")->Set(std::to_string(c.h).c_str());
        Cvar_Find("v_refresh")->Set(c.refresh);
        // A window forced by the command line: the setting says otherwise.
        Cvar_Find("v_windowed")->Set("0");
        // Taken after the case has set its cvars and before the page opens, so only the page's own
        // writes can make a difference.
        const videoSettings before = VideoSettings();
        v->DeselectItems();
        v->Show();
        // Goes on well past the fade-in, so a widget that writes its cvar only once it is active
        // would be caught too.
        for (int i = 0; i < 40; i++)
            v->Tick();
        const std::vector<std::string> shown = Shown(v);
        const auto at = std::find(shown.begin(), shown.end(), "$str_080");
        ASSERT_NE(at, shown.end());
        // Guards the read of the value, which is the text after the label.
        ASSERT_LT(at + 1, shown.end());
        EXPECT_EQ(*(at + 1), c.mode);
        const auto win = std::find(shown.begin(), shown.end(), "$str_078");
        ASSERT_NE(win, shown.end());
        ASSERT_LT(win + 1, shown.end());
        EXPECT_EQ(*(win + 1), c.windowedShown);
        // Leaves the page as a player would, so that a write made on closing is also seen by the
        // comparison below.
        menuStack.SetMenuFlags(MCF_BACK);
        gameEvent_s ev = NoEvent();
        v->ProcessInput(&ev);
        menuStack.SetMenuFlags(0);
        // Back closed a root level, as the page was shown without the stack; the next case needs
        // both again.
        OpenRoot();
        EXPECT_EQ(VideoSettings(), before);
    }
}

// A mode the player steps to is the next start's; stepping back onto the
// running one leaves the configuration as it was. The choice is shown when
// the page opens again.
TEST_F(GraphicsMenus, VideoWritesOnlyAModeThePlayerChooses) {
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    Cvar_Find("v_refresh")->Set("60");
    Reopen(v);
    // The window is 1280x720 and the refresh 60, which is entry 1 of the list.
    EXPECT_EQ(v->modeCycle->current, 1);
    EXPECT_EQ(Restart(), -1);
    Select(v, 0);
    TickWith(v, MCF_RIGHT);
    // The cvar takes the index in the list of modes: one step right of 1 is the 144 hz mode.
    EXPECT_EQ(Restart(), 2);
    Reopen(v);
    // The window still runs at entry 1, so showing 2 means that a pending choice goes before the
    // running mode.
    EXPECT_EQ(v->modeCycle->current, 2);
    Select(v, 0);
    TickWith(v, MCF_LEFT);
    EXPECT_EQ(v->modeCycle->current, 1);
    // Back on the running mode the cvar returns to -1, not to 1: there is nothing to change at the
    // next start.
    EXPECT_EQ(Restart(), -1);
    // The window's own size, no listed mode: stepping off it and back.
    g_video.width = 1000;
    g_video.height = 700;
    Reopen(v);
    // The unlisted size is added behind the four modes and so gets index 4.
    ASSERT_EQ(v->modeCycle->texts.Length(), 5u);
    EXPECT_EQ(v->modeCycle->current, 4);
    Select(v, 0);
    TickWith(v, MCF_RIGHT);
    // A step right from the last entry wraps to 0, a real mode, so 0 is written. The step left
    // wraps back to the added entry, which is no mode of the list and gives -1.
    EXPECT_EQ(v->modeCycle->current, 0);
    EXPECT_EQ(Restart(), 0);
    TickWith(v, MCF_LEFT);
    EXPECT_EQ(Restart(), -1);
}

// The windowed toggle shows the running window; flipping it writes the
// setting, and it then shows the setting.
TEST_F(GraphicsMenus, VideoWindowedShowsTheWindowUntilChanged) {
    auto *v = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
    auto *toggle = static_cast<zavMenuObjectToggle *>(v->Widget(1));
    g_video.windowed = true;
    // Setting and window disagree on purpose, so the toggle's state tells which of the two it
    // shows.
    Cvar_Find("v_windowed")->Set("0");
    Reopen(v);
    ASSERT_NE(toggle->value, nullptr);
    EXPECT_TRUE(*toggle->value);
    Select(v, 1);
    TickWith(v, MCF_RIGHT);  // already on: nothing to write
    EXPECT_STREQ(Cvar_Find("v_windowed")->GetString(), "0");
    TickWith(v, MCF_LEFT);
    // The setting was "0" already, so this step is visible only in the toggle; the select below
    // then flips it on and changes the setting to "1".
    EXPECT_FALSE(*toggle->value);
    EXPECT_STREQ(Cvar_Find("v_windowed")->GetString(), "0");
    TickWith(v, MCF_SELECT);
    EXPECT_STREQ(Cvar_Find("v_windowed")->GetString(), "1");
    // The window now says off and the setting on. The toggle still shows on after reopening
    // because it follows the setting once the player has changed it.
    g_video.windowed = false;
    Reopen(v);
    EXPECT_TRUE(*toggle->value);
}

// One row per display, readable on the highlight, the display set marked
// and lit when the page opens, and a way back.
TEST_F(GraphicsMenus, DisplayPageOneButtonPerDisplay) {
    zavMenu *d = zavMenu::Get(MENU_VIDEODISPLAY);
    // The three displays take indices 0 to 2 and the way back is 3. One row, at 207.2, stays free
    // between them.
    ExpectWidgets(d, {
                         {B, "Left", 64, 147.2f, 448, 165.2f, nullptr, 0},
                         {B, "Middle", 64, 167.2f, 448, 185.2f, nullptr, 0},
                         {B, "", 64, 187.2f, 448, 205.2f, nullptr, 0},
                         {B, "$str_026", 64, 227.2f, 448, 245.2f, nullptr, 1},
                     });
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(zavMenuObject::PackColour(d->Widget(i)->color1), 0xFFC8C8C8u) << i;
    }
    UseFonts();
    Cvar_Find("v_displaymonitor")->Set("1");
    d->DeselectItems();
    d->Show();
    EXPECT_EQ(d->selected, 1);
    // The page was shown without ticks, so the fade is set by hand before drawing.
    d->fade = 1.0f;
    const std::vector<std::string> shown = Shown(d);
    const auto middle = std::find(shown.begin(), shown.end(), "Middle");
    ASSERT_NE(middle, shown.end());
    // Exactly one mark is drawn. The search below starts at "Middle", so a mark drawn with the
    // "Left" row before it would not be found.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "on"), 1);
    EXPECT_NE(std::find(middle, shown.end(), "on"), shown.end());
    d->Widget(0)->callback(d->Widget(0));
    EXPECT_EQ(Cvar_Find("v_displaymonitor")->GetInt(), 0);
    // Choosing a display stores its index and closes one level, here a root level. OpenRoot
    // restores it, so the way back is again counted from two.
    EXPECT_EQ(Closed(), 1);
    OpenRoot();
    d->Widget(3)->callback(d->Widget(3));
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
        // Each page draws its title before any other text, centred on the 320 unit wide screen.
        EXPECT_EQ(screen.texts[0].text, p.title);
        EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
        EXPECT_FLOAT_EQ(screen.texts[0].y, p.titleY);
    }
    zavMenu *v = zavMenu::Get(MENU_VIDEO);
    for (const char *lang : {"0", "1"}) {
        // TearDown sets the language back to "0", so the last pass does not reach other tests.
        g_language.Set(lang);
        screen.texts.clear();
        v->Draw();
        // The two notes follow the title directly, at indices 1 and 2.
        ASSERT_GE(screen.texts.size(), 3u);
        EXPECT_EQ(screen.texts[1].text, "$str_081");
        EXPECT_FLOAT_EQ(screen.texts[1].y, 322.13336f);
        EXPECT_EQ(screen.texts[2].text, "$str_082");
        EXPECT_FLOAT_EQ(screen.texts[2].y, 343.4667f);
        // Language "1" draws the notes smaller, at 0.4; their positions are the same in both
        // languages.
        EXPECT_FLOAT_EQ(screen.texts[1].scale, lang[0] == '1' ? 0.4f : 0.5f);
        EXPECT_EQ(screen.texts[1].colour1, 0xFF00FFFFu);
        EXPECT_EQ(screen.texts[1].colour2, 0xFF202040u);
    }
}

TEST(GraphicsMenusEmpty, NoDisplayModesNeverMatches) {
    // A page outside the table, with no modes.
    FakeVideo none;
    none.list.clear();
    // Init reads the modes, so the source has to be in place before it. It is taken back
    // afterwards because the local object must not stay registered past this test.
    Menu_SetVideoSource(&none);
    zavMenuVideo v;
    v.Init();
    Menu_SetVideoSource(nullptr);
    // The page is never shown, so no entry for a running window is added and the cycle stays
    // empty.
    EXPECT_EQ(v.modeCycle->texts.Length(), 0u);
}

}  // namespace
