/*
 * Collects the script and console references as text and writes them into a folder.
 * Program_References first makes the registrations that start-up would make, then renders both
 * texts; Program_WriteReferences takes that list and replaces one file per entry.
 */
#include "program/reference.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/cmd.h"
#include "framework/consoleReference.h"
#include "framework/object.h"
#include "game/gameLocal.h"
#include "platform/fileReplace.h"
#include "script/scriptReference.h"
#include "script/scriptSystem.h"

namespace {

// Walks the linked list of registered commands; the name must match exactly, case included.
bool HasCommand(const char *name) {
    for (const zavCmd *c = Cmd_First(); c != nullptr; c = c->Next()) {
        if (std::strcmp(c->GetName(), name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

zavArray<zavProgramReference> Program_References() {
    // What start-up adds to the static records: the run-time classes' command
    // and the game's input actions.
    if (!HasCommand("listRuntimeClasses")) {
        zavObject::Init();
    }
    gameLocal.AddActions();

    scriptManager.RegisterTypes();
    zavArray<zavProgramReference> references;
    references.Push({"script-api.md", ScriptSystem_Reference(scriptManager.Engine())});
    // The engine has to stay up until its reference text is built, so the shutdown comes after the
    // first Push.
    scriptManager.Shutdown();
    references.Push({"console.md", Console_Reference()});
    return references;
}

bool Program_WriteReferences(const char *folder) {
    bool ok = true;
    for (const zavProgramReference &r : Program_References()) {
        const std::string path = std::string(folder) + "/" + r.file;
        // A missing folder or a plain file gives -1 here and counts as a failed write; the loop
        // still tries the next reference.
        const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool written =
            dir >= 0 && zavReplaceFile(dir, r.file, r.text.c_str(), static_cast<size_t>(r.text.Length()));
        if (dir >= 0) {
            close(dir);
        }
        if (!written) {
            std::fprintf(stderr, "zavref: could not write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
