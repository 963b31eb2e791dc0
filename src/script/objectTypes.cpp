/*
 * Registers the engine's types, functions and interfaces with the AngelScript engine and
 * implements the generic script handle "ref". Each zavScriptBinder call builds a text key for its
 * declaration and hands it to Register, which leaves out keys on the skip list, makes the engine
 * call and records a refusal instead of stopping. The skip list, the refused keys and the failure
 * count are shared by all binders, and BeginPass sets up the two lists before a pass.
 * zavRegisterEngineTypes then runs the groups in order of dependency. A zavScriptHandle holds one
 * counted reference to an object together with its type, and its assignments release the old
 * reference before taking the new one.
 */
#include "script/objectTypes.h"

#include <cstring>
#include <string>

#include "core/fatal.h"
#include "game/base/gameObject.h"
#include "platform/system.h"
#include "script/scriptSystem.h"

namespace {
// Adds up over passes: BeginPass leaves it alone and ResetFailures clears it.
int s_failures = 0;

// Handles on the script stack are only 4-byte aligned.
void *LoadPointer(const void *address) {
    void *p = nullptr;
    std::memcpy(&p, address, sizeof(p));
    return p;
}

void StorePointer(void *address, void *p) { std::memcpy(address, &p, sizeof(p)); }
}  // namespace

// --- zavScriptBinder ---

namespace {
// Both lists hold keys in the form Register receives them, such as "method ref: void
// opCast(?&out)", so the refusals of one pass can serve as skip entries for another.
zavArray<zavStr> s_skip;
zavArray<zavStr> s_refused;

const char *ResultName(int result) {
    switch (result) {
        case asINVALID_ARG:
            return "invalid argument";
        case asNOT_SUPPORTED:
            return "not supported";
        case asINVALID_NAME:
            return "invalid name";
        case asNAME_TAKEN:
            return "name taken";
        case asINVALID_DECLARATION:
            return "invalid declaration";
        case asINVALID_OBJECT:
            return "invalid object";
        case asINVALID_TYPE:
            return "invalid type";
        case asALREADY_REGISTERED:
            return "already registered";
        case asWRONG_CONFIG_GROUP:
            return "wrong configuration group";
        case asWRONG_CALLING_CONV:
            return "wrong calling convention";
        case asILLEGAL_BEHAVIOUR_FOR_TYPE:
            return "behaviour not allowed for the type";
        default:
            return "refused";
    }
}

// False when what is left out of this pass; else registers it through call
// and reports a refusal.
template <typename Call>
void Register(const std::string &what, Call call) {
    // The whole key must match, including its kind and the exact spelling of the declaration. A
    // skipped entry is neither counted nor added to the refused list, so Refused() holds just the
    // new refusals of the current pass.
    for (const zavStr &s : s_skip) {
        if (std::strcmp(s.c_str(), what.c_str()) == 0) {
            return;
        }
    }
    // The call runs before Register returns, which is why the callers' lambdas may capture their
    // arguments by reference.
    const int result = call();
    // AngelScript reports errors as negative numbers; zero and above mean success and may be an
    // id.
    if (result >= 0) {
        return;
    }
    s_failures++;
    s_refused.Push(zavStr(what.c_str()));
    // The refusal is already recorded at this point, so without a system object only the warning
    // is lost.
    if (sys) {
        sys->Warning("Script registration refused (%s): %s; scripts that use it will not build\n", ResultName(result),
                     what.c_str());
    }
}

// A declaration's name with the engine's default namespace before it.
std::string Scoped(asIScriptEngine *engine, const char *decl) {
    // The prefix goes before the whole declaration, return type included: in namespace "A", "int
    // F()" becomes "A::int F()". The text serves as a key and in the warning, and is not passed to
    // the engine.
    const char *ns = engine->GetDefaultNamespace();
    std::string out = ns && *ns ? std::string(ns) + "::" : std::string();
    return out + (decl ? decl : "");
}
}  // namespace

bool zavScriptGone(const zavGameObject *obj) {
    // Null is reported as not gone and raises no exception, so the caller has to deal with null
    // itself.
    if (obj == nullptr || !obj->IsReleased()) {
        return false;
    }
    // The exception ends the running script once the native function returns, so the caller should
    // return at once on true. Outside a script call there is no active context and the result is
    // the only signal.
    if (asIScriptContext *ctx = asGetActiveContext()) {
        ctx->SetException("The actor has left the world");
    }
    return true;
}

// The engine pointer is taken once here, so the script manager must have its engine before a
// binder is made.
zavScriptBinder::zavScriptBinder() : m_engine(scriptManager.Engine()) {}

int zavScriptBinder::Failures() { return s_failures; }

