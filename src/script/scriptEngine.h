// The AngelScript interface as the script system uses it. Debian's library is
// built inside the namespace AngelScript, and the registration macros
// (asFUNCTION, asMETHOD ...) name its members unqualified.
//
// The engine lives for the program, longer than any game run (game/base/gameRun.h).
#pragma once

#include <angelscript.h>

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif
