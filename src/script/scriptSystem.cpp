#include "script/scriptSystem.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/player/playerWeapon.h"
#include "game/world/objectManager.h"
#include "platform/system.h"
#include "renderer/renderUtils.h"
#include "script/objectTypes.h"
#include "script/scriptCodeCache.h"
#include "script/scriptMemory.h"
#include "script/scriptNames.h"
#include "script/scriptObject.h"
#include "script/scriptSandbox.h"

zavScriptManager scriptManager;

// Off by default; on, every level script is written out after preprocessing.
ZAV_CVAR(g_dumpmapscripts, "g_dumpmapscripts", "0", CVF_BOOL | CVF_ARCHIVE, "Dumps compiled level scripts to disk");

ZAV_COMMAND(s_cmdCall, "call", ScriptSystem_Call,
            "call <function>: cheat; runs void function(void) of the core script module");
ZAV_COMMAND(s_cmdCallFile, "callfile", ScriptSystem_CallFile,
            "callfile <file> <function>: cheat; builds a loose script file and runs void function(void) of it");
ZAV_COMMAND(s_cmdScriptMem, "scriptmem", ScriptSystem_ScriptMem, "prints the scripts' memory use");
ZAV_COMMAND(s_cmdStatScripts, "statscripts", ScriptSystem_StatScripts,
            "toggles the script garbage collector's statistics overlay");
ZAV_COMMAND(s_cmdPuke, "puke", ScriptSystem_Puke,
            "puke <number>: cheat; in a level, runs a map script of the level script");

namespace {

// Game timing as scripts see it.
const float s_gameFrameTime = 0.25f;
const float s_gameDeltaTime = 1.0f / 60.0f;
const float s_gameFrameUnit = 4.0f;
const float s_gameSeconds = 1.0f / 15.0f;
const float s_gameScale = 10.24f;

// Level scripts built before, by their exact sections, the engine's
// registrations, the build thread's stack and whose text it is. The game's
// own, built without a message: a map loaded again loads its script's
// compiled code instead of compiling the same text again. A mod's, built in
// a child within its limits: the game builds the same text again without a
// child, while the child's measure still holds under the limits. The most
// recent last.
struct levelBuild_s {
    std::string key;
    std::vector<asBYTE> code;
    zavBuildCost child;
};
std::vector<levelBuild_s> s_levelBuilds;
// The sections so far of the module being read (the core or the level's),
// each as name, length and text; the key of the level text last read.
std::string s_buildSections;
std::string s_levelKey;

// Every allocation of the script engine lives in the heap "script".
void *Script_Malloc(size_t size) {
    if (size > static_cast<size_t>(INT_MAX) - sizeof(zavHeapBlock)) {
        return nullptr;
    }
    // The engine asks for 0 bytes now and then (an empty declaration); the
    // heap takes no empty blocks.
    if (size == 0) {
        size = 1;
    }
    zavScriptSandbox::CheckAllocation(zavScriptMemory::Used(), size);
    void *block = zavHeap::Malloc(static_cast<int>(size), &g_heapScript, __FILE__, __LINE__);
    zavScriptMemory::AddEngineBytes(static_cast<int64_t>(size));
    return block;
}

void Script_Free(void *ptr) {
    if (ptr == nullptr) {
        return;
    }
    zavScriptMemory::AddEngineBytes(-static_cast<int64_t>(zavHeap::GetBlock(ptr, __FILE__, __LINE__)->size));
    zavHeap::Free(ptr, __FILE__, __LINE__);
}

void Script_Delay(float seconds) { zavScriptManager::Delay(seconds); }

// A compile message of the build thread, handed to the manager on the main
// thread once the build is over.
struct zavCompileMessage {
    int type;
    std::string section;
    int row;
    int column;
    std::string text;
};

}  // namespace

// The build thread, kept from one build to the next: a thread's stack of
// BUILD_STACK_SIZE is mapped once, not at every map load.
struct buildWorker_s {
    pthread_t thread{};
    size_t stackBytes = 0;
    std::mutex mutex;
    std::condition_variable wake;      // a job, or the end, for the thread
    std::condition_variable finished;  // the job done, for the caller
    asIScriptModule *module = nullptr;
    int result = asERROR;
    double cpuSeconds = 0.0;  // the build's, on the build thread
    bool done = false;
    bool stop = false;
    std::vector<zavCompileMessage> messages;
};

namespace {

// The worker whose thread runs the engine's callbacks, else null.
thread_local buildWorker_s *t_buildJob = nullptr;
void (*s_buildHook)() = nullptr;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void *BuildThread(void *arg) {
    auto *worker = static_cast<buildWorker_s *>(arg);
    t_buildJob = worker;
    std::unique_lock<std::mutex> hold(worker->mutex);
    for (;;) {
        worker->wake.wait(hold, [worker] { return worker->stop || worker->module != nullptr; });
        if (worker->stop) {
            break;
        }
        asIScriptModule *module = worker->module;
        hold.unlock();
        const double start = ThreadCpuSeconds();
        if (s_buildHook != nullptr) {
            s_buildHook();
        }
        const int result = module->Build();
        const double cpuSeconds = ThreadCpuSeconds() - start;
        hold.lock();
        worker->module = nullptr;
        worker->result = result;
        worker->cpuSeconds = cpuSeconds;
        worker->done = true;
        worker->finished.notify_one();
    }
    hold.unlock();
    // The engine's data for this thread goes with it.
    asThreadCleanup();
    return nullptr;
}

}  // namespace

zavScriptManager::zavScriptManager() = default;

zavScriptManager::~zavScriptManager() { StopWorker(); }

// --- Start-up and shut-down ---

void zavScriptManager::Init() {
    RegisterTypes();

    BuildCoreModule();
    if (m_bBuildStopped) {
        // Quitting: the session's loop ends the program at its start.
        sys->Printf("Quit signal while the scripts compile: start-up stops\n");
        return;
    }
    zavCheck(m_pModule);

    // A main that fails is a warning; start-up goes on.
    if (PrepareFunctionByDecl("void main(void)")) {
        Execute();
    }
    sys->Printf("Script System Initialized\n");
}

void zavScriptManager::RegisterTypes() {
    asSetGlobalMemoryFunctions(Script_Malloc, Script_Free);

    // The engine refuses to build anything once one registration was refused,
    // so a pass that had refusals is thrown away and the next one leaves them
    // out: only the scripts that use a missing member fail to build.
    zavArray<zavStr> skip;
    for (int pass = 1;; pass++) {
        CreateEngine();
        zavScriptBinder::BeginPass(skip);
        m_bRegistering = true;
        RegisterEverything();
        m_bRegistering = false;
        const zavArray<zavStr> &refused = zavScriptBinder::Refused();
        if (refused.Length() == 0 || pass == MAX_REGISTRATION_PASSES) {
            break;
        }
        for (const zavStr &r : refused) {
            skip.Push(r);
        }
        ReleaseEngine();
    }
    // Registrations made after start-up are never left out.
    zavScriptBinder::BeginPass(zavArray<zavStr>());
}

void zavScriptManager::CreateEngine() {
    m_pEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!m_pEngine) {
        sys->Error("zavScriptManager::Init: Unable to register script engine\n");
    }
    m_pEngine->SetEngineProperty(asEP_COMPILER_WARNINGS, 2);
    m_pEngine->SetEngineProperty(asEP_INIT_CALL_STACK_SIZE, MAX_CALL_DEPTH);
    m_pEngine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, MAX_CALL_DEPTH);
    // Collected once a world step (CollectGarbage), not inside every call.
    m_pEngine->SetEngineProperty(asEP_AUTO_GARBAGE_COLLECT, false);
    // Set up on the main thread, under a budget, once the build is over.
    m_pEngine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
    m_pEngine->SetMessageCallback(asFUNCTION(MessageCallback), nullptr, asCALL_CDECL);
    m_pEngine->SetContextCallbacks(RequestContextCallback, ReturnContextCallback, nullptr);

    m_pCtx = m_pEngine->CreateContext();
    zavCheck(m_pCtx);
    m_pCtx->SetLineCallback(asFUNCTION(LineCallback), nullptr, asCALL_CDECL);
}

