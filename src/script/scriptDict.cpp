// zDict and zDictMem (the engine's dictionaries) and the weighted selection
// lists zSelectionListInt and zSelectionListFloat.
#include "script/scriptDict.h"

#include <string>

#include "framework/dict.h"
#include "script/objectTypes.h"
#include "script/scriptMemory.h"
#include "script/scriptSystem.h"

namespace {

// --- dictionaries ---

// What one pair of a dictionary takes, about: its record and its texts.
int64_t PairBytes(int64_t keyLength, int64_t valueLength) {
    return static_cast<int64_t>(sizeof(zavKeyValue)) + keyLength + valueLength + 2;
}

// The size of the dictionary a script last wrote to: walked at its first
// write of a call from engine code (the engine may have changed it between
// calls), then kept up to date by the script's own writes, so a loop of
// writes costs no walk each.
struct dictSize_s {
    const zavDict *dict = nullptr;
    unsigned call = 0;
    int64_t bytes = 0;
};
dictSize_s s_dictSize;

int64_t &DictBytes(const zavDict *d) {
    if (s_dictSize.dict != d || s_dictSize.call != scriptManager.CallSerial()) {
        s_dictSize.dict = d;
        s_dictSize.call = scriptManager.CallSerial();
        s_dictSize.bytes = 0;
        for (unsigned i = 0; i < d->BucketCount(); i++) {
            for (const zavKeyValue &pair : d->Bucket(i)) {
                s_dictSize.bytes += PairBytes(pair.key.Length(), pair.value.Length());
            }
        }
    }
    return s_dictSize.bytes;
}

// What a script writes into an engine dictionary is not the scripts' own
// memory, but the whole dictionary must fit in what their budget leaves.
bool DictFits(zavDict *d, int64_t more) {
    int64_t &bytes = DictBytes(d);
    if (!zavScriptMemory::Fits(bytes + more)) {
        return false;
    }
    bytes += more;
    return true;
}

void Dict_Add(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    if (DictFits(self, PairBytes(key.Length(), value.Length()))) {
        self->Add(key.c_str(), value.c_str());
    }
}

void Dict_SetValue(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    const zavKeyValue *pair = self->Find(key.c_str());
    if (pair != nullptr && DictFits(self, value.Length() - pair->value.Length())) {
        self->SetValue(key.c_str(), value.c_str());
    }
}

void Dict_Empty(zavDict *self) {
    self->Empty();
    DictBytes(self) = 0;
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
    b.MethodConv("zDict", "void Empty(void)", asFUNCTION(Dict_Empty), asCALL_CDECL_OBJLAST);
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
