/*
 * Prints formatted messages to standard output through one shared helper, ignoring the colour and
 * dropping DPrintf text, and passes errors to zavFatal. Other code reaches it through sys.
 */
#include "system/sdl/systemSDL.h"

#include <cstdarg>
#include <cstdio>

#include "framework/fatal.h"

namespace {
zavSystemSDL s_systemSDL;

void VPrint(const char *format, va_list ap) {
    std::vfprintf(stdout, format, ap);
}
}  // namespace

zavSystem *sys = &s_systemSDL;

void zavSystemSDL::Printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(format, ap);
    va_end(ap);
}

void zavSystemSDL::CPrintf(uint32_t, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(format, ap);
    va_end(ap);
}

void zavSystemSDL::Warning(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(format, ap);
    va_end(ap);
}

void zavSystemSDL::DPrintf(const char *, ...) {}

void zavSystemSDL::Error(const char *format, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 4095 characters and a terminating zero.
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    zavFatal(text);
}