void zavScriptManager::ReleaseEngine() {
    ReleaseFunctionContexts();
    ForgetCutDestructors();
    if (m_pCtx) {
        m_pCtx->Release();
        m_pCtx = nullptr;
    }
    ReleaseContextPool();
    if (m_pEngine) {
        // Destructors the shut-down runs are engine work like any other;
        // none is cut there, as the functions go with the engine.
        BeginEngineWork();
        m_bEngineEnding = true;
        m_pEngine->ShutDownAndRelease();
        m_bEngineEnding = false;
        EndEngineWork();
        // What the shut-down asked for.
        ReleaseContextPool();
        m_pEngine = nullptr;
        m_engineGeneration++;
        s_levelBuilds.clear();
        m_gcSizeAfterCycle = 0;
        m_gcStepsLeft = 0;
    }
}

asIScriptContext *zavScriptManager::RequestContextCallback(asIScriptEngine *engine, void *) {
    zavScriptManager &m = scriptManager;
    if (asGetActiveContext() == nullptr && m.m_workDepth == 0) {
        // Engine code released a script object by itself: a call of its own.
        m.ResetBudget();
    }
    if (m.m_contextPool.Length() > 0) {
        asIScriptContext *ctx = m.m_contextPool[m.m_contextPool.Length() - 1];
        m.m_contextPool.Pop();
        return ctx;
    }
    asIScriptContext *ctx = engine->CreateContext();
    if (ctx != nullptr) {
        ctx->SetLineCallback(asFUNCTION(LineCallback), nullptr, asCALL_CDECL);
    }
    return ctx;
}

void zavScriptManager::ReturnContextCallback(asIScriptEngine *, asIScriptContext *ctx, void *) {
    if (ctx == nullptr) {
        return;
    }
    ctx->Unprepare();
    ctx->SetUserData(nullptr, 0);
    if (scriptManager.m_contextPool.Length() < CONTEXT_POOL) {
        scriptManager.m_contextPool.Push(ctx);
    } else {
        ctx->Release();
    }
}

void zavScriptManager::ReleaseContextPool() {
    for (asIScriptContext *ctx : m_contextPool) {
        ctx->Release();
    }
    m_contextPool.Reset();
}

void zavScriptManager::ResetBudget() {
    m_linesRun = 0;
    m_bBudgetSpent = false;
    zavScriptMemory::BeginCall();
}

void zavScriptManager::BeginEngineWork() {
    if (m_workDepth++ == 0 && asGetActiveContext() == nullptr) {
        ResetBudget();
    }
}

void zavScriptManager::EndEngineWork() { m_workDepth--; }

void zavScriptManager::RegisterEverything() {
    zavScriptBinder b(m_pEngine);
    b.GlobalProperty("const float GAME_FRAME_TIME", &s_gameFrameTime);
    b.GlobalProperty("const float GAME_DELTA_TIME", &s_gameDeltaTime);
    b.GlobalProperty("const float GAME_FRAME_UNIT", &s_gameFrameUnit);
    b.GlobalProperty("const float GAME_SECONDS", &s_gameSeconds);
    b.GlobalProperty("const float GAME_SCALE", &s_gameScale);
    b.GlobalFunction("void delay(const float)", asFUNCTION(Script_Delay), asCALL_CDECL);
    m_registerTypes();
}

void zavScriptManager::SetTypeRegistration(void (*registerTypes)()) {
    m_registerTypes = registerTypes ? registerTypes : zavRegisterEngineTypes;
}

void zavScriptManager::BuildCoreModule() {
    m_bOwnScriptsOnly = false;
    sys->Printf("Building the core scripts\n");
    for (;;) {
        m_bCompilingCore = true;
        m_pModule = m_pEngine->GetModule("core", asGM_CREATE_IF_NOT_EXISTS);
        m_bHasErrors = false;
        m_errorText.Clear();
        m_limits = zavScriptLimits();
        m_bForeignText = false;
        TakeBuildError();
        s_buildSections.clear();
        // A malformed directive or a script past the limits is a build error like any other.
        const bool processed = ProcessScript("scripts/main.txt", m_pModule);

        m_scriptBuffer.Clear();
        m_includedFiles.Reset();

        if (!processed && m_bBuildStopped) {
            // A quit signal while the files were read.
            s_buildSections.clear();
            m_bCompilingCore = false;
            return;
        }
        // Only text that is all the game's own is kept as code across runs.
        const bool keep = processed && !m_bForeignText && zavScriptCodeCache::Available();
        const zavScriptCodeCache::key_t key =
            keep ? zavScriptCodeCache::Key(m_pEngine, s_buildSections.data(), s_buildSections.size())
                 : zavScriptCodeCache::key_t{};
        s_buildSections.clear();
        if (keep && LoadKeptCore(key)) {
            m_bCompilingCore = false;
            if (m_pModule != nullptr && !m_bBuildStopped) {
                sys->Printf("Core scripts: loaded the kept code from %s\n", zavScriptCodeCache::Where().c_str());
            }
            return;
        }
        const unsigned messages = m_compileMessages;
        const int built = processed ? BuildModule(m_pModule, "scripts/main.txt") : asERROR;
        if (built == BUILD_ABANDONED) {
            m_bCompilingCore = false;
            return;
        }
        const bool kept =
            keep && built >= 0 && m_compileMessages == messages && !m_bHasErrors && !m_bFatalPending && KeepCore(key);
        m_bCompilingCore = false;
        if (!m_bHasErrors && !m_bFatalPending) {
            if (kept) {
                sys->Printf("Core scripts: compiled (kept in %s)\n", zavScriptCodeCache::Where().c_str());
            } else {
                sys->Printf("Core scripts: compiled\n");
            }
            // Only the core gives way: a mod's level scripts are still its own.
            m_bOwnScriptsOnly = false;
            return;
        }
        if (m_bHasErrors) {
            // Developer mode: the errors are put to the developer, who may
            // mend the files while the box is open.
            const zavStr errors = m_errorText;
            m_errorText += "\n\nRecompile?";
            const int answer = sys->Question("%s", m_errorText.c_str());
            if (answer == 1) {
                // No: leave the program in order.
                m_bHasErrors = false;
                sys->Shutdown();
                return;
            }
            if (answer < 0) {
                // Nobody can mend the files while no box can be shown: asking
                // again would rebuild the same errors for ever.
                m_bHasErrors = false;
                sys->Error("%s", errors.c_str());
            }
        } else if (!m_bOwnScriptsOnly && zavPakFile::NumPackages() > 1) {
            // A mod's core scripts: a warning, and the game's own in their place.
            sys->Warning("Core scripts refused, the game's own are used: %s", TakeBuildError().c_str());
            m_bOwnScriptsOnly = true;
        } else {
            // The game's own scripts do not build: nothing to fall back to.
            RaiseCompileError();
        }
        m_pModule->Discard();
        m_pModule = nullptr;
    }
}

bool zavScriptManager::SandboxAllows(asIScriptModule *module, const char *file, bool &quit) {
    quit = false;
    const zavSandboxResult verdict = zavScriptSandbox::Build(module, m_buildStackSize);
    switch (verdict.outcome) {
        case zavSandboxResult::BUILT:
            m_childCost = verdict.cost;
            return true;
        case zavSandboxResult::QUIT:
            quit = true;
            return false;
        case zavSandboxResult::ERRORS:
            // What the game's own build would have said.
            for (const zavSandboxMessage &m : verdict.messages) {
                CompileMessage(m.type, m.section.c_str(), m.row, m.column, m.text.c_str());
            }
            if (!m_bFatalPending && !m_bHasErrors) {
                BuildError(zavStr::Format("%s : it does not build\n", file));
            }
            return false;
        case zavSandboxResult::REFUSED:
            break;
    }
    BuildError(zavStr::Format("%s : %s\n", file, verdict.why.c_str()));
    return false;
}

void zavScriptManager::StopWorker() {
    if (m_pWorker == nullptr || m_bBuildAbandoned) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_pWorker->mutex);
        m_pWorker->stop = true;
        m_pWorker->wake.notify_one();
    }
    pthread_join(m_pWorker->thread, nullptr);
    delete m_pWorker;
    m_pWorker = nullptr;
}

