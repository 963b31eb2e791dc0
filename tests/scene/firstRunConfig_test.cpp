// The first-run settings of the generated package: each of the three files
// the render context picks by graphics vendor reads through the system's
// configuration reader and sets the scene's effects to its level, the
// defaults a first run reads show the crosshair, and every key carries the
// bindings the player's guide (docs/playing.md) gives it, and no others.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/config.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/base/gameCvars.h"
#include "platform/system.h"
#include "scene/postProcess.h"
#include "scene/sceneDebug.h"
#include "scene/sceneWater.h"
#include "support/skip.h"
#include "support/textFile.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

struct Level {
    const char *file;
    // r_fxaa, r_bloom, r_lightscatter, r_water_refraction, r_water_reflection,
    // r_useocclusionquery, r_simpleactorshadows, g_extendeddrawdistance
    int values[8];
};

TEST(FirstRunConfig, EachFileSetsTheEffectsOfItsLevel) {
    struct stat st;
    if (stat(ZAV_GAME_PAK, &st) != 0) {
        ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
    }
    zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
    zavCvar *const vars[8] = {&r_fxaa,
                              &r_bloom,
                              &r_lightscatter,
                              &r_water_refraction,
                              &r_water_reflection,
                              &r_useocclusionquery,
                              &r_simpleactorshadows,
                              &g_extendeddrawdistance};
    const Level levels[] = {
        {"gpu_high.cfg", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"gpu_low.cfg", {1, 0, 0, 1, 0, 1, 1, 0}},
        {"gpu_safemode.cfg", {0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Level &level : levels) {
        SCOPED_TRACE(level.file);
        // Every line runs as a console command: no comments, only settings.
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(level.file, &data, &g_heapStatic);
        ASSERT_GT(size, 0);
        std::istringstream lines(std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
        zavFree(data);
        std::string line;
        while (std::getline(lines, line)) {
            EXPECT_EQ(line.rfind("seta ", 0), 0u) << line;
        }
        // Every variable starts on the other side, so each line is seen to act.
        for (int i = 0; i < 8; i++) {
            vars[i]->Set(level.values[i] ? "0" : "1");
        }
        ASSERT_TRUE(configFile.Read(level.file));
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(vars[i]->GetInt(), level.values[i]) << vars[i]->GetName();
            EXPECT_NE(vars[i]->GetFlags() & CVF_ARCHIVE, 0u) << "kept in config.cfg: " << vars[i]->GetName();
        }
    }
    for (zavCvar *v : vars) {
        v->Set(v->GetDefault());
    }
    zavPakFile::Shutdown();
}

// Aiming without the crosshair is hard: the game's setting is off, the
// demo's first run turns it on (and keeps it in config.cfg).
TEST(FirstRunConfig, TheDefaultsShowTheCrosshair) {
    struct stat st;
    if (stat(ZAV_GAME_PAK, &st) != 0) {
        ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
    }
    zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
    EXPECT_STREQ(g_showcrosshair.GetDefault(), "0");
    g_showcrosshair.Set("0");
    ASSERT_TRUE(configFile.Read("default.cfg"));
    EXPECT_TRUE(g_showcrosshair.GetBool());
    EXPECT_NE(g_showcrosshair.GetFlags() & CVF_ARCHIVE, 0u);
    g_showcrosshair.Set(g_showcrosshair.GetDefault());
    Key_UnbindAll();
    zavPakFile::Shutdown();
}

// A row of the guide's "Default bindings" table, by its key cell, and the
// bindings it stands for: what the guide's words mean in key names and
// commands.
struct GuideRow {
    const char *keys;
    std::vector<std::pair<const char *, const char *>> bindings;
};
const GuideRow GUIDE_ROWS[] = {
    {"W A S D, arrows",
     {{"w", "forward"},
      {"a", "strafeleft"},
      {"s", "backward"},
      {"d", "straferight"},
      {"up", "forward"},
      {"down", "backward"},
      {"left", "strafeleft"},
      {"right", "straferight"},
      {"up", "menu_up"},
      {"down", "menu_down"},
      {"left", "menu_left"},
      {"right", "menu_right"}}},
    {"mouse", {}},  // looking is the pointer's motion, no binding
    {"left mouse button, right Ctrl", {{"mouse_left", "attack"}, {"rctrl", "attack"}, {"mouse_left", "*menu_select"}}},
    {"space, right mouse button", {{"space", "jump"}, {"mouse_right", "jump"}}},
    {"E, Q, mouse wheel",
     {{"e", "+weapnext"}, {"q", "+weapprev"}, {"mouse_wheel_up", "+weapnext"}, {"mouse_wheel_down", "+weapprev"}}},
    {"1, 2, 3", {{"1", "weapon 0"}, {"2", "weapon 1"}, {"3", "weapon 2"}}},
    {"4 to 0",
     {{"4", "weapon 3"},
      {"5", "weapon 4"},
      {"6", "weapon 5"},
      {"7", "weapon 6"},
      {"8", "weapon 7"},
      {"9", "weapon 8"},
      {"0", "weapon 9"}}},
    {"Tab", {{"tab", "automap"}}},
    {"+ and - (keypad too)",
     {{"equals", "mapzoomin"}, {"kp_plus", "mapzoomin"}, {"minus", "mapzoomout"}, {"kp_minus", "mapzoomout"}}},
    {"Enter (keypad too)", {{"enter", "*menu_select"}, {"kp_enter", "*menu_select"}}},
    {"Escape", {{"escape", "menu_activate"}, {"escape", "menu_back"}}},
    {"F12", {{"f12", "screenshot"}}},
    {"\\`", {}},  // the console's own key, no binding
};

// The key cells of the guide's table, in order.
std::vector<std::string> GuideKeyCells() {
    std::vector<std::string> cells;
    bool table = false;
    for (const std::string &line : Lines(ReadAll(std::string(ZAV_SOURCE_DIR) + "/docs/playing.md"))) {
        if (line.rfind("## ", 0) == 0) {
            table = line == "## Default bindings";
            continue;
        }
        if (!table || line.rfind("| ", 0) != 0 || line.rfind("| key |", 0) == 0) {
            continue;
        }
        const size_t end = line.find(" |", 2);
        cells.push_back(line.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    }
    return cells;
}

// Every binding the bindings hold, as "key text", as the game writes them out.
std::set<std::string> AllBindings() {
    std::set<std::string> out;
    FILE *f = std::tmpfile();
    if (f == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return out;
    }
    Key_WriteBindings(f);
    std::rewind(f);
    char line[512];
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        // bind name "text"
        std::string l(line);
        const size_t open = l.find('"');
        const size_t close = l.rfind('"');
        if (l.rfind("bind ", 0) == 0 && open != std::string::npos && close > open) {
            const std::string key = l.substr(5, open - 6);
            out.insert(key + " " + l.substr(open + 1, close - open - 1));
        }
    }
    std::fclose(f);
    return out;
}

// What the shipped default.cfg binds, read as a first run reads it, against
// the guide: each key does what the guide says (a binding lost, or moved to
// another key, leaves its key without it), and nothing the guide does not
// list.
TEST(FirstRunConfig, EachKeyDoesWhatThePlayersGuideSays) {
    struct stat st;
    if (stat(ZAV_GAME_PAK, &st) != 0) {
        ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
    }
    // The table here reads the guide's rows, all of them.
    const std::vector<std::string> guide = GuideKeyCells();
    std::vector<std::string> rows;
    for (const GuideRow &row : GUIDE_ROWS) {
        rows.push_back(row.keys);
    }
    ASSERT_EQ(guide, rows) << "docs/playing.md's default bindings table has other rows than this test reads";

    zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
    Key_UnbindAll();
    ASSERT_TRUE(configFile.Read("default.cfg"));
    std::set<std::string> documented;
    for (const GuideRow &row : GUIDE_ROWS) {
        for (const auto &b : row.bindings) {
            const int code = Key_GetCode(b.first);
            ASSERT_GE(code, 0) << b.first;
            EXPECT_TRUE(Key_IsBoundTo(code, b.second))
                << "docs/playing.md: \"" << row.keys << "\" gives " << b.first << " \"" << b.second
                << "\"; the shipped default.cfg does not bind it there";
            documented.insert(std::string(Key_GetName(code)) + " " + b.second);
        }
    }
    for (const std::string &binding : AllBindings()) {
        EXPECT_TRUE(documented.count(binding) != 0)
            << "the shipped default.cfg binds " << binding << ", which docs/playing.md does not list";
    }
    Key_UnbindAll();
    zavPakFile::Shutdown();
}

}  // namespace
