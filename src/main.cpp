// Program entry: wires the game and the subsystems above the platform into
// the session, then hands control to the system object, which starts
// everything in its fixed order and runs the main loop. It never returns.
#include "program/wiring.h"
#include "system/crashLog.h"
#include "system/social.h"
#include "system/system.h"

int main(int argc, char **argv) {
    // Faults leave a report beside the executable (not under sanitizers).
    crashLog->Install();
    Program_Wire();
    try {
        // The social service is optional: a failed start only logs.
        socialManager->Init();
        sys->Main(argc, argv);
    } catch (...) {
        // Writes the report, then the fatal error "Exception caught in main".
        CrashLog_ExceptionReachedMain();
    }
    return 0;
}
