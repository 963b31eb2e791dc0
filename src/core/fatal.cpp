#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {

void DefaultFatal(const char *message) {
    std::fprintf(stderr, "Error - %s\n", message);
    std::fflush(stderr);
    std::exit(1);
}

// Constant-initialised so a check during static initialisation still finds it.
zavFatalHandler s_handler = DefaultFatal;

}  // namespace

zavFatalHandler zavSetFatalHandler(zavFatalHandler handler) {
    zavFatalHandler old = s_handler;
    s_handler = handler ? handler : DefaultFatal;
    return old;
}

void zavFatal(const char *message) {
    s_handler(message ? message : "");
    // A handler that returns would let the caller run on in a broken state.
    std::abort();
}

void zavCheckFailed(const char *condition, const char *file, int line) {
    char text[1024];
    std::snprintf(text, sizeof(text), "Assertion failed: %s, file %s, line %d", condition, file, line);
    zavFatal(text);
}
