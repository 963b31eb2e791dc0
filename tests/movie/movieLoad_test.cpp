// Opening, demultiplexing and the decoded sound of movies, with no display:
// the steps before the texture run on their own here.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/session.h"
#include "framework/zpf.h"
#include "movieTestSupport.h"
#include "platform/eventQueue.h"
#include "support/skip.h"

using namespace movietest;

namespace {

// Runs the player step by step with no texture or display: OpenMovie loads the file, ReadMovie
// fills the queues of packets and sound chunks, StartClocks and DecodeVideo advance the pictures,
// and GetAudioBuffer hands out sound. MovieLoadTest makes its movies once and shares their folder,
// while the MovieChunks and MovieAudioConvert tests call the sound steps directly on data made
// here. Expected sound comes from a separate reference decode. The last tests cover the limits and
// the keys that skip a movie.
class MovieLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!StartMovieDir(s_dir)) {
            return;
        }
        const std::string v = TEST_VIDEO;
        const std::string a = STEREO_TONE;
        // The chain stops at the first movie that cannot be made, so s_made is true only if all
        // six were. In six.avi each channel has its own tone or constant level, so a test can tell
        // which channels were kept.
        s_made = s_dir->Make("s16.avi", v + a + "-c:v mpeg4 -c:a pcm_s16le -shortest") &&
                 s_dir->Make("s16p.avi", v + a + "-c:v mpeg4 -c:a mp2 -shortest") &&
                 s_dir->Make("fltp.avi", v + a + "-c:v mpeg4 -c:a libmp3lame -shortest") &&
                 s_dir->Make("noaudio.avi", v + "-c:v mpeg4") &&
                 s_dir->Make("six.avi", v + "-f lavfi -i aevalsrc='0.1*sin(2*PI*100*t)|0.2*sin(2*PI*200*t)|0.3|0.4|0.5|"
                                            "0.6':s=8000:d=1 -c:v mpeg4 -c:a pcm_s16le -shortest") &&
                 s_dir->Make("long.avi",
                             "-f lavfi -i testsrc=size=64x48:rate=25:duration=4 " + a + "-c:v mpeg4 -c:a pcm_s16le");
    }
    static void TearDownTestSuite() { EndMovieDir(s_dir); }
    void SetUp() override { UseMovieDir(s_dir, s_made); }

    static inline MovieDir *s_dir = nullptr;
    static inline bool s_made = false;
};

// Samples as 16-bit values.
std::vector<int16_t> Samples(const std::vector<uint8_t> &bytes) {
    // An odd last byte is dropped by the division. Copying instead of casting the pointer keeps
    // clear of alignment and aliasing trouble.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

struct SoundCase {
    const char *file;
    int tolerance;  // float sound: the tool rounds, the player cuts toward zero
};

TEST_F(MovieLoadTest, SoundOfEachSampleFormatMatchesAReferenceDecode) {
    const SoundCase cases[] = {{"s16.avi", 0}, {"s16p.avi", 0}, {"fltp.avi", 1}};
    for (const SoundCase &c : cases) {
        SCOPED_TRACE(c.file);
        ScopedRecorder rec;
        TestPlayer player;
        ASSERT_TRUE(player.OpenMovie((std::string("movies/") + c.file).c_str()));
        EXPECT_EQ(player.Width(), 160);
        EXPECT_EQ(player.Height(), 120);
        EXPECT_EQ(player.OutChannels(), 2);
        EXPECT_EQ(player.SampleRate(), 22050);
        player.ReadMovie();
        EXPECT_TRUE(rec.recorder.warnings.empty());
        // 25 pictures and the end marker.
        EXPECT_EQ(player.VideoPackets(), 26);

        const std::vector<int16_t> got = Samples(player.AllSound());
        const std::vector<int16_t> want = Samples(s_dir->ReferenceSound(c.file));
        // Keeps the comparison below from passing on two empty buffers.
        ASSERT_GT(want.size(), 20000u);
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); i++) {
            // Both samples are widened to int before the subtraction, so even -32768 against 32767
            // does not overflow.
            worst = std::max(worst, std::abs(got[i] - want[i]));
        }
        EXPECT_LE(worst, c.tolerance);
        // Left is the louder tone: the channels were not swapped.
        double left = 0, right = 0;
        for (size_t i = 0; i + 1 < got.size(); i += 2) {
            left += std::abs(got[i]);
            right += std::abs(got[i + 1]);
        }
        EXPECT_GT(left, right * 1.5);
        // Every chunk but the last is full.
        const std::vector<int> fills = player.ChunkFills();
        // Writing i + 1 < size() instead of i < size() - 1 matters for an empty list, where the
        // unsigned subtraction would wrap to a huge number.
        for (size_t i = 0; i + 1 < fills.size(); i++) {
            ASSERT_EQ(fills[i], 4096);
        }
    }
}

