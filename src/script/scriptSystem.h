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
// context's state is pushed and popped around the inner call. Scripts come
// from packages and mods, so what goes wrong in them is a warning naming the
// file and the call or build is given up: a script exception, a call that
// runs past its budget of lines or calls (see zavScriptManagerLocal), a
// compile error of a level script or a loose file. Only a compile error of
// the core module outside developer mode ends the program. Main thread only.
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
    // Runs a function of the core module; nothing when it has none. False
    // when the call did not finish (an exception, or its budget ran out).
    virtual bool CallFunction(const char *decl) = 0;
    virtual void DrawGCStats() = 0;
    virtual void PushContextState() = 0;
    virtual void PopContextState() = 0;
    virtual bool PrepareFunction(asIScriptFunction *function) = 0;
    virtual bool PrepareFunctionByDecl(const char *decl) = 0;
    // Runs the prepared call; false when it did not finish.
    virtual bool Execute() = 0;
    virtual void RegisterMethod(const char *type, const char *decl, const asSFuncPtr &method) = 0;
    // False when the file is missing or does not build (a warning names it);
    // then no level module is left.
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
