// Script classes and functions found by name. A name that comes from outside
// (a definition's scriptClass, a map script's name, a console argument) never
// reaches the script library's declaration parser, which asserts on some
// texts and takes time doubling with each nested template level on others:
// it is checked to be a name first, then compared with what a module holds,
// parameter type by parameter type, through look-ups that parse nothing.
//
//   if (!zavScriptIsName(text)) { warn(zavScriptShownName(text)); return; }
//   asITypeInfo *type = zavScriptTypeByName(module, text);
//   const int actor = engine->GetTypeIdByDecl("zActor@");     // our own text
//   asIScriptFunction *f = zavScriptFunctionByName(module, text, asTYPEID_VOID, {actor});
//
// Each look-up answers null for a text that is not a name.
#pragma once

#include <initializer_list>

#include "framework/str.h"
#include "script/scriptEngine.h"

// A letter or '_', then letters, digits and '_', at most
// zavScriptLimits::MAX_NAME_LENGTH characters: no longer name can be in a
// module the game built.
bool zavScriptIsName(const char *text);

// The text for a warning: a long one cut short, its length told.
zavStr zavScriptShownName(const char *text);

// The module's type of that name (in its default namespace), or null.
asITypeInfo *zavScriptTypeByName(asIScriptModule *module, const char *name);

// The module's global function (default namespace) of that name, return type
// and parameter types (by value or handle; a reference never matches), or null.
asIScriptFunction *zavScriptFunctionByName(asIScriptModule *module, const char *name, int returnTypeId,
                                           std::initializer_list<int> params);

// The same for a method of a type (virtual ones included).
asIScriptFunction *zavScriptMethodByName(asITypeInfo *type, const char *name, int returnTypeId,
                                         std::initializer_list<int> params);

// The type's factory taking these parameters, or null.
asIScriptFunction *zavScriptFactoryWith(asITypeInfo *type, std::initializer_list<int> params);