TEST_F(MovieLoadTest, SoundOfMoreThanTwoChannelsKeepsTheFirstTwo) {
    TestPlayer player;
    ASSERT_TRUE(player.OpenMovie("movies/six.avi"));
    EXPECT_EQ(player.OutChannels(), 2);
    player.ReadMovie();
    const std::vector<int16_t> got = Samples(player.AllSound());
    const std::vector<int16_t> all = Samples(s_dir->ReferenceSound("six.avi"));
    ASSERT_EQ(got.size() * 3, all.size());
    // i counts instants: for i = 1, places 2 and 3 of the player's sound must equal places 6 and 7
    // of the reference, its first two channels.
    for (size_t i = 0; i < got.size() / 2; i++) {
        ASSERT_EQ(got[2 * i], all[6 * i]);
        ASSERT_EQ(got[2 * i + 1], all[6 * i + 1]);
    }
}

TEST_F(MovieLoadTest, MissingFileWarnsWithTheFullPath) {
    ScopedRecorder rec;
    TestPlayer player;
    EXPECT_FALSE(player.OpenMovie("movies/none.avi"));
    // As the system writes it: the player finds the file under that name.
    const std::string path = s_dir->Base() + "/movies/none.avi";
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0], "zavMoviePlayer::LoadVideo: Couldn't load " + path + "\n");
    player.Close();
    // The whole call returns too (the intro movie is absent from the demo).
    moviePlayer.PlayVideo("movies/Orvenlake.avi");
}

// The game's own movies may be installed elsewhere and linked in, as its
// package may: a linked movies/ folder and a linked movie file both play.
// Any other name through a link leading out stays refused, and a movie
// whose name is refused says it is not played.
TEST_F(MovieLoadTest, InstalledMoviesMayBeLinkedIn) {
    std::string all;
    {
        zavScratchDir base("zavlinked");
        ASSERT_EQ(symlink((s_dir->Base() + "/movies").c_str(), (base / "movies").c_str()), 0);
        // maps leads to the folder above movies, so maps/movies/s16.avi reaches the very file that
        // plays as movies/s16.avi; only the name through which it is reached differs.
        ASSERT_EQ(symlink(s_dir->Base().c_str(), (base / "maps").c_str()), 0);
        zf_basepath.Set(base.c_str());
        ScopedRecorder rec;
        TestPlayer player;
        EXPECT_TRUE(player.OpenMovie("movies/s16.avi"));
        player.Close();
        zavStr path;
        EXPECT_FALSE(zavResolveName("maps/movies/s16.avi", "test", &path));
        EXPECT_FALSE(player.OpenMovie("maps/movies/s16.avi"));
        player.Close();
        for (const std::string &w : rec.recorder.warnings) {
            all += w;
        }
        EXPECT_EQ(all.find("refusing movies/"), std::string::npos) << all;
        EXPECT_NE(all.find("refusing maps/movies/s16.avi: the link maps leads out of the game's folders"),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find("Couldn't load maps/movies/s16.avi: its name was refused"), std::string::npos) << all;
    }
    {
        zavScratchDir base("zavlinked");
        ASSERT_EQ(mkdir((base / "movies").c_str(), 0755), 0);
        ASSERT_EQ(symlink(s_dir->Path("s16.avi").c_str(), (base / "movies/intro.avi").c_str()), 0);
        zf_basepath.Set(base.c_str());
        ScopedRecorder rec;
        TestPlayer player;
        EXPECT_TRUE(player.OpenMovie("movies/intro.avi"));
        player.Close();
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings.front();
    }
    // The blocks above pointed the base path at their own scratch folders, so it is set back to
    // the suite's folder.
    zf_basepath.Set(s_dir->Base().c_str());
}

