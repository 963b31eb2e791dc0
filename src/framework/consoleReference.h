// The console reference (docs/console.md): every console command with its
// help line, every console variable but the hidden ones with its default,
// flags and description,
// and the input actions a key can be bound to, as markdown, sorted by name.
// Read from the registered records, so it lists what the console knows now:
// the program registers its run-time commands and actions first.
//
//   const zavStr text = Console_Reference();
#pragma once

#include <cstdint>

#include "framework/str.h"

zavStr Console_Reference();
// A cvar's flags in words ("int, archive"), for the reference.
zavStr Console_FlagWords(uint32_t flags);
