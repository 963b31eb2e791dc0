// Script objects: instances made through the class factory with the owner,
// the cached callbacks and their arguments, the weapon and player kinds,
// nested callbacks, animation actions, calls by hand, the actors' creator
// and the fatal errors.
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "framework/dict.h"
#include "game/actors/puppet.h"
#include "game/animation/animation.h"
#include "game/player/playerWeapon.h"
#include "script/scriptLimits.h"
#include "script/scriptObject.h"
#include "scriptFixtures.h"
#include "support/scriptFakes.h"

namespace {

// Drives script objects from C++ and checks them through two channels: numbers the script passes
// to record(), which land in the shared s_objectRecorded, and script globals read back with
// Global(), GlobalInt() and GlobalHandle(). The script reaches back into C++ through native
// functions that act on the file-level target pointers, which is how nested calls and removal
// during a call are set up. The fixture resets those pointers, then starts the core scripts with
// the native functions and only then lets a test make its objects. A test sets the pointers it
// needs before it makes the call.
std::vector<int> &s_objectRecorded = ScriptRecorded();

// What the native test functions reach.
zavScriptObject *s_nestTarget = nullptr;
zavActor *s_nestInstigator = nullptr;
zavActor *s_removeTarget = nullptr;

// The amount is fixed at 77 on purpose: SelfNester nests only while its amount is below 3, so the
// call made from here runs once and does not recurse. With no target set, the function does
// nothing.
void Nest() {
    if (s_nestTarget) {
        s_nestTarget->OnDamage(s_nestInstigator, nullptr, 77);
    }
}

// A target apart from s_nestTarget, because this one is reached through OnTick, where Boom raises
// its exception, and not through OnDamage.
zavScriptObject *s_tickTarget = nullptr;
void NestTick() {
    if (s_tickTarget) {
        s_tickTarget->OnTick();
    }
}

// The contexts the script's where() ran on, in order.
std::vector<asIScriptContext *> s_contexts;
// The engine's active context is the one running the script code that made this call, so the entry
// pushed identifies the context of the calling method and not of some outer one.
void Where() { s_contexts.push_back(asGetActiveContext()); }

// Meant to be called by a method of the very actor it removes, so the actor's script object goes
// while its own method is still on the script stack.
void RemoveTarget() {
    if (s_removeTarget) {
        s_removeTarget->Remove();
    }
}

// Animation-action definitions by id.
class TestHooks : public zavFakeScriptGameHooks {
public:
    // Counts a lookup before searching, so misses count too; an unchanged count after a call
    // therefore means the definition was not asked for at all. The pointer returned points into
    // defs, so adding another definition may invalidate it: fill defs first, then make the calls.
    const zavDict *AnimActionDef(int actionId) override {
        lookups++;
        for (auto &entry : defs) {
            if (entry.first == actionId) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    std::vector<std::pair<int, zavDict>> defs;
    int lookups = 0;
};

asIScriptEngine *ObjectEngine() { return scriptManager.Engine(); }

// The test functions.
void RegisterObjectBindings() {
    // The engine must know these functions before the script text is compiled, since the text
    // calls them; that is why this function is handed to StartWithCore and not called after it.
    // Each declaration has to match its native function in result and parameters, because the
    // engine calls through it without a further check.
    ObjectEngine()->RegisterGlobalFunction("void nest()", asFUNCTION(Nest), asCALL_CDECL);
    ObjectEngine()->RegisterGlobalFunction("void nestTick()", asFUNCTION(NestTick), asCALL_CDECL);
    ObjectEngine()->RegisterGlobalFunction("void removeTarget()", asFUNCTION(RemoveTarget), asCALL_CDECL);
    ObjectEngine()->RegisterGlobalFunction("void where()", asFUNCTION(Where), asCALL_CDECL);
}

// Each method records its own number, so a wrong dispatch shows up as a wrong number. In Full, 100
// is the constructor and 1 to 14 are the callbacks. The extra overloads are decoys: Swing's 52 and
// 53 and Reach's 71 to 73 differ from the wanted shape by an out parameter, a missing parameter or
// another type, so a lookup by name alone could land on one. IdleTick, CommentedTick and StoreTick
// differ only in what the body of OnTick holds, and none of them records anything.
const char *const SCRIPT = R"(
zActor @constructedWith;
zActor @lastActor;
zDictMem @lastDef;
zCModel @lastCModel;
int lastAmount = -1;
zActor @outerArgAfterNest;
int outerLocalAfterNest = 0;
float animArgs0, animArgs1, animArgs2, animArgs3;
zActor @animActor;

class Full : ScriptObject {
    zActor @self;
    Full(zActor @a) { @self = a; @constructedWith = a; record(100); }
    void OnTick() { record(1); }
    void OnBeginLevel() { record(2); }
    void OnPostBeginLevel() { record(3); }
    void OnEndLevel() { record(4); }
    void OnSpawn() { record(5); }
    void OnActivate() { record(6); }
    void OnDeactivate() { record(7); }
    void OnDamage(zActor @i, zDictMem @d, const int amount) { record(8); @lastActor = i; @lastDef = d; lastAmount = amount; }
    void OnDeath(zActor @k, zDictMem @d) { record(9); @lastActor = k; @lastDef = d; }
    void OnSleep() { record(10); }
    void OnWake() { record(11); }
    void OnTouch(zActor @t) { record(12); @lastActor = t; }
    void OnRestore() { record(13); }
    void OnCollide(zCModel @c) { record(14); @lastCModel = c; }

    int Count(void) { return 41 + 1; }
    float Half(void) { return 0.5f; }
    bool Yes(void) { return true; }
    uint8 Byte(void) { return 200; }
    void Swing(zActor @a, const float x, const float y, const float z, const float w) {
        @animActor = a; animArgs0 = x; animArgs1 = y; animArgs2 = z; animArgs3 = w; record(50);
    }
    void Swing(zActor @a, float &out x, const float y, const float z, const float w) { record(52); }
    int Swing(zActor @a, const float x, const float y, const float z, const int w) { record(53); return 0; }
    void Thrust(zActor @a, const float x, const float y, const float z, const float w) { record(51); }
}

class OnlyTick {
    OnlyTick(zActor @a) {}
    void OnTick() { record(1); }
}

class IdleTick {
    IdleTick(zActor @a) {}
    void OnTick() {}
}

class CommentedTick {
    CommentedTick(zActor @a) {}
    void OnTick() {
        // Nothing yet.

    }
}

class StoreTick {
    int ticks = 0;
    StoreTick(zActor @a) {}
    void OnTick() { ticks = 1; }
}

class NoFactory {
    NoFactory() {}
    void OnTick() { record(1); }
    void Swing(zActor @a, const float x, const float y, const float z, const float w) { record(50); }
}

class Outer {
    Outer(zActor @a) {}
    void OnTouch(zActor @t) {
        int local = 7;
        record(1);
        nest();
        @outerArgAfterNest = t;
        outerLocalAfterNest = local;
        record(3);
    }
}

class Inner {
    Inner(zActor @a) {}
    void OnDamage(zActor @i, zDictMem @d, const int amount) { record(2); @lastActor = i; lastAmount = amount; }
}

class SelfNester {
    SelfNester(zActor @a) {}
    void OnDamage(zActor @i, zDictMem @d, const int amount) {
        where(); record(amount); if (amount < 3) nest(); record(amount + 10);
    }
}

class TickNester {
    TickNester(zActor @a) {}
    void OnTouch(zActor @t) { record(1); nestTick(); record(3); }
}

class Boom {
    Boom(zActor @a) {}
    void OnTick() { int z = 0; record(1 / z); }
}

class Spinner {
    Spinner(zActor @a) {}
    void OnTick() { record(4); for (int i = 0; i < 20000000; i++) {} }
}

class BadFactory {
    BadFactory(zActor @a) { int z = 0; record(1 / z); }
    void OnTick() { record(5); }
}

class Suicide {
    Suicide(zActor @a) {}
    void OnTick() { removeTarget(); record(2); }
}

class Indexed {
    Indexed(zActor @a) {}
    void First() { record(60); }
    void Second() { record(61); }
    void Third() { record(62); }
}

void Reach(zActor @a, const float x, const float y, const float z, const float w) {
    @lastActor = a; lastAmount = int(x + y + z + w); record(70);
}
// Same names, other parameters: never the ones an action or interaction finds.
void Reach(zActor @a, const float x, const float y, const float z) { record(71); }
void Reach(zActor @a, float &out x, const float y, const float z, const float w) { record(72); }
void Reach(int a, const float x, const float y, const float z, const float w) { record(73); }
)";

class ScriptObjectTest : public ScriptObjectFixture {
protected:
    // The pointers are file-level and outlive a test, so a leftover one would let nest() or
    // removeTarget() reach an object of an earlier test. They are cleared before the scripts
    // start.
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        s_nestTarget = nullptr;
        s_nestInstigator = nullptr;
        s_removeTarget = nullptr;
        s_tickTarget = nullptr;
        StartWithCore(SCRIPT, RegisterObjectBindings);
        UseScriptObjects();
    }
    // The animation test installs hooks that live on its own stack and are gone by now, so the
    // manager's pointer to them is cleared before the base teardown runs.
    void TearDown() override {
        scriptManager.SetGameHooks(nullptr);
        ScriptObjectFixture::TearDown();
    }