TEST_F(MovieLoadTest, MovieWithoutSoundDoesNotPlay) {
    ScopedRecorder rec;
    TestPlayer player;
    EXPECT_FALSE(player.OpenMovie("movies/noaudio.avi"));
    EXPECT_EQ(rec.recorder.warnings,
              std::vector<std::string>{"zavMoviePlayer::SetupCodecContext: Couldn't find stream in " +
                                       s_dir->ShownName("noaudio.avi") + "\n"});
}

TEST_F(MovieLoadTest, SoundWaitsForTheFirstPictureThenComesOutInOrder) {
    TestPlayer player;
    ASSERT_TRUE(player.OpenMovie("movies/s16.avi"));
    player.ReadMovie();
    // The whole sound is copied before any block is taken, because taking one removes it from the
    // queue.
    const std::vector<uint8_t> sound = player.AllSound();
    player.StartClocks();
    player.SetTimerClock(false);
    EXPECT_FALSE(player.IsAudioClockZero());

    // Starts as true so that the check shows the call itself set it to false.
    bool finished = true;
    // Null alone does not mean the end: before the first picture there is no block to give yet,
    // and finished is false to tell the two apart.
    EXPECT_EQ(player.GetAudioBuffer(&finished), nullptr);
    EXPECT_FALSE(finished);

    player.DecodeVideo();
    EXPECT_GT(player.VideoClock(), 0.0);

    std::vector<uint8_t> pulled;
    double lastClock = 0.0;
    for (;;) {
        const void *block = player.GetAudioBuffer(&finished);
        if (!block) {
            break;
        }
        EXPECT_FALSE(finished);
        const uint8_t *b = static_cast<const uint8_t *>(block);
        pulled.insert(pulled.end(), b, b + 4096);
        EXPECT_GT(player.AudioPtsClock(), lastClock);
        lastClock = player.AudioPtsClock();
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(player.AudioDone());
    // The stamp of the last chunk is where the sound ends.
    EXPECT_NEAR(lastClock, sound.size() / (22050.0 * 4), 1e-9);
    // Rounds up to whole blocks: 5000 bytes would give (5000 + 4095) / 4096 = 2 blocks, 8192
    // bytes.
    ASSERT_EQ(pulled.size(), (sound.size() + 4095) / 4096 * 4096);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), pulled.begin()));
    // The last block is padded with silence.
    for (size_t i = sound.size(); i < pulled.size(); i++) {
        ASSERT_EQ(pulled[i], 0);
    }
}

TEST(MovieChunks, FramesFillChunksInOrder) {
    TestPlayer player;
    player.PrepareSound(22050, 1);
    std::vector<uint8_t> a(10000), b(3000);
    for (size_t i = 0; i < a.size(); i++) {
        a[i] = static_cast<uint8_t>(i);
    }
    for (size_t i = 0; i < b.size(); i++) {
        b[i] = static_cast<uint8_t>(i * 3);
    }
    player.QueueAudioSamples(a.data(), 10000);
    EXPECT_EQ(player.ChunkFills(), (std::vector<int>{4096, 4096, 1808}));
    player.QueueAudioSamples(b.data(), 3000);
    // The open chunk is topped up before a new one begins: 2288 of the 3000 bytes complete the
    // third, and 712 start the fourth.
    EXPECT_EQ(player.ChunkFills(), (std::vector<int>{4096, 4096, 4096, 712}));
    std::vector<uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(player.AllSound(), all);

    double pts = -1;
    bool done = false;
    const uint8_t *block = player.TakeAudioChunk(&pts, &done);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(done);
    // The stamp marks the end of the chunk, not its start: 4096 bytes at 44100 bytes a second give
    // about 0.093 s.
    EXPECT_DOUBLE_EQ(pts, 4096 / (22050.0 * 2));
    EXPECT_EQ(0, std::memcmp(block, a.data(), 4096));
    EXPECT_EQ(player.ChunkFills(), (std::vector<int>{4096, 4096, 712}));
}

