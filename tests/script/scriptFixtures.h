// Fixtures for the script system's tests: a recording system object (prints,
// warnings, scripted answers to the recompile question, shut-down requests)
// a fixture that mounts script packages and starts the script manager, and
// one that also runs scripts in a context of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../renderer/rendererFixtures.h"
#include "framework/cvar.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/hud/hud.h"
#include "math/mathlib.h"
#include "script/objectTypes.h"
#include "script/scriptObject.h"
#include "script/scriptString.h"
#include "script/scriptSystem.h"
#include "support/fakeSystem.h"
#include "support/fatalCapture.h"
#include "support/scriptFakes.h"
#include "support/worldFakes.h"

class ScriptRecordingSystem : public zavRecordingSystem {
public:
    std::vector<std::string> questions;
    std::function<int()> answer = [] { return 1; };
    int shutdowns = 0;

    int Question(const char *format, ...) override {
        char text[4096];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
        questions.push_back(text);
        return answer();
    }
    void Shutdown() override { shutdowns++; }
};

// The lines put on the game's HUD, each with the tick it came at (the test's
// own count). Watch, once a tick after the world's step, notes every HUD line
// that changed since the last call, then ages the lines a tick as the play
// loop's HUD tick does (a line still appearing takes no other).
class HudLineWatch {
public:
    struct line {
        std::string text;
        int tick;
    };
    // The HUD as at a level's start: no lines.
    void Start() {
        GameHud().Start();
        lines.clear();
        Snap();
    }
    void Watch(int tick) {
        const zavHud &hud = GameHud();
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const zavHudLine &l = hud.Line(i);
            const seen now = {l.text.c_str(), l.state, l.time, l.alpha};
            if (now != m_seen[i]) {
                lines.push_back({now.text, tick});
            }
        }
        GameHud().TickMessages();
        Snap();
    }
    std::vector<line> lines;

private:
    struct seen {
        std::string text;
        int32_t state, time;
        float alpha;
        bool operator!=(const seen &o) const {
            return text != o.text || state != o.state || time != o.time || alpha != o.alpha;
        }
    };
    void Snap() {
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const zavHudLine &l = GameHud().Line(i);
            m_seen[i] = {l.text.c_str(), l.state, l.time, l.alpha};
        }
    }
    seen m_seen[zavHud::NUM_LINES];
};

// A value of a script enumeration, and how many values the enumeration has.
struct ScriptEnumCase {
    const char *enumeration;
    int count;
    const char *name;
    int value;
};

