// Records for the console tests: the lines the console prints, with their
// colours, and each run of a test command with its arguments.
//
//   zavSetConsoleCapture(CaptureConsole);
//   Cmd_AddCommand("t_record", Record_f);
//   Cmd_Execute("t_record a b");   // g_runs: {{"t_record", "a", "b"}}
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"

inline std::vector<std::vector<std::string>> g_runs;
inline std::vector<std::pair<uint32_t, std::string>> g_lines;

inline void CaptureConsole(uint32_t colour, const char *text) { g_lines.emplace_back(colour, text); }

inline void Record_f() {
    std::vector<std::string> args;
    for (int i = 0; i < Cmd_Argc(); i++) {
        args.push_back(Cmd_Argv(i));
    }
    g_runs.push_back(args);
}