TEST(MovieChunks, AFrameLargerThanTheConversionBufferIsQueuedWhole) {
    TestPlayer player;
    player.PrepareSound(48000, 3);
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->nb_samples = 100001;  // 400004 bytes once two channels are kept
    av_channel_layout_default(&frame->ch_layout, 3);
    // av_frame_get_buffer works from the format, the sample count and the channel layout, so these
    // three have to be set first.
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int c = 0; c < 3; c++) {
        int16_t *p = reinterpret_cast<int16_t *>(frame->extended_data[c]);
        for (int i = 0; i < frame->nb_samples; i++) {
            // Each channel counts at its own pace, so a swapped or misplaced sample shows. The
            // cast wraps past 16 bits: i = 20000 in the second channel gives 40000, stored as
            // -25536, and the check below wraps the same way.
            p[i] = static_cast<int16_t>(i * (c + 1));
        }
    }
    player.QueueAudioFrame(frame);
    const std::vector<int16_t> got = Samples(player.AllSound());
    ASSERT_EQ(got.size(), 2u * 100001);
    for (int i = 0; i < 100001; i++) {
        ASSERT_EQ(got[2 * i], static_cast<int16_t>(i));
        ASSERT_EQ(got[2 * i + 1], static_cast<int16_t>(i * 2));
    }
    // A frame whose channel count differs from the stream's is left out.
    AVFrame *odd = av_frame_alloc();
    odd->format = AV_SAMPLE_FMT_S16P;
    odd->nb_samples = 10;
    av_channel_layout_default(&odd->ch_layout, 1);
    ASSERT_EQ(av_frame_get_buffer(odd, 0), 0);
    player.QueueAudioFrame(odd);
    EXPECT_EQ(player.AllSound().size(), 4u * 100001);
    av_frame_free(&frame);
    av_frame_free(&odd);
}

