// WAV header checks and Ogg Vorbis decoding into 4096-byte chunks.
#include "sound/soundTestSupport.h"

#include <AL/alext.h>

#include "framework/memHeap.h"
#include "support/fatal_capture.h"

using namespace sndtest;

namespace {

using SoundFileTest = LoopbackTest;

enum class Outcome { Ok, Warning, Fatal };

struct WavCase {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> edit;
    Outcome outcome;
    const char *message;  // the fatal message exactly, or a part of the warning
};

// Runs Allocate on a heap copy of bytes, as the sound system does.
struct AllocateResult {
    bool ok;
    std::string fatal;
    ALuint buffer;
};

AllocateResult Allocate(const std::vector<uint8_t> &bytes, const char *name) {
    uint8_t *data = static_cast<uint8_t *>(zavMalloc(static_cast<int>(bytes.size()) + 1, &g_heapSound));
    std::memcpy(data, bytes.data(), bytes.size());
    zavWavFile wave;
    AllocateResult r{false, "", 0};
    r.fatal = zavCatchFatal([&] { r.ok = wave.Allocate(data, bytes.size(), name); });
    r.buffer = wave.m_buffer;
    wave.FreeBuffer();
    return r;
}

TEST_F(SoundFileTest, WavHeaderTable) {
    const WavCase cases[] = {
        {"mono 16", [](std::vector<uint8_t> &) {}, Outcome::Ok, ""},
        {"shorter than the header", [](std::vector<uint8_t> &v) { v.resize(43); }, Outcome::Warning,
         "zavWavFile::Allocate: t.wav is too short for a WAV header (43 bytes)"},
        {"empty", [](std::vector<uint8_t> &v) { v.resize(0); }, Outcome::Warning, "too short"},
        {"no RIFF", [](std::vector<uint8_t> &v) { v[0] = 'X'; }, Outcome::Fatal,
         "zavWavFile::Allocate: RIFF header not found in t.wav"},
        // Several faults: the first check in order names the file.
        {"no RIFF and no WAVE", [](std::vector<uint8_t> &v) { v[0] = 'X'; v[8] = 'X'; }, Outcome::Fatal,
         "zavWavFile::Allocate: RIFF header not found in t.wav"},
        {"no WAVE", [](std::vector<uint8_t> &v) { v[9] = 'X'; }, Outcome::Fatal,
         "zavWavFile::Allocate: WAVE header not found in t.wav"},
        {"no fmt", [](std::vector<uint8_t> &v) { v[14] = 'X'; }, Outcome::Fatal,
         "zavWavFile::Allocate: fmt header not found in t.wav"},
        {"LIST before data", [](std::vector<uint8_t> &v) { std::memcpy(&v[36], "LIST", 4); }, Outcome::Fatal,
         "zavWavFile::Allocate: data header not found in t.wav"},
        {"no data and fmt size 18", [](std::vector<uint8_t> &v) { v[37] = 'X'; v[16] = 18; }, Outcome::Fatal,
         "zavWavFile::Allocate: data header not found in t.wav"},
        {"fmt size 18", [](std::vector<uint8_t> &v) { v[16] = 18; }, Outcome::Fatal,
         "zavWavFile::Allocate: WAV chunk size must be 16 (t.wav)"},
        {"fmt size 0x110 (low byte 16)", [](std::vector<uint8_t> &v) { PutLE32(v, 16, 0x110); }, Outcome::Ok, ""},
        {"data size past the end", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 1001); }, Outcome::Warning,
         "zavWavFile::Allocate: data size 1001 of t.wav runs past the end of the file (1044 bytes)"},
        {"data size far past the end", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 0xFFFFFFF0u); },
         Outcome::Warning, "runs past the end"},
        {"three channels", [](std::vector<uint8_t> &v) { PutLE16(v, 22, 3); }, Outcome::Fatal,
         "Snd_GetWaveFormat: Unsupported number of channels - 3"},
        {"no channels", [](std::vector<uint8_t> &v) { PutLE16(v, 22, 0); }, Outcome::Fatal,
         "Snd_GetWaveFormat: Unsupported number of channels - 0"},
        {"24 bits", [](std::vector<uint8_t> &v) { PutLE16(v, 34, 24); }, Outcome::Fatal,
         "Snd_GetWaveFormat: Unknown bits format - 24"},
        {"half a frame", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 999); }, Outcome::Warning,
         "zavWavFile::Allocate: data size 999 of t.wav is not a whole number of 2-byte frames"},
        {"rate 0", [](std::vector<uint8_t> &v) { PutLE32(v, 24, 0); }, Outcome::Warning,
         "zavWavFile::Allocate: could not upload t.wav"},
        {"data size 0", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 0); }, Outcome::Ok, ""},
        {"format tag not looked at", [](std::vector<uint8_t> &v) { PutLE16(v, 20, 85); }, Outcome::Ok, ""},
    };
    for (const WavCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = MakeWav(1, 16, 22050, 1000);
        c.edit(bytes);
        rec.recorder.warnings.clear();
        AllocateResult r = Allocate(bytes, "t.wav");
        switch (c.outcome) {
        case Outcome::Ok:
            EXPECT_EQ(r.fatal, "<no fatal error>");
            EXPECT_TRUE(r.ok);
            EXPECT_NE(r.buffer, 0u);
            EXPECT_TRUE(rec.recorder.warnings.empty());
            break;
        case Outcome::Warning:
            EXPECT_EQ(r.fatal, "<no fatal error>");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.buffer, 0u) << "a refused file keeps no buffer";
            ASSERT_EQ(rec.recorder.warnings.size(), 1u);
            EXPECT_NE(rec.recorder.warnings[0].find(c.message), std::string::npos) << rec.recorder.warnings[0];
            break;
        case Outcome::Fatal:
            EXPECT_EQ(r.fatal, c.message);
            break;
        }
    }
}

