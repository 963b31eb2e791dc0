#include "script/scriptObject.h"

#include <vector>

#include "core/fatal.h"
#include "framework/dict.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/runState.h"
#include "game/gameLocal.h"
#include "platform/system.h"
#include "script/scriptNames.h"
#include "script/scriptSystem.h"

const char *const g_scriptCallbackDecls[SOC_NUM_CALLBACKS] = {
    "void OnTick(void)",
    "void OnBeginLevel(void)",
    "void OnPostBeginLevel(void)",
    "void OnEndLevel(void)",
    "void OnSpawn(void)",
    "void OnActivate(void)",
    "void OnDeactivate(void)",
    "void OnDamage(zActor@, zDictMem@, const int)",
    "void OnDeath(zActor@, zDictMem@)",
    "void OnSleep(void)",
    "void OnWake(void)",
    "void OnTouch(zActor@)",
    "void OnRestore(void)",
    "void OnCollide(zCModel@)",
};

const char *const g_scriptWeaponCallbackDecls[SOW_NUM_CALLBACKS] = {
    "void OnBeginFire(void)", "void OnFire(void)",  "void OnEndFire(void)",
    "void OnLower(void)",     "void OnRaise(void)", "void OnHoldster(void)",
};

const char *const g_scriptPlayerCallbackDecls[SOP_NUM_CALLBACKS] = {
    "void OnPickup(zActor@)",
    "void OnArmorDamage(zActor@, zDictMem@, const int)",
    "void OnEnterWater(void)",
};

namespace {

asIScriptContext *MainContext() { return scriptManager.Context(); }

// Undoes PushState on the main context when the state before was a running call.
void PopMainState(int previousState) {
    if (previousState == asEXECUTION_ACTIVE) {
        MainContext()->PopState();
    }
}

// The calls prepared and not yet popped, innermost last: the context each
// runs on and its instance. Each call keeps a reference of its own to the
// instance: a callback may remove its actor, and the script object with it,
// while the instance's method still runs.
struct call_s {
    asIScriptContext *ctx;
    asIScriptObject *instance;
    int previousState;  // of the main context when the call is on it
};
std::vector<call_s> s_calls;

// Prepares function on its own context, or nested on the main one when that
// is busy; the main context's previous state, or -1 when nothing was prepared.
int PrepareCall(asIScriptFunction *function, asIScriptObject *instance) {
    if (!function || !MainContext()) {
        return -1;
    }
    asIScriptContext *ctx = scriptManager.FunctionContext(function);
    int state = asEXECUTION_UNINITIALIZED;
    if (ctx == nullptr) {
        ctx = MainContext();
        state = ctx->GetState();
        if (state == asEXECUTION_ACTIVE) {
            ctx->PushState();
        }
    }
    if (ctx->Prepare(function) != 0) {
        if (ctx == MainContext()) {
            PopMainState(state);
        }
        return -1;
    }
    if (instance) {
        ctx->SetObject(instance);
        instance->AddRef();
    }
    s_calls.push_back({ctx, instance, state});
    return state;
}

asIScriptContext *CallContext() { return s_calls.empty() ? MainContext() : s_calls.back().ctx; }

// A method whose code is only line and JIT cues before its return: calling
// it changes nothing. False when its code cannot be read.
bool DoesNothing(asIScriptFunction *method) {
    asUINT length = 0;
    const asDWORD *code = method != nullptr ? method->GetByteCode(&length) : nullptr;
    if (code == nullptr) {
        return false;
    }
    for (asUINT at = 0; at < length;) {
        const asEBCInstr op = static_cast<asEBCInstr>(*reinterpret_cast<const asBYTE *>(&code[at]));
        if (op == asBC_RET) {
            return true;
        }
        if (op != asBC_SUSPEND && op != asBC_JitEntry) {
            return false;
        }
        at += static_cast<asUINT>(asBCTypeSize[asBCInfo[op].type]);
    }
    return false;
}

}  // namespace

const zavDict *zavScriptObjectGameLocal::AnimActionDef(int actionId) {
    return gameDefs.AnimActionDefs().GetEntry(actionId);
}

int zavScriptObjectGameLocal::GameState() { return runState.GameState(); }

