#include "script/scriptReference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "script/objectTypes.h"
#include "script/scriptCosts.h"
#include "script/scriptMemory.h"

namespace {

std::string Scoped(const char *nameSpace, const char *name) {
    std::string s;
    if (nameSpace != nullptr && nameSpace[0] != '\0') {
        s = std::string(nameSpace) + "::";
    }
    return s + (name != nullptr ? name : "");
}

std::string Declaration(const asIScriptFunction *f, bool withNamespace) {
    const char *decl = f != nullptr ? f->GetDeclaration(false, withNamespace, true) : nullptr;
    return decl != nullptr ? decl : "";
}

// Declarations sorted by the name they declare, then by the whole text.
void SortByName(std::vector<std::pair<std::string, std::string>> &items) { std::sort(items.begin(), items.end()); }

void List(std::string &out, const char *heading, std::vector<std::pair<std::string, std::string>> items) {
    if (items.empty()) {
        return;
    }
    SortByName(items);
    out += std::string("\n") + heading + "\n\n";
    for (const auto &item : items) {
        out += "- " + item.second + "\n";
    }
}

// A listed declaration: its help line when it has one, then its cost.
std::string Item(const std::string &type, const std::string &decl, const char *help) {
    std::string item = "`" + decl + "`";
    if (help != nullptr) {
        item += std::string(": ") + help;
    }
    const scriptCost_s *cost = ScriptSystem_FindCost(type.c_str(), decl.c_str());
    return item + " - " + (cost != nullptr ? ScriptSystem_CostText(*cost).c_str() : "cost not known");
}

std::string Kind(const asITypeInfo *t) {
    const asDWORD flags = t->GetFlags();
    if (flags & asOBJ_SCRIPT_OBJECT) {
        return "interface";
    }
    std::string kind;
    if (flags & asOBJ_VALUE) {
        kind = (flags & asOBJ_POD) ? "value type, plain data" : "value type";
    } else if (flags & asOBJ_NOHANDLE) {
        kind = "reference type, no handles";
    } else if (flags & asOBJ_NOCOUNT) {
        kind = "reference type, handles not counted";
    } else {
        kind = "reference type";
    }
    if (flags & asOBJ_TEMPLATE) {
        kind += ", template";
    }
    if (flags & asOBJ_ASHANDLE) {
        kind += ", acts as a handle";
    }
    return kind;
}

void WriteType(std::string &out, const asITypeInfo *t) {
    const std::string type = Scoped(t->GetNamespace(), t->GetName());
    out += "\n### " + type + "\n\n" + Kind(t) + "\n";

    std::vector<std::pair<std::string, std::string>> behaviours;
    std::vector<std::pair<std::string, std::string>> engineBehaviours;
    for (asUINT i = 0; i < t->GetFactoryCount(); i++) {
        const asIScriptFunction *f = t->GetFactoryByIndex(i);
        behaviours.push_back({"factory", Item(type, "factory: " + Declaration(f, true), nullptr)});
    }
    for (asUINT i = 0; i < t->GetBehaviourCount(); i++) {
        asEBehaviours b = asBEHAVE_CONSTRUCT;
        const asIScriptFunction *f = t->GetBehaviourByIndex(i, &b);
        const std::string decl = std::string(ScriptSystem_BehaviourName(b)) + ": " + Declaration(f, true);
        // Reference counting and garbage collection are only the engine's calls.
        const bool scripts = b == asBEHAVE_CONSTRUCT || b == asBEHAVE_LIST_CONSTRUCT || b == asBEHAVE_DESTRUCT ||
                             b == asBEHAVE_LIST_FACTORY;
        (scripts ? behaviours : engineBehaviours).push_back({ScriptSystem_BehaviourName(b), Item(type, decl, nullptr)});
    }
    List(out, "Behaviours:", behaviours);
    List(out, "Behaviours the engine calls:", engineBehaviours);

    // Properties keep their order: it is the object's layout.
    if (t->GetPropertyCount() > 0) {
        out += "\nProperties:\n\n";
        for (asUINT i = 0; i < t->GetPropertyCount(); i++) {
            const char *decl = t->GetPropertyDeclaration(i, true);
            out += std::string("- `") + (decl != nullptr ? decl : "") + "`\n";
        }
    }

    std::vector<std::pair<std::string, std::string>> methods;
    for (asUINT i = 0; i < t->GetMethodCount(); i++) {
        const asIScriptFunction *f = t->GetMethodByIndex(i, false);
        if (f != nullptr) {
            methods.push_back({f->GetName(), Item(type, Declaration(f, true),
                                                  static_cast<const char *>(f->GetUserData(SCRIPT_HELP_KEY)))});
        }
    }
    List(out, "Methods:", methods);
}

}  // namespace

