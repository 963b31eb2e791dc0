// Program entry: wires the game and the subsystems above the platform into
// the session, then hands control to the session, which starts
// everything in its fixed order and runs the main loop. It never returns.
#include "platform/crashLog.h"
#include "program/programMain.h"
#include "program/wiring.h"

int main(int argc, char **argv) {
    // Faults leave a report, under the base path once the start-up has
    // fixed it, beside the executable before (not under sanitizers).
    crashLog.Install();
    Program_Wire();
    Program_Main(argc, argv);
    return 0;
}