int zavScriptManager::BuildModule(asIScriptModule *module, const char *file) {
    m_buildingModule = module->GetName();
    // Set by the preprocessor for this build alone.
    const bool foreign = m_bForeignText;
    m_bForeignText = false;
    const bool childBuiltIt = m_bChildBuiltIt;
    m_bChildBuiltIt = false;
    m_bForeignBuildWithin = false;
    if (foreign && childBuiltIt) {
        sys->Printf("Building %s, built apart from the game before within the limits\n", file);
    } else if (foreign) {
        sys->Printf("Building %s apart from the game\n", file);
        bool quit = false;
        if (!SandboxAllows(module, file, quit)) {
            m_bBuildStopped = quit;
            return quit ? BUILD_ABANDONED : asERROR;
        }
    }
    if (m_pWorker != nullptr && m_pWorker->stackBytes != m_buildStackSize) {
        StopWorker();
    }
    if (m_pWorker == nullptr) {
        auto *worker = new buildWorker_s;
        worker->stackBytes = m_buildStackSize;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, m_buildStackSize);
        const int started = pthread_create(&worker->thread, &attributes, BuildThread, worker);
        pthread_attr_destroy(&attributes);
        if (started != 0) {
            // The caller's stack may not hold what the limits let through.
            delete worker;
            BuildError(zavStr::Format("%s : no thread could be made for the script compiler\n", file));
            return asERROR;
        }
        m_pWorker = worker;
    }
    buildWorker_s *worker = m_pWorker;
    const int64_t before = zavScriptMemory::Used();
    zavScriptSandbox::BeginMeasure();
    std::unique_lock<std::mutex> hold(worker->mutex);
    worker->module = module;
    worker->done = false;
    worker->messages.clear();
    worker->wake.notify_one();
    while (!worker->done) {
        if (zavSystem::QuitSignalled()) {
            // The build cannot be stopped: it is left running on an engine
            // no one else touches again, with the worker it reports to.
            hold.unlock();
            m_bBuildAbandoned = true;
            m_bBuildStopped = true;
            m_pEngine = nullptr;
            m_pCtx = nullptr;
            m_pModule = nullptr;
            m_pLevelModule = nullptr;
            m_contextFunctions.Reset();
            m_contextPool.Reset();
            return BUILD_ABANDONED;
        }
        worker->finished.wait_for(hold, std::chrono::milliseconds(20));
    }
    std::vector<zavCompileMessage> messages;
    messages.swap(worker->messages);
    int result = worker->result;
    zavBuildCost cost;
    cost.cpuSeconds = worker->cpuSeconds;
    cost.compileBytes = zavScriptSandbox::MeasuredBytes();
    cost.moduleBytes = zavScriptMemory::Used() - before;
    hold.unlock();
    for (const zavCompileMessage &m : messages) {
        CompileMessage(m.type, m.section.c_str(), m.row, m.column, m.text.c_str());
    }
    if (foreign && result >= 0) {
        // The same work the child did, measured against its limits: a build
        // past them is refused as the child would have refused it.
        const zavStr passed = zavScriptSandbox::PassedLimit(cost);
        if (!passed.IsEmpty()) {
            BuildError(zavStr::Format("%s : %s\n", file, passed.c_str()));
            return asERROR;
        }
        m_bForeignBuildWithin = true;
    }
    if (result >= 0) {
        result = SetUpGlobals(module, file);
    }
    return result;
}

int zavScriptManager::SetUpGlobals(asIScriptModule *module, const char *file) {
    // Script code, run here under the budget of a call from engine code.
    BeginEngineWork();
    const int result = module->ResetGlobalVars(nullptr);
    EndEngineWork();
    if (result < 0 && !m_bFatalPending && !m_bHasErrors) {
        BuildError(zavStr::Format("%s : its global variables could not be set up\n", file));
    }
    return result;
}

// --- Kept builds of level scripts ---

namespace {

// A module's compiled code in memory.
class zavCodeStream final : public asIBinaryStream {
public:
    explicit zavCodeStream(std::vector<asBYTE> &bytes) : m_bytes(bytes) {}
    int Write(const void *ptr, asUINT size) override {
        const auto *bytes = static_cast<const asBYTE *>(ptr);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return 0;
    }
    int Read(void *ptr, asUINT size) override {
        if (size > m_bytes.size() - m_read) {
            return asERROR;
        }
        std::memcpy(ptr, m_bytes.data() + m_read, size);
        m_read += size;
        return 0;
    }

private:
    std::vector<asBYTE> &m_bytes;
    size_t m_read = 0;
};

// What the compiler reads besides the text: the engine and the core it was
// made with, and what is registered (registrations may come after start-up);
// and what the build's verdict stands on: whose text it is and the build
// thread's stack.
std::string LevelBuildKey(asIScriptEngine *e, unsigned generation, const asIScriptModule *core, bool own,
                          size_t stackBytes) {
    std::string key = zavStr::Format("%s %zu ", own ? "own" : "mod", stackBytes);
    key += zavStr::Format("%u %p ", generation, static_cast<const void *>(core));
    key += zavScriptCodeCache::RegistrationKey(e).c_str();
    key += '\n';
    key += s_buildSections;
    return key;
}

// The kept build of the level text last read, made the most recent; null
// when none is kept.
levelBuild_s *FindLevelBuild() {
    auto kept = std::find_if(s_levelBuilds.begin(), s_levelBuilds.end(),
                             [](const levelBuild_s &b) { return b.key == s_levelKey; });
    if (kept == s_levelBuilds.end()) {
        return nullptr;
    }
    std::rotate(kept, kept + 1, s_levelBuilds.end());
    return &s_levelBuilds.back();
}

void ForgetLevelBuild() {
    if (FindLevelBuild() != nullptr) {
        s_levelBuilds.pop_back();
    }
}

// Keeps build of the level text last read, in place of one kept for it.
void StoreLevelBuild(levelBuild_s &&build) {
    ForgetLevelBuild();
    if (s_levelBuilds.size() >= zavScriptManager::LEVEL_BUILDS_KEPT) {
        s_levelBuilds.erase(s_levelBuilds.begin());
    }
    build.key = s_levelKey;
    s_levelBuilds.push_back(std::move(build));
}

}  // namespace

void zavScriptManager::ForgetLevelBuilds() { s_levelBuilds.clear(); }

void zavScriptManager::SetBuildHook(void (*hook)()) { s_buildHook = hook; }

bool zavScriptManager::LoadKeptLevel(const char *file, int &result) {
    levelBuild_s *kept = FindLevelBuild();
    if (kept == nullptr) {
        return false;
    }
    levelBuild_s &build = *kept;
    // A new module: the one with the sections would build them.
    m_pLevelModule = m_pEngine->GetModule("levelScript", asGM_ALWAYS_CREATE);
    m_buildingModule = m_pLevelModule->GetName();
    m_bForeignText = false;
    zavCodeStream code(build.code);
    if (m_pLevelModule->LoadByteCode(&code) < 0) {
        // Never expected: the text is read and compiled again.
        s_levelBuilds.pop_back();
        TakeBuildError();
        m_pLevelModule = m_pEngine->GetModule("levelScript", asGM_ALWAYS_CREATE);
        m_scriptBuffer.Clear();
        m_includedFiles.Reset();
        m_currentScriptID = 0;
        m_limits = zavScriptLimits();
        if (!ProcessScript(file, m_pLevelModule)) {
            result = m_bBuildStopped ? BUILD_ABANDONED : asERROR;
            return true;
        }
        return false;
    }
    result = SetUpGlobals(m_pLevelModule, file);
    return true;
}

void zavScriptManager::KeepLevelBuild() {
    levelBuild_s build;
    zavCodeStream code(build.code);
    if (m_pLevelModule->SaveByteCode(&code, false) < 0) {
        return;
    }
    StoreLevelBuild(std::move(build));
}

