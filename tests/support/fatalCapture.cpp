/*
 * Swaps in a throwing fatal handler, then restores the saved one.
 */
#include "support/fatalCapture.h"

#include "core/fatal.h"

namespace {
[[noreturn]] void ThrowFatal(const char *message) { throw zavFatalException(message); }
}  // namespace

zavFatalCapture::zavFatalCapture() : m_previous(zavSetFatalHandler(ThrowFatal)) {}
// Nested captures must end innermost first.
zavFatalCapture::~zavFatalCapture() { zavSetFatalHandler(m_previous); }