    // Stand-ins for engine objects: scripts only hold and compare their handles.
    StandInActor m_actorA, m_actorB, m_actorC;
};

zavActor *Fake(char *storage) { return reinterpret_cast<zavActor *>(storage); }

TEST_F(ScriptObjectTest, InitMakesTheInstanceWithTheOwnerAndCachesEveryCallback) {
    zavScriptObject *o = Make("Full", m_actorA);
    // Comparing the whole vector shows that the constructor ran exactly once and that no callback
    // ran along with it.
    EXPECT_EQ(s_objectRecorded, std::vector<int>{100});
    EXPECT_EQ(GlobalHandle("constructedWith"), m_actorA);
    ASSERT_NE(o->Instance(), nullptr);
    EXPECT_EQ(o->Owner(), Fake(m_actorA));
    EXPECT_STREQ(o->ClassName().c_str(), "Full");
    EXPECT_EQ(o->Module(), scriptManager.CoreModule());
    EXPECT_STREQ(o->Type()->GetName(), "Full");
    // The handle holds the instance with its type; its reserved word is the owner.
    EXPECT_EQ(o->Handle().Object(), o->Instance());
    EXPECT_EQ(o->Handle().Type(), o->Type());
    EXPECT_EQ(o->Handle().Reserved(), m_actorA);
    // Full declares a method for each slot, so a null here means that the slot's declaration and
    // the method no longer match; the failure prints the declaration concerned.
    for (int i = 0; i < SOC_NUM_CALLBACKS; i++) {
        ASSERT_NE(o->Callback(static_cast<zavScriptCallback>(i)), nullptr) << g_scriptCallbackDecls[i];
    }
}

TEST_F(ScriptObjectTest, EachCallbackRunsItsMethod) {
    zavScriptObject *o = Make("Full", m_actorA);
    struct Case {
        const char *name;
        // Lambdas without captures convert to this plain pointer, so callbacks with different
        // parameters fit into one table. The null arguments are harmless to Full, whose methods
        // only store them.
        void (*call)(zavScriptObject *);
        int recorded;
    };
    const Case cases[] = {
        {"OnTick", [](zavScriptObject *s) { s->OnTick(); }, 1},
        {"OnBeginLevel", [](zavScriptObject *s) { s->OnBeginLevel(); }, 2},
        {"OnPostBeginLevel", [](zavScriptObject *s) { s->OnPostBeginLevel(); }, 3},
        {"OnEndLevel", [](zavScriptObject *s) { s->OnEndLevel(); }, 4},
        {"OnSpawn", [](zavScriptObject *s) { s->OnSpawn(); }, 5},
        {"OnActivate", [](zavScriptObject *s) { s->OnActivate(); }, 6},
        {"OnDeactivate", [](zavScriptObject *s) { s->OnDeactivate(); }, 7},
        {"OnDamage", [](zavScriptObject *s) { s->OnDamage(nullptr, nullptr, 1); }, 8},
        {"OnDeath", [](zavScriptObject *s) { s->OnDeath(nullptr, nullptr); }, 9},
        {"OnSleep", [](zavScriptObject *s) { s->OnSleep(); }, 10},
        {"OnWake", [](zavScriptObject *s) { s->OnWake(); }, 11},
        {"OnTouch", [](zavScriptObject *s) { s->OnTouch(nullptr); }, 12},
        {"OnRestore", [](zavScriptObject *s) { s->OnRestore(); }, 13},
        {"OnCollide", [](zavScriptObject *s) { s->OnCollide(nullptr); }, 14},
    };
    for (const Case &c : cases) {
        // Clearing before each call and then comparing the whole vector catches a slot bound to
        // the wrong method and also a method that runs twice.
        s_objectRecorded.clear();
        c.call(o);
        EXPECT_EQ(s_objectRecorded, std::vector<int>{c.recorded}) << c.name;
    }
}

TEST_F(ScriptObjectTest, CallbacksPassTheirActorDefinitionAndAmount) {
    zavScriptObject *o = Make("Full", m_actorA);
    zavDict def;
    def.Add("damage", "5");

    o->OnDamage(Fake(m_actorB), &def, 25);
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorB);
    EXPECT_EQ(GlobalHandle("lastDef"), &def);
    EXPECT_EQ(GlobalInt("lastAmount"), 25);