void zavScriptObjectGameLocal::EnableCheats() { runState.EnableCheats(); }

zavScriptGameHooks *ScriptGameHooks() { return scriptManager.GameHooks(); }

// --- Construction ---

zavScriptObject::zavScriptObject()
    : m_callbacks(), m_type(nullptr), m_instance(nullptr), m_module(nullptr), m_generation(0) {}

zavScriptObject::~zavScriptObject() {
    if (!EngineAlive()) {
        m_handle.Forget();
    }
}

void zavScriptObject::Dispose() {
    m_bDisposed = true;
    if (m_scriptRefs == 0) {
        delete this;
    }
}

void zavScriptObject::ReleaseScriptRef() {
    if (m_scriptRefs > 0 && --m_scriptRefs == 0 && m_bDisposed) {
        delete this;
    }
}

bool zavScriptObject::EngineAlive() const {
    return scriptManager.Engine() && scriptManager.EngineGeneration() == m_generation;
}

int zavScriptObject::HandleOffset() {
    // Measured on a real object: the engine's asOFFSET reaches through a made-up
    // address, which a sanitizer's type check of this polymorphic class reads.
    const zavScriptObject probe;
    return static_cast<int>(reinterpret_cast<const char *>(&probe.m_handle) - reinterpret_cast<const char *>(&probe));
}

// --- Start-up of one object ---

void zavScriptObject::Init(const zavStr &className) { InitKind(className, "zActor@"); }

void zavScriptObject::InitKind(const zavStr &className, const char *ownerHandle) {
    if (!Spawn(className)) {
        return;
    }
    CreateInstance(scriptManager.Engine()->GetTypeIdByDecl(ownerHandle));
    CacheCallbacks();
}

namespace {

// The type id of the interactions' and animation actions' first parameter.
int ActorHandle() { return scriptManager.Engine()->GetTypeIdByDecl("zActor@"); }

// "defs/actors/x.txt, definition grunt" of the actor's definition, for a warning.
zavStr DefinitionPlace(zavActor *owner) {
    const zavDict *def = owner != nullptr ? owner->Definition() : nullptr;
    if (def == nullptr) {
        return zavStr("no definition");
    }
    for (const zavDefManager *defs : {&gameDefs.ActorDefs(), &gameDefs.WeaponDefs()}) {
        if (const char *name = defs->NameOf(def)) {
            const char *file = defs->FileOf(name);
            return zavStr(zavStr::Format("%s, definition %s", file != nullptr ? file : "no file", name));
        }
    }
    return zavStr("a definition of no file");
}

}  // namespace

bool zavScriptObject::Spawn(const zavStr &className) {
    // The class comes from a definition a mod may ship without the scripts
    // that hold it (another mod's scripts/main.txt won): the actor goes on
    // without a script object.
    m_module = scriptManager.CoreModule();
    if (!m_module) {
        sys->Warning("zavScriptObject::Spawn: no core scripts to make %s from; the actor has no script\n",
                     className.c_str());
        return false;
    }
    // The class is looked up by name: the library's declaration parser
    // stops the game on some texts and hangs on others.
    if (!zavScriptIsName(className.c_str())) {
        sys->Warning("zavScriptObject::Spawn: %s: scriptClass \"%s\" is not a class name; the actor has no script\n",
                     DefinitionPlace(Owner()).c_str(), zavScriptShownName(className.c_str()).c_str());
        return false;
    }
    m_type = zavScriptTypeByName(m_module, className.c_str());
    if (!m_type) {
        sys->Warning("zavScriptObject::Spawn: the core scripts hold no class %s (%s); the actor has no script\n",
                     className.c_str(), DefinitionPlace(Owner()).c_str());
        return false;
    }
    m_className = className;
    return true;
}