TEST_F(SoundFileTest, WavFormatsUploadWithTheirRateAndSize) {
    struct {
        int channels, bits;
        ALenum format;
    } formats[] = {
        {1, 8, AL_FORMAT_MONO8}, {1, 16, AL_FORMAT_MONO16}, {2, 8, AL_FORMAT_STEREO8}, {2, 16, AL_FORMAT_STEREO16}};
    for (auto &f : formats) {
        SCOPED_TRACE(f.channels * 100 + f.bits);
        EXPECT_EQ(Snd_GetWaveFormat(f.channels, f.bits), f.format);
        std::vector<uint8_t> bytes = MakeWav(f.channels, f.bits, 11025, 800);
        uint8_t *data = static_cast<uint8_t *>(zavMalloc(static_cast<int>(bytes.size()), &g_heapSound));
        std::memcpy(data, bytes.data(), bytes.size());
        zavWavFile wave;
        ASSERT_TRUE(wave.Allocate(data, bytes.size(), "f.wav"));
        EXPECT_STREQ(wave.GetName(), "f.wav");
        EXPECT_EQ(wave.m_channels, f.channels);
        EXPECT_EQ(wave.m_bits, f.bits);
        EXPECT_EQ(wave.m_sampleRate, 11025u);
        EXPECT_EQ(wave.m_dataSize, 800u);
        EXPECT_EQ(wave.m_samples, data + 44);
        ALint size = 0, rate = 0;
        alGetBufferi(wave.m_buffer, AL_SIZE, &size);
        alGetBufferi(wave.m_buffer, AL_FREQUENCY, &rate);
        EXPECT_EQ(size, 800);
        EXPECT_EQ(rate, 11025);
        wave.FreeBuffer();
    }
}

// Ogg Vorbis files played as effects decode whole into one buffer.
TEST_F(SoundFileTest, OggEffectsDecodeWholeIntoOneBuffer) {
    struct {
        int channels;
        long samples;
        std::vector<std::string> comments;
        ALint loopStart;  // the buffer's loop start read back; -1 when not set
    } cases[] = {
        {1, 3000, {}, -1},
        {2, 10000, {"TITLE=two"}, -1},
        {1, 20000, {"LOOP_START=5000"}, 5000},
        {2, 5000, {"LOOP_START=999999"}, -1},  // past the end: the whole wave loops
    };
    const bool loopPoints = alIsExtensionPresent("AL_SOFT_loop_points");
    for (auto &c : cases) {
        SCOPED_TRACE(c.channels * 1000000 + c.samples);
        std::vector<uint8_t> bytes = MakeOgg(c.channels, RATE, c.samples, c.comments);
        std::vector<uint8_t> pcm = DecodeOgg(bytes);
        ASSERT_EQ(pcm.size(), static_cast<size_t>(c.samples) * c.channels * 2);
        uint8_t *data = static_cast<uint8_t *>(zavMalloc(static_cast<int>(bytes.size()), &g_heapSound));
        std::memcpy(data, bytes.data(), bytes.size());
        zavWavFile wave;
        std::string fatal = zavCatchFatal([&] { EXPECT_TRUE(wave.Allocate(data, bytes.size(), "e.ogg")); });
        EXPECT_EQ(fatal, "<no fatal error>");
        EXPECT_TRUE(rec.recorder.warnings.empty());
        EXPECT_EQ(wave.m_channels, c.channels);
        EXPECT_EQ(wave.m_bits, 16);
        EXPECT_EQ(wave.m_sampleRate, static_cast<uint32_t>(RATE));
        EXPECT_EQ(wave.m_dataSize, pcm.size());
        ASSERT_NE(wave.m_buffer, 0u);
        ALint size = 0, rate = 0, channels = 0;
        alGetBufferi(wave.m_buffer, AL_SIZE, &size);
        alGetBufferi(wave.m_buffer, AL_FREQUENCY, &rate);
        alGetBufferi(wave.m_buffer, AL_CHANNELS, &channels);
        EXPECT_EQ(size, static_cast<ALint>(pcm.size()));
        EXPECT_EQ(rate, RATE);
        EXPECT_EQ(channels, c.channels);
        if (loopPoints) {
            ALint points[2] = {-7, -7};
            alGetBufferiv(wave.m_buffer, AL_LOOP_POINTS_SOFT, points);
            EXPECT_EQ(points[0], c.loopStart < 0 ? 0 : c.loopStart);
            EXPECT_EQ(points[1], static_cast<ALint>(c.samples));
        }
        wave.FreeBuffer();
    }
}

