// zavref: writes the script and console references into a folder (docs/),
// from the registrations of the program as main wires it.
//
//   zavref docs
#include <cstdio>

#include "program/reference.h"
#include "program/wiring.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zavref <folder>\n");
        return 2;
    }
    Program_Wire();
    return Program_WriteReferences(argv[1]) ? 0 : 1;
}
