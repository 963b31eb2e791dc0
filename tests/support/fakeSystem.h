// An explicit fake of the system object for tests that put their own in
// `sys`: nothing is printed or logged, there is no window, clipboard, display
// or loadable object, and Error still ends in the fatal handler. Tests derive
// from it and override only what they record or answer; zavWarningSystem
// keeps the warnings' texts.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "platform/system.h"

class zavFakeSystem : public zavSystem {
public:
    void Log(const char *, ...) override {}
    void Printf(const char *, ...) override {}
    void CPrintf(uint32_t, const char *, ...) override {}
    void Warning(const char *, ...) override {}
    void DPrintf(const char *, ...) override {}
    [[noreturn]] void Error(const char *format, ...) override {
        char text[ZAV_PRINT_BUFFER_SIZE];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
        zavFatal(text);
    }

    void BeginStartup() override {}
    void Init() override {}
    void OpenSplash() override {}
    void FinishStartup() override {}
    int CountDisplays() override { return 0; }
    bool GetDesktopMode(zavDisplayMode &) override { return false; }
    bool InitVideo(const zavVideoSettings &) override { return false; }
    void ShutdownVideo() override {}
    void CloseLogFiles() override {}
    void Shutdown() override {}
    void SwapBuffers() override {}
    uint32_t GetWindowFlags() override { return 0; }
    const char *GetWindowTitle() override { return nullptr; }
    void SetWindowTitle(const char *) override {}
    void SetWindowGrab(bool) override {}
    void WarpMouseToCenter() override {}
    void *GetProcAddress(const char *) override { return nullptr; }
    const char *GetBasePath() override { return nullptr; }
    int Question(const char *, ...) override { return -1; }
    char *GetClipboardText() override { return nullptr; }
    void FreeClipboardText(char *) override {}
    void GetAvailableDisplayModes(std::vector<zavDisplayMode> &) override {}
    void *LoadObject(const char *) override { return nullptr; }
    void *LoadFunction(void *, const char *) override { return nullptr; }
    void UnloadObject(void *) override {}
    void GetLocalTime(zavLocalTime &time) override { time = {}; }
    const char *GetDisplayName(int) override { return nullptr; }
    SDL_Window *GetWindow() override { return nullptr; }
};

// The fake that keeps each warning's text, for tests of what a player is told.
class zavWarningSystem : public zavFakeSystem {
public:
    std::vector<std::string> warnings;
    void Warning(const char *format, ...) override {
        char text[4096];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
        warnings.push_back(text);
    }
    // A warning holds part.
    bool Warned(const std::string &part) const {
        for (const std::string &w : warnings) {
            if (w.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};
