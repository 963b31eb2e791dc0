// An explicit fake of the system object for tests that put their own in
// `sys`: nothing is printed or logged, there is no window, clipboard, display
// or loadable object, and Error still ends in the fatal handler. Tests derive
// from it and override only what they record or answer; zavRecordingSystem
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
    void StartGLDriverLoad() override {}
    void EndGLWarmUp() override {}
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

// The fake that keeps every line printed through it (Error stays fatal), for
// tests of what a player or a modder is told.
class zavRecordingSystem : public zavFakeSystem {
public:
    std::vector<std::string> prints, warnings, developer;

    void Printf(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        prints.push_back(Format(format, ap));
        va_end(ap);
    }
    void CPrintf(uint32_t, const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        prints.push_back(Format(format, ap));
        va_end(ap);
    }
    void Warning(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        warnings.push_back(Format(format, ap));
        va_end(ap);
    }
    void DPrintf(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        developer.push_back(Format(format, ap));
        va_end(ap);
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
    // A line printed was text.
    bool Printed(const std::string &text) const {
        for (const std::string &p : prints) {
            if (p == text) {
                return true;
            }
        }
        return false;
    }

private:
    static std::string Format(const char *format, va_list ap) {
        char text[8192];
        std::vsnprintf(text, sizeof(text), format, ap);
        return text;
    }
};
