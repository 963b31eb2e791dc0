// zavScriptManagerLocal: the script manager's one implementation (see
// scriptSystem.h), with the preprocessor and the map script threads.
#pragma once

#include <string>

#include "framework/array.h"
#include "framework/linkList.h"
#include "framework/str.h"
#include "script/objectTypes.h"
#include "script/scriptSystem.h"

// One running map script: a context of its own, resumed after `delay`.
struct scriptThread_t {
    // Holds a counted reference on the instigator until the thread is freed:
    // an actor removed while the script waits stays alive (stale) meanwhile.
    scriptThread_t(const char *function, zavActor *by, float wait);
    ~scriptThread_t();
    scriptThread_t(const scriptThread_t &) = delete;
    scriptThread_t &operator=(const scriptThread_t &) = delete;

    zavStr name;                     // function "void <name>(zActor@)" of the level module
    zavActor *const instigator;      // its only argument, counted; may be null
    float delay = 0.0f;              // seconds before it runs or resumes
    bool halted = false;             // finished or stopped: freed at the next update
    asIScriptContext *ctx = nullptr;
    zavLinkList<scriptThread_t> link;
};

class zavScriptManagerLocal : public zavScriptManager {
public:
    zavScriptManagerLocal();
    ~zavScriptManagerLocal() override;

    void Init() override;
    void Shutdown() override;
    void CallFileFunction(const char *file, const char *decl) override;
    void CallFunction(const char *decl) override;
    void DrawGCStats() override;
    void PushContextState() override;
    void PopContextState() override;
    bool PrepareFunction(asIScriptFunction *function) override;
    bool PrepareFunctionByDecl(const char *decl) override;
    bool Execute() override;
    void RegisterMethod(const char *type, const char *decl, const asSFuncPtr &method) override;
    bool LoadLevelScript(const char *file) override;
    void CallMapScript(int id, zavActor *instigator) override;
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override;
    void CallDelayedMapScript(const char *name, zavActor *instigator, float delay) override;
    void HaltMapScript(int id) override;
    void UpdateScriptThreads() override;
    void ClearLevelScript() override;

    asIScriptEngine *Engine() const override { return m_pEngine; }
    asIScriptContext *Context() const override { return m_pCtx; }
    asIScriptModule *CoreModule() const override { return m_pModule; }
    asIScriptModule *LevelModule() const override { return m_pLevelModule; }

    // The preprocessor: one file (and its includes) into sections of module.
    void ProcessScript(const char *file, asIScriptModule *module);
    bool IsFileIncluded(const char *file) const;
    // The file name without its directory, cut at its first '.'.
    static zavStr BareName(const char *file);

    void RunScriptThread(scriptThread_t *thread);
    void ExecuteThread(scriptThread_t *thread);
    int NumScriptThreads() const;

    // The whole preprocessed text of the last build.
    const zavStr &ScriptBuffer() const { return m_scriptBuffer; }

    // Callbacks of the script engine.
    static void MessageCallback(const asSMessageInfo *msg, void *param);
    static void ExceptionCallback(asIScriptContext *ctx, void *param);
    static void Delay(float seconds);

    // Ends the program with the first fatal compile message of the last
    // build, if one came.
    void RaiseCompileError();
    // Ends the program with the text of the last exception on the main context.
    void RaiseException();

    // Counts the engines shut down; what was made in an earlier engine must
    // not be handed back to a later one.
    unsigned EngineGeneration() const { return m_engineGeneration; }

    // What Init registers after the manager's own constants and delay:
    // zavRegisterEngineTypes, unless a test puts its own (null puts it back).
    void SetTypeRegistration(void (*registerTypes)());
    // Start-up passes at most: a pass with refusals is repeated without them.
    static constexpr int MAX_REGISTRATION_PASSES = 3;

    bool m_bDrawGCStats = false;

private:
    void CreateEngine();
    void ReleaseEngine();
    void RegisterEverything();
    void BuildCoreModule();
    void FreeScriptThread(scriptThread_t *thread);

    asIScriptEngine *m_pEngine = nullptr;
    asIScriptContext *m_pCtx = nullptr;
    asIScriptModule *m_pModule = nullptr;
    zavLinkList<scriptThread_t> m_scriptThreads;
    zavArray<zavStr> m_includedFiles;
    zavStr m_scriptBuffer;
    asIScriptModule *m_pLevelModule = nullptr;
    int m_currentScriptID = 0;
    int m_ctxState = 0;
    bool m_bHasErrors = false;
    bool m_bCompilingCore = false;
    zavStr m_errorText;

    // The engine's callbacks run inside the engine; what ends the program is
    // raised once control is back in the manager, so the engine is never
    // unwound mid-build or mid-call.
    zavStr m_fatalText;
    bool m_bFatalPending = false;
    zavStr m_exceptionText;
    unsigned m_engineGeneration = 0;
    bool m_bRegistering = false;
    void (*m_registerTypes)() = zavRegisterEngineTypes;
};

extern zavScriptManagerLocal scriptManagerLocal;

// Console commands of the script system (scriptCommands.cpp).
void Cmd_Call();
void Cmd_CallFile();
void Cmd_ScriptMem();
void Cmd_StatScripts();
void Cmd_Puke();