// Each case's enumeration is registered with its count of values and holds
// the name with its value.
inline void ExpectScriptEnums(asIScriptEngine *engine, const std::vector<ScriptEnumCase> &cases) {
    for (const ScriptEnumCase &c : cases) {
        asITypeInfo *type = engine->GetTypeInfoByName(c.enumeration);
        ASSERT_NE(type, nullptr) << c.enumeration;
        EXPECT_EQ(static_cast<int>(type->GetEnumValueCount()), c.count) << c.enumeration;
        bool found = false;
        for (asUINT i = 0; i < type->GetEnumValueCount(); i++) {
            int value = 0;
            if (std::strcmp(type->GetEnumValueByIndex(i, &value), c.name) == 0) {
                found = true;
                EXPECT_EQ(value, c.value) << c.name;
            }
        }
        EXPECT_TRUE(found) << c.name;
    }
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_worldFakes.Install();
        m_previous = sys;
        sys = &rec;
        cv_developer.Set("0");
        zavScriptBinder::ResetFailures();
    }
    void TearDown() override {
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        scriptManager.Shutdown();
        scriptManager.SetTypeRegistration(nullptr);
        m_paks.clear();
        zavPakFile::Shutdown();
        cv_developer.Set("0");
        sys = m_previous;
        zavWorldFakes::Uninstall();
    }

    // Mounts a package over the earlier ones.
    void Mount(const std::vector<zipItem> &items) {
        m_paks.push_back(std::make_unique<MountedPak>(items));
        ASSERT_TRUE(m_paks.back()->ok);
    }
    void MountMain(const std::string &text) { Mount({{"scripts/main.txt", text}}); }
    // Unmounts every package and mounts items alone: the game's own, which
    // packages mounted after it override.
    void MountOwn(const std::vector<zipItem> &items) {
        zavPakFile::Shutdown();
        m_paks.clear();
        Mount(items);
    }

    // Starts the manager; the fatal message it raised, or "<no fatal error>".
    std::string Init() {
        return zavCatchFatal([] { scriptManager.Init(); });
    }

    static asIScriptEngine *Engine() { return scriptManager.Engine(); }

    // Actors made from here on get the script system's own script objects
    // instead of the world fakes' ones.
    void UseScriptObjects() { gameScripts.Install(&m_objectCreator); }

    // A global variable of a module.
    template <typename T>
    static T &Global(asIScriptModule *module, const char *name) {
        const int index = module->GetGlobalVarIndexByName(name);
        EXPECT_GE(index, 0) << name;
        return *static_cast<T *>(module->GetAddressOfGlobalVar(static_cast<asUINT>(index)));
    }

    // Builds a module of its own from text; the first fatal message or "<no fatal error>".
    static std::string BuildModule(const char *name, const std::string &text, asIScriptModule **out) {
        asIScriptModule *module = Engine()->GetModule(name, asGM_ALWAYS_CREATE);
        module->AddScriptSection(name, text.data(), text.size(), 0);
        *out = module;
        return zavCatchFatal([&] {
            scriptManager.BuildModule(module, name);
            scriptManager.RaiseCompileError();
        });
    }

    // Builds text as the module name and runs decl in ctx with the handles as
    // its arguments; "" when it finished, else the build or exception text.
    static std::string BuildAndRun(asIScriptContext *ctx, const char *name, const std::string &text, const char *decl,
                                   std::initializer_list<void *> args = {}) {
        asIScriptModule *module = nullptr;
        const std::string message = BuildModule(name, text, &module);
        if (message != "<no fatal error>") {
            return message;
        }
        asIScriptFunction *f = module->GetFunctionByDecl(decl);
        if (!f) {
            return "no function";
        }
        ctx->Prepare(f);
        asUINT i = 0;
        for (void *a : args) {
            ctx->SetArgObject(i++, a);
        }
        const int r = ctx->Execute();
        if (r == asEXECUTION_EXCEPTION) {
            return ctx->GetExceptionString();
        }
        return r == asEXECUTION_FINISHED ? "" : "not finished";
    }

    ScriptRecordingSystem rec;

private:
    zavSystem *m_previous = nullptr;
    std::vector<std::unique_ptr<MountedPak>> m_paks;
    zavWorldFakes m_worldFakes;
    // The world fakes but for the plain kind of script object.
    class ScriptObjectCreator : public zavFakeGameScripts {
    public:
        zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) override {
            return scriptManager.CreateActorScript(owner, className);
        }
        // A weapon's script is of the weapon kind, built with the zWeapon.
        zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) override {
            return scriptManager.CreateWeaponScript(owner, className);
        }
    };
    ScriptObjectCreator m_objectCreator;
};

// A started script system and a context of the test's own, so that a script
// exception comes back as text instead of ending the program. Scripts build
// as the one module the fixture names; the random seed is put back after.
//
//   class MyTest : public ScriptRunTest { protected: MyTest() : ScriptRunTest("m") {} };
//   EXPECT_EQ(Exec("void run() { }", "void run()"), "");
class ScriptRunTest : public ScriptTest {
protected:
    explicit ScriptRunTest(const char *module) : m_module(module) {}
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_EQ(Init(), "<no fatal error>");
        ASSERT_EQ(zavScriptBinder::Failures(), 0);
        m_ctx = Engine()->CreateContext();
        m_seed = zavMath::GetSeed();
    }
    void TearDown() override {
        if (m_ctx) {
            m_ctx->Release();
        }
        zavMath::SetRawSeed(m_seed);
        ScriptTest::TearDown();
    }

    // Builds text and runs decl; "" on success, else the build or exception text.
    std::string Exec(const std::string &text, const char *decl) { return BuildAndRun(m_ctx, m_module, text, decl); }

    // The module Exec last built.
    asIScriptModule *RunModule() const { return Engine()->GetModule(m_module); }

    // The text of the global zStr r after running body as "void run()".
    std::string RunText(const std::string &body) {
        const std::string text = "zStr r;\nvoid run() {\n" + body + "\n}\n";
        EXPECT_EQ(Exec(text, "void run()"), "") << body;
        return Global<zavScriptString>(RunModule(), "r").c_str();
    }

    asIScriptContext *m_ctx = nullptr;

