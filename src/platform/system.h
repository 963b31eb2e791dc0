// The system object: the program's door to the platform. This half is its
// reporting and the command line: console lines with a colour, the time-stamped
// log, warnings, developer lines and fatal errors, and CheckParam.
//
// One static implementation (zavSystemSDL) is reached through `sys`; it is
// constant-initialised, so it may be used during static initialisation. Every
// print is formatted into one shared 4096-byte buffer (main thread only) and
// handed to the console, then written to the log.
//
//   sys->Printf("zavPakFile::LoadZipFile: Loading %s\n", name);
//   sys->Warning("Warning: %s not found\n", name);
//   sys->Error("zavHeap::Malloc: out of memory");     // never returns
#pragma once

#include <cstdint>
#include <vector>

#include "core/slot.h"

#if defined(__GNUC__)
#define ZAV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZAV_PRINTF(f, a)
#endif

// Size of the shared print buffer and of a log line; a longer print is cut to
// 4094 characters and a line break.
constexpr int ZAV_PRINT_BUFFER_SIZE = 4096;

// Console colours, 0xAABBGGRR (red in the lowest byte).
constexpr uint32_t ZAV_COLOUR_WHITE = 0xFFFFFFFFu;
constexpr uint32_t ZAV_COLOUR_YELLOW = 0xFF00FFFFu;
constexpr uint32_t ZAV_COLOUR_LIGHT_GREY = 0xFFE0E0E0u;

// Every console print (Printf, CPrintf, Warning, DPrintf) goes with its
// colour to the console; text is the shared print buffer. The console
// (framework/console.h) sets itself as the sink while it exists, from the first
// static initialiser to the last destructor; with no sink a print reaches only
// the log. A test may take the prints in its place: set a capture, and put the
// one it returns back after (null is the console itself).
using zavConsoleCapture = void (*)(uint32_t colour, const char *text);
void zavSetConsoleSink(zavConsoleCapture sink);
zavConsoleCapture zavSetConsoleCapture(zavConsoleCapture capture);
// Whether developer lines (DPrintf) are shown: the framework's cvar
// "developer" sets its reader here; with none they are not.
void zavSetDeveloperCheck(bool (*developer)());

struct SDL_Window;

// The orderly quit, above the platform: the session's, installed into the
// "system.host" slot by the program's wiring.
class zavSystemHost {
public:
    virtual ~zavSystemHost() = default;
    [[noreturn]] virtual void Quit() = 0;
};

extern zavSlot<zavSystemHost> systemHost;

// What the window is made with; the framework's start-up takes it from the
// video cvars.
struct zavVideoSettings {
    int32_t colourBits;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t refresh;  // Hz, fullscreen only
    bool borderless;
    bool vsync;
};

// One display mode of the window's display.
struct zavDisplayMode {
    int32_t width;
    int32_t height;
    int32_t refresh;  // Hz
    float aspect;     // width / height
};

// The local time of day; month 0-11, year since 1900.
struct zavLocalTime {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;
    int32_t year;
    char text[32];  // asctime's text of the same moment
};

class zavSystem {
public:
    virtual ~zavSystem() = default;

    // Log file only: "hh:mm:ss: text".
    virtual void Log(const char *format, ...) ZAV_PRINTF(2, 3) = 0;
    // Console in white, then the log.
    virtual void Printf(const char *format, ...) ZAV_PRINTF(2, 3) = 0;
    // Console in the given colour, then the log.
    virtual void CPrintf(uint32_t colour, const char *format, ...) ZAV_PRINTF(3, 4) = 0;
    // Console in yellow, then the log; callers write their own "Warning: ".
    virtual void Warning(const char *format, ...) ZAV_PRINTF(2, 3) = 0;
    // Only while the cvar developer is above 0: console in light grey, then the log.
    virtual void DPrintf(const char *format, ...) ZAV_PRINTF(2, 3) = 0;
    // Fatal: never returns.
    [[noreturn]] virtual void Error(const char *format, ...) ZAV_PRINTF(2, 3) = 0;

    // Index of an option in the command line (matched without regard to
    // case), or 0. The value after it, when the caller wants one, is at
    // index + 1; check that the index is below GetArgc() - 1.
    int CheckParam(const char *option) const;

