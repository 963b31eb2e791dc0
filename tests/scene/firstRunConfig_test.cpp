// The first-run settings of the generated package: each of the three files
// the render context picks by graphics vendor reads through the system's
// configuration reader and sets the scene's effects to its level, and the
// defaults a first run reads show the crosshair.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>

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

}  // namespace
