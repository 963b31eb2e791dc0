#include "framework/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/config.h"
#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/object.h"
#include "framework/session.h"
#include "framework/zpf.h"
#include "platform/crashLog.h"
#include "platform/input.h"
#include "platform/quitWatchdog.h"
#include "platform/social.h"
#include "platform/system.h"
#include "platform/timer.h"

// Ranges are kept as the records have always had them; they are not applied.
ZAV_CVAR(v_width, "v_width", "1024", CVF_INT | CVF_ARCHIVE, "Video resolution width");
ZAV_CVAR(v_height, "v_height", "768", CVF_INT | CVF_ARCHIVE, "Video resolution height");
ZAV_CVAR(v_windowed, "v_windowed", "0", CVF_BOOL | CVF_ARCHIVE, "Set either windowed or fullscreen mode");
ZAV_CVAR(v_borderless, "v_borderless", "0", CVF_BOOL | CVF_ARCHIVE, "Hide window border for non-fullscreen mode");
ZAV_CVAR(v_refresh, "v_refresh", "60", CVF_INT | CVF_ARCHIVE, "Video refresh rate (fullscreen only)");
ZAV_CVAR(v_vsync, "v_vsync", "1", CVF_BOOL | CVF_ARCHIVE, "Vertical sync");
ZAV_CVAR(v_depthsize, "v_depthsize", "24", CVF_INT | CVF_ARCHIVE, "Set video depth size");
ZAV_CVAR(v_stencilsize, "v_stencilsize", "8", CVF_INT | CVF_ARCHIVE, "Set video stencil size");
ZAV_CVAR(v_buffersize, "v_buffersize", "32", CVF_INT | CVF_ARCHIVE, "Set video color buffer size");
ZAV_CVAR(v_displaymonitor, "v_displaymonitor", "0", CVF_INT | CVF_ARCHIVE, "Set index for which monitor to display");
ZAV_CVAR(v_displayrestart, "v_displayrestart", "-1", CVF_INT, "Internal use only - do not modify");

