// The script reference (docs/script-api.md): every type, behaviour, method,
// property, global function, global property, enumeration, function
// definition and typedef an engine has registered, with its declaration, as
// markdown. Read from the engine itself, so it lists what scripts can use.
//
//   const zavStr text = ScriptSystem_Reference(scriptManager.Engine());
#pragma once

#include "framework/str.h"
#include "script/scriptEngine.h"

// Sorted by name (types, members, functions), so the text only changes when
// a registration does; properties and enumeration values keep their order.
zavStr ScriptSystem_Reference(asIScriptEngine *engine);
