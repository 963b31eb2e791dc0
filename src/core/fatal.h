// Fatal errors and failed internal checks.
//
// Every fatal path of the engine ends in zavFatal, which hands the finished
// message to one replaceable handler. The system object installs the handler
// that logs, shows the error box and ends the process; tests install one that
// throws, so they can assert the exact message. A handler must not return.
//
//   zavCheck(index < length);          // "Assertion failed: index < length, file ..., line ..."
//   zavFatal("zavHeap::Malloc: out of memory");
#pragma once

using zavFatalHandler = void (*)(const char *message);

// Installs a handler and returns the previous one; null restores the default,
// which writes the message to standard error and exits with code 1.
zavFatalHandler zavSetFatalHandler(zavFatalHandler handler);

[[noreturn]] void zavFatal(const char *message);
[[noreturn]] void zavCheckFailed(const char *condition, const char *file, int line);

#define zavCheck(cond) ((cond) ? (void)0 : zavCheckFailed(#cond, __FILE__, __LINE__))
