// Starts the assembled program inside a benchmark's own process, as main
// does, up to and including its first drawn frame: SDL's offscreen video,
// OpenAL's null backend, a copy of the build folder's game.zpf as the only
// file of its base path, so a player's config.cfg in the build folder never
// changes what is measured. Its log and base path go to a scratch folder
// ("/tmp/<prefix>XXXXXX", named in runDir, removed when the process ends,
// EndInProcess too) while the benchmark's report keeps the terminal. A quit
// signal ends the run within its start-up or at once after it, and the
// folder goes with it.
//
//   if (!StartInProcess("zavplaybench", "1", e.runDir)) { ... }
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/session.h"
#include "program/wiring.h"
#include "support/scratchDir.h"

// The window the program is started with.
const int START_WIDTH = 1280;
const int START_HEIGHT = 720;

// The scratch folder of StartInProcess, made on the first call.
inline zavScratchDir &InProcessScratch(const char *scratchPrefix = "zavbench") {
    static zavScratchDir *scratch = new zavScratchDir(scratchPrefix);  // removed at exit too
    return *scratch;
}

// The program's log of a start that failed, for the report.
inline void PrintProgramLog(const std::string &runDir) {
    std::FILE *log = std::fopen((runDir + "/stdout.txt").c_str(), "r");
    if (log == nullptr) {
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), log) != nullptr) {
        std::fputs(line, stderr);
    }
    std::fclose(log);
}

// The end of a benchmark that started the program: the engine's globals are
// not torn down in order, so it leaves at once, and its scratch folder with it.
[[noreturn]] inline void EndInProcess(int code) {
    std::fflush(stdout);
    zavScratchDir::Remove(InProcessScratch().Path());
    std::_Exit(code);
}

inline bool StartInProcess(const char *scratchPrefix, const char *rasterizerThreads, std::string &runDir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
    setenv("LP_NUM_THREADS", rasterizerThreads, 0);
    zavScratchDir &scratch = InProcessScratch(scratchPrefix);
    if (!scratch.Made() || chdir(scratch.c_str()) != 0) {
        return false;
    }
    runDir = scratch.Path();
    const std::string base = runDir + "/base";
    std::error_code ec;
    std::filesystem::create_directory(base, ec);
    if (ec || !std::filesystem::copy_file(std::string(ZAV_BINARY_DIR) + "/game.zpf", base + "/game.zpf", ec)) {
        std::fprintf(stderr, "cannot copy %s/game.zpf into %s\n", ZAV_BINARY_DIR, base.c_str());
        return false;
    }
    // Start-up reopens standard output onto its log file: the report keeps the terminal.
    std::fflush(stdout);
    const int terminal = dup(1);
    Program_Wire();
    std::vector<std::string> args = {"zav",
                                     "-basepath",
                                     base,
                                     "-skipintromovies",
                                     "-window",
                                     "-width",
                                     std::to_string(START_WIDTH),
                                     "-height",
                                     std::to_string(START_HEIGHT)};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    session.Startup(static_cast<int>(args.size()), argv.data());
    session.BeginLoop();
    while (!session.RunPass()) {
    }
    // A quit signal during the start-up ended it through the program's quit.
    // The benchmark's loops never poll the program's input: from here on the
    // signal removes the scratch folder and ends the run at once.
    zavScratchDir::TakeQuitSignals();
    std::fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    return true;
}
