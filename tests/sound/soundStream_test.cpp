// Music and movie-audio streaming into record 0, on the loopback device.
#include "sound/soundTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

#include "framework/cvar.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "platform/thread.h"

using namespace sndtest;

namespace {

class SoundStreamTest : public LoopbackTest {
protected:
    std::string WriteOgg(const std::string &name, long samples, const std::vector<std::string> &comments = {}) {
        return dir.Write(name, MakeOgg(1, RATE, samples, comments));
    }
    bool MusicRunning() { return soundSystem->SoundPlaying(0) && Sound()->GetRecord(0).stream != nullptr; }
    // Renders in steps of 10 ms while record 0 plays: the output frames
    // whose left sample is loud.
    long LoudUntilSilent() {
        std::vector<int16_t> out(2 * RATE / 100);
        long loud = 0;
        zavTest::WaitUntil(
            [&] {
                if (!soundSystem->SoundPlaying(0)) {
                    return true;
                }
                Sound()->RenderLoopback(RATE / 100, out.data());
                for (size_t k = 0; k < out.size(); k += 2) {
                    if (std::abs(out[k]) > 2000) {
                        loud++;
                    }
                }
                return false;
            },
            "the music to end");
        return loud;
    }
};

// A track no file holds is named once per name, with the asker of its first
// ask and the name as given (a backslash finds no package entry, and says so);
// nothing goes to the developer's lines, and record 0 stays free. A file put
// there later plays.
TEST_F(SoundStreamTest, MissingMusicIsNamedOncePerNameWithItsFirstAsker) {
    const std::string gone =
        "PlayMusic: none.ogg was not found (asked for by testmusic at the console); no music "
        "plays (looked for under the base path and in every package)\n";
    const std::string slashed =
        "PlayMusic: music\\none.ogg was not found (asked for by the game); no music plays (looked for under the base "
        "path and in every package); a package names its folders with '/', never '\\'\n";
    const struct {
        const char *name;
        const char *asker;
        std::vector<std::string> warnings;  // all so far
    } asks[] = {
        {"none.ogg", "testmusic at the console", {gone}},
        {"none.ogg", "testmusic at the console", {gone}},
        {"none.ogg", "Game.PlayMusic in maps/hub.txt, line 3", {gone}},
        {"music\\none.ogg", nullptr, {gone, slashed}},
        {"none.ogg", nullptr, {gone, slashed}},
        {"music\\none.ogg", "testmusic at the console", {gone, slashed}},
    };
    for (const auto &a : asks) {
        SCOPED_TRACE(std::string(a.name) + " asked for by " + (a.asker ? a.asker : "null"));
        soundSystem->PlayMusic(zavStr(a.name), true, a.asker);
        EXPECT_EQ(rec.recorder.warnings, a.warnings);
        EXPECT_TRUE(rec.recorder.developer.empty()) << rec.recorder.developer[0];
        EXPECT_FALSE(Sound()->GetRecord(0).inUse);
        EXPECT_FALSE(Sound()->StreamThreadRunning());
    }
    std::string wav = dir.Write("fx.wav", MakeWav(1, 16, RATE, 4000));
    EXPECT_EQ(soundSystem->PlaySound(zavStr(wav.c_str()), nullptr, 1.0f, false, false, false), 0);
    soundSystem->StopSound(0);

    WriteOgg("none.ogg", 30000);
    soundSystem->PlayMusic(zavStr("none.ogg"), true, "testmusic at the console");
    EXPECT_TRUE(MusicRunning());
    EXPECT_EQ(rec.recorder.warnings.size(), 2u);
    soundSystem->StopMusic();
}

TEST_F(SoundStreamTest, MusicPlaysFromAPackageAndALooseFileWins) {
    const std::vector<uint8_t> packed = MakeOgg(2, RATE, 30000, {"LOOP_START=100"});
    const std::string zip = dir.Path() + "/music.zpf";
    ASSERT_TRUE(WriteZip(zip, {{"music/packed.ogg", std::string(packed.begin(), packed.end())}}));
    zavPakFile::LoadZipFile(zip.c_str(), false);
    ASSERT_TRUE(zavPakFile::FileExists("music/packed.ogg"));

    soundSystem->PlayMusic(zavStr("music/packed.ogg"), true);
    ASSERT_TRUE(MusicRunning());
    EXPECT_EQ(Sound()->GetRecord(0).stream->Channels(), 2);
    EXPECT_EQ(Sound()->GetRecord(0).stream->LoopStart(), 100);
    EXPECT_TRUE(rec.recorder.warnings.empty());
    soundSystem->StopMusic();

    // A loose file of the same name is played instead of the packaged one.
    mkdir((dir.Path() + "/music").c_str(), 0700);
    dir.Write("music/packed.ogg", MakeOgg(1, RATE, 30000, {}));
    soundSystem->PlayMusic(zavStr("music/packed.ogg"), true);
    ASSERT_TRUE(MusicRunning());
    EXPECT_EQ(Sound()->GetRecord(0).stream->Channels(), 1);
    soundSystem->StopMusic();
    unlink((dir.Path() + "/music/packed.ogg").c_str());
    rmdir((dir.Path() + "/music").c_str());
    zavPakFile::Shutdown();
    unlink(zip.c_str());
}

TEST_F(SoundStreamTest, StopWithoutMusicDoesNothing) {
    soundSystem->StopMusic();
    soundSystem->StopMovieAudio();
    EXPECT_FALSE(Sound()->GetRecord(0).inUse);
    EXPECT_EQ(zavSoundOAL::LiveStreamThreads(), 0);
}

TEST_F(SoundStreamTest, MusicCutsASoundOnRecordZeroAndKeepsItsRecord) {
    std::string wav = dir.Write("fx.wav", MakeWav(1, 16, RATE, RATE * 4));
    ASSERT_EQ(soundSystem->PlaySound(zavStr(wav.c_str()), nullptr, 1.0f, false, true, false), 0);
    std::string music = WriteOgg("loop.ogg", 20000, {"LOOP_START=100"});
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    ASSERT_TRUE(MusicRunning());
    const zavSoundSource &r = Sound()->GetRecord(0);
    EXPECT_EQ(soundSystem->GetSourceSerial(0), 0u) << "setters leave the stream alone";
    EXPECT_TRUE(r.loop);
    EXPECT_TRUE(r.relative);

    soundSystem->StopSound(0);
    EXPECT_TRUE(MusicRunning()) << "StopSound does not stop music";
    soundSystem->Update();
    EXPECT_TRUE(MusicRunning()) << "Update does not release a stream between chunks";

    // Sound effects go to the other records meanwhile.
    EXPECT_EQ(soundSystem->PlaySound(zavStr(wav.c_str()), nullptr, 1.0f, false, false, false), 1);

    // The music volume follows the cvar on the next Update.
    ASSERT_TRUE(Cvar_Set("snd_musicvolume", "0.25"));
    soundSystem->Update();
    ALfloat gain = 0;
    alGetSourcef(r.source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    ASSERT_TRUE(Cvar_Set("snd_musicvolume", "1"));

    // A looping track keeps going well past its length.
    EXPECT_TRUE(RendersWhile([&] { return MusicRunning(); }, 3));
    soundSystem->StopMusic();
    EXPECT_FALSE(Sound()->GetRecord(0).inUse);
    EXPECT_EQ(zavSoundOAL::LiveStreamThreads(), 0);
}

// The music thread decodes without the sound lock, which the game's thread
// takes every frame: while another thread holds it, the next chunk still
// decodes. A loop point at the last sample keeps the track going.
TEST_F(SoundStreamTest, MusicDecodesWhileTheSoundLockIsHeldElsewhere) {
    std::string music = WriteOgg("ahead.ogg", 20000, {"LOOP_START=19999"});
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    ASSERT_TRUE(MusicRunning());
    const zavSoundSource &r = Sound()->GetRecord(0);
    const zavOggFile *stream = r.stream;
    void *lock = r.streamLock;
    ASSERT_NE(lock, nullptr);
    threadSys->LockMutex(lock, false);
    // Four chunks prime the buffers; a busy machine may let the thread decode
    // one more before the lock is taken here, which it then holds until a
    // buffer is free. Either way it decoded with the lock held here or not.
    const int32_t primed = stream->DecodedBytes();
    EXPECT_GE(primed, 4 * zavOggFile::CHUNK_SIZE);
    const bool decoded =
        primed > 4 * zavOggFile::CHUNK_SIZE || zavTest::WaitUntil([&] { return stream->DecodedBytes() > primed; },
                                                                  "a chunk decoded while the lock is held here");
    threadSys->UnlockMutex(lock);
    EXPECT_TRUE(decoded) << "no chunk decoded while the lock was held elsewhere";
    EXPECT_TRUE(RendersWhile([&] { return MusicRunning(); }, 3)) << "the track loops on its last sample";
    soundSystem->StopMusic();
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

// Damaged music plays up to the damage and is warned about once, on the
// game's thread, naming the file.
TEST_F(SoundStreamTest, DamagedMusicIsWarnedAboutNamingTheFile) {
    const std::vector<uint8_t> damaged = MakeDamagedOgg(120000, {"LOOP_START=5000"});
    ASSERT_FALSE(damaged.empty());
    std::string music = dir.Write("hole.ogg", damaged);
    const std::string warning =
        "zavSoundOAL: music " + dir.EngineName(music) + " is damaged; it plays only up to the damage\n";
    // Played once: it ends at the damage, and the next Update tells.
    soundSystem->PlayMusic(zavStr(music.c_str()), false);
    ASSERT_TRUE(MusicRunning());
    EXPECT_TRUE(RenderUntil([&] { return !soundSystem->SoundPlaying(0); }, "the damaged music to end"));
    soundSystem->Update();
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0], warning);
    soundSystem->Update();
    soundSystem->StopMusic();
    EXPECT_EQ(rec.recorder.warnings.size(), 1u);

    // Looping: it goes back to its loop point at the damage; stopping it tells at the latest.
    rec.recorder.warnings.clear();
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    ASSERT_TRUE(MusicRunning());
    EXPECT_TRUE(RendersWhile([&] { return MusicRunning(); }, 8));
    soundSystem->Update();
    soundSystem->StopMusic();
    soundSystem->Update();
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0], warning);
}