    // The null definition has to replace the &def that OnDamage left in lastDef, and the actor
    // differs from the previous one, so a stale global cannot pass for a delivered argument.
    o->OnDeath(Fake(m_actorC), nullptr);
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorC);
    EXPECT_EQ(GlobalHandle("lastDef"), nullptr);

    o->OnTouch(Fake(m_actorA));
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorA);

    o->OnCollide(reinterpret_cast<zavCModel *>(m_actorB.bytes));
    EXPECT_EQ(GlobalHandle("lastCModel"), m_actorB);

    // A negative amount must arrive with its sign, and null arguments must not keep the call from
    // being made.
    o->OnDamage(nullptr, nullptr, -3);
    EXPECT_EQ(GlobalInt("lastAmount"), -3);
}

TEST_F(ScriptObjectTest, AClassWithOnlyOnTickGetsThirteenNullCallbacks) {
    zavScriptObject *o = Make("OnlyTick", m_actorA);
    int cached = 0;
    for (int i = 0; i < SOC_NUM_CALLBACKS; i++) {
        // The comparison adds 1 for each slot that is filled. With one method in the class the sum
        // over the fourteen slots is 1, which leaves thirteen null.
        cached += o->Callback(static_cast<zavScriptCallback>(i)) != nullptr;
    }
    EXPECT_EQ(cached, 1);
    EXPECT_NE(o->Callback(SOC_ONTICK), nullptr);
    zavDict def;
    // Calls through empty slots must do nothing and raise nothing. These go through the public
    // callbacks; the check of PrepareFunction below shows the level beneath, where a null function
    // gives -1 and no prepared call.
    o->OnDamage(Fake(m_actorB), &def, 10);
    o->OnDeath(nullptr, nullptr);
    o->OnTouch(nullptr);
    o->OnSpawn();
    EXPECT_TRUE(s_objectRecorded.empty());
    EXPECT_EQ(o->PrepareFunction(o->Callback(SOC_ONDAMAGE)), -1);
    o->OnTick();
    EXPECT_EQ(s_objectRecorded, std::vector<int>{1});
}

// The tick makes no call for a class whose OnTick is missing or does
// nothing (no context is prepared for it, the main context is left as it
// was), and calls every other one (on the context of its own it gets).
TEST_F(ScriptObjectTest, TheTickCallsOnlyAnOnTickThatDoesSomething) {
    const struct {
        const char *className;
        bool called;
    } cases[] = {
        {"IdleTick", false}, {"CommentedTick", false}, {"Indexed", false}, {"OnlyTick", true}, {"StoreTick", true},
    };
    asIScriptContext *ctx = scriptManager.Context();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.className);
        zavScriptObject *o = Make(c.className, m_actorA);
        // Puts the main context into the uninitialized state, whatever making the object left
        // behind. If the tick used that context, its state would differ afterwards.
        ctx->Unprepare();
        // Taken after the object is made, so that only a context added by the tick itself is
        // counted.
        const int contexts = scriptManager.NumFunctionContexts();
        o->OnTick();
        EXPECT_EQ(scriptManager.NumFunctionContexts(), contexts + (c.called ? 1 : 0));
        EXPECT_EQ(ctx->GetState(), asEXECUTION_UNINITIALIZED);
    }
    // Only OnlyTick records. StoreTick is called as well but merely stores a value, so for that
    // class the rise in the context count is the evidence that its method was called.
    EXPECT_EQ(s_objectRecorded, std::vector<int>{1});
}