zavStr ScriptSystem_Reference(asIScriptEngine *engine) {
    std::string out =
        "# Script reference\n\n"
        "Everything the script engine offers scripts, read from its registrations by `zavref`. Do not edit: "
        "regenerate it with `cmake --build build/release --target docs` (see [testing.md](testing.md)); the test "
        "`program_reference_test` fails while it differs from what the engine registers. What the types and calls "
        "are for: [modding.md](modding.md), under Scripts.\n\n"
        "Each call is followed by its cost, from the table in src/script/scriptCosts.cpp (a test fails on a "
        "registration without its row): constant, linear or n log n in an input whose limit it names, or the "
        "script code it runs, which stays under the calling script's budget. A sort's steps count against that "
        "budget too (64 steps a line), and a quit stops it. Past the scripts' memory budget, a call that asks for "
        "memory, or the next line of a script, first runs the collector, once in a call from the game: whole "
        "cycles of its steps while one frees something and the budget is still passed, at most " +
        std::to_string(zavScriptMemory::COLLECT_CYCLES) + " cycles of " +
        std::to_string(zavScriptMemory::CYCLE_STEPS_PER_OBJECT) + " steps for each object it holds and " +
        std::to_string(zavScriptMemory::CYCLE_STEPS_MORE) + " more, and at most " +
        std::to_string(zavScriptMemory::COLLECT_MORE_STEPS) + " steps past the first cycle; a quit stops it.\n";

    std::vector<std::pair<std::string, std::string>> properties;
    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); i++) {
        const char *name = nullptr;
        const char *nameSpace = nullptr;
        int typeId = 0;
        bool isConst = false;
        if (engine->GetGlobalPropertyByIndex(i, &name, &nameSpace, &typeId, &isConst) < 0) {
            continue;
        }
        const char *type = engine->GetTypeDeclaration(typeId, true);
        const std::string scoped = Scoped(nameSpace, name);
        properties.push_back(
            {scoped, "`" + std::string(isConst ? "const " : "") + (type != nullptr ? type : "?") + " " + scoped + "`"});
    }
    out += "\n## Global properties\n";
    List(out, "The objects and constants scripts reach by name:", properties);

    std::vector<std::pair<std::string, std::string>> functions;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); i++) {
        const asIScriptFunction *f = engine->GetGlobalFunctionByIndex(i);
        if (f != nullptr) {
            functions.push_back({Scoped(f->GetNamespace(), f->GetName()), Item("", Declaration(f, true), nullptr)});
        }
    }
    out += "\n## Global functions\n";
    List(out, "Called by name (`Math::Sin(x)`):", functions);

    std::vector<const asITypeInfo *> types;
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); i++) {
        types.push_back(engine->GetObjectTypeByIndex(i));
    }
    std::sort(types.begin(), types.end(), [](const asITypeInfo *a, const asITypeInfo *b) {
        return Scoped(a->GetNamespace(), a->GetName()) < Scoped(b->GetNamespace(), b->GetName());
    });
    out += "\n## Types\n";
    for (const asITypeInfo *t : types) {
        WriteType(out, t);
    }

    std::vector<const asITypeInfo *> enums;
    for (asUINT i = 0; i < engine->GetEnumCount(); i++) {
        enums.push_back(engine->GetEnumByIndex(i));
    }
    std::sort(enums.begin(), enums.end(), [](const asITypeInfo *a, const asITypeInfo *b) {
        return Scoped(a->GetNamespace(), a->GetName()) < Scoped(b->GetNamespace(), b->GetName());
    });
    out += "\n## Enumerations\n\nEach value is a constant of its own name (`AF_SOLID`).\n";
    for (const asITypeInfo *e : enums) {
        out += "\n### " + Scoped(e->GetNamespace(), e->GetName()) + "\n\n| name | value |\n|---|---|\n";
        for (asUINT v = 0; v < e->GetEnumValueCount(); v++) {
            int value = 0;
            const char *name = e->GetEnumValueByIndex(v, &value);
            out += std::string("| `") + (name != nullptr ? name : "") + "` | " + std::to_string(value) + " |\n";
        }
    }

    std::vector<std::pair<std::string, std::string>> funcdefs;
    for (asUINT i = 0; i < engine->GetFuncdefCount(); i++) {
        const asITypeInfo *t = engine->GetFuncdefByIndex(i);
        funcdefs.push_back(
            {Scoped(t->GetNamespace(), t->GetName()), "`" + Declaration(t->GetFuncdefSignature(), true) + "`"});
    }
    if (!funcdefs.empty()) {
        out += "\n## Function definitions\n";
        List(out, "Types of function handles:", funcdefs);
    }

    std::vector<std::pair<std::string, std::string>> typedefs;
    for (asUINT i = 0; i < engine->GetTypedefCount(); i++) {
        const asITypeInfo *t = engine->GetTypedefByIndex(i);
        const char *target = engine->GetTypeDeclaration(t->GetTypedefTypeId(), true);
        const std::string scoped = Scoped(t->GetNamespace(), t->GetName());
        typedefs.push_back({scoped, "`typedef " + std::string(target != nullptr ? target : "?") + " " + scoped + "`"});
    }
    if (!typedefs.empty()) {
        out += "\n## Type names\n";
        List(out, "Other names of types:", typedefs);
    }
    return zavStr(out.c_str(), static_cast<int>(out.size()));
}
