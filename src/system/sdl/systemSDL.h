// The SDL implementation of the system object (reporting half).
#pragma once

#include <cstdarg>
#include <cstdio>

#include "system/system.h"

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

private:
    void VPrint(uint32_t colour, const char *format, va_list ap);
    FILE *LogOut() const { return m_logOut ? m_logOut : stdout; }

    FILE *m_logOut = nullptr;
};