void zavScriptBinder::ResetFailures() { s_failures = 0; }

void zavScriptBinder::BeginPass(const zavArray<zavStr> &skip) {
    // Copied before the reset because skip may be the list that Refused() returned; the other
    // order would empty it first.
    s_skip = skip;
    s_refused.Reset();
}

const zavArray<zavStr> &zavScriptBinder::Refused() { return s_refused; }

void zavScriptBinder::ObjectType(const char *name, int size, asDWORD flags) {
    Register("type " + Scoped(m_engine, name), [&] { return m_engine->RegisterObjectType(name, size, flags); });
}

void zavScriptBinder::Behaviour(const char *type, asEBehaviours behaviour, const char *decl, const asSFuncPtr &func,
                                asDWORD callConv) {
    // The declaration is part of the key because one type can have several behaviours of the same
    // kind, as the three constructors of "ref" do.
    Register(std::string("behaviour ") + type + " #" + std::to_string(behaviour) + ": " + decl,
             [&] { return m_engine->RegisterObjectBehaviour(type, behaviour, decl, func, callConv); });
}

void zavScriptBinder::Method(const char *type, const char *decl, const asSFuncPtr &method) {
    MethodConv(type, decl, method, asCALL_THISCALL);
}

void zavScriptBinder::Method(const char *type, const char *decl, const asSFuncPtr &method, const char *help) {
    MethodConv(type, decl, method, asCALL_THISCALL, help);
}

void zavScriptBinder::MethodConv(const char *type, const char *decl, const asSFuncPtr &func, asDWORD callConv,
                                 const char *help) {
    // Stays -1 when Register skips the method and becomes negative on a refusal, so help is
    // attached only to a method that was really registered.
    int id = -1;
    Register(std::string("method ") + type + ": " + decl,
             [&] { return id = m_engine->RegisterObjectMethod(type, decl, func, callConv); });
    asIScriptFunction *f = id >= 0 ? m_engine->GetFunctionById(id) : nullptr;
    if (f != nullptr) {
        // The engine stores the bare pointer and does not copy the text, so help must live as long
        // as the function, as a string literal does.
        f->SetUserData(const_cast<char *>(help), SCRIPT_HELP_KEY);
    }
}

void zavScriptBinder::MethodConv(const char *type, const char *decl, const asSFuncPtr &func, asDWORD callConv) {
    Register(std::string("method ") + type + ": " + decl,
             [&] { return m_engine->RegisterObjectMethod(type, decl, func, callConv); });
}

void zavScriptBinder::Property(const char *type, const char *decl, int byteOffset) {
    Register(std::string("property ") + type + ": " + decl,
             [&] { return m_engine->RegisterObjectProperty(type, decl, byteOffset); });
}

void zavScriptBinder::GlobalFunction(const char *decl, const asSFuncPtr &func, asDWORD callConv) {
    Register("function " + Scoped(m_engine, decl),
             [&] { return m_engine->RegisterGlobalFunction(decl, func, callConv); });
}

// Scripts read and write the variable directly at this address, so it must outlive the engine's
// use of it.
void zavScriptBinder::GlobalProperty(const char *decl, void *address) {
    Register("global " + Scoped(m_engine, decl), [&] { return m_engine->RegisterGlobalProperty(decl, address); });
}

void zavScriptBinder::Enum(const char *name) {
    Register("enum " + Scoped(m_engine, name), [&] { return m_engine->RegisterEnum(name); });
}

// The enum itself must be registered first, or the engine refuses the value.
void zavScriptBinder::EnumValue(const char *enumName, const char *name, int value) {
    Register("enum value " + Scoped(m_engine, enumName) + "::" + name,
             [&] { return m_engine->RegisterEnumValue(enumName, name, value); });
}

void zavScriptBinder::Interface(const char *name) {
    Register("interface " + Scoped(m_engine, name), [&] { return m_engine->RegisterInterface(name); });
}

void zavScriptBinder::InterfaceMethod(const char *name, const char *decl) {
    Register(std::string("interface method ") + name + ": " + decl,
             [&] { return m_engine->RegisterInterfaceMethod(name, decl); });
}

// The engine keeps the pointer to the factory, so the object has to stay alive as long as the
// engine uses it.
void zavScriptBinder::StringFactory(const char *type, asIStringFactory *factory) {
    Register(std::string("string factory ") + type, [&] { return m_engine->RegisterStringFactory(type, factory); });
}

zavScriptNamespace::zavScriptNamespace(const char *name) { scriptManager.Engine()->SetDefaultNamespace(name); }

// Goes back to the global namespace, not to the one set before, so these scopes must not be
// nested.
zavScriptNamespace::~zavScriptNamespace() { scriptManager.Engine()->SetDefaultNamespace(""); }