private:
    const char *m_module;
    uint32_t m_seed = 0;
};

// The weapon and player kinds' classes, built with every core module of
// ScriptObjectFixture. Hero keeps its callbacks' arguments in lastActor,
// lastDef and lastAmount, which the test's own text declares.
inline const char *const SCRIPT_KIND_CLASSES = R"(
class Gun : ScriptObjectWeapon {
    zWeapon @owner;
    Gun(zWeapon @w) { @owner = w; record(200); }
    void OnBeginFire() { record(21); }
    void OnFire() { record(22); }
    void OnEndFire() { record(23); }
    void OnLower() { record(24); }
    void OnRaise() { record(25); }
    void OnHoldster() { record(26); }
    void OnTick() { record(1); }
}

class Hero : ScriptObjectPlayer {
    Hero(zPuppet @p) { record(300); }
    void OnPickup(zActor @a) { record(31); @lastActor = a; }
    void OnArmorDamage(zActor @i, zDictMem @d, const int amount) { record(32); @lastActor = i; @lastDef = d; lastAmount = amount; }
    void OnEnterWater() { record(33); }
}
)";

// What the scripts' record(int) calls wrote, in order.
inline std::vector<int> &ScriptRecorded() {
    static std::vector<int> recorded;
    return recorded;
}

// Script objects of classes in a core module built from the test's own text,
// with stand-ins for the engine types the callbacks name and record(int).
// The objects made are released at the end.
// A real actor in storage of its size, for tests where scripts only hold and
// compare an actor's handle: the handle's count lives in the actor.
struct StandInActor {
    StandInActor() { new (bytes) zavActor; }
    ~StandInActor() { reinterpret_cast<zavActor *>(bytes)->~zavActor(); }
    StandInActor(const StandInActor &) = delete;
    StandInActor &operator=(const StandInActor &) = delete;
    operator char *() { return bytes; }
    operator const char *() const { return bytes; }

    alignas(zavActor) char bytes[sizeof(zavActor)];
};

class ScriptObjectFixture : public ScriptTest {
protected:
    void TearDown() override {
        for (zavScriptObject *o : m_objects) {
            o->ReleaseInstance();
            delete o;
        }
        m_objects.clear();
        ScriptTest::TearDown();
    }

    // Starts the manager, registers the stand-ins and record(int), then what
    // `more` registers, and builds the core module from text and the kinds'
    // classes.
    void StartWithCore(const char *text, void (*more)() = nullptr) {
        ScriptRecorded().clear();
        ASSERT_EQ(Init(), "<no fatal error>");
        for (const char *name : {"zActor", "zDictMem", "zCModel", "zWeapon", "zPuppet"}) {
            if (!Engine()->GetTypeInfoByName(name)) {
                Engine()->RegisterObjectType(name, 0, asOBJ_REF | asOBJ_NOCOUNT);
            }
        }
        Engine()->RegisterGlobalFunction("void record(int)", asFUNCTION(RecordValue), asCALL_CDECL);
        if (more != nullptr) {
            more();
        }
        asIScriptModule *core = scriptManager.CoreModule();
        core->AddScriptSection("test", text, std::strlen(text), 0);
        core->AddScriptSection("kinds", SCRIPT_KIND_CLASSES, std::strlen(SCRIPT_KIND_CLASSES), 0);
        ASSERT_EQ(zavCatchFatal([&] {
                      scriptManager.BuildModule(core, "test");
                      scriptManager.RaiseCompileError();
                  }),
                  "<no fatal error>");
    }

    template <typename T = zavScriptObject>
    T *Make(const char *className, void *owner) {
        T *o = new T;
        m_objects.push_back(o);
        o->SetOwner(static_cast<zavActor *>(owner));
        o->Init(className);
        return o;
    }

    static void *GlobalHandle(const char *name) { return Global<void *>(scriptManager.CoreModule(), name); }
    static int GlobalInt(const char *name) { return Global<int>(scriptManager.CoreModule(), name); }

    std::vector<zavScriptObject *> m_objects;

private:
    static void RecordValue(int value) { ScriptRecorded().push_back(value); }
};
