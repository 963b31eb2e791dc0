// The demo episode's media in the generated package: every sound and music
// file the episode names is there and decodes with the game's own readers
// (looping ones with their loop start), the menus' sound shaders play files
// that exist, the HUD's and menus' pictures load, the key overview reads its
// icons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "game/base/hubTable.h"
#include "game/menu/menuTitle.h"
#include "game/sound/soundShader.h"
#include "renderer/fakeRHI.h"
#include "renderer/image.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "sound/soundTestSupport.h"
#include "support/fatalCapture.h"
#include "support/hubTableAccess.h"
#include "support/skip.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

using namespace sndtest;

// The sound and music files of the demo episode.
const char *const EFFECTS[] = {
    "sounds/weapons/pistol_fire.wav",   "sounds/weapons/launcher_fire.ogg",
    "sounds/weapons/impact.wav",        "sounds/weapons/explode.ogg",
    "sounds/weapons/empty.wav",         "sounds/weapons/switch.wav",
    "sounds/enemies/grunt_alert.wav",   "sounds/enemies/grunt_attack.wav",
    "sounds/enemies/grunt_pain.wav",    "sounds/enemies/grunt_death.wav",
    "sounds/enemies/spitter_alert.ogg", "sounds/enemies/spitter_attack.ogg",
    "sounds/enemies/spitter_pain.ogg",  "sounds/enemies/spitter_death.ogg",
    "sounds/pickups/health.wav",        "sounds/pickups/armour.wav",
    "sounds/pickups/ammo.wav",          "sounds/pickups/weapon.wav",
    "sounds/pickups/key.ogg",           "sounds/pickups/powerup.ogg",
    "sounds/player/jump.wav",           "sounds/player/land.wav",
    "sounds/player/pain.wav",           "sounds/player/death.wav",
    "sounds/player/footstep.wav",       "sounds/menu/move.wav",
    "sounds/menu/select.wav",           "sounds/menu/back.wav",
    "sounds/water/splash_1.wav",        "sounds/water/splash_2.wav",
    "sounds/water/splash_3.wav",        "sounds/water/swim_1.wav",
    "sounds/water/swim_2.wav",          "sounds/player/gasp_small.wav",
    "sounds/player/gasp_big.wav",       "sounds/world/warp.ogg",
};
// Played as loops: each has a loop start after its fade-in or intro bar.
const char *const LOOPS[] = {
    "sounds/ambience/hum.ogg", "sounds/ambience/water.ogg", "music/hub.ogg",
    "music/arena.ogg",         "music/training.ogg",        "music/credits.ogg",
};

class DemoMedia : public LoopbackTest {
protected:
    static void SetUpTestSuite() {
        struct stat st;
        s_present = stat(ZAV_GAME_PAK, &st) == 0;
    }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        LoopbackTest::SetUp();
        // Only the package: nothing loose may stand in for it.
        Cvar_Set("developer", "0");
        zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
    }
    void TearDown() override {
        if (s_present) {
            zavPakFile::Shutdown();
            LoopbackTest::TearDown();
        }
    }
    static std::vector<uint8_t> Read(const std::string &name) {
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(name.c_str(), &data, &g_heapSound);
        std::vector<uint8_t> out;
        if (size > 0 && data != nullptr) {
            out.assign(data, data + size);
        }
        if (data != nullptr) {
            zavFree(data);
        }
        return out;
    }
    static inline bool s_present = false;
};

