// The game's own extended draw distance for a test: a hub listing the map
// "test.map" with that maxDistance is entered and the option turned on. The
// hub table and the option go back when the object goes.
//
//   ExtendedDrawDistance extended;
//   extended.Set(112.0f);   // hubTable.ExtendedDrawDistanceSquared() == 12544
#pragma once

#include <cstring>
#include <string>

#include "framework/cvar.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/base/gameCvars.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"

class ExtendedDrawDistance {
public:
    ExtendedDrawDistance() : m_saved(g_extendeddrawdistance.GetString()) {}
    ~ExtendedDrawDistance() {
        gameDefs.MapDefs().Clear();
        hubTable.Build();
        g_extendeddrawdistance.Set(m_saved.c_str());
    }
    ExtendedDrawDistance(const ExtendedDrawDistance &) = delete;
    ExtendedDrawDistance &operator=(const ExtendedDrawDistance &) = delete;

    void Set(float distance) {
        const std::string text =
            "hub 1 { map_1 \"test.map\" mapid_1 1 maxDistance_1 " + std::to_string(distance) + " }\n";
        zavDefManager &defs = gameDefs.MapDefs();
        defs.Clear();
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        defs.Parse(zavParser::OpenBuffer("defs/mapInfo.txt", buf, static_cast<int>(text.size())));
        zavParser::Close();
        hubTable.Build();
        hubTable.EnterHubOf("test.map");
        g_extendeddrawdistance.Set("1");
    }

private:
    std::string m_saved;
};