TEST_F(ScriptObjectTest, AClassWithoutTheFactoryStaysInert) {
    // The constructor of NoFactory takes no actor, so there is no factory of the expected shape.
    // Its OnTick would record 1 and its Swing 50, so the empty vector at the end shows that
    // neither the cached nor the by-declaration path runs a method without an instance.
    zavScriptObject *o = Make("NoFactory", m_actorA);
    EXPECT_EQ(o->Instance(), nullptr);
    EXPECT_EQ(o->Handle().Object(), nullptr);
    o->OnTick();
    EXPECT_FALSE(o->CallFunction(o->Callback(SOC_ONTICK)));
    EXPECT_EQ(o->PrepareFunctionByDecl("void OnTick(void)"), -1);
    EXPECT_TRUE(s_objectRecorded.empty());
}

// A definition's class the core scripts lack (a mod's scripts lost to
// another mod's scripts/main.txt), or a text that is no class name at all,
// is a warning naming it; the actor goes on without a script object, its
// callbacks not called. Texts that would stop the script library's
// declaration parser (an assertion) or keep it busy for ever (nested
// templates) are among them: only a name is ever looked up.
TEST_F(ScriptObjectTest, MissingClassAndMissingCoreAreWarnings) {
    zavScriptObject *o = new zavScriptObject;
    m_objects.push_back(o);
    std::string nested;
    // The text comes to 60 * 6 characters of "array<", 3 of "int" and 60 of ">", 423 in all. The
    // expected message quotes the first 64 of them and gives that total.
    for (int i = 0; i < 60; i++) {
        nested += "array<";
    }
    nested += "int";
    for (int i = 0; i < 60; i++) {
        nested += ">";
    }
    const std::string longName(600, 'F');
    const std::string missing = "; the actor has no script\n";
    // Two different messages are told apart: this one is for a well-formed name that no core class
    // has, which includes "int", and the next for a text that is not a bare name. Spaces are not
    // trimmed, so "Full " belongs to the second kind although Full exists.
    const std::string noClass = "zavScriptObject::Spawn: the core scripts hold no class ";
    const std::string notName = "zavScriptObject::Spawn: no definition: scriptClass \"";
    const std::string notNameEnd = "\" is not a class name; the actor has no script\n";
    struct Case {
        std::string className;
        std::string message;
    };
    const Case cases[] = {
        {"Nope", noClass + "Nope (no definition)" + missing},
        {"int", noClass + "int (no definition)" + missing},
        {"", notName + notNameEnd},
        {"Full @Full(", notName + "Full @Full(" + notNameEnd},
        {"Full[]", notName + "Full[]" + notNameEnd},
        {"Full@", notName + "Full@" + notNameEnd},
        {"const Full", notName + "const Full" + notNameEnd},
        {"ns::Full", notName + "ns::Full" + notNameEnd},
        {"::Full", notName + "::Full" + notNameEnd},
        {"Full ", notName + "Full " + notNameEnd},
        {"9Full", notName + "9Full" + notNameEnd},
        {nested, notName + nested.substr(0, 64) + "... (423 characters)" + notNameEnd},
        {longName, notName + longName.substr(0, 64) + "... (600 characters)" + notNameEnd},
    };
    // One object takes all the texts in turn, so a failed Init must also leave it fit for the next
    // Init, without an instance and without callbacks.
    for (const Case &c : cases) {
        rec.warnings.clear();
        EXPECT_EQ(zavCatchFatal([&] { o->Init(c.className.c_str()); }), "<no fatal error>");
        ASSERT_EQ(rec.warnings.size(), 1u) << c.className;
        EXPECT_EQ(rec.warnings[0], c.message);
        EXPECT_EQ(o->Instance(), nullptr);
        o->OnTick();
        EXPECT_TRUE(s_objectRecorded.empty());
    }
    // The longest name a module may hold is still looked up.
    const std::string longest(zavScriptLimits::MAX_NAME_LENGTH, 'F');
    rec.warnings.clear();
    o->Init(longest.c_str());
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], noClass + longest + " (no definition)" + missing);

    // Comes last because the cases above need the core scripts to search. From here on even the
    // name of an existing class gives a warning and no instance, and the warning differs from the
    // one for a missing class.
    scriptManager.Shutdown();
    zavScriptObject late;
    rec.warnings.clear();
    EXPECT_EQ(zavCatchFatal([&] { late.Init("Full"); }), "<no fatal error>");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], "zavScriptObject::Spawn: no core scripts to make Full from; the actor has no script\n");
    EXPECT_EQ(late.Instance(), nullptr);
}

TEST_F(ScriptObjectTest, ARegisteredTypeOfThatNameGivesNoInstance) {
    // The name is well formed and known to the engine, but as a type registered by the application
    // and not as a class of the scripts, so there is nothing to make an instance from.
    zavScriptObject *o = Make("zActor", m_actorA);
    EXPECT_EQ(o->Instance(), nullptr);
    o->OnTick();
    EXPECT_TRUE(s_objectRecorded.empty());
}