    // Whether SIGTERM, SIGINT or SIGHUP has come: the next input poll quits as at a
    // window close, and long loaders and a frame's drawing stop early so that
    // comes soon. One relaxed atomic read: cheap enough for every draw.
    static bool QuitSignalled();
    // Catches SIGTERM, SIGINT and SIGHUP for QuitSignalled, on the main
    // thread's signal stack (platform/signalStack.h); the start-up calls it
    // on the main thread.
    static void CatchQuitSignals();

    // The command line as given to the program; argument 0 is the program.
    void SetCommandLine(int argc, char **argv);
    int GetArgc() const { return m_argc; }
    const char *GetArgv(int i) const { return i >= 0 && i < m_argc ? m_argv[i] : ""; }

    // --- Start-up, window and video ---
    // The first step of the start-up: the log files and the fatal handler.
    virtual void BeginStartup() = 0;
    // SDL's video start-up.
    virtual void Init() = 0;
    // A splash window while the rest starts.
    virtual void OpenSplash() = 0;
    // Loads the GL driver on a second thread while the rest starts; InitVideo
    // (or ShutdownVideo) waits for it. Prints nothing.
    virtual void StartGLDriverLoad() = 0;
    // On a software GL the driver's load ahead is followed on its own thread
    // by the GL compiler's one-time set-up, made on a context of its own for
    // the window's to find. This lets it go once the window's context has made
    // its first programs, which hold the set-up from then on; ShutdownVideo
    // does it too. Prints nothing.
    virtual void EndGLWarmUp() = 0;
    // The last step of the start-up: the splash window gone, the GL context current.
    virtual void FinishStartup() = 0;
    // Displays, counted into m_numDisplays.
    virtual int CountDisplays() = 0;
    // Display 0's desktop mode; false, with a warning, when SDL cannot tell.
    virtual bool GetDesktopMode(zavDisplayMode &mode) = 0;
    // The window and its GL context in the mode of m_width, m_height,
    // m_bWindowed and m_displayIndex; fatal when there is no window or context.
    // True when fullscreen failed and a window was made instead.
    virtual bool InitVideo(const zavVideoSettings &video) = 0;
    // The end of the quit: the window, the context and SDL closed.
    virtual void ShutdownVideo() = 0;
    // The log files flushed, left open for whatever the process' exit still
    // writes; the last step before the process exits.
    virtual void CloseLogFiles() = 0;
    // The orderly quit (the session's, through "system.host"); never returns.
    virtual void Shutdown() = 0;
    virtual void SwapBuffers() = 0;
    virtual uint32_t GetWindowFlags() = 0;
    // Null before the window exists.
    virtual const char *GetWindowTitle() = 0;
    virtual void SetWindowTitle(const char *title) = 0;
    virtual void SetWindowGrab(bool grab) = 0;
    virtual void WarpMouseToCenter() = 0;
    virtual void *GetProcAddress(const char *name) = 0;
    // The executable's folder, ending in a separator.
    virtual const char *GetBasePath() = 0;
    // Yes/no box: 0 yes, 1 no, -1 when no answer could be had.
    virtual int Question(const char *format, ...) ZAV_PRINTF(2, 3) = 0;
    // The clipboard's text, or null; hand it back to FreeClipboardText.
    virtual char *GetClipboardText() = 0;
    virtual void FreeClipboardText(char *text) = 0;
    virtual void GetAvailableDisplayModes(std::vector<zavDisplayMode> &modes) = 0;
    virtual void *LoadObject(const char *file) = 0;
    virtual void *LoadFunction(void *handle, const char *name) = 0;
    virtual void UnloadObject(void *handle) = 0;
    virtual void GetLocalTime(zavLocalTime &time) = 0;
    virtual const char *GetDisplayName(int index) = 0;
    virtual SDL_Window *GetWindow() = 0;

    // Aspect and inverse pixel count of the current m_width x m_height.
    void UpdateWindowMetrics();

    // Window size in pixels, displays, and the window's aspect and inverse
    // pixel count (from the final window size).
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_numDisplays = 0;
    int32_t m_displayIndex = 0;
    float m_aspect = 0.0f;
    float m_invPixelCount = 0.0f;
    bool m_bWindowed = false;

protected:
    int m_argc = 0;
    char **m_argv = nullptr;
};

extern zavSystem *sys;