// A track whose codebook would overflow the stack of the thread that
// decodes it, as the whole file or as a chained file's second link (which
// the music thread reaches itself): one warning naming the file, and the
// sound system plays on, music and effects alike.
TEST_F(SoundStreamTest, MusicWhoseCodebookWouldOverflowTheStackIsRefused) {
    const VorbisBook over{static_cast<uint32_t>(Sound_VorbisStackBudget() / Sound_VorbisBookStack(1)) + 1};
    std::vector<uint8_t> chain = MakeVorbisWithBooks({{2}}, 0, 10);
    const std::vector<uint8_t> deep = MakeVorbisWithBooks({{2}, over, {4}}, 0, 11);
    const std::string alone = dir.Write("deep.ogg", deep);
    chain.insert(chain.end(), deep.begin(), deep.end());
    const std::string second = dir.Write("deepchain.ogg", chain);

    soundSystem->PlayMusic(zavStr(alone.c_str()), true);
    EXPECT_FALSE(Sound()->GetRecord(0).inUse);
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0].rfind(
                  "zavOggFile::OpenFile: " + dir.EngineName(alone) + " has a codebook that would take ", 0),
              0u)
        << rec.recorder.warnings[0];
    EXPECT_EQ(soundSystem->PlaySound(zavStr(alone.c_str()), nullptr, 1.0f, false, false, false), -1);
    ASSERT_EQ(rec.recorder.warnings.size(), 2u);
    EXPECT_NE(rec.recorder.warnings[1].find(alone + " has a codebook that would take "), std::string::npos)
        << rec.recorder.warnings[1];
    soundSystem->Update();

    rec.recorder.warnings.clear();
    soundSystem->PlayMusic(zavStr(second.c_str()), false);
    ASSERT_TRUE(MusicRunning());
    EXPECT_TRUE(RenderUntil([&] { return !soundSystem->SoundPlaying(0); }, "the first link to end"));
    soundSystem->Update();
    soundSystem->StopMusic();
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0],
              "zavSoundOAL: music " + dir.EngineName(second) + " is damaged; it plays only up to the damage\n");

    rec.recorder.warnings.clear();
    soundSystem->PlayMusic(zavStr(WriteOgg("fine.ogg", 30000).c_str()), true);
    EXPECT_TRUE(MusicRunning()) << "music plays on";
    const std::string effect = WriteOgg("fx.ogg", 4000);
    EXPECT_GE(soundSystem->PlaySound(zavStr(effect.c_str()), nullptr, 1.0f, false, false, false), 1);
    soundSystem->StopMusic();
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

