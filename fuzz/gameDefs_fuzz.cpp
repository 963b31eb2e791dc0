// The game's definition tables over random text, read as a package's file
// would be: the ammunition table, the weapon slots, the hub table, the
// environment table and the animation actions. The first byte picks the file;
// a damaged file keeps its whole blocks with a warning, and every table built
// from what was read is safe to use.
#include <cstdint>

#include "framework/parser.h"
#include "fuzzCommon.h"
#include "game/actors/animActions.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/player/player.h"

namespace {

volatile size_t g_defsFuzzSink;

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    static const char *const files[] = {"defs/ammoInfo.txt", "defs/weaponInfo.txt", "defs/mapInfo.txt",
                                        "defs/environmentInfo.txt", "defs/animActions.txt"};
    const unsigned which = data[0] % 5;
    zavFuzzLooseFile(files[which], data + 1, size - 1);
    // No weapon slots until a table gives some.
    gamePlayer.SetupWeapons(0);
    size_t sum = 0;
    try {
        switch (which) {
            case 0:
                gameDefs.AmmoDefs().Clear();
                gameDefs.AmmoDefs().LoadFile(files[0]);
                gameDefs.BuildAmmoTable();
                for (const zavStr &name : gameDefs.AmmoDefs().GetNames()) {
                    const ammoInfo_s *ammo = gameDefs.FindAmmo(name.c_str());
                    Check(ammo != nullptr);
                    sum += static_cast<size_t>(ammo->max) + ammo->icon.Length();
                }
                break;
            case 1:
                // Through the start-up's load, with its fallback for a file
                // without weapons (there is no own package here to give any).
                gameDefs.LoadDefinitions();
                gamePlayer.BuildWeaponSlots();
                Check(gamePlayer.NumWeapons() == static_cast<int>(gameDefs.WeaponDefs().GetNames().Length()));
                break;
            case 2:
                gameDefs.MapDefs().Clear();
                gameDefs.MapDefs().LoadFile(files[2]);
                hubTable.Build();
                for (const zavHubInfo &hub : hubTable.HubInfoList()) {
                    Check(hub.numPersistData == 0 || hub.secrets.Length() == hub.numPersistData);
                    for (unsigned k = 0; k < hub.mapIds.Length(); k++) {
                        sum += std::strlen(hubTable.GetMapNameFromID(hub.mapIds[k]));
                        sum += std::strlen(hubTable.GetHubNameFromID(hub.mapIds[k]));
                    }
                }
                break;
            case 3:
                gameDefs.EnvironmentDefs().Clear();
                gameDefs.EnvironmentDefs().LoadFile(files[3]);
                gameDefs.BuildEnvironmentTable();
                for (const zavEnvironmentInfo &env : gameDefs.Environments()) {
                    sum += env.sounds.Length() + static_cast<size_t>(env.randomFactor);
                }
                break;
            default: {
                gameDefs.AnimActionDefs().Clear();
                gameDefs.AnimActionDefs().LoadFile(files[4]);
                SetAnimActionDefinitions(&gameDefs.AnimActionDefs());
                for (int type = -2; type < 300; type++) {
                    if (const zavDict *def = AnimActionDefinitions()->GetEntry(type)) {
                        zavStr decl;
                        def->GetString("decl", decl);
                        sum += decl.Length();
                    }
                }
                SetAnimActionDefinitions(nullptr);
                break;
            }
        }
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // definitions from a package are refused, never fatal
    }
    Check(zavParser::NumLexers() == 0);
    g_defsFuzzSink = sum;
    return 0;
}
