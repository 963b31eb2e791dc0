// The script binding frame: how the engine's types are made visible to the
// game's scripts. Every registration function below takes no argument and
// reaches the script engine through the script manager; the manager calls
// them once, in the order of zavRegisterEngineTypes, between creating the
// engine and building the module "core".
//
//   void RegisterVectorType() {
//       zavScriptBinder b;
//       b.ObjectType("zVec3", sizeof(zavVec3), zavScriptTypeFlags<zavVec3>(STK_POD_FLOATS));
//       b.Behaviour("zVec3", asBEHAVE_CONSTRUCT, "void f()",
//                   asFUNCTION(zavScriptConstruct<zavVec3>), asCALL_CDECL_OBJLAST);
//       b.Method("zVec3", "float Unit(void)", asMETHOD(zavVec3, Unit));
//   }
//
// A method bound with asMETHOD to a virtual operation calls through the
// virtual slot, so the object's own class decides what runs. A refused
// registration is a warning naming it (beside the script engine's own
// message), and the remaining registrations go on. The script manager's
// start-up runs in passes: whatever one pass had refused is left out of the
// next, so the engine is not spoilt for every script by one missing member
// and only the scripts that use that member fail to build.
#pragma once

#include "script/scriptEngine.h"

#include <cstddef>
#include <new>

#include "framework/array.h"
#include "framework/str.h"

// Kinds of registered object types.
enum zavScriptTypeKind {
    STK_VALUE,          // value type with constructor, copy constructor and destructor (zStr)
    STK_POD_FLOATS,     // plain value type of floats (zVec3, zQuat, zAngle)
    STK_POD,            // plain value type (the selection lists)
    STK_HANDLE,         // the generic handle ref
    STK_GLOBAL_OBJECT,  // engine object reached through one global property (zSys, zGame ...)
    STK_NOCOUNT_REF,    // engine object reached through uncounted handles (zDictMem ...)
    STK_COUNTED_REF,    // engine object whose handles count (zActor ...): ADDREF and RELEASE behaviours
};

// The object type flags of a kind. Value kinds carry the class's real traits,
// which the native calling convention needs to return them by value.
//
// The script engine keeps value-type variables in its stack of 4-byte slots:
// a value type whose class holds pointers is met at 4-byte alignment there.
template <typename T>
asDWORD zavScriptTypeFlags(zavScriptTypeKind kind) {
    const asDWORD align = 0;
    switch (kind) {
        case STK_VALUE:
            return asOBJ_VALUE | asGetTypeTraits<T>() | align;
        case STK_POD_FLOATS:
            return asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<T>() | asOBJ_APP_CLASS_ALLFLOATS | align;
        case STK_POD:
            return asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<T>() | align;
        case STK_HANDLE:
            return asOBJ_VALUE | asOBJ_ASHANDLE | asGetTypeTraits<T>() | align;
        case STK_GLOBAL_OBJECT:
            return asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS;
        case STK_NOCOUNT_REF:
            return asOBJ_REF | asOBJ_NOCOUNT;
        case STK_COUNTED_REF:
            return asOBJ_REF;
    }
    return 0;
}

class zavGameObject;

// Whether a script hands the engine (or calls a method of) an object the
// world has released, kept only for the handles scripts hold: then the
// running script gets the exception "The actor has left the world".
bool zavScriptGone(const zavGameObject *obj);

// Constructor and destructor bodies for value types (asCALL_CDECL_OBJLAST).
// A null memory pointer does nothing.
template <typename T>
void zavScriptConstruct(void *memory) {
    if (memory) {
        new (memory) T();
    }
}
template <typename T>
void zavScriptCopyConstruct(const T &other, void *memory) {
    if (memory) {
        new (memory) T(other);
    }
}
template <typename T>
void zavScriptDestruct(void *memory) {
    if (memory) {
        static_cast<T *>(memory)->~T();
    }
}

// Thin wrapper over the script manager's engine for one group of
// registrations. Methods are asCALL_THISCALL; behaviours and global functions
// take their calling convention.
// One value of an enum the scripts see.
struct scriptEnumValue_s {
    const char *name;
    int value;
};

// The user data key of a registered function's help line.
constexpr asPWORD SCRIPT_HELP_KEY = 1001;

class zavScriptBinder {
public:
    zavScriptBinder();
    explicit zavScriptBinder(asIScriptEngine *engine) : m_engine(engine) {}

    asIScriptEngine *Engine() const { return m_engine; }

