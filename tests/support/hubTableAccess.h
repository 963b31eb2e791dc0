// zavHubTableTestAccess: the hub table's records, for tests and fuzzers that
// lay hubs out by hand (keys held, secrets, persistent masks) before the game
// reads or saves them.
//
//   zavHubTableTestAccess::Hubs(hubTable)[1].keyBits = 0x4;
//
// Code outside the tests changes the records through the table's methods.
#pragma once

#include "game/base/hubTable.h"

struct zavHubTableTestAccess {
    static zavArray<zavHubInfo> &Hubs(zavHubTable &table) { return table.m_hubInfoList; }
    // The current hub as the table holds it, to change in place.
    static zavHubInfo *CurrentHub(zavHubTable &table) { return table.m_pCurrentHub; }
    static zavWorldPersistentMasks *&PersistentData(zavHubTable &table) { return table.m_pPersistentData; }
};
