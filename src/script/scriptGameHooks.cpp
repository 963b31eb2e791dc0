#include "game/gameLocal.h"
#include "script/scriptSystem.h"

namespace {

// The game object reaches the script manager through these, since the script
// system sits above the game.
class zavScriptGameHooksLocal : public zavGameScriptHooks {
public:
    void Init() override { scriptManager->Init(); }
    void ClearLevelScript() override { scriptManager->ClearLevelScript(); }
    void DrawStats() override { scriptManager->DrawGCStats(); }
    void CallFunction(const char *decl) override { scriptManager->CallFunction(decl); }
};

zavScriptGameHooksLocal s_scriptGameHooks;

}  // namespace

void ScriptSystem_InstallGameHooks() { zavGame::cLocal.SetScriptHooks(&s_scriptGameHooks); }
