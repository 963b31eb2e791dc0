// The system object's steps of the start-up and the quit, the log files,
// fatal errors and questions, and the small SDL services.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/fatal.h"
#include "platform/fileReplace.h"
#include "platform/input.h"
#include "platform/quitWatchdog.h"
#include "platform/sdl/systemSDL.h"
#include "platform/signalStack.h"
#include "platform/startupTask.h"

zavSlot<zavSystemHost> systemHost("system.host");

namespace {

// Shows a box and returns the id of the button pressed, or -1.
int ShowBox(uint32_t flags, const char *title, const char *text, const SDL_MessageBoxButtonData *buttons,
            int numButtons) {
    if (!zavSystemSDL::MessageBoxesAllowed()) {
        return -1;
    }
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.window = nullptr;
    box.title = title;
    box.message = text;
    box.numbuttons = numButtons;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) < 0) {
        return -1;
    }
    return pressed;
}

// Set by SIGTERM, SIGINT or SIGHUP; the next poll quits. Atomic: the handler
// runs on whichever thread the signal reached.
std::atomic<int> s_quitSignal{0};

// The watchdog ends the program should the main thread not come to the quit.
void OnQuitSignal(int number) {
    s_quitSignal.store(1);
    quitWatchdog.QuitAsked(number);
}

// Set when the X server went away; the quit then leaves the window, the
// context and SDL as they are, since each would talk to the server.
bool s_displayLost = false;

// Xlib's handler of a lost connection to the X server. Its default prints
// "XIO: fatal IO error" and calls exit(1) from inside whatever call found
// the loss: the destructors of the engine's globals then run under a frame
// still in progress (a pure virtual call, a crash report) and the settings
// are never written. Ours takes the orderly quit instead. Xlib calls it
// with its Display, which stays opaque here.
int OnDisplayLost(void *) {
    if (!s_displayLost) {
        s_displayLost = true;
        sys->Printf("The display is gone (its X server closed the connection): quitting\n");
        sys->Shutdown();
    }
    // Lost again while quitting (Xlib rarely calls twice): Xlib exits.
    return 0;
}

// SDL opens Xlib at run time (nothing here links it): the handler is set
// through the library SDL loaded, when the video driver is X11's.
void CatchDisplayLoss() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return;
    }
    void *xlib = SDL_LoadObject("libX11.so.6");
    if (xlib == nullptr) {
        return;
    }
    using ioHandler_t = int (*)(void *);
    using setIOHandler_t = ioHandler_t (*)(ioHandler_t);
    if (auto set = reinterpret_cast<setIOHandler_t>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"))) {
        set(OnDisplayLost);
    }
}

// The leak checker of a sanitizer build runs at exit, after the video's end
// has unloaded the GL driver and what it loaded: their blocks left behind would
// be reported from an unknown module and could not be told apart from ours.
// Every library loaded by then stays (its data too, still pointing at what it
// holds); a library that leaks is named and can be suppressed.
void KeepLibrariesLoaded() {
#if defined(ZAV_SANITIZE)
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                // A reference of its own that never goes.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace

bool zavSystem::QuitSignalled() { return s_quitSignal.load(std::memory_order_relaxed) != 0; }

// SDL turns SIGTERM and SIGINT into a window close, seen only when events are
// read; a long load reads none. SIGHUP (the terminal closed) would kill the
// program without writing the settings. The signals come here instead, in place of
// SDL's handler (the only one the process can have besides the default: a
// handler is not inherited), so a loader can see the quit and stop, and the
// quit still writes the configuration. An ignore the process was started with
// (nohup) stays, as SDL leaves it too.
void zavSystem::CatchQuitSignals() {
    // The signal comes at any instruction of the main thread, a script's
    // native call among them: its handler keeps off that thread's stack.
    zavUseSignalStack();
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old;
        if (sigaction(number, nullptr, &old) != 0 || ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN)) {
            continue;
        }
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = OnQuitSignal;
        sa.sa_flags = SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(number, &sa, nullptr);
    }
}

void zavSystemSDL::Shutdown() {
    systemHost->Quit();
    // Quit never returns.
    std::abort();
}

