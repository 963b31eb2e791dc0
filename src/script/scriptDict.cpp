// zDict and zDictMem (the engine's dictionaries) and the weighted selection
// lists zSelectionListInt and zSelectionListFloat.
#include "script/scriptDict.h"

#include <string>

#include "framework/dict.h"
#include "script/objectTypes.h"

namespace {

// --- dictionaries ---

void Dict_Add(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    self->Add(key.c_str(), value.c_str());
}

void Dict_SetValue(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    self->SetValue(key.c_str(), value.c_str());
}

bool Dict_HasKey(const zavScriptString &key, zavDict *self) { return self->HasKey(key.c_str()); }

bool Dict_GetFloat(const zavScriptString &key, float &out, float defaultValue, const zavDict *self) {
    return self->GetFloat(key.c_str(), out, defaultValue);
}

bool Dict_GetInt(const zavScriptString &key, int &out, int defaultValue, const zavDict *self) {
    return self->GetInt(key.c_str(), out, defaultValue);
}

bool Dict_GetBool(const zavScriptString &key, bool &out, bool defaultValue, const zavDict *self) {
    return self->GetBool(key.c_str(), out, defaultValue);
}

bool Dict_GetString(const zavScriptString &key, zavScriptString &out, const zavDict *self) {
    const zavKeyValue *pair = self->Find(key.c_str());
    if (!pair) {
        return false;
    }
    out = pair->value;
    return true;
}

bool Dict_GetVector(const zavScriptString &key, zavVec3 &out, const zavDict *self) {
    return self->GetVector(key.c_str(), out);
}

void RegisterDictGetters(zavScriptBinder &b, const char *type) {
    b.MethodConv(type, "bool GetFloat(const zStr &in, float &out, const float defaultValue = 0)",
                 asFUNCTION(Dict_GetFloat), asCALL_CDECL_OBJLAST);
    b.MethodConv(type, "bool GetInt(const zStr &in, int &out, const int defaultValue = 0)", asFUNCTION(Dict_GetInt),
                 asCALL_CDECL_OBJLAST);
    b.MethodConv(type, "bool GetBool(const zStr &in, bool &out, const bool defaultValue = false)",
                 asFUNCTION(Dict_GetBool), asCALL_CDECL_OBJLAST);
    b.MethodConv(type, "bool GetString(const zStr &in, zStr &out)", asFUNCTION(Dict_GetString), asCALL_CDECL_OBJLAST);
    b.MethodConv(type, "bool GetVector(const zStr &in, zVec3 &out)", asFUNCTION(Dict_GetVector), asCALL_CDECL_OBJLAST);
}

// --- selection lists ---

template <typename T>
void List_Construct(void *memory) {
    if (memory) {
        new (memory) zavSelectionList<T>();
    }
}

template <typename T>
void RegisterSelectionList(zavScriptBinder &b, const char *type, const char *valueType) {
    using List = zavSelectionList<T>;
    b.ObjectType(type, sizeof(List), zavScriptTypeFlags<List>(STK_VALUE));
    b.Behaviour(type, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(List_Construct<T>), asCALL_CDECL_OBJLAST);
    const std::string self(type);
    b.Behaviour(type, asBEHAVE_CONSTRUCT, ("void f(const " + self + " &in)").c_str(),
                asFUNCTION(zavScriptCopyConstruct<List>), asCALL_CDECL_OBJLAST);
    b.Behaviour(type, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(zavScriptDestruct<List>), asCALL_CDECL_OBJLAST);
    b.Method(type, ("void AddItem(" + std::string(valueType) + ", const int)").c_str(), asMETHOD(List, AddItem));
    b.Method(type, (std::string(valueType) + " Select(void)").c_str(), asMETHOD(List, Select));
    b.Method(type, "void Reset(void)", asMETHOD(List, Reset));
    b.Method(type, "const uint GetNumEntries(void) const", asMETHOD(List, GetNumEntries));
    b.Method(type, (self + " &opAssign(const " + self + " &in)").c_str(),
             asMETHODPR(List, operator=, (const List &), List &));
}

}  // namespace

void RegisterDictionaryTypes() {
    zavScriptBinder b;
    // One engine-owned object behind a global property: scripts can neither
    // declare nor copy one, which a plain value type would allow.
    b.ObjectType("zDict", 0, asOBJ_REF | asOBJ_NOHANDLE);
    b.MethodConv("zDict", "void Add(const zStr &in, const zStr &in)", asFUNCTION(Dict_Add), asCALL_CDECL_OBJLAST);
    b.Method("zDict", "void Empty(void)", asMETHOD(zavDict, Empty));
    b.MethodConv("zDict", "void SetValue(const zStr &in, const zStr &in)", asFUNCTION(Dict_SetValue),
                 asCALL_CDECL_OBJLAST);
    b.MethodConv("zDict", "const bool HasKey(const zStr &in)", asFUNCTION(Dict_HasKey), asCALL_CDECL_OBJLAST);
    RegisterDictGetters(b, "zDict");

    b.ObjectType("zDictMem", 0, zavScriptTypeFlags<zavDict>(STK_NOCOUNT_REF));
    RegisterDictGetters(b, "zDictMem");
}

void RegisterSelectionListTypes() {
    zavScriptBinder b;
    RegisterSelectionList<int>(b, "zSelectionListInt", "int");
    RegisterSelectionList<float>(b, "zSelectionListFloat", "float");
}