bool zavScriptManager::LoadKeptCore(const zavScriptCodeCache::key_t &key) {
    zavArray<uint8_t> kept;
    if (!zavScriptCodeCache::Read(key, kept)) {
        return false;
    }
    std::vector<asBYTE> bytes(kept.Data(), kept.Data() + kept.Length());
    // The reader trusts the code: should it stop the game, the marker keeps
    // the next start from reading the file again.
    if (!zavScriptCodeCache::BeginReading()) {
        return false;
    }
    // A module without the sections, which it would build.
    asIScriptModule *module = m_pEngine->GetModule("core", asGM_ALWAYS_CREATE);
    m_pModule = module;
    zavCodeStream code(bytes);
    zavStr said;
    m_pQuietMessages = &said;
    const int loaded = module->LoadByteCode(&code);
    m_pQuietMessages = nullptr;
    zavScriptCodeCache::EndReading();
    if (loaded >= 0) {
        const unsigned messages = m_compileMessages;
        if (SetUpGlobals(module, "scripts/main.txt") >= 0 && m_compileMessages == messages && !m_bFatalPending) {
            return true;
        }
        // As a compiled build would have failed: compiled, it says why itself.
        TakeBuildError();
        m_bHasErrors = false;
        m_errorText.Clear();
    }
    sys->Warning("Kept scripts %s passed over, the scripts are compiled: %s\n", zavScriptCodeCache::Where().c_str(),
                 loaded < 0 ? (said.IsEmpty() ? "the script library refused the code" : said.c_str())
                            : "its global variables could not be set up");
    // The sections again, into a new module.
    m_pModule = m_pEngine->GetModule("core", asGM_ALWAYS_CREATE);
    m_limits = zavScriptLimits();
    m_bForeignText = false;
    const bool processed = ProcessScript("scripts/main.txt", m_pModule);
    m_scriptBuffer.Clear();
    m_includedFiles.Reset();
    s_buildSections.clear();
    return !processed && m_bBuildStopped;
}

bool zavScriptManager::KeepCore(const zavScriptCodeCache::key_t &key) {
    std::vector<asBYTE> bytes;
    zavCodeStream code(bytes);
    return m_pModule->SaveByteCode(&code, false) >= 0 && zavScriptCodeCache::Write(key, bytes.data(), bytes.size());
}

bool zavScriptManager::ChildBuiltLevel() {
    const levelBuild_s *kept = FindLevelBuild();
    return kept != nullptr && zavScriptSandbox::PassedLimit(kept->child).IsEmpty();
}

void zavScriptManager::KeepLevelVerdict(bool kept) {
    if (!m_bForeignBuildWithin) {
        ForgetLevelBuild();
    } else if (!kept) {
        levelBuild_s build;
        build.child = m_childCost;
        StoreLevelBuild(std::move(build));
    }
}

void zavScriptManager::Shutdown() {
    sys->Printf("Shutting down scripting system\n");
    // Threads hold contexts of the engine: they go before it.
    ClearLevelScript();
    ReleaseEngine();
    StopWorker();
    m_pModule = nullptr;
    m_pLevelModule = nullptr;
    m_bFatalPending = false;
    m_bRegistering = false;
    m_fatalText.Clear();
    m_sectionFiles.Empty();
    if (!m_bBuildAbandoned) {
        // An abandoned build still allocates there until the process ends.
        zavPurge(&g_heapScript);
        zavScriptMemory::ClearEngineBytes();
    } else {
        // The abandoned engine never lets its handles go: what it held goes now.
        objectManager.FreeScriptHeld();
    }
}

// --- Engine callbacks ---

void zavScriptManager::MessageCallback(const asSMessageInfo *msg, void *) {
    if (!msg) {
        return;
    }
    if (t_buildJob != nullptr) {
        // On the build thread: handled on the main thread after the build.
        t_buildJob->messages.push_back(
            {msg->type, msg->section ? msg->section : "", msg->row, msg->col, msg->message ? msg->message : ""});
        return;
    }
    scriptManager.CompileMessage(msg->type, msg->section, msg->row, msg->col, msg->message);
}

void zavScriptManager::CompileMessage(int type, const char *section, int row, int column, const char *message) {
    if (m_pQuietMessages != nullptr) {
        // Loading kept code: what the library says goes into the warning.
        *m_pQuietMessages += message ? message : "";
        *m_pQuietMessages += ' ';
        return;
    }
    if (m_bFatalPending) {
        // The build already failed with an earlier error.
        return;
    }
    m_compileMessages++;
    if (type == asMSGTYPE_WARNING) {
        // Warnings count as errors: the build ends with an error message of its own.
        return;
    }
    // A section is named after its file's bare name: the message names the file.
    const zavStr file = SectionFile(m_buildingModule.c_str(), section);
    char line[ZAV_PRINT_BUFFER_SIZE];
    zavStr::SNPrintf(line, sizeof(line), "%s (%d, %d) : %s\n", file.c_str(), row, column, message ? message : "");
    if (type == asMSGTYPE_INFORMATION) {
        sys->Printf("%s", line);
        return;
    }
    if (m_bRegistering) {
        // A refused registration: the start-up leaves it out and goes on.
        sys->Warning("%s", line);
        return;
    }
    BuildError(line);
}

void zavScriptManager::BuildError(const char *line) {
    if (m_bCompilingCore && cv_developer.GetBool()) {
        m_errorText += line;
        m_bHasErrors = true;
        return;
    }
    if (!m_bFatalPending) {
        m_fatalText = line;
        m_bFatalPending = true;
    }
}

zavStr zavScriptManager::TakeBuildError() {
    const zavStr text = m_fatalText;
    m_bFatalPending = false;
    m_fatalText.Clear();
    return text;
}

void zavScriptManager::SetSectionFile(const char *key, const char *file) {
    if (zavKeyValue *pair = m_sectionFiles.Find(key)) {
        pair->value = file;
    } else {
        m_sectionFiles.Add(key, file);
    }
}

zavStr zavScriptManager::Where() {
    asIScriptContext *ctx = asGetActiveContext();
    if (ctx == nullptr) {
        return zavStr("a script");
    }
    const char *section = nullptr;
    const int line = ctx->GetLineNumber(0, nullptr, &section);
    const asIScriptFunction *function = ctx->GetFunction(0);
    const zavStr file = scriptManager.SectionFile(function ? function->GetModuleName() : nullptr, section);
    return zavStr::Format("%s, line %d", file.c_str(), line);
}

zavStr zavScriptManager::SectionFile(const char *module, const char *section) const {
    std::string key(module ? module : "");
    key += '\n';
    key += section ? section : "";
    const zavKeyValue *found = m_sectionFiles.Find(key.c_str());
    return zavStr(found != nullptr ? found->value.c_str() : (section ? section : ""));
}

namespace {

// The whole text of the exception a context stopped with; the section is
// followed by the file it was read from.
zavStr ExceptionText(asIScriptContext *ctx) {
    int column = 0;
    const char *section = nullptr;
    int line = ctx->GetExceptionLineNumber(&column, &section);
    const asIScriptFunction *function = ctx->GetExceptionFunction();
    // Raised in a stub the engine made (an array's factory): the script
    // line that called it is the one to name.
    for (asUINT level = 0; (section == nullptr || *section == '\0') && level < ctx->GetCallstackSize(); level++) {
        const asIScriptFunction *caller = ctx->GetFunction(level);
        const char *callerSection = nullptr;
        const int callerLine = ctx->GetLineNumber(level, &column, &callerSection);
        if (caller != nullptr && callerSection != nullptr && *callerSection != '\0') {
            function = caller;
            section = callerSection;
            line = callerLine;
        }
    }
    const char *exception = ctx->GetExceptionString();
    const char *name = function ? function->GetName() : nullptr;

    zavStr text = "Script exception has occured:";
    text += "\nException: ";
    text += exception ? exception : "";
    text += "\nFunction: ";
    text += name ? name : "";
    text += zavStr::Format("\nLine: %d\nColumn: %d", line, column);
    text += "\nSection: ";
    text += section ? section : "";
    const zavStr file = scriptManager.SectionFile(function ? function->GetModuleName() : nullptr, section);
    if (section && file.Compare(section) != 0) {
        text += " (";
        text += file;
        text += ")";
    }
    return text;
}

}  // namespace