// Each row's expected values are interleaved, left then right. Floating-point input is scaled by
// 32767 and cut toward zero, so 0.5 becomes 16383.5 and then 16383; values out of range stop at
// 32767 or -32768, and NAN becomes 0.
TEST(MovieAudioConvert, SampleFormatsToSigned16) {
    // Two channels, three samples each.
    const float fl[2][3] = {{0.5f, 1.5f, -2.0f}, {-0.5f, 0.999f, NAN}};
    const int16_t s16p[2][3] = {{1, 2, 3}, {-1, -2, -3}};
    const int16_t s16[6] = {10, -10, 20, -20, 30, -30};
    // Unsigned bytes are silent at 128, so each value becomes (x - 128) * 256: 255 gives 32512 and
    // 0 gives -32768.
    const uint8_t u8[6] = {128, 0, 255, 129, 127, 128};
    // Only the upper 16 bits survive: 0x10000 becomes 1 and 0x7fffffff becomes 32767.
    const int32_t s32[6] = {0x10000, -0x10000, 0x7fffffff, 0, 0, 0};
    const double dbl[6] = {0.25, -0.25, 1.0, -1.0, 0, 0};
    struct Case {
        const char *name;
        int format;
        const uint8_t *planes[2];
        std::vector<int16_t> want;
    } cases[] = {
        {"fltp",
         AV_SAMPLE_FMT_FLTP,
         {reinterpret_cast<const uint8_t *>(fl[0]), reinterpret_cast<const uint8_t *>(fl[1])},
         {16383, -16383, 32767, 32734, -32768, 0}},
        {"s16p",
         AV_SAMPLE_FMT_S16P,
         {reinterpret_cast<const uint8_t *>(s16p[0]), reinterpret_cast<const uint8_t *>(s16p[1])},
         {1, -1, 2, -2, 3, -3}},
        {"s16", AV_SAMPLE_FMT_S16, {reinterpret_cast<const uint8_t *>(s16), nullptr}, {10, -10, 20, -20, 30, -30}},
        {"u8", AV_SAMPLE_FMT_U8, {u8, nullptr}, {0, -32768, 32512, 256, -256, 0}},
        {"s32", AV_SAMPLE_FMT_S32, {reinterpret_cast<const uint8_t *>(s32), nullptr}, {1, -1, 32767, 0, 0, 0}},
        {"dbl",
         AV_SAMPLE_FMT_DBL,
         {reinterpret_cast<const uint8_t *>(dbl), nullptr},
         {8191, -8191, 32767, -32767, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with a value that no row expects, so a place left unwritten shows.
        std::vector<int16_t> out(6, 12345);
        ASSERT_TRUE(zavMoviePlayer::ConvertAudioSamples(c.planes, c.format, 2, 2, 0, 3, out.data()));
        EXPECT_EQ(out, c.want);
    }
    // A slice from the middle, one channel kept.
    std::vector<int16_t> out(2);
    // One of two channels, two instants starting at the second: of the pairs (10, -10), (20, -20),
    // (30, -30) that leaves 20 and 30.
    ASSERT_TRUE(zavMoviePlayer::ConvertAudioSamples(cases[2].planes, AV_SAMPLE_FMT_S16, 2, 1, 1, 2, out.data()));
    EXPECT_EQ(out, (std::vector<int16_t>{20, 30}));
    // What it cannot read it refuses.
    EXPECT_FALSE(zavMoviePlayer::ConvertAudioSamples(cases[2].planes, AV_SAMPLE_FMT_NONE, 2, 2, 0, 3, out.data()));
    EXPECT_FALSE(zavMoviePlayer::ConvertAudioSamples(cases[2].planes, 9999, 2, 2, 0, 3, out.data()));
    EXPECT_FALSE(zavMoviePlayer::ConvertAudioSamples(cases[0].planes, AV_SAMPLE_FMT_FLTP, 1, 2, 0, 3, out.data()));
    // Planar sound needs a pointer for each channel, and the second is null here.
    const uint8_t *missing[2] = {cases[0].planes[0], nullptr};
    EXPECT_FALSE(zavMoviePlayer::ConvertAudioSamples(missing, AV_SAMPLE_FMT_FLTP, 2, 2, 0, 3, out.data()));
}

TEST_F(MovieLoadTest, CatchingUpDecodesSeveralPicturesInOneCall) {
    TestPlayer player;
    ASSERT_TRUE(player.OpenMovie("movies/long.avi"));
    player.ReadMovie();
    player.StartClocks();
    const int before = player.VideoPackets();
    player.DecodeVideo();
    // At 25 pictures a second each lasts 0.04 s, and the clock stands at the end of the first one.
    EXPECT_NEAR(player.VideoClock(), 0.04, 1e-9);
    EXPECT_EQ(player.VideoPackets(), before - 1);
    // Audio ahead: pictures are decoded and dropped up to it.
    player.SetAudioPtsClock(2.0);
    player.DecodeVideo();
    EXPECT_GE(player.VideoClock(), 2.0);
    EXPECT_LE(player.VideoClock(), 2.0 + 0.04 + 1e-9);
    // 2.0 s at 0.04 s a picture is 50 pictures, so at least that many packets are gone after the
    // one call.
    EXPECT_LE(player.VideoPackets(), before - 50);
    // Video ahead of the sound: nothing decodes.
    const int left = player.VideoPackets();
    // The video clock is already at 2.0 or later, so sound at 1.0 gives no reason to decode.
    player.SetAudioPtsClock(1.0);
    player.DecodeVideo();
    EXPECT_EQ(player.VideoPackets(), left);
    // To the end.
    player.DecodeAll();
    EXPECT_TRUE(player.VideoDone());
}

TEST_F(MovieLoadTest, MemoryLimitStopsTheReaderCleanly) {
    ScopedRecorder rec;
    TestPlayer player;
    player.SetMemoryLimit(30000);
    ASSERT_TRUE(player.OpenMovie("movies/long.avi"));
    player.ReadMovie();
    EXPECT_TRUE(rec.recorder.Warned("the rest is left out"));
    // A rough bound: the sound left in the queue plus 100 bytes for each picture packet has to
    // stay under the limit.
    EXPECT_LT(player.AllSound().size() + player.VideoPackets() * 100, 30000u);
    // A movie cut short by the limit must still reach its end instead of waiting for packets that
    // will not come.
    player.DecodeAll();
    EXPECT_TRUE(player.VideoDone());
}

// Pictures larger than the limit are refused before anything is decoded or
// allocated for them; FFmpeg's own look into the file keeps to the limit too.
TEST_F(MovieLoadTest, PicturesOverTheSizeLimitAreRefused) {
    // The movie is 64 by 48: 63 is below its width only, while 47 and 1 are below both sides.
    for (int side : {63, 47, 1}) {
        SCOPED_TRACE(side);
        ScopedRecorder rec;
        TestPlayer player;
        player.SetPictureLimit(side);
        EXPECT_FALSE(player.OpenMovie("movies/long.avi"));
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_TRUE(rec.recorder.Warned("zavMoviePlayer::LoadVideo: ")) << rec.recorder.warnings[0];
        EXPECT_EQ(player.Picture(), nullptr);
    }
    ScopedRecorder rec;
    TestPlayer player;
    // Equal to the longer side, which still passes: the limit itself is allowed.
    player.SetPictureLimit(64);
    EXPECT_TRUE(player.OpenMovie("movies/long.avi"));
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

TEST_F(MovieLoadTest, QueuedSkipKeySkipsWithoutOpening) {
    ScopedRecorder rec;
    zavEventQueue &q = session.m_eventQueue;
    q.Clear();
    q.Post(gameEvent_s{ev_keyup, 'a', 0, 0, 0});
    q.Post(gameEvent_s{ev_keydown, 'x', 0, 0, 0});
    q.Post(gameEvent_s{ev_keydown, 27, 0, 0, 0});
    q.Post(gameEvent_s{ev_keydown, 'b', 0, 0, 0});
    // Would warn if opened (no texture can be made without a display).
    moviePlayer.PlayVideo("movies/none.avi");
    EXPECT_TRUE(rec.recorder.warnings.empty());
    // Everything up to and including the Escape key (27) is taken from the queue; what was typed
    // after it stays for the game.
    ASSERT_EQ(q.Count(), 1u);
    gameEvent_s ev;
    ASSERT_TRUE(q.Read(ev));
    EXPECT_EQ(ev.data1, 'b');
    for (int key : {13, 32}) {
        q.Post(gameEvent_s{ev_keydown, key, 0, 0, 0});
        moviePlayer.PlayVideo("movies/none.avi");
        EXPECT_TRUE(rec.recorder.warnings.empty());
        EXPECT_TRUE(q.IsEmpty());
    }
    // A click of any of the three buttons skips too.
    for (int button : {1, 2, 3}) {
        q.Post(gameEvent_s{ev_mousedown, button, 0, 0, 0});
        moviePlayer.PlayVideo("movies/none.avi");
        EXPECT_TRUE(rec.recorder.warnings.empty()) << button;
        EXPECT_TRUE(q.IsEmpty());
    }
    // A wheel step does not: the movie is opened (and, missing, warned about).
    q.Post(gameEvent_s{ev_mousedown, 4, 0, 0, 0});
    moviePlayer.PlayVideo("movies/none.avi");
    // The recorder has gathered since the start of the test, so one warning in all also means that
    // none of the skips above opened the movie.
    EXPECT_EQ(rec.recorder.warnings.size(), 1u);
}

}  // namespace