// Music packaged by the game or a mod: a warning about what it holds names
// the package and the entry, never a loose path that does not exist.
TEST_F(SoundStreamTest, PackagedMusicWarningsNameThePackageAndEntry) {
    const std::vector<uint8_t> damaged = MakeDamagedOgg(120000, {});
    const std::vector<uint8_t> surround = MakeOgg(3, RATE, 5000, {});
    const std::string zip = dir.Path() + "/music.zpf";
    ASSERT_TRUE(WriteZip(zip, {{"music/hole.ogg", std::string(damaged.begin(), damaged.end())},
                               {"music/text.ogg", "not a sound"},
                               {"music/wide.ogg", std::string(surround.begin(), surround.end())}}));
    zavPakFile::LoadZipFile(zip.c_str(), false);
    const std::string package = zavPakFile::PackageOf("music/hole.ogg") ? zavPakFile::PackageOf("music/hole.ogg") : "";
    EXPECT_EQ(package, EngineForm(zip));
    // The warnings name it as the system writes it.
    const std::string shown = HostForm(zip);
    const struct {
        const char *name;
        std::string warning;
    } cases[] = {
        {"music/hole.ogg",
         "zavSoundOAL: music music/hole.ogg in " + shown + " is damaged; it plays only up to the damage\n"},
        {"music/text.ogg", "zavOggFile::OpenFile: Error opening music/text.ogg in " + shown + " or file not found\n"},
        {"music/wide.ogg",
         "zavOggFile::OpenFile: music/wide.ogg in " + shown + " has 3 channels; only mono and stereo can play\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec.recorder.warnings.clear();
        soundSystem->PlayMusic(zavStr(c.name), false);
        RenderUntil([&] { return !soundSystem->SoundPlaying(0); }, "the music to end");
        soundSystem->Update();
        soundSystem->StopMusic();
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_EQ(rec.recorder.warnings[0], c.warning);
    }
    zavPakFile::Shutdown();
    unlink(zip.c_str());
}

// A chained file (`cat a.ogg b.ogg`), a stereo link after an odd number of
// mono frames: every chunk of both links reaches the output, with no warning.
TEST_F(SoundStreamTest, ChainedMusicIsHeardThroughEveryLink) {
    const long first = 4 * 2048 + 1;
    const long second = 4 * 2048;
    std::string music = dir.Write("chain.ogg", MakeChainedOgg({{1, RATE, first}, {2, RATE, second}},
                                                              [](long i, int) { return (i / 50) % 2 ? 0.8f : -0.8f; }));
    soundSystem->PlayMusic(zavStr(music.c_str()), false);
    ASSERT_TRUE(MusicRunning());
    const long loud = LoudUntilSilent();
    EXPECT_FALSE(soundSystem->SoundPlaying(0));
    soundSystem->Update();
    soundSystem->StopMusic();
    // Allow for starvation gaps, never for a lost link.
    EXPECT_GT(loud, (first + second) * 8 / 10);
    EXPECT_LE(loud, first + second);
    EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
}

TEST_F(SoundStreamTest, StartAndStopBackToBackManyTimes) {
    std::string music = WriteOgg("m.ogg", 30000);
    for (int i = 0; i < 40; i++) {
        soundSystem->PlayMusic(zavStr(music.c_str()), (i & 1) != 0);
        if (i % 3 == 0) {
            soundSystem->StopMusic();
        }
        if (i % 5 == 0) {
            Sound()->RenderLoopback(RATE / 50);
        }
        EXPECT_LE(zavSoundOAL::LiveStreamThreads(), 1);
    }
    soundSystem->StopMusic();
    EXPECT_EQ(zavSoundOAL::LiveStreamThreads(), 0);
    EXPECT_LE(zavSoundOAL::MaxStreamThreads(), 1) << "never two streaming threads at once";
    EXPECT_FALSE(Sound()->GetRecord(0).inUse);
}

TEST_F(SoundStreamTest, ShortTrackPlaysToItsEndAndFreesTheRecord) {
    // Under one buffer, two buffers, and longer than the four primed ones.
    for (long samples : {1500L, 4000L, 20000L}) {
        SCOPED_TRACE(samples);
        std::string music = WriteOgg("short" + std::to_string(samples) + ".ogg", samples);
        soundSystem->PlayMusic(zavStr(music.c_str()), false);
        if (samples < 2048) {
            EXPECT_FALSE(Sound()->GetRecord(0).inUse) << "less than one chunk has nothing to play";
            continue;
        }
        ASSERT_TRUE(MusicRunning());
        EXPECT_TRUE(RenderUntil([&] { return !soundSystem->SoundPlaying(0); }, "the track to end"));
        EXPECT_FALSE(Sound()->GetRecord(0).inUse);
        // The thread ends on its own; the next start or stop waits for it.
        EXPECT_TRUE(RenderUntil([] { return zavSoundOAL::LiveStreamThreads() == 0; }, "the streaming thread to end"));
        soundSystem->StopMusic();
    }
}

TEST_F(SoundStreamTest, ShortTrackIsHeardWhole) {
    // 3 chunks of full-scale square wave; every chunk of it must reach the output.
    const long samples = 3 * 2048;
    std::string music =
        dir.Write("sq.ogg", MakeOgg(1, RATE, samples, {}, [](long i, int) { return (i / 50) % 2 ? 0.8f : -0.8f; }));
    soundSystem->PlayMusic(zavStr(music.c_str()), false);
    ASSERT_TRUE(MusicRunning());
    const long loud = LoudUntilSilent();
    EXPECT_FALSE(soundSystem->SoundPlaying(0));
    // Allow for starvation gaps, never for lost chunks.
    EXPECT_GT(loud, samples * 8 / 10);
    EXPECT_LE(loud, samples);
}

// The music thread is held off (the sound lock taken elsewhere) until the
// source has played out the primed chunks and stopped. It must then go on
// from the next chunk: as many samples are heard as when nothing is late.
TEST_F(SoundStreamTest, MusicThatRanDryPlaysOnWithoutRepeatsOrLosses) {
    const long samples = 8 * 2048;
    std::string music =
        dir.Write("dry.ogg", MakeOgg(1, RATE, samples, {}, [](long i, int) { return (i / 50) % 2 ? 0.8f : -0.8f; }));
    const zavSoundSource &r = Sound()->GetRecord(0);
    std::vector<int16_t> out(2 * RATE / 100);
    auto render = [&](long &loud) {
        Sound()->RenderLoopback(RATE / 100, out.data());
        for (size_t k = 0; k < out.size(); k += 2) {
            if (std::abs(out[k]) > 2000) {
                loud++;
            }
        }
    };
    long loud[2] = {0, 0};  // nothing late, then run dry
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run ? "ran dry" : "on time");
        soundSystem->PlayMusic(zavStr(music.c_str()), false);
        ASSERT_TRUE(MusicRunning());
        if (run == 1) {
            threadSys->LockMutex(r.streamLock, false);
            ALint state = AL_PLAYING;
            for (int i = 0; i < 500 && state == AL_PLAYING; i++) {
                render(loud[run]);
                alGetSourcei(r.source, AL_SOURCE_STATE, &state);
            }
            threadSys->UnlockMutex(r.streamLock);
            ASSERT_NE(state, AL_PLAYING) << "the source never ran dry";
        }
        EXPECT_TRUE(zavTest::WaitUntil(
            [&] {
                if (!soundSystem->SoundPlaying(0)) {
                    return true;
                }
                render(loud[run]);
                return false;
            },
            "the music to end"));
        soundSystem->StopMusic();
    }
    EXPECT_GT(loud[0], samples * 8 / 10);
    // A chunk lost or heard twice is 2048 samples.
    EXPECT_NEAR(loud[1], loud[0], 256) << "after running dry, a chunk was lost or heard twice";
}