TEST_F(ScriptObjectTest, ReleaseInstanceClearsInstanceHandleAndOwner) {
    zavScriptObject *o = Make("Full", m_actorA);
    asIScriptObject *instance = o->Instance();
    instance->AddRef();  // ours, to watch the count
    instance->AddRef();
    // Release returns the count that remains, so an AddRef followed by a Release reads the count
    // without changing it. The first AddRef stays as the test's own reference and keeps the
    // instance alive past ReleaseInstance; without it the reads below could touch freed memory.
    const int before = instance->Release();
    o->ReleaseInstance();
    // The object's own reference and the handle's went.
    instance->AddRef();
    EXPECT_EQ(instance->Release(), before - 2);
    // Gives up the test's own reference. The instance must not be used after this.
    instance->Release();
    EXPECT_EQ(o->Instance(), nullptr);
    EXPECT_EQ(o->Handle().Object(), nullptr);
    EXPECT_EQ(o->Handle().Type(), nullptr);
    EXPECT_EQ(o->Owner(), nullptr);
    o->OnTick();
    EXPECT_EQ(s_objectRecorded, std::vector<int>{100});
}

TEST_F(ScriptObjectTest, WeaponObjectsRunEachWeaponCallback) {
    zavScriptObjectWeapon *w = Make<zavScriptObjectWeapon>("Gun", m_actorA);
    EXPECT_EQ(s_objectRecorded, std::vector<int>{200});
    ASSERT_NE(w->Instance(), nullptr);
    struct Case {
        void (zavScriptObjectWeapon::*call)();
        zavScriptWeaponCallback which;
        int recorded;
    };
    const Case cases[] = {
        {&zavScriptObjectWeapon::OnBeginFire, SOW_ONBEGINFIRE, 21},
        {&zavScriptObjectWeapon::OnFire, SOW_ONFIRE, 22},
        {&zavScriptObjectWeapon::OnEndFire, SOW_ONENDFIRE, 23},
        {&zavScriptObjectWeapon::OnLower, SOW_ONLOWER, 24},
        {&zavScriptObjectWeapon::OnRaise, SOW_ONRAISE, 25},
        {&zavScriptObjectWeapon::OnHoldster, SOW_ONHOLDSTER, 26},
    };
    for (const Case &c : cases) {
        s_objectRecorded.clear();
        // The slot is checked apart from the call, so a failure tells a method that was not found
        // from one that was found but did not run as expected.
        EXPECT_NE(w->WeaponCallback(c.which), nullptr) << g_scriptWeaponCallbackDecls[c.which];
        (w->*c.call)();
        EXPECT_EQ(s_objectRecorded, std::vector<int>{c.recorded}) << g_scriptWeaponCallbackDecls[c.which];
    }
    // The base callbacks come with it.
    s_objectRecorded.clear();
    w->OnTick();
    EXPECT_EQ(s_objectRecorded, std::vector<int>{1});

    // An actor factory does not do for a weapon: no instance.
    zavScriptObjectWeapon *plain = Make<zavScriptObjectWeapon>("Full", m_actorA);
    EXPECT_EQ(plain->Instance(), nullptr);
}

TEST_F(ScriptObjectTest, PlayerObjectsRunThePlayersCallbacks) {
    zavScriptObjectPlayer *p = Make<zavScriptObjectPlayer>("Hero", m_actorA);
    EXPECT_EQ(s_objectRecorded, std::vector<int>{300});
    zavDict def;
    s_objectRecorded.clear();
    p->OnPickup(Fake(m_actorB));
    // The globals are read between the calls because OnArmorDamage overwrites lastActor. The
    // recorded numbers are left to gather instead, so 31, 32, 33 shows that each callback ran once
    // and in this order.
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorB);
    p->OnArmorDamage(Fake(m_actorC), &def, 12);
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorC);
    EXPECT_EQ(GlobalHandle("lastDef"), &def);
    EXPECT_EQ(GlobalInt("lastAmount"), 12);
    p->OnEnterWater();
    EXPECT_EQ(s_objectRecorded, (std::vector<int>{31, 32, 33}));
    for (int i = 0; i < SOP_NUM_CALLBACKS; i++) {
        EXPECT_NE(p->PlayerCallback(static_cast<zavScriptPlayerCallback>(i)), nullptr);
    }
}

TEST_F(ScriptObjectTest, ANestedCallbackReturnsIntoTheOuterOneIntact) {
    zavScriptObject *outer = Make("Outer", m_actorA);
    zavScriptObject *inner = Make("Inner", m_actorB);
    s_nestTarget = inner;
    s_nestInstigator = Fake(m_actorC);
    // Outer records 1 and calls nest(), which runs Inner with m_actorC and 77 and records 2; then
    // Outer copies its own argument and its local into globals and records 3. Had the nested call
    // disturbed the outer one's stack, the copies would not be m_actorB and 7.
    outer->OnTouch(Fake(m_actorB));
    EXPECT_EQ(s_objectRecorded, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorC);  // the inner call's arguments
    EXPECT_EQ(GlobalInt("lastAmount"), 77);
    EXPECT_EQ(GlobalHandle("outerArgAfterNest"), m_actorB);  // the outer call's, intact
    EXPECT_EQ(GlobalInt("outerLocalAfterNest"), 7);
    EXPECT_NE(scriptManager.Context()->GetState(), asEXECUTION_ACTIVE);

    // A nested call of the same object.
    s_objectRecorded.clear();
    zavScriptObject *self = Make("Full", m_actorA);
    // Making the new target has just recorded its constructor as 100, so the vector is cleared
    // again to leave only what the nested run adds.
    s_objectRecorded.clear();
    s_nestTarget = self;
    outer->OnTouch(nullptr);
    EXPECT_EQ(s_objectRecorded, (std::vector<int>{1, 8, 3}));
}

