// The generated package mounted and the game's definitions read from it as
// the game reads them, once a process: cached effects keep pointers to the
// damage classes they name.
//
//   static void SetUpTestSuite() { s_present = MountDemoPak(ZAV_GAME_PAK); }
#pragma once

#include "game/base/gameDefs.h"
#include "game/effects/fxManager.h"
#include "support/gamePak.h"

// False, with nothing read, when the build made no package.
inline bool MountDemoPak(const char *path) {
    const bool present = MountGamePak(path);
    static bool loaded = false;
    if (present && !loaded) {
        loaded = true;
        gameDefs.LoadDefinitions();
        gameDefs.BuildAmmoTable();
        fxManager.SetDamageDefinitions(&gameDefs.DamageDefs());
    }
    return present;
}