// --- zavScriptHandle ---

zavScriptHandle::zavScriptHandle(const zavScriptHandle &other)
    : m_reserved(other.m_reserved), m_object(other.m_object), m_type(other.m_type) {
    // The copy shares the object but owns a reference of its own, which its destructor gives back.
    AddRefHandle();
}

zavScriptHandle::~zavScriptHandle() { ReleaseHandle(); }

zavScriptHandle &zavScriptHandle::operator=(const zavScriptHandle &other) {
    // Also covers self-assignment, where ReleaseHandle would clear the fields before they are
    // copied.
    if (m_object == other.m_object) {
        return *this;
    }
    ReleaseHandle();
    m_reserved = other.m_reserved;
    m_object = other.m_object;
    m_type = other.m_type;
    AddRefHandle();
    return *this;
}

void zavScriptHandle::AddRefHandle() {
    asIScriptEngine *engine = scriptManager.Engine();
    // An empty handle, or one without a type, has nothing to count.
    if (m_object && m_type && engine) {
        engine->AddRefScriptObject(m_object, m_type);
    }
}

void zavScriptHandle::ReleaseHandle() {
    if (m_object && m_type) {
        asIScriptEngine *engine = scriptManager.Engine();
        // Without an engine the reference cannot be given back, but the fields are still cleared.
        if (engine) {
            engine->ReleaseScriptObject(m_object, m_type);
        }
        // Clearing the fields makes a second release do nothing, so the destructor can follow an
        // earlier release.
        m_reserved = nullptr;
        m_object = nullptr;
        m_type = nullptr;
    }
}

// Takes a new reference and leaves the caller's own untouched. Setting the object already held
// changes neither the count nor the type.
void zavScriptHandle::Set(void *object, asITypeInfo *type) {
    if (object == m_object) {
        return;
    }
    // Must come before the new values are stored, because it releases through the fields and then
    // clears them.
    ReleaseHandle();
    m_object = object;
    m_type = type;
    AddRefHandle();
}

zavScriptHandle &zavScriptHandle::Assign(void *ref, int typeId) {
    // Type id 0 is what the engine passes for the null literal.
    if (typeId == 0) {
        // null
        if (m_object) {
            ReleaseHandle();
            m_object = nullptr;
            m_type = nullptr;
        }
        return *this;
    }
    // For a handle type, ref is the address of the handle, so the object pointer is loaded from
    // there; for any other type, ref is the object itself. The flag is removed so that the lookup
    // below finds the object's type.
    if (typeId & asTYPEID_OBJHANDLE) {
        ref = ref ? LoadPointer(ref) : nullptr;
        typeId &= ~asTYPEID_OBJHANDLE;
    }
    Set(ref, scriptManager.Engine()->GetTypeInfoById(typeId));
    return *this;
}

bool zavScriptHandle::Equals(const zavScriptHandle &other) const {
    return m_reserved == other.m_reserved && m_object == other.m_object && m_type == other.m_type;
}

// Compares addresses alone, unlike Equals, which also compares the type. The null literal
// therefore equals an empty handle.
bool zavScriptHandle::EqualsAny(void *ref, int typeId) const {
    if (typeId == 0) {
        ref = nullptr;
    } else if ((typeId & asTYPEID_OBJHANDLE) && ref) {
        ref = LoadPointer(ref);
    }
    return ref == m_object;
}

// Leaves in out either null or an object with a reference added for the receiving script handle,
// which the script later releases.
void zavScriptHandle::Cast(void **out, int typeId) {
    if (!out) {
        return;
    }
    if (!m_type) {
        StorePointer(out, nullptr);
        return;
    }
    zavCheck(typeId & asTYPEID_OBJHANDLE);
    asIScriptEngine *engine = scriptManager.Engine();
    asITypeInfo *requested = engine->GetTypeInfoById(typeId & ~asTYPEID_OBJHANDLE);
    // Written first so that each failing path below leaves null behind.
    StorePointer(out, nullptr);
    if (requested == m_type) {
        // For function handles the stored function's signature is checked against the requested id
        // as well; a mismatch leaves null.
        if (m_type->GetFlags() & asOBJ_FUNCDEF) {
            asIScriptFunction *function = static_cast<asIScriptFunction *>(m_object);
            if (!function || !function->IsCompatibleWithTypeId(typeId)) {
                return;
            }
        }
        // The script's handle and this one each own a reference, so without this call the object
        // would be released once too often.
        engine->AddRefScriptObject(m_object, m_type);
        StorePointer(out, m_object);
        return;
    }
    // Only instances of script classes can be cast to another type. Application types have to
    // match exactly, which was handled above.
    if (requested && (m_type->GetFlags() & asOBJ_SCRIPT_OBJECT)) {
        // Takes a reference of its own when the instance is of, or
        // implements, the requested type.
        void *cast = nullptr;
        if (engine->RefCastObject(m_object, m_type, requested, &cast, false) >= 0 && cast) {
            StorePointer(out, cast);
        }
    }
}

