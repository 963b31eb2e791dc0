// The system object: start-up and shutdown, the window, and the program's
// reporting (console lines, the log, warnings, developer lines, fatal errors).
//
// One static implementation (zavSystemSDL) is reached through `sys`. The base
// class's bodies do nothing, except Error, which never returns.
//
//   sys->Printf("zavPakFile::LoadZipFile: Loading %s\n", name);
//   sys->Error("zavHeap::Malloc: out of memory");
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define ZAV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZAV_PRINTF(f, a)
#endif

class zavSystem {
public:
    virtual ~zavSystem() = default;

    virtual void Printf(const char *format, ...) ZAV_PRINTF(2, 3) {}
    virtual void CPrintf(uint32_t colour, const char *format, ...) ZAV_PRINTF(3, 4) {}
    virtual void Warning(const char *format, ...) ZAV_PRINTF(2, 3) {}
    virtual void DPrintf(const char *format, ...) ZAV_PRINTF(2, 3) {}
    // Fatal: never returns.
    [[noreturn]] virtual void Error(const char *format, ...) ZAV_PRINTF(2, 3);
};

extern zavSystem *sys;
