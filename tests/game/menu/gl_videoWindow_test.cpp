// The video page's settings give the player the window they mean: each is
// chosen as on the page (its toggle, or the resolution cycle), applied as the
// page says (the quit saves it, the next start opens the window), and the
// real window is asked what it is: fullscreen or not, its border, its size,
// the swap interval of its OpenGL context.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "framework/startup.h"
#include "game/base/gameDefs.h"
#include "game/menu/menu.h"
#include "game/menu/menuGraphics.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/menu/pageSetting.h"
#include "game/sound/soundShader.h"
#include "platform/system.h"
#include "support/frameworkFakes.h"
#include "support/scratchBasePath.h"
#include "support/skip.h"

namespace {

// The game's part of the quit: it saves the settings, as the game's own stop does.
class SavingGame : public zavFakeSessionGame {
public:
    void Stop() override {
        configFile.Write();
        // As the game's own stop: the quit purges the heaps the widgets, the
        // menu sounds' records and the definitions live in.
        zavMenu::DeleteAllWidgets();
        SoundShader_DeleteShaders();
        gameDefs.Clear();
    }
};

// The window the video start-up made.
std::string Fullscreen() {
    return (SDL_GetWindowFlags(sys->GetWindow()) & SDL_WINDOW_FULLSCREEN) != 0 ? "fullscreen" : "windowed";
}
std::string Border() {
    return (SDL_GetWindowFlags(sys->GetWindow()) & SDL_WINDOW_BORDERLESS) != 0 ? "no border" : "border";
}
std::string Size() {
    int w = 0, h = 0;
    SDL_GetWindowSize(sys->GetWindow(), &w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
}
std::string SwapInterval() { return "swap interval " + std::to_string(SDL_GL_GetSwapInterval()); }

// The size of the display's first mode, as SDL lists it.
std::string FirstModeSize() {
    SDL_DisplayMode m = {};
    return SDL_GetDisplayMode(0, 0, &m) == 0 ? std::to_string(m.w) + "x" + std::to_string(m.h) : "no mode";
}

// The settings the window is made from, before a row chooses its own: a
// window of 640 x 480 with a border and no vertical sync.
const char *const START[][2] = {{"v_windowed", "1"}, {"v_borderless", "0"}, {"v_vsync", "0"},
                                {"v_width", "640"},  {"v_height", "480"},   {"v_refresh", "60"}};

// An option of the video page: what it is set to, twice, and what the window
// must be after each.
struct WindowCase {
    const char *name;
    const char *cvar;  // the toggle's variable; null: the resolution cycle, the values its index
    const char *first, *second;
    std::string (*measure)();
    const char *expectFirst, *expectSecond;  // "first mode": the size of the display's first mode
    const char *driver;                      // SDL's video driver for the row; null: the display's
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

const WindowCase WINDOW[] = {
    {"Windowed", "v_windowed", "0", "1", Fullscreen, "fullscreen", "windowed", nullptr},
    {"Borderless", "v_borderless", "0", "1", Border, "border", "no border", nullptr},
    // Xvfb's GLX refuses a swap interval of 1: SDL's offscreen video (EGL) takes it.
    {"Vsync", "v_vsync", "0", "1", SwapInterval, "swap interval 0", "swap interval 1", "offscreen"},
    // "-": the page left alone; "0": the cycle at the first mode listed.
    {"Resolution", nullptr, "-", "0", Size, "640x480", "first mode", nullptr},
};

class VideoWindow : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        ::testing::FLAGS_gtest_death_test_style = "fast";
        setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
        const char *driver = GetParam().driver;
        const char *old = std::getenv("SDL_VIDEODRIVER");
        m_bHadDriver = old != nullptr;
        m_oldDriver = old != nullptr ? old : "";
        if (driver != nullptr) {
            setenv("SDL_VIDEODRIVER", driver, 1);
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
            ZAV_SKIP() << "no video: " << SDL_GetError();
        }
        m_bVideo = true;
        // The run's pages, made with the video up: the video page lists the display's modes then.
        zavMenu::InitAll();
        ASSERT_FALSE(m_base.dir.empty());
        for (const auto &s : START) {
            Cvar_Set(s[0], s[1]);
        }
    }
    void TearDown() override {
        if (m_bVideo) {
            sys->ShutdownVideo();
        }
        m_bHadDriver ? setenv("SDL_VIDEODRIVER", m_oldDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
        ForgetSettings();
    }

    // The window's settings at their defaults, no resolution chosen.
    static void ForgetSettings() {
        for (const auto &s : START) {
            zavCvar *cv = Cvar_Find(s[0]);
            cv->Set(cv->GetDefault());
        }
        Cvar_Set("v_displayrestart", "-1");
    }

    // Chooses the option as a player does on the video page: it opens
    // showing the window that runs (made from the settings), and a toggle or
    // the resolution cycle is stepped until it shows the value.
    bool Choose(const WindowCase &c, const char *value) {
        auto *page = static_cast<zavMenuVideo *>(zavMenu::Get(MENU_VIDEO));
        if (c.cvar != nullptr && std::string(c.cvar) != "v_windowed") {
            return SetThroughPage(MENU_VIDEO, c.cvar, value);
        }
        if (std::string(value) == "-") {
            return true;
        }
        sys->m_bWindowed = Cvar_Find("v_windowed")->GetBool();
        page->windowedChanged = false;
        page->DeselectItems();
        page->Show();
        for (int i = 0; i < 20; i++) {
            page->Tick();
        }
        const int row = c.cvar != nullptr ? 1 : 0;
        if (row == 0 && (page->modeCycle == nullptr || page->displayModes.Length() == 0)) {
            ADD_FAILURE() << "the video page lists no resolution";
            return false;
        }
        page->DeselectItems();
        page->selected = page->lastSelected = row;
        page->Widget(row)->selected = true;
        auto shows = [&] {
            return row == 1 ? *static_cast<zavMenuObjectToggle *>(page->Widget(1))->value == (value[0] == '1')
                            : page->modeCycle->current == std::atoi(value);
        };
        for (unsigned step = 0; step <= page->modeCycle->texts.Length() && !shows(); step++) {
            menuStack.SetMenuFlags(MCF_RIGHT);
            page->Tick();
            menuStack.SetMenuFlags(0);
            if (row == 1 && !shows()) {
                menuStack.SetMenuFlags(MCF_LEFT);
                page->Tick();
                menuStack.SetMenuFlags(0);
            }
        }
        if (!shows()) {
            ADD_FAILURE() << "the page never showed " << value;
            return false;
        }
        return true;
    }

    // The quit, which saves the settings (and applies the resolution the page
    // chose), and the next start's video: the window the player then gets.
    void QuitAndStartAgain() {
        sys->ShutdownVideo();
        m_bVideo = false;
        EXPECT_EXIT(
            {
                static SavingGame game;
                static zavFakeSessionHost host;
                sessionGame.Install(&game);
                sessionHost.Install(&host);
                SDL_InitSubSystem(SDL_INIT_VIDEO);
                session.Quit();
            },
            ::testing::ExitedWithCode(0), "");
        // Only the saved configuration brings the settings back.
        ForgetSettings();
        EXPECT_TRUE(configFile.Read("config.cfg")) << "the quit saved no configuration";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_bVideo = true;
        Session_InitVideo();
        // Shown at the start-up's end, as the player gets it.
        sys->FinishStartup();
        ASSERT_NE(sys->GetWindow(), nullptr);
    }

    zavScratchBasePath m_base{"zavvideo"};

private:
    bool m_bVideo = false;
    bool m_bHadDriver = false;
    std::string m_oldDriver;
};

TEST_P(VideoWindow, TheWindowIsWhatThePageChose) {
    const WindowCase &c = GetParam();
    std::string got[2];
    const char *const values[2] = {c.first, c.second};
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(Choose(c, values[i]));
        QuitAndStartAgain();
        if (HasFatalFailure()) {
            return;
        }
        got[i] = c.measure();
    }
    const std::string expect[2] = {c.expectFirst,
                                   std::string(c.expectSecond) == "first mode" ? FirstModeSize() : c.expectSecond};
    ASSERT_NE(expect[0], expect[1]) << "the display offers nothing to tell the two settings apart";
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(got[i], expect[i]) << c.name << " " << values[i] << " gave a window " << got[i] << ", expected "
                                     << expect[i] << " (at " << values[1 - i] << ": " << got[1 - i] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(EverySetting, VideoWindow, ::testing::ValuesIn(WINDOW),
                         [](const ::testing::TestParamInfo<WindowCase> &info) { return info.param.name; });

}  // namespace
