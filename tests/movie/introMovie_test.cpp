// The intro movie the build generates opens with the game's movie player:
// its pictures and its sound decode, and the pictures are not black.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "framework/zpf.h"
#include "movieTestSupport.h"
#include "support/skip.h"

#ifndef ZAV_BINARY_DIR
#define ZAV_BINARY_DIR ""  // built without the movie generator
#endif

using namespace movietest;

namespace {

TEST(IntroMovie, OpensDecodesAndShowsSomething) {
    const std::string base = ZAV_BINARY_DIR;
    struct stat st;
    if (stat((base + "/movies/Orvenlake.avi").c_str(), &st) != 0) {
        ZAV_SKIP() << "no generated movie under '" << base << "'";
    }
    zf_basepath.Set(base.c_str());
    ScopedRecorder rec;
    TestPlayer player;
    ASSERT_TRUE(player.OpenMovie("movies/Orvenlake.avi"));
    EXPECT_EQ(player.Width(), 320);
    EXPECT_EQ(player.Height(), 240);
    EXPECT_EQ(player.SampleRate(), 22050);
    EXPECT_EQ(player.OutChannels(), 1);
    player.ReadMovie();
    // Three seconds of 16-bit mono sound at 22050 Hz.
    const std::vector<uint8_t> sound = player.AllSound();
    EXPECT_EQ(sound.size(), 3u * 22050u * 2u);
    int loudest = 0;
    for (size_t i = 0; i + 1 < sound.size(); i += 2) {
        const int v = static_cast<int16_t>(sound[i] | (sound[i + 1] << 8));
        loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_GT(loudest, 3000);
    // Halfway through, the title is up: a good share of bright texels.
    player.SetAudioPtsClock(1.5);
    player.SetTimerClock(true);
    for (int i = 0; i < 200 && player.VideoClock() < 1.5; i++) {
        player.DecodeVideo();
    }
    EXPECT_GE(player.VideoClock(), 1.4);
    int bright = 0;
    for (int i = 0; i < 320 * 240; i++) {
        const uint8_t *p = player.Picture() + i * 3;
        bright += p[0] > 200 && p[1] > 150 ? 1 : 0;
    }
    EXPECT_GT(bright, 320 * 240 / 50);
    EXPECT_TRUE(rec.recorder.warnings.empty());
    zf_basepath.Set("");
}

}  // namespace