namespace {

// Not a setting command: a configuration file, read before the video and the
// renderer that the quit shuts down exist, skips it.
void Cmd_Quit_f() { sys->Shutdown(); }
ZAV_COMMAND(s_cmdQuit, "quit", Cmd_Quit_f, "quits (config.cfg is written on the way out)");

void Cmd_ListResolutions_f() {
    std::vector<zavDisplayMode> modes;
    sys->GetAvailableDisplayModes(modes);
    sys->CPrintf(0xffffff00u, "\nAvailable Resolutions:\n");
    for (const zavDisplayMode &m : modes) {
        sys->CPrintf(0xff00ff00u, "%ix%i (%i)\n", m.width, m.height, m.refresh);
    }
}
ZAV_COMMAND(s_cmdListResolutions, "listresolutions", Cmd_ListResolutions_f,
            "lists the display modes the screen offers");

// A test hook: holds the main thread inside one call, as a script's native
// call can, in a loop that never looks at the quit. At most ten minutes.
void Cmd_HoldMainThread_f() {
    constexpr int MAX_SECONDS = 600;
    int seconds = Cmd_Argc() > 1 ? std::atoi(Cmd_Argv(1)) : 60;
    seconds = seconds < 1 ? 1 : seconds > MAX_SECONDS ? MAX_SECONDS : seconds;
    sys->Printf("holdmainthread: the main thread is held for %i s\n", seconds);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The slow draws of "stalldraws": 0 while the command was not given.
int s_drawStallMs = 0;
bool s_drawHeld = false;
bool s_drawAfterQuitSaid = false;

// A test hook: the draws made slow, as a software GL's first draws of a
// level's new states are. The next draw is held until a quit signal (at most a
// minute), so the quit comes inside a frame; every draw made after it takes
// the given time (at most a second).
void Cmd_StallDraws_f() {
    constexpr int MAX_MS = 1000;
    int ms = Cmd_Argc() > 1 ? std::atoi(Cmd_Argv(1)) : 100;
    ms = ms < 1 ? 1 : ms > MAX_MS ? MAX_MS : ms;
    s_drawStallMs = ms;
    s_drawHeld = false;
    s_drawAfterQuitSaid = false;
    sys->Printf("stalldraws: the next draw waits for a quit signal, every later one takes %i ms\n", ms);
}

// Commands for the end-to-end tests, there only with ZAV_TEST_HOOKS=1.
void AddTestHooks() {
    const char *hooks = std::getenv("ZAV_TEST_HOOKS");
    if (hooks != nullptr && std::strcmp(hooks, "1") == 0) {
        Cmd_AddCommand("holdmainthread", Cmd_HoldMainThread_f,
                       "holdmainthread [seconds]: test hook; holds the main thread, blind to the quit");
        Cmd_AddCommand("stalldraws", Cmd_StallDraws_f,
                       "stalldraws [ms]: test hook; the next draw waits for a quit signal, later ones take ms");
    }
}

}  // namespace

void Session_TestHookDraw() {
    if (s_drawStallMs == 0) {
        return;
    }
    // The log alone: the console may be what is drawing.
    if (!s_drawHeld) {
        s_drawHeld = true;
        sys->Log("stalldraws: a frame is drawing, held until a quit signal\n");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!zavSystem::QuitSignalled() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
    if (zavSystem::QuitSignalled() && !s_drawAfterQuitSaid) {
        s_drawAfterQuitSaid = true;
        sys->Log("stalldraws: a draw was made after the quit signal\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(s_drawStallMs));
}

void Cvar_ApplySetvarArguments() {
    const int i = sys->CheckParam("-setvar");
    if (i <= 0) {
        return;
    }
    for (int n = i + 1; n + 1 < sys->GetArgc(); n += 2) {
        const char *name = sys->GetArgv(n);
        if (name[0] == '-') {
            break;
        }
        Cvar_Set(name, sys->GetArgv(n + 1));
    }
}

void Session_SetupFirstTimeResolution() {
    v_displaymonitor.Set("0");
    zavDisplayMode mode = {};
    if (sys->GetDesktopMode(mode)) {
        v_width.Set(mode.width);
        v_height.Set(mode.height);
        v_refresh.Set(mode.refresh);
        // Several displays: a borderless window rather than taking one over.
        if (sys->m_numDisplays > 1) {
            v_windowed.Set("1");
            v_borderless.Set("1");
        }
    }
    // The command line wins over the first run's desktop mode too.
    Cvar_ApplySetvarArguments();
}

void Session_ChooseVideoMode() {
    zavSystem &s = *sys;
    s.m_bWindowed = v_windowed.GetBool();
    s.m_width = v_width.GetInt();
    s.m_height = v_height.GetInt();
    s.m_displayIndex = v_displaymonitor.GetInt();
    if (s.m_displayIndex >= s.m_numDisplays) {
        s.m_displayIndex = s.m_numDisplays - 1;
    }
    if (s.m_displayIndex < 0) {
        s.m_displayIndex = 0;
    }

    // "-fullscreen" wins over "-window".
    if (s.CheckParam("-window")) {
        s.m_bWindowed = true;
    }
    if (s.CheckParam("-fullscreen")) {
        s.m_bWindowed = false;
    }
    int width = 0;
    int height = 0;
    int i = s.CheckParam("-width");
    if (i > 0 && i < s.GetArgc() - 1) {
        width = std::atoi(s.GetArgv(i + 1));
    }
    i = s.CheckParam("-height");
    if (i > 0 && i < s.GetArgc() - 1) {
        height = std::atoi(s.GetArgv(i + 1));
    }
    if (width != 0 && height != 0) {
        s.m_width = width;
        s.m_height = height;
    }
    s.UpdateWindowMetrics();
}

void Session_ValidateBufferSizes() {
    const int depth = v_depthsize.GetInt();
    if (depth != 8 && depth != 16 && depth != 24) {
        v_depthsize.Set("24");
    }
    if (v_stencilsize.GetInt() != 8) {
        v_stencilsize.Set("8");
    }
    const int colour = v_buffersize.GetInt();
    if (colour != 8 && colour != 16 && colour != 24 && colour != 32) {
        v_buffersize.Set("32");
    }
}

void Session_InitVideo() {
    sys->CountDisplays();
    if (!configFile.Exists()) {
        Session_SetupFirstTimeResolution();
    }
    Session_ChooseVideoMode();
    Session_ValidateBufferSizes();
    const zavVideoSettings video = {v_buffersize.GetInt(), v_depthsize.GetInt(),   v_stencilsize.GetInt(),
                                    v_refresh.GetInt(),    v_borderless.GetBool(), v_vsync.GetBool()};
    if (sys->InitVideo(video)) {
        v_windowed.Set("1");
    }
}

void zavSession::Main(int argc, char **argv) {
    Startup(argc, argv);
    sys->Printf("Running game session\n");
    RunGame();
    // RunGame never returns; the process ends in the quit or a fatal error.
    std::abort();
}

void zavSession::Startup(int argc, char **argv) {
    sys->SetCommandLine(argc, argv);
    sys->BeginStartup();

    sys->Init();
    // The GL driver's load needs no window: it runs beside everything up to
    // the window's, the largest part of the platform's own start.
    sys->StartGLDriverLoad();
    sys->OpenSplash();

    timerSys->Init();
    // The sound device opens beside the first steps below, which call
    // nothing of it. Their lines are held until it is done and printed after
    // its own, so the log reads as before.
    sessionHost->StartSound();
    Cvar_Init();
    AddTestHooks();
    zavObject::Init();
    inputSys->Init();
    zavPakFile::Init();
    // Everything the game writes goes under the base path, a crash report
    // too; a crash before this point leaves it beside the executable.
    crashLog.SetFolder(zavHostPath(zf_basepath.GetString()).c_str());
    // The game's start mounts the packages and reads the definitions and the
    // scripts, phases that take long with a large mod: their lines must come
    // as they begin (a player, a quit signal's test, the log of a start that
    // hangs), not held behind the sound's.
    sessionHost->FinishSound();
    sessionGame->Init();
    // The configuration the game just read must not undo the command line.
    Cvar_ApplySetvarArguments();

    Session_InitVideo();
    sessionHost->InitRenderer();
    console->Init();

    // Shows the window: nothing before can fail now.
    sys->FinishStartup();
}

void zavSession::Quit() {
    // Before anything is written or freed: a forced end that has begun is
    // let finish, and otherwise the watchdog stands down for good.
    if (!quitWatchdog.BeginShutdown()) {
        for (;;) {
            pause();
        }
    }
    configFile.SetSavingChanges(false);
    // A resolution picked in the video menu takes effect at the next start.
    const int restart = v_displayrestart.GetInt();
    if (restart >= 0) {
        std::vector<zavDisplayMode> modes;
        sys->GetAvailableDisplayModes(modes);
        if (static_cast<size_t>(restart) < modes.size()) {
            const zavDisplayMode &m = modes[static_cast<size_t>(restart)];
            v_width.Set(m.width);
            v_height.Set(m.height);
            v_refresh.Set(m.refresh);
        }
    }

    Shutdown();
    sessionHost->ShutdownSound();
    sys->Printf("Shutting down renderer\n");
    sessionHost->ShutdownRenderer();

    zavPakFile::Shutdown();
    Cvar_Shutdown();
    inputSys->Shutdown();

    // Records that live in the heaps are released through their owners
    // before the heaps go, so nothing is left pointing into freed blocks.
    Key_UnbindAll();
    Action_Shutdown();
    Cmd_Shutdown();
    zavPurge(&g_heapStatic);
    zavPurge(&g_heapObject);

    sys->ShutdownVideo();
    socialManager.Shutdown();

    sys->CloseLogFiles();
    std::exit(0);
}
