/*
 * Tests how the program starts and ends: the choice of video mode, display and buffer sizes, the
 * system services, the fatal and quit paths, and one real window. The tests work on the
 * process-wide sys object, the v_ cvars and the environment, so the order of set-up and restore
 * matters. A typical test sets cvars or a command line, calls a Session_ function and reads the
 * result back from sys or the cvars. Paths that end the process run inside EXPECT_EXIT, in a child
 * whose exit code and standard error are checked.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "framework/startup.h"
#include "framework/str.h"
#include "platform/sdl/systemSDL.h"
#include "support/commandLine.h"
#include "support/frameworkFakes.h"
#include "support/skip.h"

extern zavCvar v_width;
extern zavCvar v_height;
extern zavCvar v_windowed;
extern zavCvar v_displaymonitor;
extern zavCvar v_depthsize;
extern zavCvar v_stencilsize;
extern zavCvar v_buffersize;
extern zavCvar v_displayrestart;

namespace {

// The cast is unchecked: sys must point to a zavSystemSDL before a test calls this.
zavSystemSDL *System() { return static_cast<zavSystemSDL *>(sys); }

// Puts the cvars back to their defaults around each test, since they are globals that outlive it.
// Fields of sys, such as m_numDisplays, are not reset and keep what the last test left.
// v_displayrestart is not in the list; here it is set only inside a death test's child.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        for (zavCvar *c :
             {&v_width, &v_height, &v_windowed, &v_displaymonitor, &v_depthsize, &v_stencilsize, &v_buffersize}) {
            c->Set(c->GetDefault());
        }
    }
    void TearDown() override { SetUp(); }
    zavTestCommandLine m_line;
};

// With the cvars at their defaults the size is 1024x768, and the command line replaces it only
// with a complete, non-zero pair. "-width 800" alone or with height 0 changes nothing, and a
// "-width" at the end has no value, so the 600 given before it is dropped too.
TEST_F(Startup, VideoModeFromCvarsAndCommandLine) {
    struct Row {
        std::vector<std::string> args;
        bool windowed;
        int width, height;
    } rows[] = {
        {{"zav"}, false, 1024, 768},
        {{"zav", "-window"}, true, 1024, 768},
        {{"zav", "-window", "-fullscreen"}, false, 1024, 768},  // -fullscreen wins
        {{"zav", "-fullscreen", "-window"}, false, 1024, 768},
        {{"zav", "-width", "800"}, false, 1024, 768},  // no height: nothing
        {{"zav", "-width", "800", "-height", "0"}, false, 1024, 768},
        {{"zav", "-width", "800", "-height", "600"}, false, 800, 600},
        {{"zav", "-height", "600", "-width"}, false, 1024, 768},  // option last: no value
    };
    // The count is set by hand because the mode choice also limits the display index by it, and
    // this test starts no video.
    System()->m_numDisplays = 1;
    for (const Row &r : rows) {
        m_line.Use(r.args);
        Session_ChooseVideoMode();
        EXPECT_EQ(sys->m_bWindowed, r.windowed) << m_line.Count();
        EXPECT_EQ(sys->m_width, r.width) << m_line.Count();
        EXPECT_EQ(sys->m_height, r.height) << m_line.Count();
        // Aspect and pixel count follow the final size, not the cvars.
        EXPECT_FLOAT_EQ(sys->m_aspect, static_cast<float>(r.width) / static_cast<float>(r.height));
        // For 800x600 this is 1/480000; the division is done in double and narrowed once at the
        // end.
        EXPECT_FLOAT_EQ(sys->m_invPixelCount, static_cast<float>(1.0 / (double(r.width) * r.height)));
    }
}

// The index is limited to 0 up to the last display: 3 of 2 gives 1, and -2 gives 0. With no
// display at all the last index would be -1, so the lower limit has to win and give 0.
TEST_F(Startup, DisplayIndexStaysOnAnExistingDisplay) {
    struct Row {
        const char *monitor;
        int displays;
        int index;
    } rows[] = {{"0", 1, 0}, {"3", 2, 1}, {"-2", 2, 0}, {"1", 0, 0}, {"1", 3, 1}};
    m_line.Use({"zav"});
    for (const Row &r : rows) {
        v_displaymonitor.Set(r.monitor);
        System()->m_numDisplays = r.displays;
        Session_ChooseVideoMode();
        EXPECT_EQ(sys->m_displayIndex, r.index) << r.monitor << " of " << r.displays;
    }
}

// The corrected values are written back to the cvars, so the test compares their strings. A depth
// of 32 becomes 24 while 16 and 8 stay, a stencil of 0 or 16 becomes 8, and a colour size of 12
// becomes 32. Text that is no number, "x", ends as depth 24.
TEST_F(Startup, BufferSizesAreMadeValidAndSaved) {
    struct Row {
        const char *depth, *stencil, *colour;
        const char *depthAfter, *stencilAfter, *colourAfter;
    } rows[] = {
        {"24", "8", "32", "24", "8", "32"}, {"32", "8", "32", "24", "8", "32"}, {"16", "0", "24", "16", "8", "24"},
        {"8", "16", "8", "8", "8", "8"},    {"x", "8", "12", "24", "8", "32"},
    };
    for (const Row &r : rows) {
        v_depthsize.Set(r.depth);
        v_stencilsize.Set(r.stencil);
        v_buffersize.Set(r.colour);
        Session_ValidateBufferSizes();
        EXPECT_STREQ(v_depthsize.GetString(), r.depthAfter) << r.depth;
        EXPECT_STREQ(v_stencilsize.GetString(), r.stencilAfter) << r.stencil;
        EXPECT_STREQ(v_buffersize.GetString(), r.colourAfter) << r.colour;
    }
}

// Size and refresh rate tell modes apart here, so the 50 Hz entry stays beside the 60 Hz one. The
// list keeps the order of adding, which the indices below rely on.
TEST(StartupModes, ModesDifferingOnlyInFormatCountOnce) {
    std::vector<zavDisplayMode> modes;
    zavSystemSDL::AddDisplayMode(modes, {1920, 1080, 60, 16.0f / 9.0f});
    zavSystemSDL::AddDisplayMode(modes, {1920, 1080, 60, 16.0f / 9.0f});
    zavSystemSDL::AddDisplayMode(modes, {1920, 1080, 60, 16.0f / 9.0f});
    zavSystemSDL::AddDisplayMode(modes, {1920, 1080, 50, 16.0f / 9.0f});
    zavSystemSDL::AddDisplayMode(modes, {1280, 720, 60, 16.0f / 9.0f});
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[1].refresh, 50);
    EXPECT_EQ(modes[2].width, 1280);
}

// The limits follow struct tm: years count from 1900, so 120 is 2020, and months run from 0 to 11.
TEST(StartupServices, LocalTimeAndUnknownDisplay) {
    zavLocalTime t = {};
    sys->GetLocalTime(t);
    EXPECT_GE(t.year, 120);
    EXPECT_LE(t.month, 11);
    EXPECT_GE(t.day, 1);
    EXPECT_EQ(std::string(t.text).size(), 25u) << t.text;  // "Sat Dec 12 18:13:25 2026\n"
    EXPECT_EQ(sys->GetDisplayName(-1), nullptr);
}

// An empty DISPLAY counts as none. ZAV_NO_MESSAGE_BOX forbids boxes when it is "1" or "yes", but
// "0" acts as if it were unset.
TEST(StartupServices, MessageBoxesNeedADisplayAndNoSettingAgainst) {
    struct Row {
        const char *display, *off;
        bool allowed;
    } rows[] = {{":99", nullptr, true},    {":99", "1", false},  {":99", "0", true},
                {nullptr, nullptr, false}, {"", nullptr, false}, {":99", "yes", false}};
    const char *oldDisplay = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the text getenv returned; afterwards the old pointer
    // only tells whether the variable was set.
    const std::string saved = oldDisplay ? oldDisplay : "";
    const char *oldWayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = oldWayland ? oldWayland : "";
    // Removed so that DISPLAY alone decides the rows, also when the tests run in a Wayland
    // session.
    unsetenv("WAYLAND_DISPLAY");
    for (const Row &r : rows) {
        r.display ? setenv("DISPLAY", r.display, 1) : unsetenv("DISPLAY");
        r.off ? setenv("ZAV_NO_MESSAGE_BOX", r.off, 1) : unsetenv("ZAV_NO_MESSAGE_BOX");
        EXPECT_EQ(zavSystemSDL::MessageBoxesAllowed(), r.allowed)
            << (r.display ? r.display : "-") << " " << (r.off ? r.off : "-");
    }
    oldDisplay ? setenv("DISPLAY", saved.c_str(), 1) : unsetenv("DISPLAY");
    if (oldWayland) {
        setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
    }
    // Stays set after this test, so later tests in the process inherit it.
    setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
    // No box: no answer.
    EXPECT_EQ(sys->Question("Recompile?"), -1);
}

// The fatal path ends the process with a failure code and never waits on a box.
class FatalPath : public ::testing::Test {
protected:
    // The "threadsafe" style runs the test program again for each death test, so this set-up also
    // runs in the child, which gets a log file of its own.
    void SetUp() override {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
        m_log = std::tmpfile();
        System()->SetLogStream(m_log);
    }
    // The system must let go of the stream before it is closed, or a later log line would write to
    // a closed file.
    void TearDown() override {
        System()->SetLogStream(nullptr);
        std::fclose(m_log);
    }
    FILE *m_log = nullptr;
};

// The handler is installed inside the statement, so it changes the child only and the test process
// keeps its own.
TEST_F(FatalPath, ErrorExitsNonZero) {
    EXPECT_EXIT(
        {
            zavSetFatalHandler(zavSystemSDL::FatalHandler);
            sys->Error("zavTest::Run: broken %s", "thing");
        },
        ::testing::ExitedWithCode(1), "Error - zavTest::Run: broken thing");
}

TEST_F(FatalPath, FailedCheckExitsNonZero) {
    EXPECT_EXIT(
        {
            zavSetFatalHandler(zavSystemSDL::FatalHandler);
            int length = 0;
            zavCheck(length > 0);
        },
        ::testing::ExitedWithCode(1), "Error - Assertion failed: length > 0");
}

// Checks only that the child survives the long text to exit with 1 and prints its beginning; where
// the cut falls is not checked.
TEST_F(FatalPath, LongMessageIsCutNotOverrun) {
    const std::string longText(10000, 'x');
    EXPECT_EXIT(
        {
            zavSetFatalHandler(zavSystemSDL::FatalHandler);
            sys->Error("%s", longText.c_str());
        },
        ::testing::ExitedWithCode(1), "Error - xxxx");
}

// The game's stop reports the video size it sees, which the quit may have
// changed from the picked display mode first.
class ReportingGame : public zavFakeSessionGame {
public:
    // Written to the standard error because that is the stream EXPECT_EXIT matches.
    void Stop() override { std::fprintf(stderr, "stop sees %sx%s\n", v_width.GetString(), v_height.GetString()); }
};

// Neither restart value, one negative and one large, may change the size, so the game still sees
// 800x600 when it stops. If the quit command returned, the child would not exit and the test would
// fail.
TEST_F(FatalPath, QuitStopsTheGameAndExitsZero) {
    struct Row {
        const char *command;
        const char *restart;
    } rows[] = {{"quit", "-1"}, {"quit", "99"}};
    for (const Row &r : rows) {
        EXPECT_EXIT(
            {
                static ReportingGame game;
                static zavFakeSessionHost host;
                sessionGame.Install(&game);
                sessionHost.Install(&host);
                systemHost.Install(&session);
                Cmd_Execute(zavStr::Format("seta v_width 800; seta v_height 600; v_displayrestart %s", r.restart));
                Cmd_Execute(r.command);
            },
            ::testing::ExitedWithCode(0), "stop sees 800x600")
            << r.restart;
    }
}

// A real window and GL context (Xvfb or SDL's offscreen driver).
TEST_F(Startup, WindowAndContext) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        ZAV_SKIP() << "no video: " << SDL_GetError();
    }
    m_line.Use({"zav", "-window", "-width", "320", "-height", "240"});
    // Not a valid depth, so the "24" read back below shows that Session_InitVideo corrects the
    // buffer sizes itself.
    v_depthsize.Set("32");
    Session_InitVideo();
    ASSERT_NE(sys->GetWindow(), nullptr);
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_STREQ(v_depthsize.GetString(), "24");
    EXPECT_EQ(sys->m_width, 320);
    EXPECT_EQ(sys->m_height, 240);
    EXPECT_FLOAT_EQ(sys->m_aspect, 320.0f / 240.0f);
    EXPECT_TRUE(sys->GetWindowFlags() & SDL_WINDOW_OPENGL);
    // Hidden until nothing of the start-up can fail any more: a start that
    // fails never shows a window.
    EXPECT_FALSE(sys->GetWindowFlags() & SDL_WINDOW_SHOWN);
    sys->FinishStartup();
    EXPECT_TRUE(sys->GetWindowFlags() & SDL_WINDOW_SHOWN);
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    // rfind with position 0 matches only at the start of the title; the date after it is left
    // open.
    EXPECT_EQ(std::string(sys->GetWindowTitle()).rfind("Halvo EX - Version Date: ", 0), 0u);
    EXPECT_GE(sys->m_numDisplays, 1);
    EXPECT_NE(sys->GetDisplayName(0), nullptr);
    // The count itself is the first index past the end, and it must give null like -1 does.
    EXPECT_EQ(sys->GetDisplayName(sys->m_numDisplays), nullptr);
    EXPECT_NE(sys->GetProcAddress("glClear"), nullptr);
    sys->SwapBuffers();
    std::vector<zavDisplayMode> modes;
    sys->GetAvailableDisplayModes(modes);
    EXPECT_GE(modes.size(), 1u);
    Cmd_Execute("listresolutions");
    // As the game ends its video: the GL driver stays loaded for the leak check.
    sys->ShutdownVideo();
}

}  // namespace
