// The SDL implementation of the system object.
#pragma once

#include "system/system.h"

class zavSystemSDL : public zavSystem {
public:
    void Printf(const char *format, ...) override ZAV_PRINTF(2, 3);
    void CPrintf(uint32_t colour, const char *format, ...) override ZAV_PRINTF(3, 4);
    void Warning(const char *format, ...) override ZAV_PRINTF(2, 3);
    void DPrintf(const char *format, ...) override ZAV_PRINTF(2, 3);
    [[noreturn]] void Error(const char *format, ...) override ZAV_PRINTF(2, 3);
};
