// Script objects: one engine actor bound to one instance of a script class of
// the core module. The creating actor names the class (found by name, never
// parsed: a text that is not a name is a warning); the object makes the
// instance through the class's factory taking a zActor@, handing it the
// actor, looks the class's callbacks up once by declaration, and calls them
// for the actor. Callbacks the class lacks are simply not called.
//
//   zavScriptObject *so = new zavScriptObject;   // or the Weapon / Player kind
//   so->SetOwner(actor);
//   so->Init("Door");                            // a warning when Door is not a class
//   so->OnTick();
//   int st = so->PrepareFunctionByDecl("int Count(void)");   // a call by hand
//   int n = 0;
//   if (st != -1) {
//       if (zavScriptObject::ExecuteFunction(st)) zavScriptObject::GetReturnInt(st, n);
//       else zavScriptObject::PopState(st);
//   }
//   so->ReleaseInstance();                       // before Dispose, when the actor goes
//
// Scripts hold the object by counted handle (zScriptObject@): Dispose deletes
// it once the last of those goes; until then its obj handle is null.
//
// Actors reach the object through the zavActorScript interface of the game
// world; the script manager makes it (the game.scripts slot). Every call runs on
// the main context: a call made while a script runs nests inside it (state
// pushed and popped). A script exception, or a call past its budget, is a
// warning and the call is given up (see zavScriptManager). Main thread only.
#pragma once

#include "framework/array.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "script/objectTypes.h"
#include "script/scriptEngine.h"

class zavDict;
struct animAction_s;

// The cached callbacks of every script object, in their order.
enum zavScriptCallback {
    SOC_ONTICK,
    SOC_ONBEGINLEVEL,
    SOC_ONPOSTBEGINLEVEL,
    SOC_ONENDLEVEL,
    SOC_ONSPAWN,
    SOC_ONACTIVATE,
    SOC_ONDEACTIVATE,
    SOC_ONDAMAGE,
    SOC_ONDEATH,
    SOC_ONSLEEP,
    SOC_ONWAKE,
    SOC_ONTOUCH,
    SOC_ONRESTORE,
    SOC_ONCOLLIDE,
    SOC_NUM_CALLBACKS
};

// The extra callbacks of the weapon kind, in their order.
enum zavScriptWeaponCallback {
    SOW_ONBEGINFIRE,
    SOW_ONFIRE,
    SOW_ONENDFIRE,
    SOW_ONLOWER,
    SOW_ONRAISE,
    SOW_ONHOLDSTER,
    SOW_NUM_CALLBACKS
};

// The extra callbacks of the player kind, in their order.
enum zavScriptPlayerCallback { SOP_ONPICKUP, SOP_ONARMORDAMAGE, SOP_ONENTERWATER, SOP_NUM_CALLBACKS };

// Declarations the callbacks are looked up by.
extern const char *const g_scriptCallbackDecls[SOC_NUM_CALLBACKS];
extern const char *const g_scriptWeaponCallbackDecls[SOW_NUM_CALLBACKS];
extern const char *const g_scriptPlayerCallbackDecls[SOP_NUM_CALLBACKS];

class zavScriptObject : public zavActorScript {
public:
    zavScriptObject();
    // Gives back the handle's reference; the instance itself must have been
    // released by ReleaseInstance.
    ~zavScriptObject() override;
    zavScriptObject(const zavScriptObject &) = delete;
    zavScriptObject &operator=(const zavScriptObject &) = delete;

    // Spawns the class, creates the instance, caches the callbacks.
    virtual void Init(const zavStr &className);
    // Calls the class's method number 2 without arguments.
    virtual void CallIndexedMethod();
    // Runs the class's factory taking one parameter of that type id with the
    // owner; false when no instance came of it.
    virtual bool CreateInstance(int ownerTypeId);

    // Finds the class in the core module by name; a warning naming the
    // owner's definition when it is not a name, or the class or the module
    // is missing.
    bool Spawn(const zavStr &className);
    void CacheCallbacks();
    // Lets go of the instance and clears the handle (owner included).
    void ReleaseInstance() override;
    void Dispose() override;
    // The zScriptObject behaviours.
    void AddScriptRef() { m_scriptRefs++; }
    void ReleaseScriptRef();

    // --- Calls by hand, in this order: prepare, set arguments, execute, pop ---
    // The previous state of the main context, or -1 when nothing was prepared
    // (no method, no instance). A method runs on a context of its own (see
    // zavScriptManager::FunctionContext), nested on the main one when that is
    // busy.
    int PrepareFunction(asIScriptFunction *method);
    int PrepareFunctionByDecl(const char *declaration);
    // These work on the context of the innermost call prepared, not on the
    // object, so they stay safe when the call removed the object's actor
    // (and the object with it).
    static void SetArgObject(int index, void *object);
    static void SetArgFloat(int index, float value);
    static void SetArgByte(int index, uint8_t value);
    // Always argument 2: the amount of OnDamage and OnArmorDamage.
    static void SetArgInt(int value);
    // False when the call did not finish (an exception, its budget ran out);
    // the state is then still to be popped.
    static bool ExecuteFunction(int previousState);
    static void PopState(int previousState);
    // Result readers; each pops the pushed state itself.
    static void GetReturnInt(int previousState, int &out);
    static void GetReturnByte(int previousState, uint8_t &out);
    static void GetReturnBool(int previousState, bool &out);
    static void GetReturnFloat(int previousState, float &out);
    static void GetReturnAddress(int previousState, void *&out);
    // A call without arguments; false when nothing was called.
    bool CallFunction(asIScriptFunction *method);