// A method runs on a context of its own, the same one each time it is
// called; called again while it runs, it runs nested on the main context.
TEST_F(ScriptObjectTest, AMethodKeepsItsOwnContextAndANestedCallOfItRunsOnTheMainOne) {
    zavScriptObject *o = Make("SelfNester", m_actorA);
    s_nestTarget = o;
    s_nestInstigator = Fake(m_actorB);
    const int before = scriptManager.NumFunctionContexts();
    asIScriptContext *own = nullptr;
    // Both amounts are below 3, so each round nests exactly once. For amount 1 the outer call
    // records 1, the nested one 77 and 87, and the outer one then 11.
    for (int amount : {1, 2}) {
        SCOPED_TRACE(amount);
        s_objectRecorded.clear();
        s_contexts.clear();
        o->OnDamage(Fake(m_actorC), nullptr, amount);
        EXPECT_EQ(s_objectRecorded, (std::vector<int>{amount, 77, 87, amount + 10}));
        ASSERT_EQ(s_contexts.size(), 2u);
        EXPECT_NE(s_contexts[0], scriptManager.Context());
        EXPECT_EQ(s_contexts[1], scriptManager.Context());
        if (own != nullptr) {
            EXPECT_EQ(s_contexts[0], own);
        }
        own = s_contexts[0];
        // The expected count is the same in both rounds: the first call adds one context for the
        // method, the second adds none, and neither does the nested call, which runs on the main
        // context.
        EXPECT_EQ(scriptManager.NumFunctionContexts(), before + 1);
        EXPECT_NE(scriptManager.Context()->GetState(), asEXECUTION_ACTIVE);
    }
}

// A callback that fails is a warning and the call is given up; the object
// stays usable.
TEST_F(ScriptObjectTest, AFailingCallbackIsAWarningWithTheFullText) {
    zavScriptObject *boom = Make("Boom", m_actorA);
    zavScriptObject *spinner = Make("Spinner", m_actorB);
    // Far below the 20000000 turns of Spinner's loop, so the loop is cut off by the budget. Boom
    // fails by itself, dividing by zero.
    scriptManager.SetLineBudget(10000);
    // The second round calls the same two objects again, which shows that a failure leaves them
    // callable.
    for (int round = 0; round < 2; round++) {
        rec.warnings.clear();
        EXPECT_EQ(zavCatchFatal([&] { boom->OnTick(); }), "<no fatal error>");
        ASSERT_EQ(rec.warnings.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the warning begins with this text. The line number that follows is left open.
        EXPECT_EQ(rec.warnings[0].rfind(
                      "Script exception has occured:\nException: Divide by zero\nFunction: OnTick\nLine: ", 0),
                  0u)
            << rec.warnings[0];
        rec.warnings.clear();
        spinner->OnTick();
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_TRUE(rec.warnings[0].find(", function OnTick, line ") != std::string::npos) << rec.warnings[0];
    }
    // Set back to 0 so that the small budget does not carry over into later script calls.
    scriptManager.SetLineBudget(0);
    // One 4 for each round comes from Spinner, which records before its loop. Boom adds nothing,
    // since the division fails while the argument of record() is still being worked out.
    EXPECT_EQ(s_objectRecorded, (std::vector<int>{4, 4}));
    EXPECT_FALSE(scriptManager.Context()->IsNested());
}

TEST_F(ScriptObjectTest, AnExceptionInANestedCallbackIsAWarningAndTheOuterCallbackGoesOn) {
    zavScriptObject *outer = Make("TickNester", m_actorA);
    s_tickTarget = Make("Boom", m_actorB);
    EXPECT_EQ(zavCatchFatal([&] { outer->OnTouch(nullptr); }), "<no fatal error>");
    // Exactly one warning means that the failure was reported for the inner OnTick alone. The 3
    // recorded by the outer method afterwards shows that it went on past nestTick().
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Script exception has occured:\nException: Divide by zero\nFunction: OnTick\n", 0),
              0u)
        << rec.warnings[0];
    EXPECT_EQ(s_objectRecorded, (std::vector<int>{1, 3}));
    EXPECT_FALSE(scriptManager.Context()->IsNested());
}

// A factory that fails leaves an object without an instance, whose callbacks
// are then not called.
TEST_F(ScriptObjectTest, AFailingFactoryIsAWarningAndLeavesNoInstance) {
    // The factory runs while the object is being made, so the warning is already there before any
    // callback. OnTick would record 5 if it were still called.
    zavScriptObject *o = Make("BadFactory", m_actorA);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_TRUE(rec.warnings[0].find("Exception: Divide by zero\nFunction: BadFactory\n") != std::string::npos)
        << rec.warnings[0];
    o->OnTick();
    EXPECT_TRUE(s_objectRecorded.empty());
    EXPECT_FALSE(scriptManager.Context()->IsNested());
}

TEST_F(ScriptObjectTest, CallsByHandAndResultReaders) {
    zavScriptObject *o = Make("Full", m_actorA);
    int count = 0;
    // A call by hand takes three steps tied together by the value returned here: prepare, execute,
    // read the result. A value of -1 means that nothing was prepared, so it is checked before
    // going on. Each result is read before the next function is prepared.
    int st = o->PrepareFunctionByDecl("int Count(void)");
    ASSERT_NE(st, -1);
    EXPECT_TRUE(zavScriptObject::ExecuteFunction(st));
    zavScriptObject::GetReturnInt(st, count);
    EXPECT_EQ(count, 42);

    float half = 0;
    st = o->PrepareFunctionByDecl("float Half(void)");
    ASSERT_NE(st, -1);
    zavScriptObject::ExecuteFunction(st);
    zavScriptObject::GetReturnFloat(st, half);
    EXPECT_EQ(half, 0.5f);

    bool yes = false;
    st = o->PrepareFunctionByDecl("bool Yes(void)");
    ASSERT_NE(st, -1);
    zavScriptObject::ExecuteFunction(st);
    zavScriptObject::GetReturnBool(st, yes);
    EXPECT_TRUE(yes);

    uint8_t byte = 0;
    st = o->PrepareFunctionByDecl("uint8 Byte(void)");
    ASSERT_NE(st, -1);
    zavScriptObject::ExecuteFunction(st);
    zavScriptObject::GetReturnByte(st, byte);
    // 200 lies outside the range of a signed byte, where the same bits would read as -56, so this
    // also checks that the value stays unsigned.
    EXPECT_EQ(byte, 200);

    EXPECT_EQ(o->PrepareFunctionByDecl("void Missing(void)"), -1);
    EXPECT_EQ(o->PrepareFunction(nullptr), -1);
    EXPECT_FALSE(o->CallFunction(nullptr));
}

