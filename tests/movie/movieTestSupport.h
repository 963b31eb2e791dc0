// Shared pieces of the movie tests: small movies made with the ffmpeg tool in
// a temporary base path, a system object that records warnings, and a player
// whose inner steps the tests can drive one by one.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
}

#include "framework/cvar.h"
#include "framework/zpf.h"
#include "movie/ffmpeg/ffmpegLibrary.h"
#include "movie/moviePlayer.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "support/childProcess.h"
#include "support/fakeSystem.h"
#include "support/scratchDir.h"
#include "support/skip.h"

namespace movietest {

class RecordingSystem : public zavRecordingSystem {
public:
    // The quit, when a test asks to see it; the real one never returns.
    void Shutdown() override {
        if (onShutdown) {
            onShutdown();
        }
    }
    std::function<void()> onShutdown;
    // The window, GL and swap stay those of the system this one stands in for.
    void SwapBuffers() override { under->SwapBuffers(); }
    void *GetProcAddress(const char *name) override { return under->GetProcAddress(name); }
    zavSystem *under = nullptr;
};

class ScopedRecorder {
public:
    ScopedRecorder() : m_previous(sys) {
        recorder.under = m_previous;
        recorder.m_width = m_previous->m_width;
        recorder.m_height = m_previous->m_height;
        sys = &recorder;
    }
    ~ScopedRecorder() { sys = m_previous; }
    RecordingSystem recorder;

private:
    zavSystem *m_previous;
};

// The player with its steps in reach.
class TestPlayer : public zavMoviePlayer {
public:
    using zavMoviePlayer::Close;
    using zavMoviePlayer::DecodeVideo;
    using zavMoviePlayer::LoadVideo;
    using zavMoviePlayer::OpenMovie;
    using zavMoviePlayer::QueueAudioFrame;
    using zavMoviePlayer::QueueAudioSamples;
    using zavMoviePlayer::ReadMovie;
    using zavMoviePlayer::StartClocks;
    using zavMoviePlayer::TakeAudioChunk;

    ~TestPlayer() override { Close(); }

    // Every byte of decoded sound, in order.
    std::vector<uint8_t> AllSound() const {
        std::vector<uint8_t> out;
        for (const zavMovieAudioChunk *c = m_chunks; c; c = c->next) {
            out.insert(out.end(), c->data, c->data + c->filled);
        }
        return out;
    }
    std::vector<int> ChunkFills() const {
        std::vector<int> out;
        for (const zavMovieAudioChunk *c = m_chunks; c; c = c->next) {
            out.push_back(c->filled);
        }
        return out;
    }
    int VideoPackets() { return m_videoQueue ? m_videoQueue->Count() : 0; }
    bool LoadDone() const { return m_loadDone; }
    // A preload is running or waits for its PlayVideo.
    bool Preloading() const { return !m_preloadFile.IsEmpty(); }
    bool FileOpen() const { return m_file != nullptr; }
    // Decodes every picture as fast as possible, the sound counted as over.
    int DecodeAll(int maxCalls = 100000) {
        m_audioDone = true;
        m_audioPtsClock = 1e9;
        int calls = 0;
        while (!m_videoDone && calls < maxCalls) {
            DecodeVideo();
            calls++;
        }
        return calls;
    }
    const uint8_t *Picture() const { return m_picture; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int OutChannels() const { return m_outChannels; }
    int SampleRate() const { return m_sampleRate; }
    double VideoClock() const { return m_videoClock; }
    double AudioPtsClock() const { return m_audioPtsClock; }
    void SetAudioPtsClock(double v) { m_audioPtsClock = v; }
    void SetVideoClock(double v) { m_videoClock = v; }
    void SetTimerClock(bool on) { m_timerClock = on; }
    void SetStreamFacts(int rate, int channels) {
        m_sampleRate = rate;
        m_audioChannels = m_outChannels = channels;
    }
    // What OpenMovie would have made, for the sound steps alone.
    void PrepareSound(int rate, int channels) {
        SetStreamFacts(rate, channels);
        m_outChannels = channels > 2 ? 2 : channels;
        m_chunkMutex = threadSys->AllocMutex();
        // Close frees it through the loaded libraries.
        EXPECT_TRUE(ffmpeg.Load());
        m_audioBuffer = static_cast<uint8_t *>(av_calloc(AUDIO_BUFFER_SIZE, 1));
    }
    void SetAnswerKeys(bool on) { m_bAnswerKeys = on; }
    bool Stopped() const { return m_stop; }
    bool VideoDone() const { return m_videoDone; }
    bool AudioDone() const { return m_audioDone; }
    bool IsOpen() const { return m_bOpen; }
    bool AudioPulled() const { return m_audioPulled; }
    bool TimerClock() const { return m_timerClock; }
    bool HasTexture() const { return m_texture != nullptr; }
    int RefusedOpens() const { return m_refusedOpens; }
    void AcceptAnyContainer() { m_bAnyContainer = true; }
};

inline bool HaveFFmpegTool() { return zavTest::RunCommand("ffmpeg -version > /dev/null 2>&1") == 0; }

inline std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A temporary base path with a "movies" folder; zf_basepath points at it.
class MovieDir {
public:
    MovieDir() : m_scratch("zavmovie") {
        m_base = m_scratch.Path();
        mkdir((m_base + "/movies").c_str(), 0755);
        zf_basepath.Set(m_base.c_str());
    }
    const std::string &Base() const { return m_base; }
    std::string Path(const std::string &name) const { return m_base + "/movies/" + name; }
    // How messages name movies/name: the base path joined, as the system writes it.
    std::string ShownName(const std::string &name) const { return Path(name); }