void zavScriptManager::LineCallback(asIScriptContext *ctx, void *) {
    zavScriptManager &m = scriptManager;
    if (m.m_cutDestructors.Length() > 0 && m.IsCutDestructor(ctx->GetFunction(0))) {
        // Its class's destructor spent a whole budget already: over at once,
        // as if it had spent this one. The engine forwards the abort to a
        // call the release was nested in, as it does a spent budget's.
        if (ctx->IsNested() && !m.m_bBudgetSpent) {
            m.m_bBudgetSpent = true;
            sys->Warning(
                "%s: the class's destructors are not run for the rest of the level; the call that released "
                "the object is aborted\n",
                m.ScriptPlace(ctx).c_str());
        }
        ctx->Abort();
        return;
    }
    // Script objects and handles the engine makes for a script are not
    // refused when asked for (see zavScriptMemory); a quit must not wait
    // for a loop to end.
    const bool overBudget = ++m.m_linesRun > m.m_lineBudget;
    bool overMemory = !overBudget && zavScriptMemory::OverBudget();
    if (overMemory) {
        zavScriptMemory::CollectOnce(ctx->GetEngine(), 0);
        overMemory = zavScriptMemory::OverBudget();
    }
    const bool quit = !overBudget && !overMemory && zavSystem::QuitSignalled();
    if (!overBudget && !overMemory && !quit) {
        return;
    }
    m.StopCall(ctx, overBudget ? STOP_LINES : overMemory ? STOP_MEMORY : STOP_QUIT, nullptr);
}

void zavScriptManager::StopCall(asIScriptContext *ctx, stopReason why, const char *call) {
    if (!m_bBudgetSpent) {
        // Said once: the calls this one is nested in are aborted after it.
        m_bBudgetSpent = true;
        zavStr text;
        if (why == STOP_LINES) {
            text = zavStr::Format("more than %u lines in one call", m_lineBudget);
            CutDestructor(ctx);
        } else if (why == STOP_MEMORY) {
            text = zavStr::Format("scripts hold more than their %lld MiB of memory",
                                  static_cast<long long>(zavScriptMemory::Budget() >> 20));
        } else {
            text = "the game is quitting";
        }
        sys->Warning("%s: %s%s%s; the call is aborted\n", ScriptPlace(ctx).c_str(), call != nullptr ? call : "",
                     call != nullptr ? " stopped, " : "", text.c_str());
    }
    ctx->Abort();
}

bool zavScriptManager::ChargeWork(uint64_t steps, const char *call) {
    asIScriptContext *ctx = asGetActiveContext();
    const bool ours = ctx != nullptr && ctx->GetEngine() == m_pEngine;
    if (ours) {
        m_linesRun += (steps + STEPS_PER_LINE - 1) / STEPS_PER_LINE;
    }
    const bool overBudget = ours && m_linesRun > m_lineBudget;
    if (!overBudget && !zavSystem::QuitSignalled()) {
        return true;
    }
    // A context between the calls it nests (a sort's comparisons) is left
    // to the line callback, which sees the same at the call's next line.
    if (ours && ctx->GetState() == asEXECUTION_ACTIVE) {
        StopCall(ctx, overBudget ? STOP_LINES : STOP_QUIT, call);
    }
    return false;
}

namespace {
bool IsDestructor(const asIScriptFunction *function) {
    return function != nullptr && function->GetObjectType() != nullptr && function->GetName()[0] == '~';
}
}  // namespace

bool zavScriptManager::IsCutDestructor(const asIScriptFunction *function) const {
    for (const asIScriptFunction *cut : m_cutDestructors) {
        if (cut == function) {
            return true;
        }
    }
    return false;
}

void zavScriptManager::CutDestructor(asIScriptContext *ctx) {
    if (m_bEngineEnding) {
        return;
    }
    // The innermost destructor under way pays: what it calls is its own.
    for (asUINT level = 0; level < ctx->GetCallstackSize(); level++) {
        asIScriptFunction *function = ctx->GetFunction(level);
        if (function == nullptr) {
            return;  // where a nested call begins
        }
        if (!IsDestructor(function)) {
            continue;
        }
        if (!IsCutDestructor(function)) {
            function->AddRef();
            m_cutDestructors.Push(function);
            const char *section = nullptr;
            ctx->GetLineNumber(level, nullptr, &section);
            sys->Warning(
                "Script %s: a destructor of class %s ran past its budget; the class's destructors are not "
                "run for the rest of the level\n",
                SectionFile(function->GetModuleName(), section).c_str(), function->GetObjectName());
        }
        return;
    }
}

void zavScriptManager::ForgetCutDestructors() {
    for (asIScriptFunction *function : m_cutDestructors) {
        function->Release();
    }
    m_cutDestructors.Reset();
}

zavStr zavScriptManager::ScriptPlace(asIScriptContext *ctx) const {
    const char *section = nullptr;
    const int line = ctx->GetLineNumber(0, nullptr, &section);
    const asIScriptFunction *function = ctx->GetFunction(0);
    const zavStr file = SectionFile(function ? function->GetModuleName() : nullptr, section);
    return zavStr::Format("Script %s, function %s, line %d", file.c_str(), function ? function->GetName() : "?", line);
}

int zavScriptManager::RunContext(asIScriptContext *ctx) {
    if (asGetActiveContext() == nullptr) {
        // A call from engine code, not one nested in a running script.
        if (m_workDepth == 0) {
            ResetBudget();
        }
        m_callSerial++;
    }
    const int result = ctx->Execute();
    if (result == asEXECUTION_EXCEPTION) {
        sys->Warning("%s\n", ExceptionText(ctx).c_str());
    }
    return result;
}

void zavScriptManager::RaiseCompileError() {
    if (!m_bFatalPending) {
        return;
    }
    const zavStr text = m_fatalText;
    m_bFatalPending = false;
    m_fatalText.Clear();
    sys->Error("%s", text.c_str());
}

// --- The main context ---

void zavScriptManager::PushContextState() {
    m_ctxState = m_pCtx->GetState();
    if (m_ctxState == asEXECUTION_ACTIVE) {
        m_pCtx->PushState();
    }
}

void zavScriptManager::PopContextState() {
    if (m_ctxState == asEXECUTION_ACTIVE) {
        m_pCtx->PopState();
    }
}

bool zavScriptManager::PrepareFunction(asIScriptFunction *function) {
    if (!function || !m_pCtx) {
        return false;
    }
    if (m_pCtx->GetState() == asEXECUTION_SUSPENDED) {
        return false;
    }
    PushContextState();
    if (m_pCtx->Prepare(function) != 0) {
        PopContextState();
        return false;
    }
    return true;
}

bool zavScriptManager::PrepareFunctionByDecl(const char *decl) {
    if (!m_pModule || !decl) {
        return false;
    }
    return PrepareFunction(m_pModule->GetFunctionByDecl(decl));
}

bool zavScriptManager::Execute() {
    const int result = RunContext(m_pCtx);
    PopContextState();
    return result == asEXECUTION_FINISHED;
}

bool zavScriptManager::CallFunction(const char *decl) {
    if (!m_pModule || !decl) {
        return true;
    }
    return CallFunction(m_pModule->GetFunctionByDecl(decl));
}

bool zavScriptManager::CallFunction(asIScriptFunction *function) {
    if (!function || !m_pCtx) {
        return true;
    }
    const bool pushed = m_pCtx->GetState() == asEXECUTION_ACTIVE;
    if (pushed) {
        m_pCtx->PushState();
    }
    int result = asEXECUTION_ERROR;
    if (m_pCtx->Prepare(function) == 0) {
        result = RunContext(m_pCtx);
    }
    if (pushed) {
        m_pCtx->PopState();
    }
    return result == asEXECUTION_FINISHED;
}