namespace {

void Handle_Construct(zavScriptHandle *self) {
    if (self) {
        // The engine supplies raw memory, so the object is built in place; Handle_Destruct ends
        // its life without freeing that memory.
        new (self) zavScriptHandle();
    }
}

void Handle_CopyConstruct(zavScriptHandle *self, const zavScriptHandle &other) {
    if (self) {
        new (self) zavScriptHandle(other);
    }
}

void Handle_ConstructAny(zavScriptHandle *self, void *ref, int typeId) {
    if (self) {
        // Assign reads the current object and may release it, so the handle has to be a valid
        // empty one before the value is assigned.
        new (self) zavScriptHandle();
        self->Assign(ref, typeId);
    }
}

void Handle_Destruct(zavScriptHandle *self) {
    if (self) {
        self->~zavScriptHandle();
    }
}

}  // namespace

void RegisterScriptHandle() {
    zavScriptBinder b;
    // The type comes first, since the engine refuses behaviours and methods of a type it does not
    // know.
    b.ObjectType("ref", sizeof(zavScriptHandle), zavScriptTypeFlags<zavScriptHandle>(STK_HANDLE));
    b.Behaviour("ref", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Handle_Construct), asCALL_CDECL_OBJFIRST);
    b.Behaviour("ref", asBEHAVE_CONSTRUCT, "void f(const ref &in)", asFUNCTION(Handle_CopyConstruct),
                asCALL_CDECL_OBJFIRST);
    // The "?" parameter accepts any type and reaches the native function as two arguments, a
    // pointer and a type id, which is why Handle_ConstructAny, Assign, EqualsAny and Cast take
    // that pair.
    b.Behaviour("ref", asBEHAVE_CONSTRUCT, "void f(const ?&in)", asFUNCTION(Handle_ConstructAny),
                asCALL_CDECL_OBJFIRST);
    b.Behaviour("ref", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Handle_Destruct), asCALL_CDECL_OBJFIRST);
    // The reference cast behaviour of older engines is the method opCast.
    b.Method("ref", "void opCast(?&out)", asMETHOD(zavScriptHandle, Cast));
    b.Method("ref", "ref &opAssign(const ref &in)",
             asMETHODPR(zavScriptHandle, operator=, (const zavScriptHandle &), zavScriptHandle &));
    b.Method("ref", "ref &opAssign(const ?&in)", asMETHOD(zavScriptHandle, Assign));
    b.Method("ref", "bool opEquals(const ref &in) const", asMETHOD(zavScriptHandle, Equals));
    b.Method("ref", "bool opEquals(const ?&in) const", asMETHOD(zavScriptHandle, EqualsAny));
}

// --- Script object interfaces ---

void RegisterScriptObjectInterface() {
    zavScriptBinder b;
    // A script class that implements an interface must define all its methods, so adding one here
    // stops existing classes from building until they have it.
    b.Interface("ScriptObject");
    b.InterfaceMethod("ScriptObject", "void OnTick(void)");
    b.InterfaceMethod("ScriptObject", "void OnSpawn(void)");
}

void RegisterScriptObjectWeaponInterface() {
    zavScriptBinder b;
    b.Interface("ScriptObjectWeapon");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnBeginFire(void)");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnFire(void)");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnEndFire(void)");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnLower(void)");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnRaise(void)");
    b.InterfaceMethod("ScriptObjectWeapon", "void OnHoldster(void)");
}

void RegisterScriptObjectPlayerInterface() {
    zavScriptBinder b;
    // Has no methods, so a script class can implement it without defining anything.
    b.Interface("ScriptObjectPlayer");
}

// Works with the skip list of the last BeginPass. A refusal does not stop the run, but when a type
// is refused, later declarations that name it are refused too.
void zavRegisterEngineTypes() {
    // Each group names types of the groups before it.
    RegisterScriptArray();
    RegisterScriptHandle();
    RegisterStringType();
    RegisterSystemType();
    RegisterVectorType();
    RegisterMathFunctions();
    RegisterQuaternionType();
    RegisterAngleType();
    RegisterDictionaryTypes();
    RegisterSelectionListTypes();
    RegisterActorTypes();
    RegisterGameTypes();
    RegisterScriptObjectInterface();
    RegisterScriptObjectWeaponInterface();
    RegisterScriptObjectPlayerInterface();
}
