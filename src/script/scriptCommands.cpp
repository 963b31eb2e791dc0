// Console commands of the script system: run script functions by hand, look
// at script memory, trigger map scripts. Their records are linked beside the
// manager (scriptSystem.cpp), so the start-up registrations keep their order.
#include <cstdint>
#include <cstdlib>

#include "framework/cmd.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"
#include "script/scriptNames.h"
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
    // Typed text is looked up by name, never parsed.
    const char *name = Cmd_Argv(1);
    asIScriptFunction *function = zavScriptFunctionByName(scriptManager.CoreModule(), name, asTYPEID_VOID, {});
    if (function == nullptr) {
        sys->Printf("call: the core scripts have no function void %s()\n", zavScriptShownName(name).c_str());
        return;
    }
    scriptManager.CallFunction(function);
}

void ScriptSystem_CallFile() {
    if (Cmd_Argc() < 3) {
        sys->Printf("Usage: callfile <\"file name\"> <\"function name\">\n");
        return;
    }
    ScriptGameHooks()->EnableCheats();
    scriptManager.CallFileFunction(Cmd_Argv(1), Cmd_Argv(2));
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
    if (scriptManager.LevelFunction(zavStr::Format("mapscript_%i_root", id)) == nullptr) {
        sys->Printf("puke: the level script has no map script %i\n", id);
        return;
    }
    scriptManager.CallMapScript(id, nullptr);
}
