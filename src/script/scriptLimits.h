// zavScriptLimits: what one script module may cost the compiler, checked on
// its text before the compiler sees it. Scripts come from mods; the engine's
// compiler recurses once or more per level of nesting (brackets, statements
// nested without braces, chained assignments and conditions) and takes time
// that grows faster than the text with some shapes (nesting, long functions,
// long chains of logical operators). A module past one of the limits below is
// refused with the file, the place and what was too large. These are a first,
// cheap refusal with a clear message; what guards the game from the limits of
// the compiler no check of the text can know is the compile of text that is
// not the game's own in a child process (zavScriptSandbox).
//
//   zavScriptLimits limits;                      // one per module build
//   if (!limits.AddSection("scripts/main.txt", text, length)) {
//       warn(limits.Refusal());                  // "scripts/main.txt (3, 9) : ..."
//   }
#pragma once

#include <cstddef>

#include "framework/str.h"

class zavScriptLimits {
public:
    // The text of one module, includes and all (comments count).
    static constexpr size_t MAX_BYTES = 1 << 20;
    // Tokens of one module, and of one function body.
    static constexpr int MAX_TOKENS = 65536;
    static constexpr int MAX_FUNCTION_TOKENS = 32768;
    static constexpr int MAX_FUNCTIONS = 4096;
    // Levels open at once: brackets, statements nested without braces
    // (if, else, while, for, do), assignments and conditions chained in one
    // expression. Far above what a script needs; the compile thread's stack
    // holds many times this depth of the deepest-costing shape.
    static constexpr int MAX_NESTING = 256;
    // Conditions (?:) nested in one another: the compiler's time grows with
    // the cube of this chain.
    static constexpr int MAX_CONDITIONS = 32;
    // Assignments chained in one expression (a = b = c: two), and indexes
    // nested in indexes: the compiler's time grows with the square of
    // these chains and many times faster than with other nesting.
    static constexpr int MAX_CHAINED_ASSIGNMENTS = 16;
    static constexpr int MAX_INDEX_NESTING = 16;
    // Types nested in the angle brackets of template types: the compiler
    // reads each level twice, its time doubling with every level.
    static constexpr int MAX_TYPE_NESTING = 8;
    // A name's characters, and lambdas nested in lambdas: the compiler puts
    // the names of what a declaration is nested in into one string, and its
    // messages do not take a long one.
    static constexpr int MAX_NAME_LENGTH = 255;
    static constexpr int MAX_LAMBDA_NESTING = 16;
    // Operators of one expression between brackets, and of them the logical
    // ones (&& || ^^ and or xor): the compiler's time grows with the square
    // of a chain of logical operators.
    static constexpr int MAX_OPERATORS = 1024;
    static constexpr int MAX_LOGICAL_OPERATORS = 64;

    // Adds one section of the module; false once a limit is passed (then
    // Refusal names the file, the line and column from 1, and the limit).
    bool AddSection(const char *file, const char *text, size_t length);
    const zavStr &Refusal() const { return m_refusal; }

private:
    size_t m_bytes = 0;
    int m_tokens = 0;
    int m_functions = 0;
    zavStr m_refusal;
};
