// Starts the assembled program inside a benchmark's own process, as main
// does, up to and including its first drawn frame: SDL's offscreen video,
// OpenAL's null backend, the build folder's game.zpf. Its log goes to a
// scratch folder ("/tmp/<prefix>XXXXXX", named in runDir, removed when the
// process ends) while the benchmark's report keeps the terminal.
//
//   if (!StartInProcess("zavplaybench", "1", e.runDir)) { ... }
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/session.h"
#include "program/wiring.h"
#include "support/scratchDir.h"

inline bool StartInProcess(const char *scratchPrefix, const char *rasterizerThreads, std::string &runDir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
    setenv("LP_NUM_THREADS", rasterizerThreads, 0);
    // Removed when the process ends, as the game's own exit does.
    static zavScratchDir *scratch = new zavScratchDir(scratchPrefix);
    if (!scratch->Made() || chdir(scratch->c_str()) != 0) {
        return false;
    }
    runDir = scratch->Path();
    // Start-up reopens standard output onto its log file: the report keeps the terminal.
    std::fflush(stdout);
    const int terminal = dup(1);
    Program_Wire();
    std::vector<std::string> args = {"zav",  "-basepath", ZAV_BINARY_DIR, "-skipintromovies", "-window", "-width",
                                     "1280", "-height",   "720"};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    session.Startup(static_cast<int>(args.size()), argv.data());
    session.BeginLoop();
    while (!session.RunPass()) {
    }
    std::fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    return true;
}
