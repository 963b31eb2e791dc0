// Console commands of the script system: run script functions by hand, look
// at script memory, trigger map scripts. Their records are linked beside the
// manager (scriptSystem.cpp), so the start-up registrations keep their order.
#include <cstdint>
#include <cstdlib>

#include "framework/cmd.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"
#include "script/scriptObject.h"
#include "script/scriptSystem.h"

namespace {
// The game state while a level runs.
constexpr int GAME_STATE_LEVEL = 2;
}  // namespace

void ScriptSystem_Call() {
    if (Cmd_Argc() < 2) {
        sys->Printf("Usage: call <\"function name\">\n");
        return;
    }
    ScriptGameHooks()->EnableCheats();
    const zavStr decl(zavStr::Format("void %s(void)", Cmd_Argv(1)));
    asIScriptModule *core = scriptManager.CoreModule();
    if (core == nullptr || core->GetFunctionByDecl(decl.c_str()) == nullptr) {
        sys->Printf("call: the core scripts have no function %s\n", decl.c_str());
        return;
    }
    scriptManager.CallFunction(decl.c_str());
}

void ScriptSystem_CallFile() {
    if (Cmd_Argc() < 3) {
        sys->Printf("Usage: callfile <\"file name\"> <\"function name\">\n");
        return;
    }
    ScriptGameHooks()->EnableCheats();
    const zavStr decl(zavStr::Format("void %s(void)", Cmd_Argv(2)));
    scriptManager.CallFileFunction(Cmd_Argv(1), decl.c_str());
}

void ScriptSystem_ScriptMem() {
    sys->CPrintf(0xFFFFFF00u, "Script Memory Usage:\n");
    const int64_t bytes = zavHeap::Usage(&g_heapScript);
    sys->CPrintf(0xFF00FFFFu, "%ikb\n", static_cast<int>(bytes >> 10));
}

void ScriptSystem_StatScripts() { scriptManager.m_bDrawGCStats = !scriptManager.m_bDrawGCStats; }

void ScriptSystem_Puke() {
    if (Cmd_Argc() != 2) {
        sys->Printf("puke <script number>\n");
        return;
    }
    if (ScriptGameHooks()->GameState() != GAME_STATE_LEVEL) {
        sys->Printf("puke: only in a level\n");
        return;
    }
    ScriptGameHooks()->EnableCheats();
    const int id = std::atoi(Cmd_Argv(1));
    asIScriptModule *level = scriptManager.LevelModule();
    const zavStr decl(zavStr::Format("void mapscript_%i_root(zActor@)", id));
    if (level == nullptr || level->GetFunctionByDecl(decl.c_str()) == nullptr) {
        sys->Printf("puke: the level script has no map script %i\n", id);
        return;
    }
    scriptManager.CallMapScript(id, nullptr);
}