// Hands out chunks, each a steady level of its own (chunk k: LevelOf(k)),
// then says the sound is over. Call number lateAt (from 1; 0 never) is slow,
// as a decoder on a loaded machine: it holds the streaming thread until the
// test has let the source play out everything queued (ReleaseIfLate).
class FakeMovie : public zavMovieAudioSource {
public:
    static int16_t LevelOf(int k) { return static_cast<int16_t>(2000 + 1500 * (k % 16)); }

    explicit FakeMovie(int chunks, int lateAt = 0) : m_left(chunks), m_lateAt(lateAt) {}
    const void *GetAudioBuffer(bool *end) override {
        if (++calls == m_lateAt) {
            std::unique_lock<std::mutex> hold(m_mutex);
            m_bLate = true;
            m_wake.wait_for(hold, std::chrono::seconds(zavTest::HANG_GUARD_SECONDS), [this] { return !m_bLate; });
        }
        if (m_left <= 0) {
            *end = true;
            return nullptr;
        }
        m_left--;
        int k = handed++;
        for (int16_t &v : m_chunk) {
            v = LevelOf(k);
        }
        return m_chunk;
    }
    // When the slow call waits: renders until the source ran dry, then lets it return.
    void ReleaseIfLate(const std::function<void()> &render) {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_bLate) {
            return;
        }
        ALint state = AL_PLAYING;
        for (int i = 0; i < 500 && state == AL_PLAYING; i++) {
            render();
            alGetSourcei(Sound()->GetRecord(0).source, AL_SOURCE_STATE, &state);
        }
        ranDry = state != AL_PLAYING;
        m_bLate = false;
        m_wake.notify_all();
    }
    std::atomic<int> calls{0};
    std::atomic<int> handed{0};
    bool ranDry = false;

