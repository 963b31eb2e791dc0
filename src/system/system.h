// The system object: the program's door to the platform. This half is its
// reporting and the command line: console lines with a colour, the time-stamped
// log, warnings, developer lines and fatal errors, and CheckParam.
//
// One static implementation (zavSystemSDL) is reached through `sys`; it is
// constant-initialised, so it may be used during static initialisation. Every
// print is formatted into one shared 4096-byte buffer (main thread only) and
// handed to the console hook below, then written to the log.
//
//   sys->Printf("zavPakFile::LoadZipFile: Loading %s\n", name);
//   sys->Warning("Warning: %s not found\n", name);
//   sys->Error("zavHeap::Malloc: out of memory");     // never returns
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define ZAV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZAV_PRINTF(f, a)
#endif

// Size of the shared print buffer; longer messages are cut to 4095 characters.
constexpr int ZAV_PRINT_BUFFER_SIZE = 4096;

// Console colours, 0xAABBGGRR (red in the lowest byte).
constexpr uint32_t ZAV_COLOUR_WHITE = 0xFFFFFFFFu;
constexpr uint32_t ZAV_COLOUR_YELLOW = 0xFF00FFFFu;
constexpr uint32_t ZAV_COLOUR_LIGHT_GREY = 0xFFE0E0E0u;

// Receives the text of every console print (Printf, CPrintf, Warning, DPrintf)
// with its colour; text is the shared print buffer. The console installs
// itself here; until then console lines go only to the log.
using zavConsolePrintHook = void (*)(uint32_t colour, const char *text);

// Installs a hook and returns the previous one; null removes it.
zavConsolePrintHook zavSetConsolePrintHook(zavConsolePrintHook hook);

class zavSystem {
public:
    virtual ~zavSystem() = default;

    // Log file only: "hh:mm:ss: text".
    virtual void Log(const char *, ...) ZAV_PRINTF(2, 3) {}
    // Console in white, then the log.
    virtual void Printf(const char *, ...) ZAV_PRINTF(2, 3) {}
    // Console in the given colour, then the log.
    virtual void CPrintf(uint32_t, const char *, ...) ZAV_PRINTF(3, 4) {}
    // Console in yellow, then the log; callers write their own "Warning: ".
    virtual void Warning(const char *, ...) ZAV_PRINTF(2, 3) {}
    // Only while the cvar developer is above 0: console in light grey, then the log.
    virtual void DPrintf(const char *, ...) ZAV_PRINTF(2, 3) {}
    // Fatal: never returns.
    [[noreturn]] virtual void Error(const char *format, ...) ZAV_PRINTF(2, 3);

    // Index of an option in the command line (matched without regard to
    // case), or 0. The value after it, when the caller wants one, is at
    // index + 1; check that the index is below GetArgc() - 1.
    int CheckParam(const char *option) const;

    // The command line as given to the program; argument 0 is the program.
    void SetCommandLine(int argc, char **argv);
    int GetArgc() const { return m_argc; }
    const char *GetArgv(int i) const { return i >= 0 && i < m_argc ? m_argv[i] : ""; }

protected:
    int m_argc = 0;
    char **m_argv = nullptr;
};

extern zavSystem *sys;
