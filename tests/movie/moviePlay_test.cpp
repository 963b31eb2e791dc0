// The whole PlayVideo loop on the recording fake GL (no display, no sound
// device): it plays to the end, stops on a skip key, and frees what it made.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/time.h>
}

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "movieTestSupport.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "rhi/fakeGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "sound/sound.h"
#include "support/fakeInput.h"
#include "support/frameworkFakes.h"
#include "support/skip.h"
#include "support/waitUntil.h"
#include "writers/movieWriter.h"

using namespace movietest;

namespace {

// Posts a skip key on one chosen poll, or on the first poll at which `when`
// holds; skipPoll tells which poll that was.
class SkipInput : public zavFakeInput {
public:
    int polls = 0;
    int skipAt = -1;
    int skipPoll = -1;
    std::function<bool()> when;
    void PollInput() override {
        ++polls;
        if (skipPoll < 0 && (polls == skipAt || (when && when()))) {
            skipPoll = polls;
            session.m_eventQueue.Post(gameEvent_s{ev_keydown, 32, 0, 0, 0});
        }
    }
    void Reset() {
        polls = 0;
        skipAt = skipPoll = -1;
        when = nullptr;
    }
};

// Asks for the quit (the window closed, SIGTERM) on the first poll at which
// `when` holds, as the platform's input does: held back while holdQuit is
// set, else carried out at once.
class QuitInput : public zavFakeInput {
public:
    int polls = 0;
    int quitPoll = -1;
    bool held = false;
    std::function<bool()> when;
    void PollInput() override {
        ++polls;
        if (quitPoll < 0 && when && when()) {
            quitPoll = polls;
            held = holdQuit;
            if (holdQuit) {
                quitHeld = true;
            } else {
                sys->Shutdown();
            }
        }
    }
};

class MoviePlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!StartMovieDir(s_dir)) {
            return;
        }
        s_made =
            s_dir->Make("short.avi", std::string(TEST_VIDEO) + STEREO_TONE + "-c:v mpeg4 -c:a pcm_s16le -shortest") &&
            s_dir->Make("long.avi",
                        "-f lavfi -i testsrc=size=64x48:rate=25:duration=20 "
                        "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=20 "
                        "-c:v mpeg4 -c:a pcm_s16le");
        // Three seconds of pictures over one second of sound.
        zavMovieShape shape;
        shape.frames = 75;
        shape.audioSamples = shape.audioRate;
        shape.sound = [](long i, int) { return 0.5 * std::sin(i * 0.1); };
        std::string error;
        s_made = s_made && WriteMovie(s_dir->Path("lesssound.avi"), shape, error);
        EXPECT_EQ(error, "");
    }
    static void TearDownTestSuite() { EndMovieDir(s_dir); }
    void SetUp() override {
        UseMovieDir(s_dir, s_made);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        rhiContext->Init();
        rhiState->Init();
        rhiMatrixStack.Init();
        rhiShaderManager->Init();
        m_previousInput = inputSys;
        inputSys = &m_input;
        session.m_eventQueue.Clear();
        gl.Clear();
    }
    void TearDown() override {
        if (!s_dir) {
            return;
        }
        inputSys = m_previousInput;
        rhiShaderManager->Shutdown();
        static_cast<zavRHIShaderManagerGL *>(rhiShaderManager)->Clear();
    }

    // The sound system on OpenAL Soft's null device, which plays in real time.
    static bool StartSound() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        soundSystem->Init();
        return soundSystem->IsInitialized();
    }

    FakeGL gl;
    SkipInput m_input;
    zavInput *m_previousInput = nullptr;
    static inline MovieDir *s_dir = nullptr;
    static inline bool s_made = false;
};