private:
    int m_left;
    int m_lateAt;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bLate = false;
    int16_t m_chunk[2048];
};

// Every chunk heard once, whole and in order, also when the provider is late
// and the source runs dry: at the first refill, mid-way, and at the end (the
// call that says the sound is over).
TEST_F(SoundStreamTest, MovieAudioPlaysEveryChunkFromItsProviderInOrder) {
    struct Case {
        int chunks;
        int lateAt;
    };
    for (Case c : {Case{2, 0}, Case{9, 0}, Case{9, 5}, Case{9, 7}, Case{9, 10}}) {
        SCOPED_TRACE(testing::Message() << c.chunks << " chunks, late at call " << c.lateAt);
        FakeMovie movie(c.chunks, c.lateAt);
        soundSystem->SetMovieAudioSource(&movie);
        soundSystem->PlayMovieAudio(RATE, 1);
        ASSERT_TRUE(Sound()->StreamThreadRunning());
        EXPECT_EQ(soundSystem->GetSourceSerial(0), 0u);

        // The left channel of everything mixed, while the chunks last.
        std::vector<int16_t> left;
        std::vector<int16_t> out(2 * RATE / 100);
        auto render = [&] {
            Sound()->RenderLoopback(RATE / 100, out.data());
            for (size_t k = 0; k < out.size(); k += 2) {
                left.push_back(out[k]);
            }
        };
        // Until the end was told and all queued has played, however late the
        // thread was: a fixed count of renders could stop short of the last chunk.
        auto playedOut = [&] {
            ALint queued = 0;
            ALint state = 0;
            alGetSourcei(Sound()->GetRecord(0).source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(Sound()->GetRecord(0).source, AL_SOURCE_STATE, &state);
            return movie.calls > c.chunks && queued == 0 && state != AL_PLAYING;
        };
        EXPECT_TRUE(zavTest::WaitUntil(
            [&] {
                if (playedOut()) {
                    return true;
                }
                render();
                movie.ReleaseIfLate(render);
                return false;
            },
            "the movie's sound to play out"));
        // The mixer still gives out a few samples after the source stopped;
        // and nothing may follow.
        for (int i = 0; i < 20; i++) {
            render();
        }
        EXPECT_EQ(movie.handed.load(), c.chunks);
        EXPECT_EQ(movie.ranDry, c.lateAt != 0) << "the source ran dry while the provider was late";

        // Which chunk each stretch of output came from: the first level heard
        // is chunk 0's, which gives the mixer's gain.
        std::vector<int> heard;  // chunk numbers, one per stretch
        std::vector<long> lengths;
        double gain = 0;
        for (int16_t v : left) {
            if (v < 500) {
                continue;
            }
            if (gain == 0) {
                gain = v / static_cast<double>(FakeMovie::LevelOf(0));
            }
            int k = static_cast<int>(std::lround((v / gain - 2000) / 1500));
            if (heard.empty() || heard.back() != k) {
                heard.push_back(k);
                lengths.push_back(0);
            }
            lengths.back()++;
        }
        std::vector<int> want;
        for (int k = 0; k < c.chunks; k++) {
            want.push_back(k);
        }
        EXPECT_EQ(heard, want) << "every chunk once, in order, the last ones too";
        for (size_t i = 0; i < lengths.size(); i++) {
            EXPECT_NEAR(lengths[i], 2048, 8) << "chunk " << i;
        }

        EXPECT_TRUE(Sound()->GetRecord(0).inUse) << "record 0 stays with the movie until it stops";
        soundSystem->Update();
        EXPECT_TRUE(Sound()->GetRecord(0).inUse);

        soundSystem->StopMovieAudio();
        EXPECT_FALSE(Sound()->GetRecord(0).inUse);
        EXPECT_EQ(zavSoundOAL::LiveStreamThreads(), 0);
        soundSystem->SetMovieAudioSource(nullptr);
    }
}

TEST_F(SoundStreamTest, MusicStopsMovieAudioAndSparesOtherBuffers) {
    FakeMovie movie(1000);
    soundSystem->SetMovieAudioSource(&movie);
    soundSystem->PlayMovieAudio(RATE, 2);
    EXPECT_TRUE(RenderUntil([&] { return movie.handed >= 4; }, "four chunks handed"));
    soundSystem->StopMovieAudio();

    // Sounds loaded now get the buffer names the movie gave back.
    std::vector<ALuint> buffers;
    for (int i = 0; i < 6; i++) {
        std::string wav = dir.Write("after" + std::to_string(i) + ".wav", MakeWav(2, 16, RATE, 8000));
        int index = soundSystem->PlaySound(zavStr(wav.c_str()), nullptr, 1.0f, false, true, false);
        ASSERT_GE(index, 0);
        buffers.push_back(Sound()->GetRecord(index).wave->m_buffer);
        // Cached but on no source: nothing else keeps the buffer from deletion.
        soundSystem->StopSound(index);
    }
    auto allBuffersLive = [&] {
        for (ALuint b : buffers) {
            if (!alIsBuffer(b)) {
                return false;
            }
        }
        return true;
    };

    // Music after music, and music after a movie: each stop deletes only
    // buffers its own stream made.
    std::string music = WriteOgg("m.ogg", 30000);
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    EXPECT_TRUE(allBuffersLive());
    soundSystem->PlayMovieAudio(RATE, 2);
    EXPECT_TRUE(RenderUntil([&] { return movie.handed >= 8; }, "eight chunks handed"));
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    EXPECT_TRUE(MusicRunning()) << "music replaced the movie";
    EXPECT_LE(zavSoundOAL::MaxStreamThreads(), 1);
    soundSystem->StopMusic();
    EXPECT_TRUE(allBuffersLive()) << "a stream stop deleted a buffer it did not make";
    soundSystem->SetMovieAudioSource(nullptr);
}

TEST_F(SoundStreamTest, ShutdownWhileMusicPlaysJoinsTheThread) {
    std::string music = WriteOgg("m.ogg", 30000);
    soundSystem->PlayMusic(zavStr(music.c_str()), true);
    ASSERT_TRUE(MusicRunning());
    Sound()->Shutdown();
    EXPECT_EQ(zavSoundOAL::LiveStreamThreads(), 0);
    Sound()->InitLoopback(RATE);
}

}  // namespace