TEST_F(DemoMedia, EveryEffectDecodesWithTheSoundSystemsReader) {
    for (const char *name : EFFECTS) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = Read(name);
        ASSERT_FALSE(bytes.empty());
        uint8_t *data = static_cast<uint8_t *>(zavMalloc(static_cast<int>(bytes.size()), &g_heapSound));
        std::memcpy(data, bytes.data(), bytes.size());
        zavWavFile wave;
        bool ok = false;
        EXPECT_EQ(zavCatchFatal([&] { ok = wave.Allocate(data, bytes.size(), name); }), "<no fatal error>");
        EXPECT_TRUE(ok);
        EXPECT_EQ(wave.m_channels, 1);
        EXPECT_EQ(wave.m_bits, 16);
        EXPECT_EQ(wave.m_sampleRate, 22050u);
        // A short effect: more than 20 ms, less than 2 seconds.
        EXPECT_GT(wave.m_dataSize, 22050u * 2 / 50);
        EXPECT_LT(wave.m_dataSize, 22050u * 2 * 2);
        EXPECT_NE(wave.m_buffer, 0u);
        wave.FreeBuffer();
    }
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(DemoMedia, LoopsStreamPastTheirEndFromTheirLoopStart) {
    for (const char *name : LOOPS) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = Read(name);
        ASSERT_FALSE(bytes.empty());
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(bytes.data(), bytes.size(), name, true));
        const int64_t loopStart = ogg.LoopStart();
        EXPECT_GT(loopStart, 0);
        EXPECT_LT(loopStart, ogg.TotalSamples());
        EXPECT_EQ(ogg.Rate(), 22050);
        // Twice the whole track comes out of a looping stream.
        const int64_t bytesWanted = ogg.TotalSamples() * ogg.Channels() * 2 * 2;
        int64_t got = 0;
        while (got < bytesWanted && ogg.ReadChunk(true)) {
            got += zavOggFile::CHUNK_SIZE;
        }
        EXPECT_GE(got, bytesWanted);
    }
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(DemoMedia, MusicPlaysFromThePackage) {
    soundSystem->PlayMusic(zavStr("music/hub.ogg"), true);
    EXPECT_TRUE(soundSystem->SoundPlaying(0));
    ASSERT_NE(Sound()->GetRecord(0).stream, nullptr);
    EXPECT_EQ(Sound()->GetRecord(0).stream->Channels(), 2);
    soundSystem->StopMusic();
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(DemoMedia, TheMenuSoundsPlayFilesThatExist) {
    // The shader the menus play for each kind of sound, and the menus' own.
    const char *const shaders[] = {"sounds/shaders/menu.zsnd", "sounds/shaders/ready_pistol.zsnd",
                                   "sounds/shaders/auto_shotgun_shot.zsnd", "sounds/shaders/menu_item_disabled.zsnd"};
    for (const char *name : shaders) {
        SCOPED_TRACE(name);
        soundShaderBlock_s *shader = SoundShader_FindShader(zavStr(name));
        ASSERT_TRUE(shader->loaded);
        ASSERT_EQ(shader->entries.Length(), 1u);
        const char *wave = shader->entries[0].wavefile.c_str();
        EXPECT_EQ(std::string(wave).rfind("sounds/menu/", 0), 0u) << wave;
        EXPECT_GE(soundSystem->PlaySound(shader->entries[0].wavefile, nullptr, 1.0f, true, false, false), 0);
    }
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(DemoMedia, TheHudAndMenuPicturesLoad) {
    const char *const pictures[] = {
        "gfx/hud/h_pause.tga",    "gfx/hud/h_options.tga", "gfx/hud/h_veskicon.tga",  "gfx/hud/h_plaque.tga",
        "gfx/hud/h_health.tga",   "gfx/hud/h_armor.tga",   "gfx/hud/h_lifeforce.tga", "gfx/hud/h_halvo.tga",
        "gfx/hud/h_bar_boss.tga", "gfx/hud/h_bar2.tga",    "gfx/hud/h_bar_air.tga",   "gfx/hud/h_bar1.tga",
        "gfx/hud/h_gameover.tga", "gfx/hud/key_gold.tga",  "gfx/hud/w_hands.tga",     "gfx/hud/w_pistol.tga",
        "gfx/hud/w_launcher.tga", "gfx/hud/a_pistol.tga",  "gfx/hud/a_launcher.tga",  "gfx/crosshair.png",
        "gfx/loadback.png",       "gfx/loadback2.png",
    };
    for (const char *name : pictures) {
        SCOPED_TRACE(name);
        zavImage image;
        EXPECT_EQ(zavCatchFatal([&] { image.LoadFromFile(name); }), "<no fatal error>");
        ASSERT_NE(image.pixels, nullptr);
        // Sides of powers of two: drawn 0..1 without padding.
        EXPECT_EQ(image.width & (image.width - 1), 0) << image.width;
        EXPECT_EQ(image.height & (image.height - 1), 0) << image.height;
        EXPECT_EQ(image.width, image.origWidth);
        // Not a blank picture: some texel is opaque.
        bool opaque = false;
        const int bytes = image.BytesPerPixel();
        for (int i = 0; i < image.width * image.height && !opaque; i++) {
            opaque = bytes == 3 || image.pixels[i * 4 + 3] == 255;
        }
        EXPECT_TRUE(opaque);
    }
}

// The HUD lays a bar's frame at (192, 20), 256 by 64, and its fill at
// (342 - fill width / 2, 50) at the fill's own size, shortened from the
// right as the bar empties. The frame's dark trough must lie exactly under
// the full fill: a trough pixel outside it would show as a gap that never
// fills, and a fill pixel off the trough would hang outside the frame.
TEST_F(DemoMedia, EachBarsTroughLiesUnderItsFill) {
    const struct {
        const char *frame;
        const char *fill;
    } bars[] = {{"gfx/hud/h_bar_air.tga", "gfx/hud/h_bar1.tga"}, {"gfx/hud/h_bar_boss.tga", "gfx/hud/h_bar2.tga"}};
    for (const auto &bar : bars) {
        SCOPED_TRACE(bar.frame);
        zavImage frame, fill;
        frame.LoadFromFile(bar.frame);
        fill.LoadFromFile(bar.fill);
        ASSERT_NE(frame.pixels, nullptr);
        ASSERT_NE(fill.pixels, nullptr);
        ASSERT_EQ(frame.BytesPerPixel(), 4);
        // Frame pixels per screen unit.
        const float sx = static_cast<float>(frame.origWidth) / 256.0f;
        const float sy = static_cast<float>(frame.origHeight) / 64.0f;
        const int x0 = static_cast<int>(std::lround((342.0f - fill.origWidth / 2.0f - 192.0f) * sx));
        const int y0 = static_cast<int>(std::lround((50.0f - 20.0f) * sy));
        const int x1 = x0 + static_cast<int>(std::lround(fill.origWidth * sx));
        const int y1 = y0 + static_cast<int>(std::lround(fill.origHeight * sy));
        // The trough: dark but not clear.
        auto trough = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= frame.origWidth || y >= frame.origHeight) {
                return false;
            }
            const uint8_t *p = frame.pixels + (static_cast<size_t>(y) * frame.width + x) * 4;
            return p[3] > 0 && p[0] < 64 && p[1] < 64 && p[2] < 64;
        };
        // Along its edges and through its middle, the trough runs exactly
        // as far as the fill, across and down.
        const int xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        for (int y : {y0, ym, y1 - 1}) {
            ASSERT_TRUE(trough(xm, y)) << "no trough at (" << xm << ", " << y << ")";
            int left = xm, right = xm;
            while (trough(left - 1, y)) {
                left--;
            }
            while (trough(right + 1, y)) {
                right++;
            }
            EXPECT_EQ(left, x0) << "row " << y;
            EXPECT_EQ(right + 1, x1) << "row " << y;
        }
        for (int x : {x0, xm, x1 - 1}) {
            ASSERT_TRUE(trough(x, ym)) << "no trough at (" << x << ", " << ym << ")";
            int top = ym, bottom = ym;
            while (trough(x, top - 1)) {
                top--;
            }
            while (trough(x, bottom + 1)) {
                bottom++;
            }
            EXPECT_EQ(top, y0) << "column " << x;
            EXPECT_EQ(bottom + 1, y1) << "column " << x;
        }
    }
}

TEST_F(DemoMedia, TheKeyOverviewReadsTheGoldKey) {
    FakeRHI rhi;
    rhiMatrixStack.Init();
    renderResources.Init();
    // From no hub (the run's fresh table): a record moved by the resize
    // leaves none pointing at it.
    zavHubTableTestAccess::Hubs(hubTable).Resize(2);
    zavMenuLevelKeys keys;
    keys.LoadIcons("defs/levelIconInfo.txt");
    ASSERT_EQ(keys.IconSet(0).Length(), 1u);
    EXPECT_EQ(keys.IconSet(0)[0].hub, 1);
    EXPECT_EQ(keys.IconSet(0)[0].bitNum, 0);
    EXPECT_NE(keys.IconSet(0)[0].image.Get(), nullptr);
    keys.ReleaseImages();
    renderResources.Release();
}

}  // namespace