TEST_F(ScriptObjectTest, CallIndexedMethodCallsMethodNumberTwo) {
    zavScriptObject *o = Make("Indexed", m_actorA);
    o->CallIndexedMethod();
    ASSERT_EQ(s_objectRecorded.size(), 1u);
    asIScriptFunction *m = o->Type()->GetMethodByIndex(2, true);
    ASSERT_NE(m, nullptr);
    // The expected number is derived from the engine's own method order and not from the order in
    // the script text, so the test holds wherever the engine puts Third.
    const int expected = std::strcmp(m->GetName(), "First") == 0    ? 60
                         : std::strcmp(m->GetName(), "Second") == 0 ? 61
                                                                    : 62;
    EXPECT_EQ(s_objectRecorded[0], expected);

    // A class with fewer methods calls nothing.
    zavScriptObject *few = Make("OnlyTick", m_actorA);
    s_objectRecorded.clear();
    few->CallIndexedMethod();
    EXPECT_TRUE(s_objectRecorded.empty());
}

TEST_F(ScriptObjectTest, AnimationActionsAreLookedUpByDeclAndCachedPerId) {
    TestHooks hooks;
    scriptManager.SetGameHooks(&hooks);
    // A null decl gives a definition without a "decl" entry, which differs from an id with no
    // definition at all. All definitions are added before the first action is called, as
    // AnimActionDef hands out pointers into the list.
    auto add = [&](int id, const char *decl) {
        zavDict d;
        if (decl) {
            d.Add("decl", decl);
        }
        hooks.defs.push_back({id, d});
    };
    add(1, "Swing");
    add(2, "Swing");
    add(3, nullptr);
    add(4, "Missing");
    add(5, "Thrust");
    zavScriptObject *o = Make("Full", m_actorA);
    s_objectRecorded.clear();

    struct Case {
        int id;
        bool result;
        int cached;  // after the call
        std::vector<int> recorded;
    };
    // The rows depend on their order, because the cached count builds up across them on one
    // object. Ids 1 and 2 name the same method and still take an entry each, giving 2; the failing
    // ids leave it at 2; id 5 raises it to 3.
    const Case cases[] = {
        {1, true, 1, {50}},  // found by "decl", cached
        {2, true, 2, {50}},  // same "decl", its own entry
        {1, true, 2, {50}},  // from the cache
        {3, false, 2, {}},   // no "decl"
        {4, false, 2, {}},   // no such method: not cached
        {4, false, 2, {}},   // ... so it is looked up again
        {9, false, 2, {}},   // no definition
        {5, true, 3, {51}},
    };
    for (const Case &c : cases) {
        s_objectRecorded.clear();
        const int lookupsBefore = hooks.lookups;
        animAction_s action = {0, c.id, {1.5f, -2.0f, 3.25f, 4.0f}};
        EXPECT_EQ(static_cast<zavActorScript *>(o)->CallAnimAction(action, nullptr), c.result) << c.id;
        EXPECT_EQ(o->NumCachedAnimActions(), c.cached) << c.id;
        EXPECT_EQ(s_objectRecorded, c.recorded) << c.id;
        // Of the rows above, only the third meets this condition: the first also has id 1, but it
        // starts with no lookups made and ends with one entry cached.
        if (c.id == 1 && lookupsBefore > 0 && c.cached == 2) {
            EXPECT_EQ(hooks.lookups, lookupsBefore);  // the cache answered
        }
    }
    // Thrust stores nothing, so these values come from Swing. The action carries only the four
    // numbers; the actor argument is the object's owner.
    EXPECT_EQ(GlobalHandle("animActor"), m_actorA);
    const float expected[4] = {1.5f, -2.0f, 3.25f, 4.0f};
    const char *names[4] = {"animArgs0", "animArgs1", "animArgs2", "animArgs3"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Global<float>(scriptManager.CoreModule(), names[i]), expected[i]) << names[i];
    }

    // Without an instance the result is still true, and nothing runs.
    zavScriptObject *inert = Make("NoFactory", m_actorA);
    s_objectRecorded.clear();
    animAction_s action = {0, 1, {0, 0, 0, 0}};
    EXPECT_TRUE(inert->CallAnimAction(action, nullptr));
    EXPECT_EQ(inert->NumCachedAnimActions(), 1);
    EXPECT_TRUE(s_objectRecorded.empty());
}

