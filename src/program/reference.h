// The references made from the program's own registrations: the script
// reference docs/script-api.md and the console reference docs/console.md.
// The program registers part of them at start-up (the script engine's
// types, the run-time commands, the input actions); these register the same
// without starting anything, after Program_Wire.
//
//   Program_Wire();
//   for (const zavProgramReference &r : Program_References()) ...
//
// zavref writes them (cmake --build build/release --target docs); the
// reference test compares them with the files in docs/.
#pragma once

#include "framework/array.h"
#include "framework/str.h"

struct zavProgramReference {
    const char *file = nullptr;  // under docs/
    zavStr text;
};

zavArray<zavProgramReference> Program_References();
// Writes each reference into folder; false, with a message on standard error
// naming the file, when one could not be written.
bool Program_WriteReferences(const char *folder);
