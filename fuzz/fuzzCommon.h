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
// Closes every lexer a fatal error left open.
void zavFuzzCloseLexers();
