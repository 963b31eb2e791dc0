#include "program/programMain.h"

#include "platform/crashLog.h"
#include "platform/social.h"
#include "platform/system.h"

void Program_Main(int argc, char **argv) {
    try {
        // The social service is optional: a failed start only logs.
        socialManager->Init();
        sys->Main(argc, argv);
    } catch (...) {
        // Writes the report, then the fatal error "Exception caught in main".
        CrashLog_ExceptionReachedMain();
    }
}