void zavScriptManager::CallFileFunction(const char *file, const char *functionName) {
    if (!file || !functionName || !m_pEngine) {
        return;
    }
    uint8_t *data = nullptr;
    const int size = zavPakFile::ReadLooseFile(file, &data);
    if (size < 0 || !data) {
        sys->Warning("No file named %s\n", file);
        return;
    }
    const zavStr name = BareName(file);
    if (m_pEngine->GetModule(name.c_str(), asGM_ONLY_IF_EXISTS)) {
        // Building into it would replace the core or level scripts, and the
        // discard below would then pull them from under the game.
        zavFree(data);
        sys->Warning("%s would replace the loaded script module %s\n", file, name.c_str());
        return;
    }
    zavScriptLimits limits;
    if (!limits.AddSection(file, reinterpret_cast<const char *>(data), static_cast<size_t>(size))) {
        zavFree(data);
        sys->Warning("%s not run: %s", file, limits.Refusal().c_str());
        return;
    }
    asIScriptModule *module = m_pEngine->GetModule(name.c_str(), asGM_CREATE_IF_NOT_EXISTS);
    SetSectionFile((name.c_str() + std::string("\nexternalSection")).c_str(), file);
    module->AddScriptSection("externalSection", reinterpret_cast<const char *>(data), static_cast<size_t>(size), 0);
    TakeBuildError();
    // A loose file is never the game's own.
    m_bForeignText = true;
    const int built = BuildModule(module, file);
    zavFree(data);
    if (built == BUILD_ABANDONED) {
        return;
    }
    if (m_bFatalPending || built < 0) {
        DiscardModule(module);
        sys->Warning("%s not run: %s", file, m_bFatalPending ? TakeBuildError().c_str() : "it does not build\n");
        return;
    }

    asIScriptFunction *function = zavScriptFunctionByName(module, functionName, asTYPEID_VOID, {});
    if (!function) {
        sys->Warning("%s has no function void %s()\n", file, zavScriptShownName(functionName).c_str());
    } else {
        int result = asEXECUTION_ERROR;
        if (m_pCtx->Prepare(function) == 0) {
            result = RunContext(m_pCtx);
            if (result != asEXECUTION_ACTIVE && result != asEXECUTION_SUSPENDED) {
                // Let go of the module's function before the module goes.
                m_pCtx->Unprepare();
            }
        }
        if (result != asEXECUTION_FINISHED) {
            sys->Warning("Execution of %s in %s did not finish\n", functionName, file);
        }
    }
    DiscardModule(module);
}

void zavScriptManager::DiscardModule(asIScriptModule *module) {
    // Its global objects' destructors run now.
    BeginEngineWork();
    module->Discard();
    EndEngineWork();
}

void zavScriptManager::RegisterMethod(const char *type, const char *decl, const asSFuncPtr &method) {
    if (m_pEngine) {
        m_pEngine->RegisterObjectMethod(type, decl, method, asCALL_THISCALL);
    }
}

