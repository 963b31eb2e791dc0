// The SDL implementation of the system object (reporting half).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/logBudget.h"
#include "platform/startupTask.h"
#include "platform/system.h"

struct SDL_Surface;

class zavSystemSDL : public zavSystem {
public:
    void Log(const char *format, ...) override ZAV_PRINTF(2, 3);
    void Printf(const char *format, ...) override ZAV_PRINTF(2, 3);
    void CPrintf(uint32_t colour, const char *format, ...) override ZAV_PRINTF(3, 4);
    void Warning(const char *format, ...) override ZAV_PRINTF(2, 3);
    void DPrintf(const char *format, ...) override ZAV_PRINTF(2, 3);
    [[noreturn]] void Error(const char *format, ...) override ZAV_PRINTF(2, 3);

    // The stream the log goes to; null means the process's standard output
    // (which start-up reopens onto the log file).
    void SetLogStream(FILE *out);

    // The shared print buffer, holding the text of the latest print.
    static const char *GetPrintBuffer();

    // --- Start-up, window and video (systemSDLMain.cpp, systemSDLVideo.cpp) ---
    void BeginStartup() override;
    void Init() override;
    void OpenSplash() override;
    void StartGLDriverLoad() override;
    // Waits for the GL driver's load ahead (InitVideo does it first).
    void FinishGLDriverLoad();
    bool GLDriverLoading() const { return m_glDriverLoad.Pending(); }
    void EndGLWarmUp() override;
    // Whether the GL compiler's warm-up is running or not finished yet, and
    // whether it got as far as its compile (known once it is finished).
    bool GLWarmingUp() const { return m_glWarmUp.Pending(); }
    bool GLWarmedUp() const { return !m_glWarmUp.Pending() && m_bGLWarmedUp; }
    void FinishStartup() override;
    int CountDisplays() override;
    bool GetDesktopMode(zavDisplayMode &mode) override;
    bool InitVideo(const zavVideoSettings &video) override;
    void ShutdownVideo() override;
    [[noreturn]] void Shutdown() override;
    void SwapBuffers() override;
    uint32_t GetWindowFlags() override;
    const char *GetWindowTitle() override;
    void SetWindowTitle(const char *title) override;
    void SetWindowGrab(bool grab) override;
    void WarpMouseToCenter() override;
    void *GetProcAddress(const char *name) override;
    const char *GetBasePath() override;
    int Question(const char *format, ...) override ZAV_PRINTF(2, 3);
    char *GetClipboardText() override;
    void FreeClipboardText(char *text) override;
    void GetAvailableDisplayModes(std::vector<zavDisplayMode> &modes) override;
    void *LoadObject(const char *file) override;
    void *LoadFunction(void *handle, const char *name) override;
    void UnloadObject(void *handle) override;
    void GetLocalTime(zavLocalTime &time) override;
    const char *GetDisplayName(int index) override;
    SDL_Window *GetWindow() override { return m_window; }

    // Appends mode unless one of the same size and refresh is there already.
    static void AddDisplayMode(std::vector<zavDisplayMode> &modes, const zavDisplayMode &mode);

    // Log files: standard output onto "stdout.txt" and standard error onto
    // "stderr.txt" in the current directory, each line written through.
    void OpenLogFiles();
    void CloseLogFiles() override;
    // Error boxes and questions are skipped when there is no display or the
    // environment variable ZAV_NO_MESSAGE_BOX is set (to anything but "0"):
    // an unattended run never blocks on a box.
    static bool MessageBoxesAllowed();
    // The fatal handler installed by Main: "Error - ..." on standard error,
    // the log, the error box, the logs closed, exit code 1.
    [[noreturn]] static void FatalHandler(const char *message);

private:
    void VPrint(uint32_t colour, const char *format, va_list ap);
    FILE *LogOut() const { return m_logOut ? m_logOut : stdout; }
    // One stamped line into the log; a budgeted one only while the log's
    // budget lets it (a fatal message always goes).
    void WriteLog(const char *text, bool budgeted);

    FILE *m_logOut = nullptr;
    zavLogBudget m_logBudget;

    SDL_Window *m_window = nullptr;
    SDL_Window *m_splashWindow = nullptr;
    SDL_Surface *m_splashWindowSurface = nullptr;
    SDL_Surface *m_splashImage = nullptr;
    void *m_glContext = nullptr;
    char *m_basePath = nullptr;
    bool m_bLogsOpen = false;
    // The GL driver's load ahead (StartGLDriverLoad): its step and the
    // libraries it opened, let go once the context holds them.
    zavStartupTask m_glDriverLoad;
    const char *m_glLibrary = nullptr;
    std::string m_glDriverFolder;
    void *m_glDriverLibraries[2] = {};
    // The GL compiler's warm-up (StartGLDriverLoad, EndGLWarmUp): its step, and the
    // EGL library, display and context it made, kept until it is let go.
    zavStartupTask m_glWarmUp;
    void *m_eglLibrary = nullptr;
    void *m_eglDisplay = nullptr;
    void *m_eglContext = nullptr;
    bool m_bGLWarmedUp = false;

    void CloseSplash();
    void CloseGLDriverLoad();
    void StartGLWarmUp();
    static const char *LoadGLDriver(void *self);
    static const char *WarmUpGLCompiler(void *self);
};