bool zavScriptObject::CreateInstance(int ownerTypeId) {
    // Only a script class gives a script object; a registered type of that
    // name would be handled as one otherwise.
    if (!m_type) {
        return false;
    }
    // A class of another kind (a weapon's class on an actor, an actor's on a
    // weapon) or one without the constructor gets no instance: say so.
    asIScriptFunction *factory =
        (m_type->GetFlags() & asOBJ_SCRIPT_OBJECT) ? zavScriptFactoryWith(m_type, {ownerTypeId}) : nullptr;
    if (!factory) {
        const char *owner = scriptManager.Engine()->GetTypeDeclaration(ownerTypeId);
        sys->Warning("zavScriptObject::Spawn: class %s has no constructor taking a %s (%s); the actor has no script\n",
                     m_className.c_str(), owner != nullptr ? owner : "?", DefinitionPlace(Owner()).c_str());
        return false;
    }
    asIScriptContext *ctx = MainContext();
    if (!ctx) {
        return false;
    }
    const int state = ctx->GetState();
    if (state == asEXECUTION_ACTIVE) {
        ctx->PushState();
    }
    if (ctx->Prepare(factory) != 0) {
        PopMainState(state);
        return false;
    }
    ctx->SetArgObject(0, Owner());
    // A factory that fails leaves the object without an instance: its
    // callbacks are then not called.
    const int result = scriptManager.RunContext(ctx);
    asIScriptObject *instance = nullptr;
    if (result == asEXECUTION_FINISHED) {
        instance = *static_cast<asIScriptObject **>(ctx->GetAddressOfReturnValue());
    }
    if (instance) {
        if (m_instance && EngineAlive()) {
            m_instance->Release();
        }
        instance->AddRef();
        m_instance = instance;
        m_generation = scriptManager.EngineGeneration();
        m_handle.Set(instance, m_type);
    }
    PopMainState(state);
    return instance != nullptr;
}

void zavScriptObject::CacheCallbacks() {
    for (int i = 0; i < SOC_NUM_CALLBACKS; i++) {
        m_callbacks[i] = m_type ? m_type->GetMethodByDecl(g_scriptCallbackDecls[i], true) : nullptr;
    }
    m_bTickIdle = m_callbacks[SOC_ONTICK] == nullptr ||
                  DoesNothing(m_type->GetMethodByDecl(g_scriptCallbackDecls[SOC_ONTICK], false));
}

void zavScriptObject::ReleaseInstance() {
    if (!EngineAlive()) {
        // The engine that made the instance is gone, and the instance with it.
        m_instance = nullptr;
        m_handle.Forget();
        return;
    }
    if (m_instance) {
        m_instance->Release();
        m_instance = nullptr;
    }
    m_handle.ReleaseHandle();
    m_handle.Forget();
}

// --- Calls ---

int zavScriptObject::PrepareFunction(asIScriptFunction *method) {
    if (!method || !m_instance || !EngineAlive()) {
        return -1;
    }
    return PrepareCall(method, m_instance);
}

int zavScriptObject::PrepareFunctionByDecl(const char *declaration) {
    if (!m_instance || !m_type || !declaration || !EngineAlive()) {
        return -1;
    }
    return PrepareFunction(m_type->GetMethodByDecl(declaration, true));
}

void zavScriptObject::SetArgObject(int index, void *object) {
    CallContext()->SetArgObject(static_cast<asUINT>(index), object);
}

void zavScriptObject::SetArgFloat(int index, float value) {
    CallContext()->SetArgFloat(static_cast<asUINT>(index), value);
}

void zavScriptObject::SetArgByte(int index, uint8_t value) {
    CallContext()->SetArgByte(static_cast<asUINT>(index), value);
}

void zavScriptObject::SetArgInt(int value) { CallContext()->SetArgDWord(2, static_cast<asDWORD>(value)); }

bool zavScriptObject::ExecuteFunction(int) {
    if (s_calls.empty()) {
        return false;
    }
    const int result = scriptManager.RunContext(s_calls.back().ctx);
    call_s &call = s_calls.back();
    if (call.instance) {
        call.instance->Release();
        call.instance = nullptr;
    }
    return result == asEXECUTION_FINISHED;
}

void zavScriptObject::PopState(int) {
    if (s_calls.empty()) {
        return;
    }
    const call_s call = s_calls.back();
    s_calls.pop_back();
    if (call.instance) {
        call.instance->Release();
    }
    if (call.ctx == MainContext()) {
        PopMainState(call.previousState);
    }
}

