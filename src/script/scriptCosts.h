// What each function the scripts can call costs: one row per registered
// declaration (global functions, methods, behaviours and factories of every
// registered type, the interfaces' methods a script class implements), with
// its cost class and, for what grows, the input it grows with and the limit
// that input has. The script reference prints each row beside its
// declaration; a test walks the engine after the game's registrations and
// fails on a declaration without a row or a row naming nothing registered.
//
//   const scriptCost_s *cost = ScriptSystem_FindCost("zStr", "int IndexOf(const zStr&in) const");
//   zavStr text = ScriptSystem_CostText(*cost);   // "linear in the strings' lengths ..."
//
// A row's type is the registered type's name with its namespace, "" for a
// global function. Its declaration is the engine's (without the object's
// name, with namespaces and parameter names); a behaviour's is led by its
// kind, as "factory: T[]@ array(int&in, uint)" or "add reference: void f()".
#pragma once

#include <cstddef>

#include "framework/str.h"
#include "script/scriptEngine.h"

enum zavScriptCost {
    SCRIPT_COST_CONSTANT,  // a fixed amount of work
    SCRIPT_COST_LINEAR,    // linear in the input the note names, whose limit it names
    SCRIPT_COST_N_LOG_N,   // n log n in the input the note names; stopped by the budget and the quit
    SCRIPT_COST_SCRIPT,    // runs script code, under the calling script's budget; the note says what else
    SCRIPT_COST_LEVEL,     // linear in the parts of the level the note names, which its map bounds
};

struct scriptCost_s {
    const char *type;
    const char *decl;
    zavScriptCost cost;
    const char *note = nullptr;  // null for constant work
};

// The whole table, in the script reference's order.
const scriptCost_s *ScriptSystem_Costs(size_t &count);
// The row of a type's declaration, or null.
const scriptCost_s *ScriptSystem_FindCost(const char *type, const char *decl);
// A row's cost in words, as the script reference gives it.
zavStr ScriptSystem_CostText(const scriptCost_s &row);
// The kind a behaviour's declaration is led by.
const char *ScriptSystem_BehaviourName(asEBehaviours behaviour);
