// The demo's weapons by slot as the generator ships them: its definition
// texts (tools/mkpak/pak, which the package and default.cfg are made from)
// and their slots, pools and names read apart from the game. A test that
// loads these into the game meets the demo's own slots (bare hands without a
// pool, the pistol, the launcher in the last slot), where a generic table
// may leave a case out.
//
//   PlayerParseDefs(gameDefs.WeaponDefs(), DemoPakText("defs/weaponInfo.txt"));
//   for (const demoWeapon_s &w : DemoWeaponSlots()) { w.slot; w.name; w.ammo; }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demoDefBlocks.h"

#ifndef ZAV_MKPAK_PAK
#error "ZAV_MKPAK_PAK must name the generator's folder of package files"
#endif

// A file the generator ships ("defs/weaponInfo.txt", "default.cfg"); a
// failure naming it when it cannot be read.
inline std::string DemoPakText(const std::string &name) {
    const std::string path = std::string(ZAV_MKPAK_PAK) + "/" + name;
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    if (!f.good() || text.str().empty()) {
        ADD_FAILURE() << "cannot read the generator's " << path;
    }
    return text.str();
}

struct demoWeapon_s {
    int slot;
    std::string name;
    std::string ammo;  // the pool's name; empty for a weapon without one
};

// The weapons in slot order; a failure when the slots are not 0, 1, 2 ...
inline std::vector<demoWeapon_s> DemoWeaponSlots() {
    std::vector<demoWeapon_s> out;
    for (const auto &[name, block] : DefBlocks(DemoPakText("defs/weaponInfo.txt"))) {
        out.push_back({block.number, name, block.Get("ammo")});
    }
    std::sort(out.begin(), out.end(), [](const demoWeapon_s &a, const demoWeapon_s &b) { return a.slot < b.slot; });
    for (size_t i = 0; i < out.size(); i++) {
        if (out[i].slot != static_cast<int>(i)) {
            ADD_FAILURE() << "the demo's weapon " << out[i].name << " is in slot " << out[i].slot << ", expected " << i;
        }
    }
    if (out.empty()) {
        ADD_FAILURE() << "the generator's defs/weaponInfo.txt defines no weapon";
    }
    return out;
}
