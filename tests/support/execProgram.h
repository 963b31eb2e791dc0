// The end of a forked child that runs a program: args[0] is its path, the
// rest its arguments. An exec that fails ends the child with code 91.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace zavTest {

[[noreturn]] inline void ExecProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(91);
}

}  // namespace zavTest