    // --- zavActorScript ---
    void OnTick() override;
    void OnBeginLevel() override;
    void OnSpawn() override;
    void OnPostBeginLevel() override;
    void OnEndLevel() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDamage(zavActor *instigator, zavDict *def, int amount) override;
    void OnDeath(zavActor *killer, zavDict *def) override;
    void OnSleep() override;
    void OnWake() override;
    void OnTouch(zavActor *toucher) override;
    void OnRestore() override;
    void OnCollide(zavCModel *cmodel) override;
    void *FindModuleFunction(const char *declaration) override;
    bool CallModuleFunction(void *function, zavActor *actor, float a, float b, float c, float d) override;
    // Runs the class's method for an animation action the engine does not
    // handle itself with this object's owner: the method named by the action
    // definition's "decl" and taking (zActor@, four floats), cached per
    // action id. False when there is no such definition or method.
    bool CallAnimAction(const animAction_s &action, zavActor *owner) override;

    zavActor *Owner() const { return static_cast<zavActor *>(m_handle.Reserved()); }
    void SetOwner(zavActor *owner) { m_handle.SetReserved(owner); }
    asIScriptObject *Instance() const { return m_instance; }
    asITypeInfo *Type() const { return m_type; }
    asIScriptModule *Module() const { return m_module; }
    const zavStr &ClassName() const { return m_className; }
    asIScriptFunction *Callback(zavScriptCallback which) const { return m_callbacks[which]; }
    int NumCachedAnimActions() const { return static_cast<int>(m_animActions.Length()); }
    // The script-visible handle ("ref @obj" of zScriptObject): its reserved
    // word is the owner.
    zavScriptHandle &Handle() { return m_handle; }
    static int HandleOffset();

protected:
    // Init with the factory parameter "zActor@" or the kind's own.
    void InitKind(const zavStr &className, const char *ownerHandle);
    // A callback with one handle argument.
    void CallWithObject(asIScriptFunction *method, void *object);
    void CallDamage(asIScriptFunction *method, zavActor *instigator, zavDict *def, int amount);
    // Whether the instance still belongs to the running engine.
    bool EngineAlive() const;

    struct animActionMethod_s {
        asIScriptFunction *method;
        int actionId;
    };

    zavScriptHandle m_handle;  // owner, instance, type
    zavArray<animActionMethod_s> m_animActions;
    asIScriptFunction *m_callbacks[SOC_NUM_CALLBACKS];
    asITypeInfo *m_type;
    asIScriptObject *m_instance;
    asIScriptModule *m_module;
    zavStr m_className;
    // The engine generation the instance was made in.
    unsigned m_generation;
    // The class's OnTick is missing or does nothing: the tick makes no call.
    bool m_bTickIdle = true;
    // Script handles on the object, and whether its actor is done with it.
    int m_scriptRefs = 0;
    bool m_bDisposed = false;
};

// The player's weapons: factory "(zWeapon@)" and six more callbacks.
class zavScriptObjectWeapon : public zavScriptObject {
public:
    zavScriptObjectWeapon();
    void Init(const zavStr &className) override;

    void OnBeginFire() override;
    void OnFire() override;
    void OnEndFire() override;
    void OnLower() override;
    void OnRaise() override;
    void OnHoldster() override;

    asIScriptFunction *WeaponCallback(zavScriptWeaponCallback which) const { return m_weaponCallbacks[which]; }

private:
    asIScriptFunction *m_weaponCallbacks[SOW_NUM_CALLBACKS];
};

// The player's pawn: factory "(zPuppet@)" and three more callbacks.
class zavScriptObjectPlayer : public zavScriptObject {
public:
    zavScriptObjectPlayer();
    void Init(const zavStr &className) override;

    void OnPickup(zavActor *pickup) override;
    bool OnArmorDamage(zavActor *instigator, zavDict *def, int amount) override;
    void OnEnterWater() override;

    asIScriptFunction *PlayerCallback(zavScriptPlayerCallback which) const { return m_playerCallbacks[which]; }

private:
    asIScriptFunction *m_playerCallbacks[SOP_NUM_CALLBACKS];
};

// What script objects and the script console commands need of the game
// object; the script manager holds the game's (zavScriptObjectGameLocal).
class zavScriptGameHooks {
public:
    virtual ~zavScriptGameHooks() = default;
    // The game's animation-action definition of that id (its "decl" key
    // names the script method); null when there is none.
    virtual const zavDict *AnimActionDef(int actionId) = 0;
    // The game state (2 while a level runs); 0 before any.
    virtual int GameState() = 0;
    // Marks cheats as used (the game object's cheat marker).
    virtual void EnableCheats() = 0;
};

// The game object's answers.
class zavScriptObjectGameLocal final : public zavScriptGameHooks {
public:
    const zavDict *AnimActionDef(int actionId) override;
    int GameState() override;
    void EnableCheats() override;
};

// The script manager's (scriptManager.GameHooks()).
zavScriptGameHooks *ScriptGameHooks();
