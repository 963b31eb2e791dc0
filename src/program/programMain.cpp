#include "program/programMain.h"

#include "framework/cvar.h"
#include "framework/session.h"
#include "platform/crashLog.h"
#include "platform/social.h"
#include "platform/system.h"

ZAV_CVAR(cl_gogclientid, "cl_gogclientid", SOCIAL_GOG_CLIENT_ID, CVF_STRING | CVF_HIDDEN,
         "Client id of the game on GOG Galaxy");
ZAV_CVAR(cl_gogclientsecret, "cl_gogclientsecret", SOCIAL_GOG_CLIENT_SECRET, CVF_STRING | CVF_HIDDEN,
         "Client secret of the game on GOG Galaxy");

void Program_Main(int argc, char **argv) {
    try {
        // The social service is optional: a failed start only logs.
        socialManager.SetAppCredentials(cl_gogclientid.GetString(), cl_gogclientsecret.GetString());
        socialManager.Init();
        session.Main(argc, argv);
    } catch (...) {
        // Writes the report, then the fatal error "Exception caught in main".
        CrashLog_ExceptionReachedMain();
    }
}