TEST_F(SoundFileTest, BrokenOggEffectsWarnAndStaySilent) {
    const std::vector<uint8_t> good = MakeOgg(1, RATE, 8000, {});
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"only the magic", {'O', 'g', 'g', 'S'}, "is not an Ogg Vorbis stream we can decode"},
        {"headers cut", std::vector<uint8_t>(good.begin(), good.begin() + 60), "is not an Ogg Vorbis stream"},
        {"three channels", MakeOgg(3, RATE, 3000, {}), "has 3 channels at 22050 Hz"},
        {"magic then noise", [] {
             std::vector<uint8_t> v(3000);
             for (size_t i = 0; i < v.size(); i++) {
                 v[i] = static_cast<uint8_t>(i * 131 + 7);
             }
             std::memcpy(v.data(), "OggS", 4);
             return v;
         }(), "is not an Ogg Vorbis stream"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.recorder.warnings.clear();
        AllocateResult r = Allocate(c.bytes, "b.ogg");
        EXPECT_EQ(r.fatal, "<no fatal error>");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.buffer, 0u);
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_NE(rec.recorder.warnings[0].find(c.message), std::string::npos) << rec.recorder.warnings[0];
        EXPECT_NE(rec.recorder.warnings[0].find("b.ogg"), std::string::npos) << rec.recorder.warnings[0];
    }
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

TEST_F(SoundFileTest, LoopStartComments) {
    struct {
        std::vector<std::string> comments;
        int64_t start;
    } cases[] = {
        {{}, 0},
        {{"LOOP_START=1234"}, 1234},
        {{"TITLE=x", "LOOP_START=44100"}, 44100},
        {{"LOOP_START"}, 0},                      // no "=": skipped
        {{"LOOP_START", "LOOP_START=77"}, 77},    // the first with "=" wins
        {{"LOOP_START=9", "LOOP_START=4"}, 9},
        {{"MY_LOOP_START_TAG=55"}, 55},           // any comment containing the word
        {{"LOOP_START=abc"}, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.comments.empty() ? "none" : c.comments.back());
        std::vector<uint8_t> file = MakeOgg(1, RATE, 3000, c.comments);
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "m.ogg"));
        EXPECT_EQ(ogg.LoopStart(), c.start);
    }
}

TEST_F(SoundFileTest, FillsAcrossTheLoopPointMatchAStraightDecode) {
    const long samples = 10000;
    const long loopStart = 3000;
    for (int channels = 1; channels <= 2; channels++) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> file = MakeOgg(channels, RATE, samples, {"LOOP_START=" + std::to_string(loopStart)});
        std::vector<uint8_t> pcm = DecodeOgg(file);
        const size_t frame = 2 * channels;
        ASSERT_EQ(pcm.size(), samples * frame);

        // What a loop should give: the whole track, then from the loop point again and again.
        std::vector<uint8_t> expected(pcm);
        while (expected.size() < 12 * 4096) {
            expected.insert(expected.end(), pcm.begin() + loopStart * frame, pcm.end());
        }

        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "loop.ogg", true));
        EXPECT_EQ(ogg.TotalSamples(), samples);
        EXPECT_EQ(ogg.Format(), channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        EXPECT_EQ(ogg.NumPrimed(), 4);
        int mismatches = 0;
        // Four chunks went into the primed buffers; compare the ones after them.
        for (int chunk = 4; chunk < 12; chunk++) {
            ASSERT_TRUE(ogg.ReadChunk(true));
            const uint8_t *want = expected.data() + chunk * 4096;
            for (int i = 0; i < 4096; i += 2) {
                int16_t a = static_cast<int16_t>(ogg.Staging()[i] | (ogg.Staging()[i + 1] << 8));
                int16_t b = static_cast<int16_t>(want[i] | (want[i + 1] << 8));
                if (std::abs(a - b) > 1) {
                    mismatches++;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(ogg.DecodedBytes(), 12 * 4096);
    }
}

TEST_F(SoundFileTest, NonLoopingStreamOf10000BytesFillsTwoBuffersThenEnds) {
    std::vector<uint8_t> file = MakeOgg(1, RATE, 5000, {});
    zavOggFile ogg;
    ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "short.ogg", false));
    EXPECT_EQ(ogg.NumPrimed(), 2);
    EXPECT_FALSE(ogg.ReadChunk(false));
    EXPECT_EQ(ogg.DecodedBytes(), 10000);
}