void zavScriptManager::DrawStats() {
    if (!m_bDrawGCStats || !m_pEngine) {
        return;
    }
    asUINT currentSize = 0;
    asUINT totalDestroyed = 0;
    asUINT totalDetected = 0;
    asUINT newObjects = 0;
    asUINT totalNewDestroyed = 0;
    m_pEngine->GetGCStatistics(&currentSize, &totalDestroyed, &totalDetected, &newObjects, &totalNewDestroyed);
    zavRenderUtils::DrawStatLine("CurrentSize:", ": %i", static_cast<int>(currentSize));
    zavRenderUtils::DrawStatLine("Total Destroyed:", ": %i", static_cast<int>(totalDestroyed));
    zavRenderUtils::DrawStatLine("Total Detected:", ": %i", static_cast<int>(totalDetected));
    zavRenderUtils::DrawStatLine("New Objects:", ": %i", static_cast<int>(newObjects));
    zavRenderUtils::DrawStatLine("Total New Destroyed:", ": %i", static_cast<int>(totalNewDestroyed));
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

// --- The preprocessor ---

zavStr zavScriptManager::BareName(const char *file) {
    zavStr name(file ? file : "");
    name.StripPath();
    const int dot = name.IndexOf(".");
    if (dot >= 0) {
        name = name.Substr(0, dot);
    }
    return name;
}

bool zavScriptManager::IsFileIncluded(const char *file) const {
    const zavStr name = BareName(file);
    for (unsigned i = 0; i < m_includedFiles.Length(); i++) {
        if (!name.Compare(m_includedFiles[i].c_str())) {
            return true;
        }
    }
    return false;
}

namespace {

// A token after a directive character, read as the lexer's Find reads one
// (blanks and comments skipped first) but without its fatal errors: a mod's
// script may hold anything.
enum zavDirectiveTokenType { DT_END, DT_NUMBER, DT_IDENTIFIER, DT_STRING, DT_SYMBOL };

struct zavDirectiveToken {
    zavDirectiveTokenType type = DT_END;
    std::string text;  // a string's text without its quotes
};

int PeekChar(const zavLexer *lex) {
    if (lex->position >= lex->size) {
        return 0;
    }
    const int c = static_cast<unsigned char>(lex->buffer[lex->position]);
    return zavParser::CharClass(c) == CC_END ? 0 : c;
}

// False for a string left open at the end of the text.
bool ReadDirectiveToken(zavLexer *lex, zavDirectiveToken &tok) {
    tok = zavDirectiveToken{};
    while (!lex->AtEnd()) {
        const int c = lex->ReadChar();
        if (c == '/' && (PeekChar(lex) == '/' || PeekChar(lex) == '*')) {
            const bool block = lex->ReadChar() == '*';
            while (!lex->AtEnd()) {
                const int d = lex->ReadChar();
                if (!block && d == '\n') {
                    break;
                }
                if (block && d == '*' && PeekChar(lex) == '/') {
                    lex->ReadChar();
                    break;
                }
            }
            continue;
        }
        switch (zavParser::CharClass(c)) {
            case CC_NUMBER:
            case CC_IDENTIFIER: {
                const bool number = zavParser::CharClass(c) == CC_NUMBER;
                tok.type = number ? DT_NUMBER : DT_IDENTIFIER;
                tok.text.push_back(static_cast<char>(c));
                for (int n = PeekChar(lex); n != 0; n = PeekChar(lex)) {
                    const zavCharClass cc = zavParser::CharClass(n);
                    if (cc != CC_NUMBER && (number || cc != CC_IDENTIFIER)) {
                        break;
                    }
                    tok.text.push_back(static_cast<char>(lex->ReadChar()));
                }
                return true;
            }
            case CC_STRING:
                tok.type = DT_STRING;
                while (!lex->AtEnd()) {
                    const int d = lex->ReadChar();
                    if (d == '"') {
                        return true;
                    }
                    tok.text.push_back(static_cast<char>(d));
                }
                return false;
            case CC_SYMBOL:
                tok.type = DT_SYMBOL;
                tok.text.push_back(static_cast<char>(c));
                return true;
            default:
                break;
        }
    }
    return true;
}

// Characters the preprocessor reads between two looks for a quit signal.
constexpr unsigned QUIT_CHECK_CHARACTERS = 1u << 16;

// The number of a $script directive, held to the range of an int.
int ScriptNumber(const std::string &text) {
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

}  // namespace

bool zavScriptManager::ProcessScript(const char *file, asIScriptModule *module) {
    // A mod may chain thousands of files: a quit signal ends the reading
    // between two of them, and inside a long one, with no build error.
    if (zavSystem::QuitSignalled()) {
        m_bBuildStopped = true;
        return false;
    }
    const zavStr bare = BareName(file);
    for (const zavStr &open : m_filesInProgress) {
        if (!bare.Compare(open.c_str())) {
            BuildError(zavStr::Format("%s : includes itself\n", file));
            return false;
        }
    }
    if (zavParser::NumLexers() >= zavParser::MAX_LEXERS) {
        BuildError(zavStr::Format("%s : includes nested deeper than %d files\n", file, zavParser::MAX_LEXERS));
        return false;
    }
    zavLexer *lex = nullptr;
    if (m_bOwnScriptsOnly) {
        // The game's own copy, passing over the mods'.
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenOwnFile(file, &data, &g_heapStatic);
        if (size >= 0 && data) {
            lex = zavParser::OpenBuffer(file, reinterpret_cast<char *>(data), size);
        }
    } else {
        lex = zavParser::Open(file);
        if (lex && !zavPakFile::IsOwnFile(file)) {
            m_bForeignText = true;
        }
    }
    if (!lex) {
        // A missing include leaves out what it held; its includer is still in progress.
        if (m_filesInProgress.Length() > 0) {
            sys->Warning("%s : #include \"%s\": no such file; it is left out\n",
                         m_filesInProgress[m_filesInProgress.Length() - 1].c_str(), file);
        }
        return true;
    }
    m_filesInProgress.Push(bare);
    // Text is gathered in bulk and handed to the whole-text buffer before
    // every include, so included text lands where its directive stood.
    std::string section;
    std::string pending;
    auto emit = [&](const char *text, size_t length) {
        section.append(text, length);
        pending.append(text, length);
    };
    auto flush = [&]() {
        m_scriptBuffer.Concat(pending.data(), static_cast<int>(pending.size()));
        pending.clear();
    };
    // A malformed directive refuses the whole build, named like a compile error.
    bool ok = true;
    auto fail = [&](const char *message) {
        BuildError(zavStr::Format("%s (%d, %d) : %s\n", file, lex->line, lex->pos, message));
        ok = false;
    };

    zavDirectiveToken tok;
    for (unsigned read = 1; ok && !lex->AtEnd(); read++) {
        const int c = lex->ReadChar();
        if ((c == '#' || read % QUIT_CHECK_CHARACTERS == 0) && zavSystem::QuitSignalled()) {
            m_bBuildStopped = true;
            ok = false;
            break;
        }
        if (c == '#') {
            if (!ReadDirectiveToken(lex, tok)) {
                fail("string is not terminated");
            } else if (tok.text != "include") {
                fail(zavStr::Format("unknown directive #%s", tok.text.c_str()));
            } else if (!ReadDirectiveToken(lex, tok)) {
                fail("string is not terminated");
            } else if (tok.type != DT_STRING) {
                fail(zavStr::Format("#include expects a file name in quotes, not %s", tok.text.c_str()));
            } else if (!IsFileIncluded(tok.text.c_str())) {
                const std::string include = tok.text;
                flush();
                // The included file has its own lexer; this one stays current
                // for what follows once it is closed.
                ok = ProcessScript(include.c_str(), module);
                m_includedFiles.Push(BareName(include.c_str()));
            }
        } else if (c == '$') {
            if (!ReadDirectiveToken(lex, tok)) {
                fail("string is not terminated");
            } else if (tok.type == DT_IDENTIFIER && tok.text == "script") {
                if (!ReadDirectiveToken(lex, tok) || tok.type != DT_NUMBER) {
                    fail(zavStr::Format("$script expects a number, not %s", tok.text.c_str()));
                } else {
                    m_currentScriptID = ScriptNumber(tok.text);
                    const char *text = zavStr::Format("void mapscript_%i_root(zActor @instigator)", m_currentScriptID);
                    emit(text, std::strlen(text));
                }
            } else if (tok.type == DT_IDENTIFIER && tok.text == "restart") {
                if (!ReadDirectiveToken(lex, tok) || tok.text != ";") {
                    fail(zavStr::Format("$restart expects a semicolon, not %s", tok.text.c_str()));
                } else {
                    const char *text = zavStr::Format(
                        "Game.CallDelayedMapScript(\"mapscript_%i_root\", instigator, 0);", m_currentScriptID);
                    emit(text, std::strlen(text));
                }
            } else {
                emit("$", 1);
                emit(tok.text.data(), tok.text.size());
            }
        } else if (c != 0) {
            // A zero byte (also DEL, which the lexer reads as 0) is dropped.
            const char ch = static_cast<char>(c);
            emit(&ch, 1);
        }
    }
    m_filesInProgress.Pop();
    zavParser::Close();
    if (!ok) {
        return false;
    }
    if (!m_limits.AddSection(file, section.data(), section.size())) {
        BuildError(m_limits.Refusal().c_str());
        return false;
    }
    flush();
    SetSectionFile((std::string(module->GetName()) + '\n' + bare.c_str()).c_str(), file);
    module->AddScriptSection(bare.c_str(), section.data(), section.size(), 0);
    if (module == m_pLevelModule || module == m_pModule) {
        s_buildSections.append(bare.c_str()).append(1, '\n');
        s_buildSections.append(std::to_string(section.size())).append(1, '\n').append(section);
    }
    return true;
}

// --- Level scripts and map script threads ---

bool zavScriptManager::LoadLevelScript(const char *file) {
    if (!m_pEngine || !file || !*file || !zavPakFile::FileExists(file)) {
        return false;
    }
    m_scriptBuffer.Clear();
    m_includedFiles.Reset();
    m_currentScriptID = 0;
    // Made anew, the module would discard the old one's objects while it is
    // still the level's: their destructors could start threads on it.
    ClearLevelScript();
    m_pLevelModule = m_pEngine->GetModule("levelScript", asGM_ALWAYS_CREATE);
    TakeBuildError();
    m_limits = zavScriptLimits();
    m_bForeignText = false;
    s_buildSections.clear();
    const bool processed = ProcessScript(file, m_pLevelModule);
    // A quit signal while the files were read: as one during the build.
    int result = !processed && m_bBuildStopped ? BUILD_ABANDONED : asERROR;
    if (g_dumpmapscripts.GetBool() && m_scriptBuffer.Length() > 0) {
        zavWriteFile("scriptout.txt", "g_dumpmapscripts", m_scriptBuffer.c_str(), m_scriptBuffer.Length());
    }
    bool compiled = false;
    const unsigned messages = m_compileMessages;
    // Saved code loaded again is the script library's work in the game's
    // process, where no child checked it (and its reader has been seen to
    // size an initialisation list's buffer short): only the game's own text
    // is kept as code. A mod's is compiled every time, apart from the game
    // first only until a child has built that exact text within its limits.
    const bool own = !m_bForeignText;
    if (processed) {
        s_levelKey = LevelBuildKey(m_pEngine, m_engineGeneration, m_pModule, own, m_buildStackSize);
        if (!own || !LoadKeptLevel(file, result)) {
            compiled = true;
            m_levelCompiles++;
            const bool childBuiltIt = !own && ChildBuiltLevel();
            m_bChildBuiltIt = childBuiltIt;
            result = BuildModule(m_pLevelModule, file);
            if (!own && result != BUILD_ABANDONED) {
                KeepLevelVerdict(childBuiltIt);
            }
        }
    }
    s_buildSections.clear();
    if (result == BUILD_ABANDONED) {
        // Quitting: the level goes on without it until the loop ends.
        TakeBuildError();
        if (m_pLevelModule != nullptr) {
            ClearLevelScript();
        }
        return false;
    }
    const bool built = result >= 0;
    const zavStr error = TakeBuildError();
    if (built && error.IsEmpty()) {
        if (own && compiled && m_compileMessages == messages) {
            KeepLevelBuild();
        }
        return true;
    }
    // A level script comes from a package or a mod: refused, not fatal.
    sys->Warning("Level script %s refused: %s", file, error.IsEmpty() ? "it does not build\n" : error.c_str());
    ClearLevelScript();
    return false;
}

scriptThread_s::scriptThread_s(const char *function, zavActor *by, float wait)
    : name(function), instigator(by), delay(wait) {
    if (instigator) {
        instigator->AddRef();
    }
}

scriptThread_s::~scriptThread_s() {
    if (instigator) {
        instigator->RemoveRef();
    }
}

scriptThread_s *zavScriptManager::StartThread(const char *name, zavActor *instigator, float delay) {
    if (!m_pLevelModule || !name) {
        return nullptr;
    }
    if (m_bLevelEnding) {
        // A destructor the discard runs: the thread would outlive the level,
        // and run the next level's script on this level's actors.
        if (m_threadsRefused++ == 0) {
            asIScriptContext *ctx = asGetActiveContext();
            sys->Warning("%s: map script %s not started: its level is being discarded\n",
                         ctx != nullptr ? ScriptPlace(ctx).c_str() : "Script", name);
        }
        return nullptr;
    }
    if (NumScriptThreads() >= MAX_SCRIPT_THREADS) {
        if (m_threadsRefused++ == 0) {
            sys->Warning("Map script %s not started: %d map scripts are waiting already, the most there may be\n", name,
                         MAX_SCRIPT_THREADS);
        }
        return nullptr;
    }
    scriptThread_s *thread = new scriptThread_s(name, instigator, delay);
    thread->ctx = m_pEngine->RequestContext();
    if (thread->ctx) {
        thread->ctx->SetUserData(thread, 0);
        thread->ctx->SetLineCallback(asFUNCTION(LineCallback), nullptr, asCALL_CDECL);
    }
    thread->link.SetOwner(thread);
    thread->link.AddToFront(m_scriptThreads);
    m_numThreads++;
    return thread;
}

void zavScriptManager::CallDelayedMapScript(const char *name, zavActor *instigator, float delay) {
    StartThread(name, instigator, delay);
}

void zavScriptManager::CallDelayedMapScript(int id, zavActor *instigator, float delay) {
    scriptThread_s *thread = StartThread(zavStr::Format("mapscript_%i_root", id), instigator, delay);
    if (thread != nullptr && id == 0) {
        RunScriptThread(thread);
    }
}

void zavScriptManager::CallMapScript(int id, zavActor *instigator) {
    // A refused start runs nothing, not some other waiting thread.
    if (scriptThread_s *thread = StartThread(zavStr::Format("mapscript_%i_root", id), instigator, 0.0f)) {
        RunScriptThread(thread);
    }
}

asIScriptFunction *zavScriptManager::LevelFunction(const char *name) const {
    if (!m_pEngine || !m_pLevelModule) {
        return nullptr;
    }
    return zavScriptFunctionByName(m_pLevelModule, name, asTYPEID_VOID, {m_pEngine->GetTypeIdByDecl("zActor@")});
}

void zavScriptManager::RunScriptThread(scriptThread_s *thread) {
    if (!thread) {
        sys->Warning("Tried to invoke null map script\n");
        return;
    }
    asIScriptContext *ctx = thread->ctx;
    if (!ctx) {
        thread->halted = true;
        return;
    }
    const int state = ctx->GetState();
    if (state == asEXECUTION_SUSPENDED) {
        ExecuteThread(thread);
        return;
    }
    const bool pushed = state == asEXECUTION_ACTIVE;
    if (pushed) {
        ctx->PushState();
    }
    asIScriptFunction *function = LevelFunction(thread->name.c_str());
    if (!function || ctx->Prepare(function) != 0) {
        if (pushed) {
            ctx->PopState();
        }
        thread->halted = true;
        return;
    }
    ctx->SetArgObject(0, thread->instigator);
    ExecuteThread(thread);
    if (pushed) {
        ctx->PopState();
    }
}

void zavScriptManager::ExecuteThread(scriptThread_s *thread) {
    // An exception is a warning; it, the end, an abort: the thread is done.
    const int result = RunContext(thread->ctx);
    if (result != asEXECUTION_SUSPENDED) {
        thread->halted = true;
    }
}

void zavScriptManager::Delay(float seconds) {
    asIScriptContext *ctx = asGetActiveContext();
    if (!ctx || ctx == scriptManager.m_pCtx) {
        return;
    }
    scriptThread_s *thread = static_cast<scriptThread_s *>(ctx->GetUserData(0));
    if (thread) {
        ctx->Suspend();
        thread->delay = seconds;
    }
}

void zavScriptManager::FreeScriptThread(scriptThread_s *thread) {
    if (thread->ctx) {
        if (thread->ctx->GetState() == asEXECUTION_SUSPENDED) {
            thread->ctx->Abort();
        }
        // A pooled context must not lead a later user back to this thread.
        thread->ctx->SetUserData(nullptr, 0);
        m_pEngine->ReturnContext(thread->ctx);
        thread->ctx = nullptr;
    }
    thread->link.Remove();
    delete thread;
    m_numThreads--;
}

namespace {
// The user-data slot of a function that holds its context.
constexpr asPWORD FUNCTION_CONTEXT = 0x7a61;
}  // namespace

asIScriptContext *zavScriptManager::FunctionContext(asIScriptFunction *function) {
    if (function == nullptr || m_pEngine == nullptr) {
        return nullptr;
    }
    auto *ctx = static_cast<asIScriptContext *>(function->GetUserData(FUNCTION_CONTEXT));
    if (ctx == nullptr) {
        ctx = m_pEngine->CreateContext();
        if (ctx == nullptr) {
            return nullptr;
        }
        ctx->SetLineCallback(asFUNCTION(LineCallback), nullptr, asCALL_CDECL);
        function->SetUserData(ctx, FUNCTION_CONTEXT);
        // The function stays while its context is kept.
        function->AddRef();
        m_contextFunctions.Push(function);
        return ctx;
    }
    const int state = ctx->GetState();
    return state == asEXECUTION_ACTIVE || state == asEXECUTION_SUSPENDED ? nullptr : ctx;
}

void zavScriptManager::ReleaseFunctionContexts() {
    for (unsigned i = 0; i < m_contextFunctions.Length(); i++) {
        asIScriptFunction *function = m_contextFunctions[i];
        auto *ctx = static_cast<asIScriptContext *>(function->SetUserData(nullptr, FUNCTION_CONTEXT));
        if (ctx != nullptr) {
            ctx->Release();
        }
        function->Release();
    }
    m_contextFunctions.Reset();
}

void zavScriptManager::CollectGarbage() {
    if (!m_pEngine) {
        return;
    }
    asUINT size = 0;
    m_pEngine->GetGCStatistics(&size);
    BeginEngineWork();
    if (m_gcStepsLeft == 0 && size > 2 * m_gcSizeAfterCycle + GC_SLACK) {
        m_gcStepsLeft = zavScriptMemory::CycleSteps(m_pEngine);
    }
    if (m_gcStepsLeft > 0) {
        // A whole cycle, over as many world steps as it takes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(GC_STEP_MICROSECONDS);
        // A step whose destructors spent the budget ends the world step's
        // collection: what is left gets a budget of its own at the next.
        if (zavScriptMemory::CollectSteps(m_pEngine, m_gcStepsLeft, GC_MIN_STEPS, until, &m_bBudgetSpent)) {
            m_pEngine->GetGCStatistics(&size);
            m_gcSizeAfterCycle = size;
        }
    } else {
        m_pEngine->GarbageCollect(asGC_ONE_STEP);
    }
    EndEngineWork();
}

void zavScriptManager::UpdateScriptThreads() {
    CollectGarbage();
    if (!m_pLevelModule) {
        return;
    }
    for (scriptThread_s *thread = m_scriptThreads.Next(); thread;) {
        scriptThread_s *next = thread->link.Next();
        if (thread->halted) {
            FreeScriptThread(thread);
        } else {
            thread->delay = static_cast<float>(static_cast<double>(thread->delay) - 0.01666666753590107);
            if (thread->delay <= 0.0f) {
                RunScriptThread(thread);
            }
        }
        thread = next;
    }
}

void zavScriptManager::HaltMapScript(int id) {
    const zavStr prefix(zavStr::Format("mapscript_%i_", id));
    for (scriptThread_s *thread = m_scriptThreads.Next(); thread; thread = thread->link.Next()) {
        if (thread->name.IndexOf(prefix) >= 0) {
            thread->halted = true;
        }
    }
}

void zavScriptManager::ClearLevelScript() {
    if (m_pLevelModule) {
        // From here on no thread starts: what the threads' ends and the
        // discard release may run destructors that ask for one.
        m_bLevelEnding = true;
        for (scriptThread_s *thread = m_scriptThreads.Next(); thread;) {
            scriptThread_s *next = thread->link.Next();
            FreeScriptThread(thread);
            thread = next;
        }
        DiscardModule(m_pLevelModule);
        m_pLevelModule = nullptr;
        m_bLevelEnding = false;
        m_threadsRefused = 0;
    }
    ForgetCutDestructors();
}

int zavScriptManager::NumScriptThreads() const { return m_numThreads; }

// --- Script objects for the game ---

namespace {

zavActorScript *MakeScriptObject(zavScriptObject *object, zavActor *owner, const zavStr &className) {
    object->SetOwner(owner);
    object->Init(className);
    return object;
}

}  // namespace

zavActorScript *zavScriptManager::CreateActorScript(zavActor *owner, const zavStr &className) {
    return MakeScriptObject(new zavScriptObject, owner, className);
}

zavActorScript *zavScriptManager::CreatePlayerScript(zavPuppet *owner, const zavStr &className) {
    return MakeScriptObject(new zavScriptObjectPlayer, owner, className);
}

zavActorScript *zavScriptManager::CreateWeaponScript(zavPlayerWeapon *owner, const zavStr &className) {
    return MakeScriptObject(new zavScriptObjectWeapon, owner, className);
}
