// Starts the assembled program inside a benchmark's own process, as main
// does, up to and including its first drawn frame: SDL's offscreen video,
// OpenAL's null backend, the build folder's game.zpf. Its log goes to a
// scratch folder (made from scratchTemplate, "/tmp/nameXXXXXX", and left in
// runDir) while the benchmark's report keeps the terminal.
//
//   if (!StartInProcess("/tmp/zavplaybenchXXXXXX", "1", e.runDir)) { ... }
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/session.h"
#include "program/wiring.h"

inline bool StartInProcess(const char *scratchTemplate, const char *rasterizerThreads, std::string &runDir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
    setenv("LP_NUM_THREADS", rasterizerThreads, 0);
    std::string scratch = scratchTemplate;
    if (mkdtemp(&scratch[0]) == nullptr || chdir(scratch.c_str()) != 0) {
        return false;
    }
    runDir = scratch;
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
