#include "program/reference.h"

#include <cstdio>
#include <cstring>

#include "framework/cmd.h"
#include "framework/consoleReference.h"
#include "framework/object.h"
#include "game/gameLocal.h"
#include "script/scriptReference.h"
#include "script/scriptSystem.h"

namespace {

bool HasCommand(const char *name) {
    for (const zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        if (std::strcmp(c->GetName(), name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<zavProgramReference> Program_References() {
    // What start-up adds to the static records: the run-time classes' command
    // and the game's input actions.
    if (!HasCommand("listRuntimeClasses")) {
        zavObject::Init();
    }
    gameLocal.AddActions();

    scriptManager.RegisterTypes();
    std::string scripts = ScriptSystem_Reference(scriptManager.Engine());
    scriptManager.Shutdown();

    return {{"script-api.md", scripts}, {"console.md", Console_Reference()}};
}

bool Program_WriteReferences(const char *folder) {
    bool ok = true;
    for (const zavProgramReference &r : Program_References()) {
        const std::string path = std::string(folder) + "/" + r.file;
        FILE *f = std::fopen(path.c_str(), "wb");
        const bool written = f != nullptr && std::fwrite(r.text.data(), 1, r.text.size(), f) == r.text.size();
        if (f != nullptr && std::fclose(f) != 0) {
            ok = false;
        }
        if (!written) {
            std::fprintf(stderr, "zavref: could not write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