TEST_F(MoviePlayTest, PlaysToTheEndAndFreesWhatItMade) {
    ScopedRecorder rec;
    const int textures = rhiState->GetStats().allocTextures;
    moviePlayer.PlayVideo("movies/short.avi");
    EXPECT_TRUE(rec.recorder.warnings.empty());
    EXPECT_EQ(rhiState->GetStats().allocTextures, textures);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    // The picture: 160 x 120 RGB, updated whole.
    const FakeCall &image = gl.Last("glTexImage2D");
    EXPECT_EQ(image.I(3), 160);
    EXPECT_EQ(image.I(4), 120);
    EXPECT_EQ(image.U(6), static_cast<uint32_t>(GL_RGB));
    const std::vector<FakeCall> updates = gl.All("glTexSubImage2D");
    ASSERT_GE(updates.size(), 5u);
    EXPECT_EQ(updates.back().I(4), 160);
    EXPECT_EQ(updates.back().I(5), 120);
    // Every pass that draws clears, draws one quad and swaps; one more quad
    // is drawn unseen before the first, in the pause before the sound.
    EXPECT_GE(gl.swaps, static_cast<int>(updates.size()));
    EXPECT_EQ(gl.Count("glDrawElements"), gl.swaps + 1);
    EXPECT_GT(m_input.polls, 0);
}

TEST_F(MoviePlayTest, SkipKeyStopsAtTheNextPass) {
    ScopedRecorder rec;
    m_input.when = [this] { return gl.swaps == 3; };
    moviePlayer.PlayVideo("movies/long.avi");
    EXPECT_EQ(m_input.polls, m_input.skipPoll) << "no pass after the skip";
    EXPECT_LE(gl.swaps, 4);
    EXPECT_TRUE(rec.recorder.warnings.empty());
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    // The same player plays again afterwards.
    m_input.Reset();
    m_input.when = [this] { return gl.swaps == 6; };
    moviePlayer.PlayVideo("movies/long.avi");
    EXPECT_EQ(m_input.polls, m_input.skipPoll);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 2);
}

