// The script manager: the one object through which engine code runs script
// code. It owns the AngelScript engine, the main context, the module "core"
// (built at start-up from "scripts/main.txt" and its includes) and the
// module "levelScript" of the current level with its map script threads.
//
//   scriptManager->Init();                          // engine, types, core module, main()
//   scriptManager->CallFunction("void newgame(void)");
//   if (scriptManager->PrepareFunction(fn)) {       // a call with arguments
//       scriptManager->Context()->SetArgFloat(0, 1.0f);
//       scriptManager->Execute();
//   }
//
// Calls nest: a script may make engine code call script code again; the main
// context's state is pushed and popped around the inner call. A script
// exception on the main context, and a compile error of a level script or a
// loose file (of the core outside developer mode), end the program through
// the system's Error. Main thread only.
#pragma once

#include "script/scriptEngine.h"

class zavActor;

class zavScriptManager {
public:
    virtual ~zavScriptManager() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Builds a loose file under the base path into a module of its own and
    // runs one function of it; the module is discarded afterwards.
    virtual void CallFileFunction(const char *file, const char *decl) = 0;
    // Runs a function of the core module; nothing when it has none.
    virtual void CallFunction(const char *decl) = 0;
    virtual void DrawGCStats() = 0;
    virtual void PushContextState() = 0;
    virtual void PopContextState() = 0;
    virtual bool PrepareFunction(asIScriptFunction *function) = 0;
    virtual bool PrepareFunctionByDecl(const char *decl) = 0;
    virtual bool Execute() = 0;
    virtual void RegisterMethod(const char *type, const char *decl, const asSFuncPtr &method) = 0;
    virtual bool LoadLevelScript(const char *file) = 0;
    virtual void CallMapScript(int id, zavActor *instigator) = 0;
    virtual void CallDelayedMapScript(int id, zavActor *instigator, float delay) = 0;
    virtual void CallDelayedMapScript(const char *name, zavActor *instigator, float delay) = 0;
    virtual void HaltMapScript(int id) = 0;
    virtual void UpdateScriptThreads() = 0;
    virtual void ClearLevelScript() = 0;

    // Accessors for the binding code and script objects.
    virtual asIScriptEngine *Engine() const = 0;
    virtual asIScriptContext *Context() const = 0;
    virtual asIScriptModule *CoreModule() const = 0;
    virtual asIScriptModule *LevelModule() const = 0;
};

extern zavScriptManager *scriptManager;

// Hands the game object its way to the script manager (start-up, level
// scripts, statistics). Called once by the program before the game starts.
void ScriptSystem_InstallGameHooks();