bool zavSystemSDL::MessageBoxesAllowed() {
    const char *off = std::getenv("ZAV_NO_MESSAGE_BOX");
    if (off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0) {
        return false;
    }
    // SDL's box needs a display; without one it would fail anyway.
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (display != nullptr && display[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

namespace {

// Points the stream at a new, empty file of that name: made beside it and
// renamed over it, so a link found at the name is replaced, never written
// through. The stream is left alone when the file cannot be made.
void RedirectTo(FILE *stream, int streamFd, const char *name) {
    char temp[ZAV_REPLACE_NAME_SIZE];
    const int fd = zavReplaceBegin(AT_FDCWD, name, temp, sizeof(temp));
    if (fd < 0) {
        return;
    }
    if (!zavReplaceFinish(AT_FDCWD, temp, name)) {
        close(fd);
        return;
    }
    std::fflush(stream);
    if (dup2(fd, streamFd) >= 0) {
        // Every line reaches the file at once, so a crash loses none.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    close(fd);
}

}  // namespace

void zavSystemSDL::OpenLogFiles() {
    RedirectTo(stdout, STDOUT_FILENO, "stdout.txt");
    RedirectTo(stderr, STDERR_FILENO, "stderr.txt");
    m_bLogsOpen = true;
}

void zavSystemSDL::CloseLogFiles() {
    if (!m_bLogsOpen) {
        return;
    }
    // Flushed, not closed: what runs after the last line (the leak checker
    // of a sanitizer build, a library's own cleanup) still has somewhere to
    // write, and the process' exit closes them. What the log's budget
    // dropped and has not said yet is said last.
    char note[256];
    if (m_logBudget.DroppedNote(note, sizeof(note))) {
        WriteLog(note, false);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    m_bLogsOpen = false;
}

void zavSystemSDL::FatalHandler(const char *message) {
    zavSystemSDL *self = static_cast<zavSystemSDL *>(sys);
    // A failed check comes here directly: a start-up step beside this
    // thread came first (Error has finished it already).
    zavStartupTask::FinishBeforeFatal();
    std::fprintf(stderr, "Error - %s\n", message);
    std::fflush(stderr);
    // Error has logged its own message (it is still in the print buffer);
    // failed checks arrive here directly.
    if (std::strcmp(message, GetPrintBuffer()) != 0) {
        self->Log("%s\n", message);
    }
    static const SDL_MessageBoxButtonData ok = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
    ShowBox(SDL_MESSAGEBOX_ERROR, "Error", message, &ok, 1);
    self->CloseLogFiles();
    // Nothing is shut down or saved, and no destructor runs on a state that
    // has just failed; the code tells whoever started us that it failed.
    std::_Exit(1);
}

int zavSystemSDL::Question(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char text[ZAV_PRINT_BUFFER_SIZE];
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        text[0] = '\0';
    }
    std::fprintf(stderr, "Info - %s\n", text);
    std::fflush(stderr);
    Log("%s", text);
    static const SDL_MessageBoxButtonData buttons[2] = {
        {0, 1, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Yes"},
    };
    return ShowBox(SDL_MESSAGEBOX_INFORMATION, "Info", text, buttons, 2);
}

void zavSystemSDL::BeginStartup() {
    OpenLogFiles();
    zavSetFatalHandler(FatalHandler);
}

void zavSystemSDL::Init() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        Error("Failed to initialize SDL");
    }
    CatchQuitSignals();
    CatchDisplayLoss();
    SDL_ShowCursor(0);
    Printf("SDL Initialized\n");
}

void zavSystemSDL::OpenSplash() {
    // Where the driver has a plain framebuffer of its own, the splash's
    // picture is copied into it: SDL would otherwise make a GL renderer for
    // one blit, loading and starting the GL driver before the game's own
    // context (most of the start-up's time on a software GL). Checked by SDL
    // once, at the first window surface; the player's own hint still wins.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "offscreen") == 0)) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    m_splashWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512, 512,
                                      SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (m_splashWindow == nullptr) {
        return;
    }
    m_splashWindowSurface = SDL_GetWindowSurface(m_splashWindow);
    if (m_splashWindowSurface == nullptr) {
        return;
    }
    char *exeDir = SDL_GetBasePath();
    std::string name = std::string(exeDir ? exeDir : "") + "splash\\splash.bmp";
    SDL_free(exeDir);
    // The engine's name to a host path: every '\\' becomes '/'.
    for (char &c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A missing image leaves the window blank.
    SDL_Surface *loaded = SDL_LoadBMP_RW(SDL_RWFromFile(name.c_str(), "rb"), 1);
    if (loaded == nullptr) {
        return;
    }
    m_splashImage = SDL_ConvertSurface(loaded, m_splashWindowSurface->format, 0);
    SDL_FreeSurface(loaded);
    if (m_splashImage != nullptr) {
        SDL_Rect rect = {0, 0, 512, 512};
        SDL_BlitScaled(m_splashImage, nullptr, m_splashWindowSurface, &rect);
        SDL_UpdateWindowSurface(m_splashWindow);
    }
}

void zavSystemSDL::CloseSplash() {
    if (m_splashImage != nullptr) {
        SDL_FreeSurface(m_splashImage);
    }
    if (m_splashWindow != nullptr) {
        SDL_DestroyWindow(m_splashWindow);
    }
    m_splashImage = nullptr;
    m_splashWindow = nullptr;
    m_splashWindowSurface = nullptr;
}

void zavSystemSDL::FinishStartup() {
    CloseSplash();
    SDL_GL_MakeCurrent(m_window, m_glContext);
    // Made hidden: a start that fails before here never shows it.
    if (m_window != nullptr) {
        SDL_ShowWindow(m_window);
        inputSys->UpdateGrab();
        inputSys->UpdateFocus();
    }
}

void zavSystemSDL::ShutdownVideo() {
    // A quit before the window: the driver's load ahead is waited for, and
    // what it loaded is kept as the rest before its own reference goes.
    FinishGLDriverLoad();
    // A quit before the first program: the GL compiler's warm-up is waited
    // for and let go.
    EndGLWarmUp();
    // Before the context goes: its last one unloads the GL driver.
    KeepLibrariesLoaded();
    CloseGLDriverLoad();
    if (m_eglLibrary != nullptr) {
        dlclose(m_eglLibrary);
        m_eglLibrary = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    if (m_basePath != nullptr) {
        SDL_free(m_basePath);
        m_basePath = nullptr;
    }
    if (s_displayLost) {
        // Each step would ask the server that is gone; the process ends next.
        Printf("Shutting down SDL: skipped, the display is gone\n");
        return;
    }
    if (m_glContext != nullptr) {
        SDL_GL_DeleteContext(m_glContext);
        m_glContext = nullptr;
    }
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    Printf("Shutting down SDL\n");
    SDL_Quit();
}

void zavSystemSDL::SwapBuffers() {
    if (m_window != nullptr) {
        SDL_GL_SwapWindow(m_window);
    }
}

uint32_t zavSystemSDL::GetWindowFlags() { return m_window != nullptr ? SDL_GetWindowFlags(m_window) : 0; }

const char *zavSystemSDL::GetWindowTitle() { return m_window != nullptr ? SDL_GetWindowTitle(m_window) : nullptr; }

void zavSystemSDL::SetWindowTitle(const char *title) {
    if (m_window != nullptr && title != nullptr) {
        SDL_SetWindowTitle(m_window, title);
    }
}

void zavSystemSDL::SetWindowGrab(bool grab) {
    if (m_window != nullptr) {
        SDL_SetWindowGrab(m_window, grab ? SDL_TRUE : SDL_FALSE);
    }
}

void zavSystemSDL::WarpMouseToCenter() {
    if (m_window != nullptr) {
        SDL_WarpMouseInWindow(m_window, static_cast<int16_t>(m_width / 2), static_cast<int16_t>(m_height / 2));
    }
}

void *zavSystemSDL::GetProcAddress(const char *name) { return SDL_GL_GetProcAddress(name); }

const char *zavSystemSDL::GetBasePath() {
    if (m_basePath == nullptr) {
        m_basePath = SDL_GetBasePath();
    }
    return m_basePath;
}

char *zavSystemSDL::GetClipboardText() { return SDL_GetClipboardText(); }

void zavSystemSDL::FreeClipboardText(char *text) { SDL_free(text); }

void *zavSystemSDL::LoadObject(const char *file) { return SDL_LoadObject(file); }

void *zavSystemSDL::LoadFunction(void *handle, const char *name) { return SDL_LoadFunction(handle, name); }

void zavSystemSDL::UnloadObject(void *handle) {
    if (handle != nullptr) {
        SDL_UnloadObject(handle);
    }
}

void zavSystemSDL::GetLocalTime(zavLocalTime &t) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    t.second = local.tm_sec;
    t.minute = local.tm_min;
    t.hour = local.tm_hour;
    t.day = local.tm_mday;
    t.month = local.tm_mon;
    t.year = local.tm_year;
    char text[64];
    if (asctime_r(&local, text) == nullptr) {
        text[0] = '\0';
    }
    // Zero-padded, as a record a save may copy whole.
    std::memset(t.text, 0, sizeof(t.text));
    std::memcpy(t.text, text, strnlen(text, sizeof(t.text) - 1));
}