// A quit while the movie loads or plays stops it, and is carried out once
// the movie is closed: its reader thread and queues go before the program.
TEST_F(MoviePlayTest, AQuitStopsTheMovieAndIsCarriedOutOnceItIsClosed) {
    QuitInput input;
    inputSys = &input;
    const std::pair<const char *, std::function<bool()>> cases[] = {
        {"while loading", [&input] { return input.polls == 1; }},
        {"while playing", [this] { return gl.swaps == 3; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ScopedRecorder rec;
        input.polls = 0;
        input.quitPoll = -1;
        input.held = false;
        input.when = c.second;
        gl.swaps = 0;
        const int textures = rhiState->GetStats().allocTextures;
        int shutdowns = 0, texturesAtQuit = -1, pollsAtQuit = -1;
        rec.recorder.onShutdown = [&] {
            shutdowns++;
            texturesAtQuit = rhiState->GetStats().allocTextures;
            pollsAtQuit = input.polls;
        };
        moviePlayer.PlayVideo("movies/long.avi");
        ASSERT_GT(input.quitPoll, 0);
        EXPECT_TRUE(input.held) << "the quit was carried out in the middle of the movie";
        EXPECT_EQ(shutdowns, 1);
        EXPECT_EQ(texturesAtQuit, textures) << "the movie was still open at the quit";
        EXPECT_EQ(pollsAtQuit, input.quitPoll) << "the movie went on after the quit";
        EXPECT_FALSE(input.holdQuit);
        EXPECT_FALSE(input.quitHeld);
    }
    inputSys = &m_input;
}

// The movie is opened and read on the reader thread while the keys are read
// here: a skip then ends it before a texture is made or a picture drawn.
TEST_F(MoviePlayTest, SkipWhileLoadingEndsItThere) {
    ScopedRecorder rec;
    m_input.skipAt = 1;
    moviePlayer.PlayVideo("movies/long.avi");
    EXPECT_EQ(m_input.skipPoll, 1);
    EXPECT_EQ(gl.Count("glTexImage2D"), 0);
    EXPECT_EQ(gl.swaps, 0);
    EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
    // The next movie plays as usual.
    m_input.Reset();
    m_input.when = [this] { return gl.swaps == 2; };
    moviePlayer.PlayVideo("movies/long.avi");
    EXPECT_EQ(gl.Count("glTexImage2D"), 1);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
}

// The intro is opened and read during start-up (Preload): the PlayVideo of
// that file plays what was read, even with the file gone meanwhile; a skip
// key, another file or a cancel drops it, and a preload never played warns
// of nothing. A preload that failed warns once, when it would have played.
TEST_F(MoviePlayTest, APreloadIsPlayedByThePlayOfItsFileOnly) {
    const std::string file = s_dir->Path("short.avi");
    const std::string away = s_dir->Path("short.away");
    {
        SCOPED_TRACE("played after its file went");
        ScopedRecorder rec;
        TestPlayer player;
        player.Preload("movies/short.avi");
        ASSERT_TRUE(zavTest::WaitUntil([&] { return player.LoadDone(); }, "the preload to finish"));
        ASSERT_EQ(std::rename(file.c_str(), away.c_str()), 0);
        player.PlayVideo("movies/short.avi");
        ASSERT_EQ(std::rename(away.c_str(), file.c_str()), 0);
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
        EXPECT_GE(gl.Count("glTexSubImage2D"), 5);
        EXPECT_FALSE(player.Preloading());
        EXPECT_FALSE(player.FileOpen());
    }
    struct Case {
        const char *name;
        const char *preload;
        const char *play;  // null: cancelled, not played
        bool skipQueued;
        int pictures;  // glTexImage2D: the pictures' textures made
        const char *warning;
    };
    const Case cases[] = {
        {"cancelled", "movies/short.avi", nullptr, false, 0, nullptr},
        {"cancelled, missing", "movies/missing.avi", nullptr, false, 0, nullptr},
        {"skip key queued", "movies/long.avi", "movies/long.avi", true, 0, nullptr},
        {"another file played", "movies/missing.avi", "movies/short.avi", false, 1, nullptr},
        {"missing, played", "movies/missing.avi", "movies/missing.avi", false, 0, "Couldn't load"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gl.Clear();
        session.m_eventQueue.Clear();
        ScopedRecorder rec;
        TestPlayer player;
        player.Preload(c.preload);
        if (c.play == nullptr) {
            player.CancelPreload();
        } else {
            if (c.skipQueued) {
                session.m_eventQueue.Post(gameEvent_s{ev_keydown, 27, 0, 0, 0});
            }
            player.PlayVideo(c.play);
        }
        EXPECT_FALSE(player.Preloading());
        EXPECT_FALSE(player.FileOpen());
        EXPECT_EQ(gl.Count("glTexImage2D"), c.pictures);
        if (c.warning == nullptr) {
            EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
        } else {
            ASSERT_EQ(rec.recorder.warnings.size(), 1u);
            EXPECT_NE(rec.recorder.warnings[0].find(c.warning), std::string::npos) << rec.recorder.warnings[0];
            // The file as the system writes it: the base path and '/', as a
            // player looks for it.
            EXPECT_NE(rec.recorder.warnings[0].find(s_dir->Base() + "/movies/missing.avi"), std::string::npos)
                << rec.recorder.warnings[0];
            EXPECT_EQ(rec.recorder.warnings[0].find('\\'), std::string::npos) << rec.recorder.warnings[0];
        }
    }
}

// A picture of a huge movie takes long to decode: while the picture falls
// behind the sound, the skip key is read between the pictures it catches up.
TEST_F(MoviePlayTest, SkipIsAnsweredBetweenThePicturesOfACatchUp) {
    TestPlayer player;
    ASSERT_TRUE(player.OpenMovie("movies/long.avi"));
    player.ReadMovie();
    player.StartClocks();
    player.DecodeVideo();
    const int before = player.VideoPackets();
    player.SetAudioPtsClock(15.0);  // some 370 pictures behind
    player.SetAnswerKeys(true);
    m_input.skipAt = m_input.polls + 1;
    player.DecodeVideo();
    EXPECT_TRUE(player.Stopped());
    EXPECT_GE(player.VideoPackets(), before - 2) << "pictures were decoded after the skip";
    player.SetAnswerKeys(false);
}

// The sound ends a second in, the pictures go on for three: after the sound
// the pictures follow the clock, and the movie ends with its last one.
TEST_F(MoviePlayTest, PicturesFollowTheClockWhenTheSoundEndsFirst) {
    if (!StartSound()) {
        ZAV_SKIP() << "no OpenAL device";
    }
    ScopedRecorder rec;
    TestPlayer player;
    // Only so that a movie that never ends fails here rather than hangs.
    const int64_t start = av_gettime();
    m_input.when = [start] { return av_gettime() - start > 60 * 1000000LL; };
    player.PlayVideo("movies/lesssound.avi");
    soundSystem->Shutdown();
    EXPECT_FALSE(player.Stopped()) << "the movie did not end by itself";
    EXPECT_TRUE(player.AudioPulled());
    EXPECT_TRUE(player.AudioDone());
    EXPECT_TRUE(player.VideoDone());
    EXPECT_GE(player.VideoClock(), 2.96) << "its last picture was shown";
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

// The developer statistics: each drawn pass hands the video and audio times
// to the installed drawer, at their fixed heights.
std::vector<std::pair<float, std::string>> g_statLines;

class RecordedStatLines : public zavMovieStatLines {
public:
    void DrawStatLine(float y, const char *label, const char *) override { g_statLines.emplace_back(y, label); }
};

TEST_F(MoviePlayTest, DeveloperStatisticsGoThroughTheInstalledDrawer) {
    ScopedRecorder rec;
    zavFakeSessionHost consoleDrawer;
    zavSessionHost *previousHost = sessionHost.Held();
    RecordedStatLines lines;
    zavMovieStatLines *previousLines = movieStatLines.Held();
    sessionHost.Install(&consoleDrawer);
    movieStatLines.Install(&lines);
    cv_developer.Set("1");
    g_statLines.clear();
    m_input.when = [this] { return gl.swaps == 3; };
    moviePlayer.PlayVideo("movies/long.avi");
    cv_developer.Set("0");
    movieStatLines.Install(previousLines);
    sessionHost.Install(previousHost);

    ASSERT_FALSE(g_statLines.empty());
    ASSERT_EQ(g_statLines.size() % 2, 0u);
    EXPECT_EQ(static_cast<int>(g_statLines.size()) / 2, gl.swaps);
    for (size_t i = 0; i < g_statLines.size(); i += 2) {
        EXPECT_EQ(g_statLines[i], std::make_pair(32.0f, std::string("video time")));
        EXPECT_EQ(g_statLines[i + 1], std::make_pair(48.0f, std::string("audio time")));
    }
}

// With a running sound system (OpenAL Soft's null device, which plays in
// real time) the picture follows the sound the stream pulls until it ends.
TEST_F(MoviePlayTest, SoundStreamPullsEveryChunkAndEndsThePlayback) {
    if (!StartSound()) {
        ZAV_SKIP() << "no OpenAL device";
    }
    ScopedRecorder rec;
    TestPlayer player;
    player.PlayVideo("movies/short.avi");
    soundSystem->Shutdown();
    EXPECT_TRUE(rec.recorder.warnings.empty());
    EXPECT_TRUE(player.AudioPulled());
    EXPECT_TRUE(player.AudioDone());
    // Whether the last pictures went on by the clock is not asserted: on a
    // busy machine they may decode after the null device has played the
    // sound out, which is the clock's case (its own tests), not a failure.
    EXPECT_TRUE(player.VideoDone());
    EXPECT_GE(gl.Count("glTexSubImage2D"), 5);
}

TEST(MovieFit, AspectKeptAndCentred) {
    struct Case {
        float W, H, w, h;
        float x, y, dw, dh;
    } cases[] = {
        {1280, 720, 640, 480, 160, 0, 960, 720},  // wider window: full height, centred across
        {640, 960, 640, 480, 0, 240, 640, 480},   // taller window: full width, centred down
        {800, 600, 320, 240, 0, 0, 800, 600},     // same aspect: fills
        {128, 96, 64, 32, 0, 16, 128, 64},
    };
    for (const Case &c : cases) {
        float x, y, dw, dh;
        zavMoviePlayer::FitToWindow(c.W, c.H, c.w, c.h, x, y, dw, dh);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(dw, c.dw);
        EXPECT_FLOAT_EQ(dh, c.dh);
    }
}

}  // namespace