    void ObjectType(const char *name, int size, asDWORD flags);
    void Behaviour(const char *type, asEBehaviours behaviour, const char *decl, const asSFuncPtr &func,
                   asDWORD callConv);
    void Method(const char *type, const char *decl, const asSFuncPtr &method);
    // A method with a line of help for the script reference (kept as the
    // function's user data under SCRIPT_HELP_KEY; help must outlive the engine).
    void Method(const char *type, const char *decl, const asSFuncPtr &method, const char *help);
    void MethodConv(const char *type, const char *decl, const asSFuncPtr &func, asDWORD callConv);
    void MethodConv(const char *type, const char *decl, const asSFuncPtr &func, asDWORD callConv, const char *help);
    void Property(const char *type, const char *decl, int byteOffset);
    void GlobalFunction(const char *decl, const asSFuncPtr &func, asDWORD callConv = asCALL_CDECL);
    // A global property at the address of an engine object or value; const
    // values are bound read-only by declaring them "const".
    void GlobalProperty(const char *decl, void *address);
    void GlobalProperty(const char *decl, const void *address) { GlobalProperty(decl, const_cast<void *>(address)); }
    void Enum(const char *name);
    void EnumValue(const char *enumName, const char *name, int value);
    // An enum and all its values.
    template <size_t N>
    void Enum(const char *name, const scriptEnumValue_s (&values)[N]) {
        Enum(name);
        for (const scriptEnumValue_s &v : values) {
            EnumValue(name, v.name, v.value);
        }
    }
    void Interface(const char *name);
    void InterfaceMethod(const char *name, const char *decl);
    void StringFactory(const char *type, asIStringFactory *factory);

    // Registrations the script engine refused since the frame was reset.
    static int Failures();
    static void ResetFailures();

    // Starts a registration pass that leaves out the registrations named in
    // skip (as Refused() names them); an empty list registers everything.
    static void BeginPass(const zavArray<zavStr> &skip);
    // The registrations refused since the pass began, one line each, such
    // as "method zVec3: float Unit(void)".
    static const zavArray<zavStr> &Refused();

private:
    asIScriptEngine *m_engine;
};

// Sets the default namespace while alive, then back to the global one
// (scripts then write Math::Sin).
class zavScriptNamespace {
public:
    explicit zavScriptNamespace(const char *name);
    ~zavScriptNamespace();
    zavScriptNamespace(const zavScriptNamespace &) = delete;
    zavScriptNamespace &operator=(const zavScriptNamespace &) = delete;
};

// The generic handle, seen by scripts as `ref`: holds a counted reference on
// any script-visible object whenever both pointer and type are set. The first
// word is reserved for its holder (a script object keeps its owner actor
// there); it is copied and compared with the handle and cleared when the
// handle lets its reference go. Packed to 4-byte alignment, since scripts
// keep it in their 4-byte stack slots.
class __attribute__((packed, aligned(4))) zavScriptHandle {
public:
    zavScriptHandle() = default;
    zavScriptHandle(const zavScriptHandle &other);
    ~zavScriptHandle();
    zavScriptHandle &operator=(const zavScriptHandle &other);

    // Takes a reference on object (of type; null clears).
    void Set(void *object, asITypeInfo *type);
    // Gives the reference back and clears all three words.
    void ReleaseHandle();
    // Clears all three words without giving anything back (the engine that
    // held the reference is gone).
    void Forget() {
        m_reserved = nullptr;
        m_object = nullptr;
        m_type = nullptr;
    }

    // Script operations.
    zavScriptHandle &Assign(void *ref, int typeId);
    bool Equals(const zavScriptHandle &other) const;
    bool EqualsAny(void *ref, int typeId) const;
    void Cast(void **out, int typeId);

    void *Reserved() const { return m_reserved; }
    void SetReserved(void *word) { m_reserved = word; }
    void *Object() const { return m_object; }
    asITypeInfo *Type() const { return m_type; }

private:
    void AddRefHandle();

    void *m_reserved = nullptr;
    void *m_object = nullptr;
    asITypeInfo *m_type = nullptr;
};
static_assert(sizeof(zavScriptHandle) == 3 * sizeof(void *), "ref is three words");

// Registration functions, in the script manager's order.
void RegisterScriptArray();
void RegisterScriptHandle();
void RegisterStringType();
void RegisterSystemType();
void RegisterVectorType();
void RegisterMathFunctions();
void RegisterQuaternionType();
void RegisterAngleType();
void RegisterDictionaryTypes();
void RegisterSelectionListTypes();
void RegisterActorTypes();
void RegisterGameTypes();
// The interfaces that script classes of script objects implement.
void RegisterScriptObjectInterface();
void RegisterScriptObjectWeaponInterface();
void RegisterScriptObjectPlayerInterface();

// All of the above, in order.
void zavRegisterEngineTypes();
