// Shared set-up of the fuzz harnesses: fatal errors become exceptions (a
// syntax error is a normal outcome for a parser fed random bytes), and the
// log goes nowhere.
#pragma once

#include <stdexcept>

struct zavFuzzFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the throwing fatal handler and silences the log; once per process.
void zavFuzzInit();
// Set by fuzzGameRun.cpp in the harnesses of the game: zavFuzzInit begins a
// game run with it, so that the game's run state exists (game/base/gameRun.h).
extern void (*zavFuzzBeginRun)();
// Closes every lexer a fatal error left open.
void zavFuzzCloseLexers();
// Makes the bytes the loose file of that name under a scratch base path, in
// developer mode, so the readers find it as they would a player's file.
void zavFuzzLooseFile(const char *name, const uint8_t *data, size_t size);