void zavScriptObject::GetReturnInt(int previousState, int &out) {
    out = static_cast<int>(CallContext()->GetReturnDWord());
    PopState(previousState);
}

void zavScriptObject::GetReturnByte(int previousState, uint8_t &out) {
    out = CallContext()->GetReturnByte();
    PopState(previousState);
}

void zavScriptObject::GetReturnBool(int previousState, bool &out) {
    out = CallContext()->GetReturnByte() == 1;
    PopState(previousState);
}

void zavScriptObject::GetReturnFloat(int previousState, float &out) {
    out = CallContext()->GetReturnFloat();
    PopState(previousState);
}

void zavScriptObject::GetReturnAddress(int previousState, void *&out) {
    out = CallContext()->GetAddressOfReturnValue();
    PopState(previousState);
}

bool zavScriptObject::CallFunction(asIScriptFunction *method) {
    const int state = PrepareFunction(method);
    if (state == -1) {
        return false;
    }
    // Nothing of this object is touched from here: the call may have removed it.
    ExecuteFunction(state);
    PopState(state);
    return true;
}

void zavScriptObject::CallIndexedMethod() { CallFunction(m_type ? m_type->GetMethodByIndex(2, true) : nullptr); }

void zavScriptObject::CallWithObject(asIScriptFunction *method, void *object) {
    const int state = PrepareFunction(method);
    if (state == -1) {
        return;
    }
    SetArgObject(0, object);
    ExecuteFunction(state);
    PopState(state);
}

void zavScriptObject::CallDamage(asIScriptFunction *method, zavActor *instigator, zavDict *def, int amount) {
    const int state = PrepareFunction(method);
    if (state == -1) {
        return;
    }
    SetArgObject(0, instigator);
    SetArgObject(1, def);
    SetArgInt(amount);
    ExecuteFunction(state);
    PopState(state);
}

bool zavScriptObject::CallAnimAction(const animAction_s &action, zavActor * /*owner*/) {
    asIScriptFunction *method = nullptr;
    for (unsigned i = 0; i < m_animActions.Length(); i++) {
        if (m_animActions[i].actionId == action.type) {
            method = m_animActions[i].method;
            break;
        }
    }
    if (!method) {
        const zavDict *def = ScriptGameHooks()->AnimActionDef(action.type);
        zavStr name;
        if (!def || !def->GetString("decl", name) || !m_type) {
            return false;
        }
        const int f = asTYPEID_FLOAT;
        method = zavScriptMethodByName(m_type, name.c_str(), asTYPEID_VOID, {ActorHandle(), f, f, f, f});
        if (!method) {
            return false;
        }
        m_animActions.Push({method, action.type});
    }
    const int state = PrepareFunction(method);
    if (state != -1) {
        SetArgObject(0, Owner());
        for (int i = 0; i < 4; i++) {
            SetArgFloat(i + 1, action.args[i]);
        }
        ExecuteFunction(state);
        PopState(state);
    }
    return true;
}

// --- The actor's callbacks ---

// Called for every actor on every tick: a class whose OnTick does nothing
// costs no call.
void zavScriptObject::OnTick() {
    if (!m_bTickIdle) {
        CallFunction(m_callbacks[SOC_ONTICK]);
    }
}
void zavScriptObject::OnBeginLevel() { CallFunction(m_callbacks[SOC_ONBEGINLEVEL]); }
void zavScriptObject::OnSpawn() { CallFunction(m_callbacks[SOC_ONSPAWN]); }
void zavScriptObject::OnPostBeginLevel() { CallFunction(m_callbacks[SOC_ONPOSTBEGINLEVEL]); }
void zavScriptObject::OnEndLevel() { CallFunction(m_callbacks[SOC_ONENDLEVEL]); }
void zavScriptObject::OnActivate() { CallFunction(m_callbacks[SOC_ONACTIVATE]); }
void zavScriptObject::OnDeactivate() { CallFunction(m_callbacks[SOC_ONDEACTIVATE]); }
void zavScriptObject::OnSleep() { CallFunction(m_callbacks[SOC_ONSLEEP]); }
void zavScriptObject::OnWake() { CallFunction(m_callbacks[SOC_ONWAKE]); }
void zavScriptObject::OnRestore() { CallFunction(m_callbacks[SOC_ONRESTORE]); }

