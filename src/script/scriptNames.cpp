/*
 * Turns a name and a list of parameter type ids into a script type, function, method or factory.
 * The look-ups that take a name put it through one character and length check, then walk the
 * candidates by index and return the first whose signature agrees exactly. Nothing is cached here,
 * so each call repeats the walk, and the pointer returned carries no reference added by this code.
 */
#include "script/scriptNames.h"

#include <cstring>

#include "script/scriptLimits.h"

namespace {

// What a warning shows of a text: enough to recognise it.
constexpr size_t SHOWN_CHARACTERS = 64;

bool NameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool NamePart(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// Whether function is name(params) returning *returnTypeId (null: any name,
// any return). A by-value parameter's const is not part of what a caller
// hands in, so it is let be.
bool Matches(const asIScriptFunction *function, const char *name, const int *returnTypeId,
             std::initializer_list<int> params) {
    if (function == nullptr || (name != nullptr && std::strcmp(function->GetName(), name) != 0)) {
        return false;
    }
    if (returnTypeId != nullptr && function->GetReturnTypeId() != *returnTypeId) {
        return false;
    }
    // Equal counts keep the index below in range; an empty list matches only a function without
    // parameters.
    if (function->GetParamCount() != params.size()) {
        return false;
    }
    asUINT i = 0;
    for (const int wanted : params) {
        int typeId = 0;
        asDWORD flags = 0;
        // A reference parameter reports the same type id as its value form, so only the flags tell
        // "int &in" from "int"; the mask covers in, out and inout.
        if (function->GetParam(i++, &typeId, &flags) < 0 || typeId != wanted || (flags & asTM_INOUTREF) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool zavScriptIsName(const char *text) {
    if (text == nullptr || !NameStart(text[0])) {
        return false;
    }
    for (size_t i = 1;; i++) {
        if (text[i] == '\0') {
            return true;
        }
        // Here i characters have already passed. Were the limit 4, "Door" would end at i = 4 and
        // pass, while "Doors" would be refused there, so an overlong text is never read past that
        // index.
        if (i >= static_cast<size_t>(zavScriptLimits::MAX_NAME_LENGTH) || !NamePart(text[i])) {
            return false;
        }
    }
}

zavStr zavScriptShownName(const char *text) {
    if (text == nullptr) {
        return zavStr("(none)");
    }
    const size_t length = std::strlen(text);
    if (length <= SHOWN_CHARACTERS) {
        return zavStr(text);
    }
    // A text of 65 characters shows its first 64, then "... (65 characters)".
    return zavStr::Format("%.*s... (%zu characters)", static_cast<int>(SHOWN_CHARACTERS), text, length);
}

asITypeInfo *zavScriptTypeByName(asIScriptModule *module, const char *name) {
    if (module == nullptr || !zavScriptIsName(name)) {
        return nullptr;
    }
    return module->GetTypeInfoByName(name);
}

asIScriptFunction *zavScriptFunctionByName(asIScriptModule *module, const char *name, int returnTypeId,
                                           std::initializer_list<int> params) {
    if (module == nullptr || !zavScriptIsName(name)) {
        return nullptr;
    }
    for (asUINT i = 0; i < module->GetFunctionCount(); i++) {
        asIScriptFunction *function = module->GetFunctionByIndex(i);
        // Matches goes first because it also turns away a null function before GetNamespace is
        // called on it.
        if (Matches(function, name, &returnTypeId, params) && function->GetNamespace()[0] == '\0') {
            return function;
        }
    }
    return nullptr;
}

asIScriptFunction *zavScriptMethodByName(asITypeInfo *type, const char *name, int returnTypeId,
                                         std::initializer_list<int> params) {
    if (type == nullptr || !zavScriptIsName(name)) {
        return nullptr;
    }
    for (asUINT i = 0; i < type->GetMethodCount(); i++) {
        // Passing true yields the virtual entry, so a call runs the override of the instance's own
        // class.
        asIScriptFunction *method = type->GetMethodByIndex(i, true);
        if (Matches(method, name, &returnTypeId, params)) {
            return method;
        }
    }
    return nullptr;
}

asIScriptFunction *zavScriptFactoryWith(asITypeInfo *type, std::initializer_list<int> params) {
    if (type == nullptr) {
        return nullptr;
    }
    for (asUINT i = 0; i < type->GetFactoryCount(); i++) {
        asIScriptFunction *factory = type->GetFactoryByIndex(i);
        // Factories are told apart by parameters alone, hence the null name and return type.
        if (Matches(factory, nullptr, nullptr, params)) {
            return factory;
        }
    }
    return nullptr;
}
