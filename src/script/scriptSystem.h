// zavScriptManager: the one object through which engine code runs script
// code. It owns the AngelScript engine, the main context, the module "core"
// (built at start-up from "scripts/main.txt" and its includes) and the
// module "levelScript" of the current level with its map script threads.
//
//   scriptManager.Init();                          // engine, types, core module, main()
//   scriptManager.CallFunction("void newgame(void)");
//   if (scriptManager.PrepareFunction(fn)) {       // a call with arguments
//       scriptManager.Context()->SetArgFloat(0, 1.0f);
//       scriptManager.Execute();
//   }
//
// Calls nest: a script may make engine code call script code again; the main
// context's state is pushed and popped around the inner call. Scripts come
// from packages and mods, so what goes wrong in them is a warning naming the
// file and the call or build is given up: a script exception, a call that
// runs past its budget of lines or calls (see m_lineBudget below) or past
// the scripts' memory budget (zavScriptMemory), a call a quit interrupts, a
// compile error of a level script, a loose file or a mod's core scripts (the
// game's own core scripts are built in their place). Only a compile error of
// the game's own core scripts ends the program; in developer mode the
// compile errors of the core are put to the developer ("Recompile?").
//
// Text that is not the game's own (a mod's, a loose file's) is built first in
// a child process (zavScriptSandbox), where what the library cannot take
// ends only the child; a refusal there is a warning naming the file and why.
// Every build runs on the build thread, kept from one build to the next,
// whose stack holds the deepest script zavScriptLimits lets through, many
// times over, while the calling thread waits; a quit signal ends the wait
// (the build is left to the ending process). Global variables are set up
// afterwards on the main thread, under the budget of a call. A level script
// whose exact text built cleanly before (on the same registrations) is
// loaded from that build's code instead: its global variables are set up as
// after a compile. A mod's level script whose exact text a child built
// within its limits before is built in the game alone; each build of text
// that is not the game's own is measured against the child's limits and
// refused past them.
//
// Every context the library runs, those it makes itself for destructors, the
// collector and global variables included, runs under the line budget and
// the quit (SetContextCallbacks). Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/dict.h"
#include "framework/linkList.h"
#include "framework/str.h"
#include "game/base/gameScripts.h"
#include "script/objectTypes.h"
#include "script/scriptCodeCache.h"
#include "script/scriptEngine.h"
#include "script/scriptLimits.h"
#include "script/scriptObject.h"
#include "script/scriptSandbox.h"

// One running map script: a context of its own, resumed after `delay`.
struct scriptThread_s {
    // Holds a counted reference on the instigator until the thread is freed:
    // an actor removed while the script waits stays alive (stale) meanwhile.
    scriptThread_s(const char *function, zavActor *by, float wait);
    ~scriptThread_s();
    scriptThread_s(const scriptThread_s &) = delete;
    scriptThread_s &operator=(const scriptThread_s &) = delete;

    zavStr name;                 // function "void <name>(zActor@)" of the level module
    zavActor *const instigator;  // its only argument, counted; may be null
    float delay = 0.0f;          // seconds before it runs or resumes
    bool halted = false;         // finished or stopped: freed at the next update
    asIScriptContext *ctx = nullptr;
    zavLinkList<scriptThread_s> link;
};

// The game reaches it through the game.scripts slot (zavGameScripts), which
// holds the manager itself.
class zavScriptManager final : public zavGameScripts {
public:
    zavScriptManager();
    ~zavScriptManager() override;

