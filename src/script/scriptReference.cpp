#include "script/scriptReference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "script/objectTypes.h"

namespace {

// Parts a declaration from its help line in a listed item.
constexpr char HELP_MARK = '\x1f';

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
        const size_t mark = item.second.find(HELP_MARK);
        if (mark == std::string::npos) {
            out += "- `" + item.second + "`\n";
        } else {
            out += "- `" + item.second.substr(0, mark) + "`: " + item.second.substr(mark + 1) + "\n";
        }
    }
}

const char *BehaviourName(asEBehaviours b) {
    switch (b) {
        case asBEHAVE_CONSTRUCT:
            return "constructor";
        case asBEHAVE_LIST_CONSTRUCT:
            return "list constructor";
        case asBEHAVE_DESTRUCT:
            return "destructor";
        case asBEHAVE_FACTORY:
            return "factory";
        case asBEHAVE_LIST_FACTORY:
            return "list factory";
        case asBEHAVE_ADDREF:
            return "add reference";
        case asBEHAVE_RELEASE:
            return "release";
        case asBEHAVE_TEMPLATE_CALLBACK:
            return "template check";
        default:
            return "garbage collection";
    }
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

void WriteType(std::string &out, asIScriptEngine *engine, const asITypeInfo *t) {
    out += "\n### " + Scoped(t->GetNamespace(), t->GetName()) + "\n\n" + Kind(t) + "\n";

    std::vector<std::pair<std::string, std::string>> behaviours;
    for (asUINT i = 0; i < t->GetFactoryCount(); i++) {
        const asIScriptFunction *f = t->GetFactoryByIndex(i);
        behaviours.push_back({"factory", "factory: " + Declaration(f, true)});
    }
    for (asUINT i = 0; i < t->GetBehaviourCount(); i++) {
        asEBehaviours b = asBEHAVE_CONSTRUCT;
        const asIScriptFunction *f = t->GetBehaviourByIndex(i, &b);
        // What only the engine calls (reference counting, garbage collection)
        // is not for scripts.
        if (b == asBEHAVE_CONSTRUCT || b == asBEHAVE_LIST_CONSTRUCT || b == asBEHAVE_DESTRUCT ||
            b == asBEHAVE_LIST_FACTORY) {
            behaviours.push_back({BehaviourName(b), std::string(BehaviourName(b)) + ": " + Declaration(f, true)});
        }
    }
    List(out, "Behaviours:", behaviours);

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
            methods.push_back({f->GetName(), Declaration(f, true)});
            if (const char *help = static_cast<const char *>(f->GetUserData(SCRIPT_HELP_KEY))) {
                methods.back().second += HELP_MARK + std::string(help);
            }
        }
    }
    List(out, "Methods:", methods);
    (void)engine;
}

}  // namespace

zavStr ScriptSystem_Reference(asIScriptEngine *engine) {
    std::string out =
        "# Script reference\n\n"
        "Everything the script engine offers scripts, read from its registrations by `zavref`. Do not edit: "
        "regenerate it with `cmake --build build/release --target docs` (see [testing.md](testing.md)); the test "
        "`program_reference_test` fails while it differs from what the engine registers. What the types and calls "
        "are for: [modding.md](modding.md), under Scripts.\n";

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
            {scoped, std::string(isConst ? "const " : "") + (type != nullptr ? type : "?") + " " + scoped});
    }
    out += "\n## Global properties\n";
    List(out, "The objects and constants scripts reach by name:", properties);

    std::vector<std::pair<std::string, std::string>> functions;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); i++) {
        const asIScriptFunction *f = engine->GetGlobalFunctionByIndex(i);
        if (f != nullptr) {
            functions.push_back({Scoped(f->GetNamespace(), f->GetName()), Declaration(f, true)});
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
        WriteType(out, engine, t);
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
        funcdefs.push_back({Scoped(t->GetNamespace(), t->GetName()), Declaration(t->GetFuncdefSignature(), true)});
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
        typedefs.push_back({scoped, "typedef " + std::string(target != nullptr ? target : "?") + " " + scoped});
    }
    if (!typedefs.empty()) {
        out += "\n## Type names\n";
        List(out, "Other names of types:", typedefs);
    }
    return zavStr(out.c_str(), static_cast<int>(out.size()));
}
