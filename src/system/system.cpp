/*
 * Formats a fatal message into a local buffer and hands it to zavFatal.
 */
#include "system/system.h"

#include <cstdarg>
#include <cstdio>

#include "framework/fatal.h"

void zavSystem::Error(const char *format, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    zavFatal(text);
}