    void Init() override;
    // Init's first half: the engine and every registration, no module yet
    // (the reference of what scripts can use is read from it).
    void RegisterTypes();
    void Shutdown() override;
    // Builds a loose file under the base path into a module of its own and
    // runs its function "void functionName()", found by name; the module is
    // discarded afterwards.
    void CallFileFunction(const char *file, const char *functionName);
    // Runs a function of the core module by our own declaration; nothing
    // when it has none. False when the call did not finish (an exception, or
    // its budget ran out).
    bool CallFunction(const char *decl) override;
    // The same for a function already found (null: nothing, true).
    bool CallFunction(asIScriptFunction *function);
    // The script statistics overlay (statscripts), every frame.
    void DrawStats() override;
    void PushContextState();
    void PopContextState();
    bool PrepareFunction(asIScriptFunction *function);
    bool PrepareFunctionByDecl(const char *decl);
    // Runs the prepared call; false when it did not finish.
    bool Execute();
    void RegisterMethod(const char *type, const char *decl, const asSFuncPtr &method);
    // False when the file is missing (silently) or does not build (a warning
    // names it); then no level module is left.
    bool LoadLevelScript(const char *file) override;
    void CallMapScript(int id, zavActor *instigator) override;
    void CallDelayedMapScript(int id, zavActor *instigator, float delay) override;
    // The level module's "void name(zActor@)", found by name when it runs
    // (a text that is not a name finds nothing: the thread ends at once).
    void CallDelayedMapScript(const char *name, zavActor *instigator, float delay);
    void HaltMapScript(int id);
    // The level module's "void name(zActor@)", found by name; null when none.
    asIScriptFunction *LevelFunction(const char *name) const;
    // Every world step: the collector's step (see CollectGarbage), then the
    // map script threads.
    void UpdateScriptThreads() override;
    // Frees the threads, then discards the level module. No thread starts
    // meanwhile: one a destructor asks for is refused with a warning naming
    // the script, so nothing of the level outlives it.
    void ClearLevelScript() override;
    // The engine's collector does not run inside calls: once a world step,
    // one incremental step, or a whole cycle's steps when what it holds has
    // grown to twice what the last whole cycle left (and by GC_SLACK
    // objects), so that cyclic garbage never piles up. The cycle's steps take
    // at most GC_STEP_MICROSECONDS of a world step; what is left goes on at
    // the next.
    void CollectGarbage();
    static constexpr unsigned GC_SLACK = 1024;