    // Runs ffmpeg with the given inputs and outputs into movies/name.
    bool Make(const std::string &name, const std::string &args) const {
        const std::string cmd = "ffmpeg -nostdin -y -loglevel error " + args + " '" + Path(name) + "'";
        return zavTest::RunCommand(cmd) == 0;
    }
    // Decodes a movie's sound with the tool to raw 16-bit samples.
    std::vector<uint8_t> ReferenceSound(const std::string &name, const std::string &extra = "") const {
        const std::string out = m_base + "/ref.raw";
        const std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + Path(name) + "' -map 0:a " + extra +
                                " -f s16le -acodec pcm_s16le '" + out + "'";
        if (zavTest::RunCommand(cmd) != 0) {
            return {};
        }
        return ReadFile(out);
    }

private:
    zavScratchDir m_scratch;
    std::string m_base;
};

// A suite's movies, made once by the ffmpeg tool in SetUpTestSuite into its
// folder, and that folder as each test's base path:
//
//   static void SetUpTestSuite() { if (StartMovieDir(s_dir)) s_made = s_dir->Make(...); }
//   static void TearDownTestSuite() { EndMovieDir(s_dir); }
//   void SetUp() override { UseMovieDir(s_dir, s_made); }
//
// Without the tool there is no folder, and each test skips.
inline bool StartMovieDir(MovieDir *&dir) {
    dir = HaveFFmpegTool() ? new MovieDir : nullptr;
    return dir != nullptr;
}
inline void EndMovieDir(MovieDir *&dir) {
    delete dir;
    dir = nullptr;
}
inline void UseMovieDir(const MovieDir *dir, bool made) {
    if (dir == nullptr) {
        ZAV_SKIP() << "no ffmpeg tool to make test movies";
    }
    ASSERT_TRUE(made) << "ffmpeg could not make the test movies";
    zf_basepath.Set(dir->Base().c_str());
}

// Inputs of ffmpeg: a test picture and two different tones (left, right).
constexpr const char *TEST_VIDEO = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
constexpr const char *STEREO_TONE = "-f lavfi -i aevalsrc='0.5*sin(2*PI*440*t)|0.25*sin(2*PI*220*t)':s=22050:d=1 ";

}  // namespace movietest