void zavScriptObject::OnDamage(zavActor *instigator, zavDict *def, int amount) {
    CallDamage(m_callbacks[SOC_ONDAMAGE], instigator, def, amount);
}

void zavScriptObject::OnDeath(zavActor *killer, zavDict *def) {
    const int state = PrepareFunction(m_callbacks[SOC_ONDEATH]);
    if (state == -1) {
        return;
    }
    SetArgObject(0, killer);
    SetArgObject(1, def);
    ExecuteFunction(state);
    PopState(state);
}

void zavScriptObject::OnTouch(zavActor *toucher) { CallWithObject(m_callbacks[SOC_ONTOUCH], toucher); }

void zavScriptObject::OnCollide(zavCModel *cmodel) { CallWithObject(m_callbacks[SOC_ONCOLLIDE], cmodel); }

void *zavScriptObject::FindModuleFunction(const char *name) {
    if (!m_module || !name || !EngineAlive()) {
        return nullptr;
    }
    const int f = asTYPEID_FLOAT;
    return zavScriptFunctionByName(m_module, name, asTYPEID_VOID, {ActorHandle(), f, f, f, f});
}

bool zavScriptObject::CallModuleFunction(void *function, zavActor *actor, float a, float b, float c, float d) {
    if (!function || !EngineAlive()) {
        return false;
    }
    const int state = PrepareCall(static_cast<asIScriptFunction *>(function), nullptr);
    if (state == -1) {
        return false;
    }
    SetArgObject(0, actor);
    SetArgFloat(1, a);
    SetArgFloat(2, b);
    SetArgFloat(3, c);
    SetArgFloat(4, d);
    ExecuteFunction(state);
    PopState(state);
    return true;
}

// --- Weapon kind ---

zavScriptObjectWeapon::zavScriptObjectWeapon() : m_weaponCallbacks() {}

void zavScriptObjectWeapon::Init(const zavStr &className) {
    InitKind(className, "zWeapon@");
    for (int i = 0; i < SOW_NUM_CALLBACKS; i++) {
        m_weaponCallbacks[i] = m_type ? m_type->GetMethodByDecl(g_scriptWeaponCallbackDecls[i], true) : nullptr;
    }
}

void zavScriptObjectWeapon::OnBeginFire() { CallFunction(m_weaponCallbacks[SOW_ONBEGINFIRE]); }
void zavScriptObjectWeapon::OnFire() { CallFunction(m_weaponCallbacks[SOW_ONFIRE]); }
void zavScriptObjectWeapon::OnEndFire() { CallFunction(m_weaponCallbacks[SOW_ONENDFIRE]); }
void zavScriptObjectWeapon::OnLower() { CallFunction(m_weaponCallbacks[SOW_ONLOWER]); }
void zavScriptObjectWeapon::OnRaise() { CallFunction(m_weaponCallbacks[SOW_ONRAISE]); }
void zavScriptObjectWeapon::OnHoldster() { CallFunction(m_weaponCallbacks[SOW_ONHOLDSTER]); }

// --- Player kind ---

zavScriptObjectPlayer::zavScriptObjectPlayer() : m_playerCallbacks() {}

void zavScriptObjectPlayer::Init(const zavStr &className) {
    InitKind(className, "zPuppet@");
    for (int i = 0; i < SOP_NUM_CALLBACKS; i++) {
        m_playerCallbacks[i] = m_type ? m_type->GetMethodByDecl(g_scriptPlayerCallbackDecls[i], true) : nullptr;
    }
}

void zavScriptObjectPlayer::OnPickup(zavActor *pickup) { CallWithObject(m_playerCallbacks[SOP_ONPICKUP], pickup); }

// A script exception is a warning and the call is given up: the damage
// still goes on.
bool zavScriptObjectPlayer::OnArmorDamage(zavActor *instigator, zavDict *def, int amount) {
    CallDamage(m_playerCallbacks[SOP_ONARMORDAMAGE], instigator, def, amount);
    return true;
}

void zavScriptObjectPlayer::OnEnterWater() { CallFunction(m_playerCallbacks[SOP_ONENTERWATER]); }