TEST_F(ScriptObjectTest, ModuleFunctionsForInteractions) {
    zavScriptObject *o = Make("Full", m_actorA);
    s_objectRecorded.clear();
    // The function comes back as an opaque pointer that is only handed on to CallModuleFunction.
    // Of the Reach overloads only the one recording 70 has an actor and four plain floats, so the
    // check below also shows which overload was found.
    void *fn = o->FindModuleFunction("Reach");
    ASSERT_NE(fn, nullptr);
    // Only a name finds it: a declaration, or a function of another shape, is nothing.
    for (const char *other :
         {"Nowhere", "void Reach(zActor@, const float, const float, const float, const float)", "Reach(", "", "Full"}) {
        EXPECT_EQ(o->FindModuleFunction(other), nullptr) << other;
    }
    EXPECT_TRUE(o->CallModuleFunction(fn, Fake(m_actorB), 1, 2, 3, 4));
    EXPECT_EQ(s_objectRecorded, std::vector<int>{70});
    EXPECT_EQ(GlobalHandle("lastActor"), m_actorB);
    // Reach sums its four numbers, 1 + 2 + 3 + 4, so all of them must have arrived.
    EXPECT_EQ(GlobalInt("lastAmount"), 10);
    EXPECT_FALSE(o->CallModuleFunction(nullptr, nullptr, 0, 0, 0, 0));
}

TEST_F(ScriptObjectTest, ActorsGetScriptObjectsThroughTheInstalledCreator) {
    // Real actors are needed here, since the test calls CreateScriptObject(), OnTouch() and
    // Remove() on them.
    zavActor a;
    zavActor b;
    a.CreateScriptObject("Full");
    zavScriptObject *o = dynamic_cast<zavScriptObject *>(a.ScriptObject());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Owner(), &a);
    EXPECT_EQ(GlobalHandle("constructedWith"), &a);
    s_objectRecorded.clear();
    a.OnTouch(&b);
    EXPECT_EQ(s_objectRecorded, std::vector<int>{12});
    EXPECT_EQ(GlobalHandle("lastActor"), &b);
    a.Remove();
    EXPECT_EQ(a.ScriptObject(), nullptr);

    // The kinds' creators.
    zavPlayerWeapon weapon;
    zavPuppet pawn;
    zavActorScript *w = scriptManager.CreateWeaponScript(&weapon, "Gun");
    ASSERT_NE(dynamic_cast<zavScriptObjectWeapon *>(w), nullptr);
    EXPECT_NE(static_cast<zavScriptObject *>(w)->Instance(), nullptr);
    EXPECT_EQ(static_cast<zavScriptObject *>(w)->Owner(), &weapon);
    // The test itself owns what these two creators return, unlike the object an actor makes for
    // itself. The instance is released first, while the engine still runs, and then the object is
    // deleted.
    w->ReleaseInstance();
    delete w;
    zavActorScript *p = scriptManager.CreatePlayerScript(&pawn, "Hero");
    ASSERT_NE(dynamic_cast<zavScriptObjectPlayer *>(p), nullptr);
    EXPECT_NE(static_cast<zavScriptObject *>(p)->Instance(), nullptr);
    EXPECT_EQ(static_cast<zavScriptObject *>(p)->Owner(), &pawn);
    p->ReleaseInstance();
    delete p;
    // The script's globals hold a and b by counted handle: they let go
    // before the actors go.
    scriptManager.Shutdown();
}

TEST_F(ScriptObjectTest, ACallbackMayRemoveItsOwnActor) {
    zavActor a;
    a.CreateScriptObject("Suicide");
    ASSERT_NE(a.ScriptObject(), nullptr);
    s_removeTarget = &a;
    s_objectRecorded.clear();
    // OnTick calls removeTarget() before record(2). The script object goes in the middle of the
    // call, so the code that started the call must not rely on it after the script returns.
    a.ScriptObject()->OnTick();
    // The method ran to its end although its object went during the call.
    EXPECT_EQ(s_objectRecorded, std::vector<int>{2});
    EXPECT_EQ(a.ScriptObject(), nullptr);
}

TEST_F(ScriptObjectTest, ObjectsOutlivingTheEngineLetGoWithoutTouchingIt) {
    zavScriptObject *o = new zavScriptObject;
    // The owner is set before Init because Init runs the class's factory, which takes the owner as
    // its argument.
    o->SetOwner(Fake(m_actorA));
    o->Init("Full");
    ASSERT_NE(o->Instance(), nullptr);
    // The object still holds its instance when the engine goes. The calls after this must find
    // that out for themselves: OnTick runs nothing, the function lookup gives null, and
    // ReleaseInstance lets go without the engine. The vector holding only the constructor's 100
    // confirms that no tick ran.
    scriptManager.Shutdown();
    o->OnTick();
    EXPECT_EQ(o->FindModuleFunction("Reach"), nullptr);
    o->ReleaseInstance();
    delete o;
    EXPECT_EQ(s_objectRecorded, std::vector<int>{100});
}

TEST_F(ScriptObjectTest, ScriptObjectInterfacesBindTheirMethods) {
    asIScriptModule *m = nullptr;
    struct Case {
        const char *text;
        bool builds;
    };
    // The pairs show how strict each interface is. The first class builds and the second, lacking
    // OnSpawn, does not; an empty class satisfies ScriptObjectPlayer, while OnFire alone is not
    // enough for ScriptObjectWeapon.
    const Case cases[] = {
        {"class A : ScriptObject { void OnTick() {} void OnSpawn() {} }", true},
        {"class A : ScriptObject { void OnTick() {} }", false},
        {"class A : ScriptObjectPlayer {}", true},
        {"class A : ScriptObjectWeapon { void OnFire() {} }", false},
    };
    for (const Case &c : cases) {
        const std::string message = BuildModule("iface", c.text, &m);
        // Compares whether the build succeeded with whether it should have, so an unexpected
        // success fails the test as well; the build's message is printed in either case.
        EXPECT_EQ(message == "<no fatal error>", c.builds) << c.text << ": " << message;
    }
}

}  // namespace