    // The script objects of each kind: plain ("(zActor@)" factory), the
    // pawn's ("(zPuppet@)") and the weapons' ("(zWeapon@)"), with their owner
    // set and Init called.
    zavActorScript *CreateActorScript(zavActor *owner, const zavStr &className) override;
    zavActorScript *CreatePlayerScript(zavPuppet *owner, const zavStr &className) override;
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) override;

    // The context that calls of a script object's method from engine code
    // run on: the function's own, made at its first call, so that calling it
    // again reuses the prepared call (the engine's Prepare skips its set-up
    // for the function it last prepared). Null while that context runs (a
    // call nested in itself): the main context takes it then. Kept until the
    // engine goes.
    asIScriptContext *FunctionContext(asIScriptFunction *function);
    int NumFunctionContexts() const { return static_cast<int>(m_contextFunctions.Length()); }

    asIScriptEngine *Engine() const { return m_pEngine; }
    asIScriptContext *Context() const { return m_pCtx; }
    asIScriptModule *CoreModule() const { return m_pModule; }
    asIScriptModule *LevelModule() const { return m_pLevelModule; }

    // The preprocessor: one file (and its includes) into sections of module;
    // false when a directive was malformed (reported as a build error).
    bool ProcessScript(const char *file, asIScriptModule *module);
    bool IsFileIncluded(const char *file) const;
    // The stack of the build thread. The deepest-costing shapes at
    // zavScriptLimits::MAX_NESTING (nested calls and casts, about 4 KB a
    // level in release, several times that with the sanitizers) use a few
    // MB; only the pages touched are ever committed.
    static constexpr size_t BUILD_STACK_SIZE = size_t(256) << 20;
    // Builds module, whose sections came from file and its includes, then
    // sets up its global variables: the engine's result, or BUILD_ABANDONED
    // when a quit signal came first (the module is then unusable; when the
    // build had begun in the game, the engine is left to it and the manager
    // has none). A refusal is a build error naming file.
    int BuildModule(asIScriptModule *module, const char *file);
    static constexpr int BUILD_ABANDONED = -1000;
    // Tests build with a smaller stack, to show the margin; 0 puts it back.
    void SetBuildStackSize(size_t bytes) { m_buildStackSize = bytes ? bytes : BUILD_STACK_SIZE; }
    bool BuildAbandoned() const { return m_bBuildAbandoned; }
    // The file name without its directory, cut at its first '.'.
    static zavStr BareName(const char *file);

    void RunScriptThread(scriptThread_s *thread);
    void ExecuteThread(scriptThread_s *thread);
    int NumScriptThreads() const;

    // The whole preprocessed text of the last build.
    const zavStr &ScriptBuffer() const { return m_scriptBuffer; }
    // Level scripts compiled so far (not those loaded from a kept build).
    unsigned LevelCompiles() const { return m_levelCompiles; }
    // Builds of level scripts kept at once.
    static constexpr size_t LEVEL_BUILDS_KEPT = 4;
    // The next loads compile, and a mod's go through a child again: what a
    // compile costs is measured.
    void ForgetLevelBuilds();
    // Tests only: called on the build thread at the start of each build in
    // the game, as part of it (a test makes the game's build cost more than
    // the child's with it).
    static void SetBuildHook(void (*hook)());

    // Callbacks of the script engine.
    static void MessageCallback(const asSMessageInfo *msg, void *param);
    static void LineCallback(asIScriptContext *ctx, void *param);
    static void Delay(float seconds);

    // Ends the program with the first fatal compile message of the last
    // build, if one came.
    void RaiseCompileError();
    // The first error of the last build, and forgets it; empty when none came.
    zavStr TakeBuildError();

    // What one call from engine code into script code may use, nested calls
    // on any context included: script lines run (a loop that never ends is
    // aborted) and the depth of script calls on one context (a recursion that
    // never ends raises "Stack overflow"). The call stack is reserved to the
    // depth limit at once: grown a call at a time, the engine copies it whole
    // on every call, and a deep recursion takes quadratic time.
    static constexpr uint32_t LINE_BUDGET = 20000000;
    // Map script threads waiting at once; past it a new one is refused. Each
    // holds a context whose call stack is reserved to MAX_CALL_DEPTH, from
    // the scripts' memory budget.
    static constexpr int MAX_SCRIPT_THREADS = 512;
    // What the collector's steps may take of one world step.
    static constexpr int GC_STEP_MICROSECONDS = 1000;
    // Steps of a cycle each world step takes whatever the clock says: on
    // any machine the collector frees over a hundred objects a world step.
    static constexpr unsigned GC_MIN_STEPS = 1024;
    static constexpr unsigned MAX_CALL_DEPTH = 1000;
    // Tests lower the line budget; 0 puts LINE_BUDGET back.
    void SetLineBudget(uint32_t lines) { m_lineBudget = lines ? lines : LINE_BUDGET; }
    // Steps of native work that count as one line of the budget.
    static constexpr uint64_t STEPS_PER_LINE = 64;
    // Native work a script's call (such as "array.sortAsc") does in one go,
    // counted against the running call's line budget: false when the budget
    // is spent or the game is quitting, the running call then aborted with a
    // warning naming the call. Outside a script call only the quit stops it.
    //
    //   if (!scriptManager.ChargeWork(CHUNK, "array.sortAsc")) stop, leaving the data whole;
    bool ChargeWork(uint64_t steps, const char *call);
    // Executes a prepared context under the budget. An exception is a warning
    // with its whole text; an exhausted budget was reported when it ran out.
    int RunContext(asIScriptContext *ctx);
    // Counts the calls from engine code into script code (nested calls not).
    unsigned CallSerial() const { return m_callSerial; }
    // The file a section of a module was read from, else the section's name.
    zavStr SectionFile(const char *module, const char *section) const;
    // Where the running script is, for a message about what it asked for:
    // "scripts/x.txt, line 12"; "a script" outside a script call.
    static zavStr Where();

    // Counts the engines shut down; what was made in an earlier engine must
    // not be handed back to a later one.
    unsigned EngineGeneration() const { return m_engineGeneration; }

    // What Init registers after the manager's own constants and delay:
    // zavRegisterEngineTypes, unless a test puts its own (null puts it back).
    void SetTypeRegistration(void (*registerTypes)());
    // Start-up passes at most: a pass with refusals is repeated without them.
    static constexpr int MAX_REGISTRATION_PASSES = 3;

    bool m_bDrawGCStats = false;

    // What script objects and commands read of the game object: the game's
    // own unless a test sets others (borrowed); null gives the game's back.
    void SetGameHooks(zavScriptGameHooks *hooks) { m_gameHooks = hooks != nullptr ? hooks : &m_gameLocal; }
    zavScriptGameHooks *GameHooks() const { return m_gameHooks; }

    // Engine code's work that may run script code the library calls by
    // itself (destructors, the collector, global variables, a discard): one
    // budget, as one call from engine code. Brackets nest.
    void BeginEngineWork();
    void EndEngineWork();

