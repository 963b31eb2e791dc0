// zDict and zDictMem (the engine's dictionaries) and the weighted selection
// lists zSelectionListInt and zSelectionListFloat.
#include "script/scriptDict.h"

#include <string>

#include "framework/dict.h"
#include "game/base/runState.h"
#include "script/objectTypes.h"
#include "script/scriptMemory.h"
#include "script/scriptSystem.h"

namespace {

// --- dictionaries ---

// What one pair of a dictionary takes, about: its record and its texts.
int64_t PairBytes(int64_t keyLength, int64_t valueLength) {
    return zavRunState::GameVariableBytes(keyLength, valueLength);
}

// The size of the dictionary a script last wrote to: walked at its first
// write of a call from engine code (the engine may have changed it between
// calls), then kept up to date by the script's own writes, so a loop of
// writes costs no walk each.
struct dictSize_s {
    const zavDict *dict = nullptr;
    unsigned call = 0;
    int64_t bytes = 0;
    int64_t entries = 0;
};
dictSize_s s_dictSize;

dictSize_s &DictSize(const zavDict *d) {
    if (s_dictSize.dict != d || s_dictSize.call != scriptManager.CallSerial()) {
        s_dictSize.dict = d;
        s_dictSize.call = scriptManager.CallSerial();
        s_dictSize.bytes = 0;
        s_dictSize.entries = 0;
        for (unsigned i = 0; i < d->BucketCount(); i++) {
            for (const zavKeyValue &pair : d->Bucket(i)) {
                s_dictSize.bytes += PairBytes(pair.key.Length(), pair.value.Length());
                s_dictSize.entries++;
            }
        }
    }
    return s_dictSize;
}

// The game variables go into every save: past their cap a save could grow
// beyond what a load reads. Refused as the memory budget refuses: the script
// exception, naming the cap, on the running call (whose warning says it).
bool UnderGameVariableCap(const dictSize_s &size, int64_t moreBytes, int moreEntries) {
    if (size.bytes + moreBytes <= zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES &&
        size.entries + moreEntries <= zavRunState::MAX_SCRIPT_GAME_VARIABLES) {
        return true;
    }
    const zavStr why = zavStr::Format("GameVariables full: scripts may put at most %d entries and %lld KiB into it",
                                      zavRunState::MAX_SCRIPT_GAME_VARIABLES,
                                      static_cast<long long>(zavRunState::MAX_SCRIPT_GAME_VARIABLE_BYTES >> 10));
    if (asIScriptContext *ctx = asGetActiveContext()) {
        ctx->SetException(why.c_str());
    }
    return false;
}

// What a script writes into an engine dictionary is not the scripts' own
// memory, but the whole dictionary must fit in what their budget leaves, and
// under the game variables' cap.
bool DictFits(zavDict *d, int64_t more, int moreEntries) {
    dictSize_s &size = DictSize(d);
    if (!UnderGameVariableCap(size, more, moreEntries) || !zavScriptMemory::Fits(size.bytes + more)) {
        return false;
    }
    size.bytes += more;
    size.entries += moreEntries;
    return true;
}

void Dict_Add(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    if (DictFits(self, PairBytes(key.Length(), value.Length()), 1)) {
        self->Add(key.c_str(), value.c_str());
    }
}

void Dict_SetValue(const zavScriptString &key, const zavScriptString &value, zavDict *self) {
    const zavKeyValue *pair = self->Find(key.c_str());
    if (pair != nullptr && DictFits(self, value.Length() - pair->value.Length(), 0)) {
        self->SetValue(key.c_str(), value.c_str());
    }
}

void Dict_Empty(zavDict *self) {
    self->Empty();
    dictSize_s &size = DictSize(self);
    size.bytes = 0;
    size.entries = 0;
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