TEST_F(SoundFileTest, ShortLoopingStreamPrimesAllFourBuffers) {
    std::vector<uint8_t> file = MakeOgg(1, RATE, 1500, {});  // 3000 bytes, under one chunk
    zavOggFile ogg;
    ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "tiny.ogg", true));
    EXPECT_EQ(ogg.NumPrimed(), 4);
    for (int i = 0; i < 4; i++) {
        ALint size = 0;
        alGetBufferi(ogg.Buffers()[i], AL_SIZE, &size);
        EXPECT_EQ(size, 4096);
    }
}

TEST_F(SoundFileTest, LoopStartPastTheEndEndsTheStream) {
    std::vector<uint8_t> file = MakeOgg(1, RATE, 5000, {"LOOP_START=999999"});
    zavOggFile ogg;
    ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "far.ogg", true));
    EXPECT_EQ(ogg.NumPrimed(), 2);
    EXPECT_FALSE(ogg.ReadChunk(true));
}

TEST_F(SoundFileTest, MoreThanTwoChannelsAreRefused) {
    std::vector<uint8_t> file = MakeOgg(3, RATE, 5000, {});
    zavOggFile ogg;
    EXPECT_FALSE(ogg.OpenMemory(file.data(), file.size(), "surround.ogg"));
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0], "zavOggFile::OpenFile: surround.ogg has 3 channels; only mono and stereo can play\n");
    EXPECT_FALSE(ogg.IsOpen());
    EXPECT_FALSE(ogg.ReadChunk(false));
}

TEST_F(SoundFileTest, FilesThatAreNotOggAreRefused) {
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"a WAV", MakeWav(1, 16, 22050, 100)},
        {"cut after the first page", {}},
    };
    std::vector<uint8_t> good = MakeOgg(1, RATE, 5000, {});
    cases[3].bytes.assign(good.begin(), good.begin() + 60);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.recorder.warnings.clear();
        zavOggFile ogg;
        EXPECT_FALSE(ogg.OpenMemory(c.bytes.data(), c.bytes.size(), "bad.ogg"));
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_EQ(rec.recorder.warnings[0], "zavOggFile::OpenFile: Error opening bad.ogg or file not found\n");
    }
}

TEST_F(SoundFileTest, TruncatedStreamEndsEarlyWithoutHarm) {
    std::vector<uint8_t> good = MakeOgg(2, RATE, 20000, {});
    for (size_t keep : {good.size() / 2, good.size() - 100}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + keep);
        zavOggFile ogg;
        if (!ogg.OpenMemory(cut.data(), cut.size(), "cut.ogg", true)) {
            continue;  // refusing it is fine too
        }
        int chunks = 0;
        while (chunks < 100 && ogg.ReadChunk(false)) {
            chunks++;
        }
        EXPECT_LT(chunks, 100);
    }
}

TEST_F(SoundFileTest, OpenFileReadsLooseFiles) {
    std::vector<uint8_t> file = MakeOgg(2, RATE, 9000, {});
    std::string path = dir.Write("music.ogg", file);
    zavOggFile ogg;
    ASSERT_TRUE(ogg.OpenFile(path.c_str()));
    EXPECT_EQ(ogg.GetName(), zavStr::FullPath("music.ogg").c_str() + std::string());
    EXPECT_EQ(ogg.Channels(), 2);
    EXPECT_EQ(ogg.Rate(), RATE);
    EXPECT_EQ(ogg.NumPrimed(), 4);
    ogg.Close();
    EXPECT_FALSE(ogg.IsOpen());

    EXPECT_FALSE(ogg.OpenFile(""));
    EXPECT_TRUE(rec.recorder.warnings.empty()) << "an empty name is no error";
    EXPECT_FALSE(ogg.OpenFile("missing.ogg"));
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_NE(rec.recorder.warnings[0].find("or file not found"), std::string::npos);
}

}  // namespace