private:
    void CreateEngine();
    void ReleaseEngine();
    void RegisterEverything();
    void BuildCoreModule();
    // A new thread for the level module's function name, or null when none
    // may start (no level, too many waiting, the level being discarded).
    scriptThread_s *StartThread(const char *name, zavActor *instigator, float delay);
    void FreeScriptThread(scriptThread_s *thread);
    // Script classes one of whose destructors ran past the line budget:
    // their destructors are not run again until the level ends (then
    // forgotten), so each costs a budget once, not once an object. Counted.
    zavArray<asIScriptFunction *> m_cutDestructors;
    bool IsCutDestructor(const asIScriptFunction *function) const;
    // The budget ran out in ctx: the innermost destructor under way is cut.
    void CutDestructor(asIScriptContext *ctx);
    void ForgetCutDestructors();
    bool m_bEngineEnding = false;
    // "Script <file>, function <name>, line <n>" of what ctx runs.
    zavStr ScriptPlace(asIScriptContext *ctx) const;
    void ReleaseFunctionContexts();

    asIScriptEngine *m_pEngine = nullptr;
    asIScriptContext *m_pCtx = nullptr;
    asIScriptModule *m_pModule = nullptr;
    zavLinkList<scriptThread_s> m_scriptThreads;
    zavArray<zavStr> m_includedFiles;
    // Bare names of the files the preprocessor is inside of, outermost first.
    zavArray<zavStr> m_filesInProgress;
    zavStr m_scriptBuffer;
    asIScriptModule *m_pLevelModule = nullptr;
    int m_currentScriptID = 0;
    int m_ctxState = 0;
    bool m_bHasErrors = false;
    bool m_bCompilingCore = false;
    // The core is built from the game's own package only (a mod's failed).
    bool m_bOwnScriptsOnly = false;
    zavStr m_errorText;
    zavScriptLimits m_limits;
    size_t m_buildStackSize = BUILD_STACK_SIZE;
    bool m_bBuildAbandoned = false;
    // A quit signal stopped the last build (in the game or in the child).
    bool m_bBuildStopped = false;
    // Some section of the module being built is not the game's own.
    bool m_bForeignText = false;
    // A child built this exact foreign text within its limits before: the
    // build goes to the game alone. For one build, like m_bForeignText.
    bool m_bChildBuiltIt = false;
    // The last build of foreign text built in the game within the child's
    // limits; what the last child that built one measured.
    bool m_bForeignBuildWithin = false;
    zavBuildCost m_childCost;
    // The kept build thread and its hand-over; never freed while a build left
    // at a quit may still use it.
    struct buildWorker_s *m_pWorker = nullptr;
    void StopWorker();
    // The child's verdict on a module of foreign text: true when the game
    // may build it; else the refusal is a build error (or a quit).
    bool SandboxAllows(asIScriptModule *module, const char *file, bool &quit);
    // Contexts the library asks for, kept for the next ask.
    zavArray<asIScriptContext *> m_contextPool;
    static asIScriptContext *RequestContextCallback(asIScriptEngine *engine, void *param);
    static void ReturnContextCallback(asIScriptEngine *engine, asIScriptContext *ctx, void *param);
    void ReleaseContextPool();
    int m_workDepth = 0;
    static constexpr unsigned CONTEXT_POOL = 64;
    // Steps left of the collector's cycle under way, over world steps.
    uint64_t m_gcStepsLeft = 0;
    void ResetBudget();
    void DiscardModule(asIScriptModule *module);
    int m_threadsRefused = 0;
    // ClearLevelScript is under way: no thread may start.
    bool m_bLevelEnding = false;
    int m_numThreads = 0;
    // The module being built: its messages name the files of its sections.
    zavStr m_buildingModule;
    void CompileMessage(int type, const char *section, int row, int column, const char *message);

    // The engine's callbacks run inside the engine; what ends the program is
    // raised once control is back in the manager, so the engine is never
    // unwound mid-build or mid-call.
    zavStr m_fatalText;
    bool m_bFatalPending = false;
    // Adds a build error line: collected for the recompile question while the
    // core builds in developer mode, else kept when it is the first.
    void BuildError(const char *line);

    // The budget of the running call from engine code (see LINE_BUDGET).
    uint32_t m_lineBudget = LINE_BUDGET;
    uint64_t m_linesRun = 0;
    bool m_bBudgetSpent = false;
    enum stopReason { STOP_LINES, STOP_MEMORY, STOP_QUIT };
    // Aborts the running call, saying why once a call (call names the native
    // call that was stopped, or is null).
    void StopCall(asIScriptContext *ctx, stopReason why, const char *call);
    unsigned m_callSerial = 0;
    // Module name + '\n' + section name -> the file it was read from.
    zavDict m_sectionFiles;
    void SetSectionFile(const char *key, const char *file);
    unsigned m_engineGeneration = 0;
    unsigned m_gcSizeAfterCycle = 0;
    // The functions holding a context of FunctionContext's (in their user data).
    zavArray<asIScriptFunction *> m_contextFunctions;
    bool m_bRegistering = false;
    void (*m_registerTypes)() = zavRegisterEngineTypes;
    zavScriptObjectGameLocal m_gameLocal;
    zavScriptGameHooks *m_gameHooks = &m_gameLocal;

    unsigned m_compileMessages = 0;
    // While kept code loads: where the library's messages go, not the build's.
    zavStr *m_pQuietMessages = nullptr;
    unsigned m_levelCompiles = 0;
    // Loads the kept build of the level text just read into a new level
    // module and sets up its globals, result the outcome: false when none is
    // kept (or it did not load: the module then holds the sections again, to
    // be compiled).
    bool LoadKeptLevel(const char *file, int &result);
    // Keeps the level module just compiled, for that text.
    void KeepLevelBuild();
    // Loads the core's code kept across runs for key and sets up its
    // globals; true when the core is ready (or a quit came while the files
    // were read again). False with a warning when that code cannot be used:
    // the core module then holds the sections again, to be compiled.
    bool LoadKeptCore(const zavScriptCodeCache::key_t &key);
    // Keeps the core just compiled across runs, for key; false when it was not kept.
    bool KeepCore(const zavScriptCodeCache::key_t &key);
    // A child's verdict kept for the foreign level text just read, still
    // within the limits.
    bool ChildBuiltLevel();
    // After a build of foreign level text: keeps the child's verdict on it
    // when the game's build stayed within the limits (kept: it was kept
    // already), else forgets any.
    void KeepLevelVerdict(bool kept);
    // Sets up module's global variables: script code, run under the budget of
    // a call from engine code.
    int SetUpGlobals(asIScriptModule *module, const char *file);
};

// Console commands of the script system (scriptCommands.cpp).
void ScriptSystem_Call();
void ScriptSystem_CallFile();
void ScriptSystem_ScriptMem();
void ScriptSystem_StatScripts();
void ScriptSystem_Puke();

extern zavScriptManager scriptManager;
