// WAV header checks and Ogg Vorbis decoding into 4096-byte chunks.
#include "sound/soundTestSupport.h"

#include <AL/alext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

#include "framework/memHeap.h"
#include "platform/thread.h"
#include "support/childProcess.h"
#include "support/fatalCapture.h"
#include "support/skip.h"

using namespace sndtest;

namespace {

using SoundFileTest = LoopbackTest;

struct WavCase {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> edit;
    const char *warning;  // a part of the one warning it gives, or null: it plays
};

// Runs Allocate on a heap copy of bytes, as the sound system does.
struct AllocateResult {
    bool ok;
    std::string fatal;
    ALuint buffer;
    ALint size, channels, bits, rate;  // of the buffer, when there is one
};

AllocateResult Allocate(const std::vector<uint8_t> &bytes, const char *name) {
    uint8_t *data = static_cast<uint8_t *>(zavMalloc(static_cast<int>(bytes.size()) + 1, &g_heapSound));
    if (!bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    zavWavFile wave;
    AllocateResult r{false, "", 0, 0, 0, 0, 0};
    r.fatal = zavCatchFatal([&] { r.ok = wave.Allocate(data, bytes.size(), name); });
    r.buffer = wave.m_buffer;
    if (r.buffer) {
        alGetBufferi(r.buffer, AL_SIZE, &r.size);
        alGetBufferi(r.buffer, AL_CHANNELS, &r.channels);
        alGetBufferi(r.buffer, AL_BITS, &r.bits);
        alGetBufferi(r.buffer, AL_FREQUENCY, &r.rate);
    }
    wave.FreeBuffer();
    return r;
}

// Allocate refuses bytes with one warning holding part, keeps no buffer and
// does not end the program.
void ExpectRefused(RecordingSystem &recorder, const std::vector<uint8_t> &bytes, const char *name, const char *part) {
    recorder.warnings.clear();
    AllocateResult r = Allocate(bytes, name);
    EXPECT_EQ(r.fatal, "<no fatal error>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.buffer, 0u) << "a refused file keeps no buffer";
    ASSERT_EQ(recorder.warnings.size(), 1u);
    EXPECT_NE(recorder.warnings[0].find(part), std::string::npos) << recorder.warnings[0];
    EXPECT_NE(recorder.warnings[0].find(name), std::string::npos) << recorder.warnings[0];
}

// Edits of the canonical 44-byte file: whatever a package holds gives at most
// one warning naming the file, never the end of the game.
TEST_F(SoundFileTest, WavHeaderTable) {
    const WavCase cases[] = {
        {"mono 16", [](std::vector<uint8_t> &) {}, nullptr},
        {"shorter than the header", [](std::vector<uint8_t> &v) { v.resize(43); },
         "zavWavFile::Allocate: t.wav is too short for a WAV header (43 bytes)"},
        {"empty", [](std::vector<uint8_t> &v) { v.resize(0); }, "t.wav is too short"},
        {"no RIFF", [](std::vector<uint8_t> &v) { v[0] = 'X'; },
         "zavWavFile::Allocate: RIFF header not found in t.wav"},
        // Several faults: the first check in order names the file.
        {"no RIFF and no WAVE",
         [](std::vector<uint8_t> &v) {
             v[0] = 'X';
             v[8] = 'X';
         },
         "zavWavFile::Allocate: RIFF header not found in t.wav"},
        {"no WAVE", [](std::vector<uint8_t> &v) { v[9] = 'X'; },
         "zavWavFile::Allocate: WAVE header not found in t.wav"},
        {"no fmt", [](std::vector<uint8_t> &v) { v[14] = 'X'; }, "zavWavFile::Allocate: fmt header not found in t.wav"},
        {"no data: a chunk running to the end", [](std::vector<uint8_t> &v) { std::memcpy(&v[36], "LIST", 4); },
         "zavWavFile::Allocate: data header not found in t.wav"},
        {"no data: a chunk claiming 4 GB",
         [](std::vector<uint8_t> &v) {
             std::memcpy(&v[36], "LIST", 4);
             PutLE32(v, 40, 0xFFFFFFFFu);
         },
         "data header not found in t.wav"},
        {"fmt size 0x110 (low byte 16)", [](std::vector<uint8_t> &v) { PutLE32(v, 16, 0x110); }, nullptr},
        {"fmt running past the end", [](std::vector<uint8_t> &v) { PutLE32(v, 16, 0x7FFFFFF0u); },
         "fmt header not found in t.wav"},
        {"data size past the end", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 1001); },
         "zavWavFile::Allocate: data size 1001 of t.wav runs past the end of the file (1044 bytes)"},
        {"data size far past the end", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 0xFFFFFFF0u); },
         "runs past the end"},
        {"no channels", [](std::vector<uint8_t> &v) { PutLE16(v, 22, 0); },
         "zavWavFile::Allocate: t.wav has no channels"},
        {"12 bits", [](std::vector<uint8_t> &v) { PutLE16(v, 34, 12); },
         "zavWavFile::Allocate: t.wav holds 12-bit samples of format 1; only 8- to 32-bit PCM and float can play"},
        {"24 bits in 1000 bytes", [](std::vector<uint8_t> &v) { PutLE16(v, 34, 24); },
         "data size 1000 of t.wav is not a whole number of 3-byte frames"},
        {"half a frame", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 999); },
         "zavWavFile::Allocate: data size 999 of t.wav is not a whole number of 2-byte frames"},
        {"rate 0", [](std::vector<uint8_t> &v) { PutLE32(v, 24, 0); }, "zavWavFile::Allocate: could not upload t.wav"},
        {"data size 0", [](std::vector<uint8_t> &v) { PutLE32(v, 40, 0); },
         "zavWavFile::Allocate: t.wav holds no samples"},
        {"header alone",
         [](std::vector<uint8_t> &v) {
             v.resize(44);
             PutLE32(v, 40, 0);
         },
         "zavWavFile::Allocate: t.wav holds no samples"},
        // Compressed sound played as PCM would be noise.
        {"mu-law",
         [](std::vector<uint8_t> &v) {
             PutLE16(v, 20, 7);
             PutLE16(v, 34, 8);
         },
         "t.wav holds 8-bit samples of format 7"},
        {"A-law",
         [](std::vector<uint8_t> &v) {
             PutLE16(v, 20, 6);
             PutLE16(v, 34, 8);
         },
         "of format 6"},
        {"MP3", [](std::vector<uint8_t> &v) { PutLE16(v, 20, 85); }, "of format 85"},
        {"ADPCM",
         [](std::vector<uint8_t> &v) {
             PutLE16(v, 20, 2);
             PutLE16(v, 34, 4);
         },
         "4-bit samples of format 2"},
        {"16-bit float", [](std::vector<uint8_t> &v) { PutLE16(v, 20, 3); }, "16-bit samples of format 3"},
    };
    for (const WavCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = MakeWav(1, 16, 22050, 1000);
        c.edit(bytes);
        if (c.warning) {
            ExpectRefused(rec.recorder, bytes, "t.wav", c.warning);
            continue;
        }
        rec.recorder.warnings.clear();
        AllocateResult r = Allocate(bytes, "t.wav");
        EXPECT_EQ(r.fatal, "<no fatal error>");
        EXPECT_TRUE(r.ok);
        EXPECT_NE(r.buffer, 0u);
        EXPECT_TRUE(rec.recorder.warnings.empty());
    }
}

// WAV files as recorders and editors write them: chunks before and after the
// samples, longer format chunks, the extensible format, wider samples and
// more channels. Each plays, as 16-bit mono or stereo where OpenAL needs it.
TEST_F(SoundFileTest, WavFilesFromEverydayToolsPlay) {
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 5, 0, 0, 0, 'z', 'a', 'v', '!', 0};
    struct {
        const char *what;
        std::vector<uint8_t> file;
        ALint size, channels, bits, rate;
    } cases[] = {
        {"LIST of odd size before data",
         RiffWave({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"LIST", list}, {"data", Ramp(1000)}}), 1000, 1, 16, 22050},
        {"fmt of 18 bytes", RiffWave({{"fmt ", FmtBody(1, 2, 11025, 16, 0)}, {"data", Ramp(800)}}), 800, 2, 16, 11025},
        {"fmt of 20 bytes, fact and cue chunks",
         RiffWave({{"fact", {1, 2, 3, 4}}, {"fmt ", FmtBody(1, 1, 8000, 8, 2)}, {"cue ", {9}}, {"data", Ramp(301)}},
                  false),
         301, 1, 8, 8000},
        {"data before fmt", RiffWave({{"data", Ramp(400)}, {"fmt ", FmtBody(1, 1, 22050, 16)}}), 400, 1, 16, 22050},
        {"odd 8-bit data last, unpadded", RiffWave({{"fmt ", FmtBody(1, 1, 22050, 8)}, {"data", Ramp(101)}}, false),
         101, 1, 8, 22050},
        {"extensible 16-bit stereo", RiffWave({{"fmt ", ExtensibleFmt(1, 2, 44100, 16)}, {"data", Ramp(4000)}}), 4000,
         2, 16, 44100},
        {"24-bit mono", RiffWave({{"fmt ", FmtBody(1, 1, 48000, 24)}, {"data", Ramp(3 * 500)}}), 2 * 500, 1, 16, 48000},
        {"32-bit stereo", RiffWave({{"fmt ", FmtBody(1, 2, 22050, 32)}, {"data", Ramp(8 * 300)}}), 4 * 300, 2, 16,
         22050},
        {"32-bit float mono",
         RiffWave({{"fmt ", FmtBody(3, 1, 22050, 32, 0)}, {"fact", {0, 1, 0, 0}}, {"data", Ramp(4 * 256)}}), 2 * 256, 1,
         16, 22050},
        {"64-bit float stereo", RiffWave({{"fmt ", FmtBody(3, 2, 22050, 64)}, {"data", Ramp(16 * 100)}}), 4 * 100, 2,
         16, 22050},
        {"three channels", RiffWave({{"fmt ", FmtBody(1, 3, 22050, 16)}, {"data", Ramp(6 * 100)}}), 2 * 100, 1, 16,
         22050},
        {"extensible 24-bit 5.1",
         RiffWave({{"fmt ", ExtensibleFmt(1, 6, 48000, 24)}, {"LIST", list}, {"data", Ramp(18 * 200)}}), 2 * 200, 1, 16,
         48000},
        {"extensible float quad", RiffWave({{"fmt ", ExtensibleFmt(3, 4, 22050, 32)}, {"data", Ramp(16 * 50)}}), 2 * 50,
         1, 16, 22050},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec.recorder.warnings.clear();
        AllocateResult r = Allocate(c.file, "tool.wav");
        EXPECT_EQ(r.fatal, "<no fatal error>");
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.rate, c.rate);
    }
}

// Formats that cannot play, in the layouts the tools write them in.
TEST_F(SoundFileTest, WavFilesThatCannotPlayWarnNamingThem) {
    std::vector<uint8_t> badGuid = ExtensibleFmt(1, 2, 22050, 16);
    badGuid[39] ^= 0xFF;
    std::vector<uint8_t> shortFmt = FmtBody(1, 1, 22050, 16);
    shortFmt.resize(14);
    struct {
        const char *what;
        std::vector<uint8_t> file;
        const char *warning;
    } cases[] = {
        {"mu-law with fact",
         RiffWave({{"fmt ", FmtBody(7, 1, 8000, 8, 0)}, {"fact", {100, 0, 0, 0}}, {"data", Ramp(100)}}),
         "zavWavFile::Allocate: phone.wav holds 8-bit samples of format 7; only 8- to 32-bit PCM and float can play"},
        {"extensible mu-law", RiffWave({{"fmt ", ExtensibleFmt(7, 1, 8000, 8)}, {"data", Ramp(100)}}), "of format 7"},
        {"extensible with a foreign GUID", RiffWave({{"fmt ", badGuid}, {"data", Ramp(100)}}), "of format 0"},
        {"IMA ADPCM", RiffWave({{"fmt ", FmtBody(0x11, 1, 22050, 4, 2)}, {"data", Ramp(256)}}), "of format 17"},
        {"fmt of 14 bytes", RiffWave({{"fmt ", shortFmt}, {"data", Ramp(100)}}),
         "zavWavFile::Allocate: fmt chunk of phone.wav is 14 bytes, under 16"},
        {"LIST hiding data", RiffWave({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"LIST", std::vector<uint8_t>(9)}}),
         "data header not found in phone.wav"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(rec.recorder, c.file, "phone.wav", c.warning);
    }
}

// The sample conversion itself: top bits of wider samples, scaled floats, and
// channels beyond two averaged.
TEST(WavSamples, ConvertToSigned16) {
    auto bytes = [](std::initializer_list<uint32_t> values, int width) {
        std::vector<uint8_t> v;
        for (uint32_t x : values) {
            AppendLE(v, x, width);
        }
        return v;
    };
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> v;
        for (float f : values) {
            uint32_t x;
            std::memcpy(&x, &f, 4);
            AppendLE(v, x, 4);
        }
        return v;
    };
    const double dbl[2] = {0.25, -0.5};
    std::vector<uint8_t> doubles(16);
    std::memcpy(doubles.data(), dbl, 16);
    struct {
        const char *what;
        uint16_t tag, bits, channels;
        std::vector<uint8_t> in;
        std::vector<int16_t> out;
    } cases[] = {
        {"24-bit",
         1,
         24,
         1,
         bytes({0x7FFFFF, 0x800000, 0x000100, 0xFFFFFF, 0x123456}, 3),
         {32767, -32768, 1, -1, 0x1234}},
        {"24-bit stereo keeps its order", 1, 24, 2, bytes({0x010000, 0xFE0000}, 3), {256, -512}},
        {"32-bit", 1, 32, 1, bytes({0x7FFFFFFF, 0x80000000, 0x00010000, 0xFFFFFFFF}, 4), {32767, -32768, 1, -1}},
        {"float",
         3,
         32,
         1,
         floats({1.0f, -1.0f, 0.5f, 2.0f, -2.0f, NAN, -0.00001f}),
         {32767, -32767, 16383, 32767, -32768, 0, 0}},
        {"double stereo", 3, 64, 2, doubles, {8191, -16383}},
        {"16-bit, four channels averaged",
         1,
         16,
         4,
         bytes({100, 200, 300, 400, 0xFFFF, 0xFFFF, 0xFFFF, 5}, 2),
         {250, 0}},
        {"8-bit, three channels averaged", 1, 8, 3, {0, 128, 255}, {-85}},
        {"8-bit mono", 1, 8, 1, {0, 128, 255}, {-32768, 0, 32512}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        zavArray<int16_t> out;
        const size_t frames = c.in.size() / (c.bits / 8 * c.channels);
        ASSERT_TRUE(Sound_WavToS16(c.tag, c.bits, c.channels, c.in.data(), frames, out));
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()), c.out);
    }
    zavArray<int16_t> out;
    out.Push(7);
    const uint8_t some[4] = {};
    EXPECT_FALSE(Sound_WavToS16(7, 8, 1, some, 4, out)) << "mu-law";
    EXPECT_FALSE(Sound_WavToS16(1, 12, 1, some, 1, out));
    EXPECT_FALSE(Sound_WavToS16(3, 16, 1, some, 1, out));
    EXPECT_FALSE(Sound_WavToS16(1, 16, 0, some, 1, out));
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()), std::vector<int16_t>{7})
        << "a refused layout leaves the output alone";
}

TEST_F(SoundFileTest, WavFormatsUploadWithTheirRateAndSize) {
    struct {
        int channels, bits;
        ALenum format;
    } formats[] = {
        {1, 8, AL_FORMAT_MONO8}, {1, 16, AL_FORMAT_MONO16}, {2, 8, AL_FORMAT_STEREO8}, {2, 16, AL_FORMAT_STEREO16}};
    for (auto &f : formats) {
        SCOPED_TRACE(f.channels * 100 + f.bits);
        EXPECT_EQ(Sound_GetWaveFormat(f.channels, f.bits), f.format);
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
        {"magic then noise",
         [] {
             std::vector<uint8_t> v(3000);
             for (size_t i = 0; i < v.size(); i++) {
                 v[i] = static_cast<uint8_t>(i * 131 + 7);
             }
             std::memcpy(v.data(), "OggS", 4);
             return v;
         }(),
         "is not an Ogg Vorbis stream"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(rec.recorder, c.bytes, "b.ogg", c.message);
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
        {{"LOOP_START"}, 0},                    // no "=": skipped
        {{"LOOP_START", "LOOP_START=77"}, 77},  // the first with "=" wins
        {{"LOOP_START=9", "LOOP_START=4"}, 9},
        {{"MY_LOOP_START_TAG=55"}, 55},  // any comment containing the word
        {{"LOOP_START=abc"}, 0},
        {{"LOOP_START=-5"}, -5},
        {{"LOOP_START=99999999999999999999"}, INT64_MAX},  // saturated, not wrapped
        {{"LOOP_START=-99999999999999999999"}, INT64_MIN},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.comments.empty() ? "none" : c.comments.back());
        std::vector<uint8_t> file = MakeOgg(1, RATE, 3000, c.comments);
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "m.ogg"));
        EXPECT_EQ(ogg.LoopStart(), c.start);
    }
}

// A looping stream gives the whole track, then the stretch from the loop
// point again and again, at the cost of one seek per loop; a stretch shorter
// than a chunk (a loop point at or near the last sample) is not sought back to
// a thousand times per chunk.
TEST_F(SoundFileTest, FillsAcrossTheLoopPointMatchAStraightDecodeWithOneSeekPerLoop) {
    const long samples = 10000;
    const int CHUNKS = 40;
    for (int channels = 1; channels <= 2; channels++) {
        for (long loopStart : {3000L, 0L, samples - 1000, samples - 10, samples - 1}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, loop start " + std::to_string(loopStart));
            std::vector<uint8_t> file = MakeOgg(channels, RATE, samples, {"LOOP_START=" + std::to_string(loopStart)});
            std::vector<uint8_t> pcm = DecodeOgg(file);
            const size_t frame = 2 * channels;
            ASSERT_EQ(pcm.size(), samples * frame);

            // What a loop should give: the whole track, then from the loop point again and again.
            const size_t body = (samples - loopStart) * frame;
            std::vector<uint8_t> expected(pcm);
            while (expected.size() < CHUNKS * 4096) {
                expected.insert(expected.end(), pcm.begin() + loopStart * frame, pcm.end());
            }
            const size_t loops = (CHUNKS * 4096 - pcm.size() + body - 1) / body;

            zavOggFile ogg;
            ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "loop.ogg", true));
            EXPECT_EQ(ogg.TotalSamples(), samples);
            EXPECT_EQ(ogg.Format(), channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
            EXPECT_EQ(ogg.NumPrimed(), 4);
            int mismatches = 0;
            // Four chunks went into the primed buffers; compare the ones after them.
            for (int chunk = 4; chunk < CHUNKS; chunk++) {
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
            EXPECT_EQ(ogg.DecodedBytes(), CHUNKS * 4096);
            EXPECT_LE(static_cast<size_t>(ogg.LoopSeeks()), body < 4096 ? 2u : loops)
                << "the track looped " << loops << " times";
            EXPECT_TRUE(rec.recorder.warnings.empty());
        }
    }
}

// A loop point outside the track: it plays once, to its end, with one warning
// naming it. A track that is not asked to loop is not checked.
TEST_F(SoundFileTest, LoopStartOutsideTheTrackPlaysOnceWithAWarning) {
    const long samples = 5000;
    for (const char *value : {"5000", "5001", "999999", "-1", "-99999999999999999999", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        std::vector<uint8_t> file = MakeOgg(1, RATE, samples, {std::string("LOOP_START=") + value});
        rec.recorder.warnings.clear();
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "far.ogg", true));
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_NE(rec.recorder.warnings[0].find("zavOggFile::OpenFile: loop start "), std::string::npos);
        EXPECT_NE(rec.recorder.warnings[0].find("of far.ogg is outside its 5000 samples; it plays once"),
                  std::string::npos)
            << rec.recorder.warnings[0];
        EXPECT_EQ(ogg.NumPrimed(), 2);
        EXPECT_FALSE(ogg.ReadChunk(true));
        EXPECT_FALSE(ogg.ReadChunk(true));
        EXPECT_EQ(ogg.DecodedBytes(), samples * 2) << "the track is read once, to its end";
        EXPECT_EQ(ogg.LoopSeeks(), 0);
        EXPECT_EQ(rec.recorder.warnings.size(), 1u);

        rec.recorder.warnings.clear();
        zavOggFile once;
        ASSERT_TRUE(once.OpenMemory(file.data(), file.size(), "far.ogg", false));
        EXPECT_TRUE(rec.recorder.warnings.empty());
    }
    for (const char *fine : {"LOOP_START=0", "LOOP_START=4999", "TITLE=no loop point"}) {
        SCOPED_TRACE(fine);
        std::vector<uint8_t> file = MakeOgg(1, RATE, samples, {fine});
        rec.recorder.warnings.clear();
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "near.ogg", true));
        EXPECT_TRUE(rec.recorder.warnings.empty());
        EXPECT_TRUE(ogg.ReadChunk(true));
    }
}

// Every link decoded alone by libvorbisfile, in the first link's channels:
// what a chained file must give, link by link.
struct LinkPcm {
    std::vector<int16_t> pcm;  // interleaved, in the first link's channels
    int rate;
};

std::vector<LinkPcm> LinksAlone(const std::vector<OggLink> &links) {
    std::vector<LinkPcm> out;
    const int channels = links[0].channels;
    for (const OggLink &link : links) {
        const std::vector<uint8_t> bytes = DecodeOgg(MakeOggLink(link, 1));
        std::vector<int16_t> own(bytes.size() / 2);
        std::memcpy(own.data(), bytes.data(), own.size() * 2);
        LinkPcm l{{}, link.rate};
        for (size_t f = 0; f < own.size() / link.channels; f++) {
            int sum = 0;
            for (int c = 0; c < link.channels; c++) {
                sum += own[f * link.channels + c];
            }
            for (int c = 0; c < channels; c++) {
                l.pcm.push_back(link.channels == channels ? own[f * channels + c]
                                                          : static_cast<int16_t>(sum / link.channels));
            }
        }
        out.push_back(l);
    }
    return out;
}

// Chained files (`cat a.ogg b.ogg`): every link plays, in the first link's
// channels and rate, with no damage and no warning, through the decoder, the
// sound-effect loader and the music streamer alike. Links sharing a serial meet
// a hole at the second's first page; an odd number of mono frames before a
// stereo link once left the reader a gap too small for a stereo frame.
TEST_F(SoundFileTest, ChainedOggPlaysEveryLinkInTheFirstLinksFormat) {
    struct {
        const char *what;
        std::vector<OggLink> links;
    } cases[] = {
        {"alike links", {{1, RATE, 30000}, {1, RATE, 20000}}},
        {"alike links of one serial", {{1, RATE, 30000, 7}, {1, RATE, 20000, 7}}},
        {"stereo after an odd number of mono frames", {{1, RATE, 30001}, {2, RATE, 20000}}},
        {"mono after stereo", {{2, RATE, 30000}, {1, RATE, 20000}}},
        {"stereo at twice the rate, one serial", {{1, RATE, 30001, 9}, {2, 2 * RATE, 20000, 9}}},
        {"a link at half the rate between two", {{2, RATE, 10000}, {1, RATE / 2, 5000}, {2, RATE, 10000}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = MakeChainedOgg(c.links);
        const std::vector<LinkPcm> alone = LinksAlone(c.links);
        const int channels = c.links[0].channels;
        rec.recorder.warnings.clear();

        zavOggDecoder decoder;
        ASSERT_TRUE(decoder.Open(file.data(), file.size()));
        EXPECT_EQ(decoder.Channels(), channels);
        EXPECT_EQ(decoder.Rate(), RATE);
        std::vector<int16_t> pcm;
        for (;;) {
            uint8_t chunk[4096];
            const long n = decoder.Read(chunk, sizeof(chunk));
            ASSERT_GE(n, 0) << "ov_read error " << n << " after " << pcm.size() / channels << " frames";
            if (n == 0) {
                break;
            }
            ASSERT_EQ(n % (2 * channels), 0);
            const size_t at = pcm.size();
            pcm.resize(at + static_cast<size_t>(n) / 2);
            std::memcpy(pcm.data() + at, chunk, static_cast<size_t>(n));
        }

        // Link by link against the link decoded alone; one at another rate
        // holds its length in this rate, and its tone (a lapse of a sample
        // between neighbours of its own).
        size_t at = 0;
        bool exact = true;
        for (size_t l = 0; l < alone.size(); l++) {
            SCOPED_TRACE("link " + std::to_string(l));
            const LinkPcm &ref = alone[l];
            const size_t frames = ref.pcm.size() / channels;
            if (ref.rate == RATE) {
                if (exact) {
                    ASSERT_GE(pcm.size(), at + ref.pcm.size());
                    EXPECT_TRUE(std::equal(ref.pcm.begin(), ref.pcm.end(), pcm.begin() + at))
                        << "the link's samples differ from it decoded alone";
                }
                at += ref.pcm.size();
                continue;
            }
            const double step = static_cast<double>(ref.rate) / RATE;
            const size_t expected = static_cast<size_t>(frames / step);
            const size_t left = (pcm.size() - at) / channels;
            ASSERT_GE(left + 2, expected);
            int worst = 0;
            for (size_t k = 0; k + 2 < expected; k++) {
                const size_t near = static_cast<size_t>(k * step + 0.5);
                for (int ch = 0; ch < channels; ch++) {
                    worst = std::max(worst, std::abs(pcm[at + k * channels + ch] - ref.pcm[near * channels + ch]));
                }
            }
            EXPECT_LT(worst, 1200) << "not the link's tone at this rate";
            // Where it ends is known to a frame or two: later links are counted, not compared.
            at += expected * channels;
            exact = false;
        }
        EXPECT_NEAR(static_cast<double>(pcm.size()), static_cast<double>(at), 2.0 * channels * alone.size())
            << "decoded " << pcm.size() / channels << " frames";

        // The sound-effect loader: one buffer of them all.
        AllocateResult effect = Allocate(file, "chain.ogg");
        EXPECT_TRUE(effect.ok);
        EXPECT_EQ(effect.size, static_cast<ALint>(pcm.size() * 2));
        EXPECT_EQ(effect.channels, channels);
        EXPECT_EQ(effect.rate, RATE);

        // The music streamer: through to the end, undamaged.
        zavOggFile music;
        ASSERT_TRUE(music.OpenMemory(file.data(), file.size(), "chain.ogg", false));
        int chunks = music.NumPrimed();
        while (chunks < 1000 && music.ReadChunk(false)) {
            chunks++;
        }
        EXPECT_EQ(music.DecodedBytes(), static_cast<int32_t>(pcm.size() * 2));
        EXPECT_FALSE(music.TakeDamage());
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
    }
}

// A loop point in a later link of another layout: from the first loop on,
// every chunk is that link's, turned into the first link's channels.
TEST_F(SoundFileTest, ChainedMusicLoopsIntoALaterLink) {
    const std::vector<uint8_t> file = MakeChainedOgg({{2, RATE, 12000, 0, {"LOOP_START=14000"}}, {1, RATE, 8000}});
    zavOggFile music;
    ASSERT_TRUE(music.OpenMemory(file.data(), file.size(), "loop.ogg", true));
    EXPECT_EQ(music.LoopStart(), 14000);
    EXPECT_EQ(music.TotalSamples(), 20000);
    int looped = 0;
    for (int i = 0; i < 100; i++) {
        const int seeks = music.LoopSeeks();
        ASSERT_TRUE(music.ReadChunk(true));
        if (seeks == 0) {
            continue;
        }
        looped++;
        const uint8_t *p = music.Staging();
        for (int k = 0; k < zavOggFile::CHUNK_SIZE; k += 4) {
            ASSERT_EQ(std::memcmp(p + k, p + k + 2, 2), 0) << "chunk " << i << ", frame " << k / 4;
        }
    }
    EXPECT_GT(looped, 50);
    EXPECT_FALSE(music.TakeDamage());
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

// The hole at a link's start is passed over; one from a lost page inside a
// later link is still damage, and the stream ends there.
TEST_F(SoundFileTest, ALostPageInALaterLinkIsStillDamage) {
    std::vector<uint8_t> file = MakeChainedOgg({{1, 22050, 20000}});
    const std::vector<uint8_t> damaged = MakeDamagedOgg(120000, {});
    ASSERT_FALSE(damaged.empty());
    file.insert(file.end(), damaged.begin(), damaged.end());
    zavOggFile music;
    ASSERT_TRUE(music.OpenMemory(file.data(), file.size(), "late.ogg", false));
    int chunks = music.NumPrimed();
    while (chunks < 1000 && music.ReadChunk(false)) {
        chunks++;
    }
    EXPECT_GT(music.DecodedBytes(), (20000 + 120000 / 4) * 2) << "it plays into the second link";
    EXPECT_LT(music.DecodedBytes(), (20000 + 120000 * 3 / 4) * 2) << "it stops at the damage";
    EXPECT_TRUE(music.TakeDamage());
}

// A page lost in the middle of a track: the stream plays up to it, ends there
// as at its end (a looping one goes back to its loop point), and reports it
// once for its caller to warn about.
TEST_F(SoundFileTest, DamagedPageEndsTheStreamThereAndIsReportedOnce) {
    const long samples = 120000;
    const std::vector<uint8_t> file = MakeDamagedOgg(samples, {"LOOP_START=100"});
    ASSERT_FALSE(file.empty());
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        zavOggFile ogg;
        ASSERT_TRUE(ogg.OpenMemory(file.data(), file.size(), "hole.ogg", loop));
        EXPECT_FALSE(ogg.TakeDamage());
        int chunks = 4;
        while (chunks < 200 && ogg.ReadChunk(loop)) {
            chunks++;
        }
        if (loop) {
            EXPECT_EQ(chunks, 200) << "a looping track goes on from its loop point";
            EXPECT_GE(ogg.LoopSeeks(), 1);
        } else {
            EXPECT_LT(ogg.DecodedBytes(), samples * 2 * 3 / 4) << "it stops at the damage";
            EXPECT_GT(ogg.DecodedBytes(), samples * 2 / 4);
        }
        EXPECT_TRUE(ogg.TakeDamage());
        EXPECT_FALSE(ogg.TakeDamage()) << "reported once";
        EXPECT_TRUE(rec.recorder.warnings.empty()) << "the reader prints nothing itself";
    }
}

// The Ogg page checksum worked out bit by bit, to seal edited pages so that
// only the edit itself is wrong with them.
uint32_t PageChecksum(const uint8_t *page, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        crc ^= static_cast<uint32_t>(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
    }
    return crc;
}

struct OggPage {
    size_t offset, length;
};

// The pages of a file as its encoder wrote them, one after another.
std::vector<OggPage> PagesOf(const std::vector<uint8_t> &file) {
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= file.size();) {
        const size_t segments = file[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; i++) {
            length += file[at + 27 + i];
        }
        pages.push_back({at, length});
        at += length;
    }
    return pages;
}

void Seal(std::vector<uint8_t> &file, const OggPage &page) {
    const uint32_t crc = PageChecksum(file.data() + page.offset, page.length);
    for (int i = 0; i < 4; i++) {
        file[page.offset + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
}

// Pages that a player's file can hold but no encoder writes: a wrong
// checksum, a foreign or misnumbered page, a second first page, a
// continuation mark that does not match the page before, a link that ends
// inside a packet, bytes between pages. libogg's recovery from such pages
// is where a hostile file crashed it (a negative copy in
// ogg_stream_pagein); the stream now ends before the first of them, plays
// up to it and reports the damage once, and a first page that is wrong
// opens nothing.
TEST_F(SoundFileTest, PagesNoEncoderWritesEndTheStreamBeforeThem) {
    // Noise, so that its pages are many.
    const std::vector<uint8_t> whole = MakeOgg(1, 22050, 120000, {}, [](long i, int) {
        return static_cast<float>((i * 2654435761u) % 20001) / 10000.0f - 1.0f;
    });
    const std::vector<OggPage> pages = PagesOf(whole);
    ASSERT_GE(pages.size(), 8u);
    ASSERT_EQ(pages.back().offset + pages.back().length, whole.size());
    EXPECT_EQ(Sound_OggCleanLength(whole.data(), whole.size()), whole.size());

    const size_t mid = pages.size() / 2;
    // A page after one that ends a packet.
    size_t afterWhole = 0;
    for (size_t k = 3; k + 1 < pages.size() && afterWhole == 0; k++) {
        if (whole[pages[k - 1].offset + 26 + whole[pages[k - 1].offset + 26]] != 255) {
            afterWhole = k;
        }
    }
    ASSERT_NE(afterWhole, 0u);

    struct Case {
        const char *what;
        size_t page;  // the first page the stream leaves out
        std::function<void(std::vector<uint8_t> &, const OggPage &)> edit;
        bool sealed;  // the checksum made right after the edit
    };
    const Case cases[] = {
        {"a wrong checksum", mid, [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 40] ^= 0x5A; }, false},
        {"a page of another serial", mid, [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 14] ^= 1; },
         true},
        {"a page numbered out of turn", mid, [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 18] += 1; },
         true},
        {"a second first page", mid, [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 5] |= 0x02; }, true},
        {"marked continued after a whole packet", afterWhole,
         [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 5] |= 0x01; }, true},
        {"the first page not marked first", 0,
         [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 5] &= ~0x02; }, true},
        {"a checksum wrong on the first page", 0,
         [](std::vector<uint8_t> &f, const OggPage &p) { f[p.offset + 22] ^= 1; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = whole;
        c.edit(file, pages[c.page]);
        if (c.sealed) {
            Seal(file, pages[c.page]);
        }
        EXPECT_EQ(Sound_OggCleanLength(file.data(), file.size()), pages[c.page].offset);
        zavOggFile music;
        if (c.page == 0) {
            EXPECT_FALSE(music.OpenMemory(file.data(), file.size(), "hostile.ogg", false));
            continue;
        }
        ASSERT_TRUE(music.OpenMemory(file.data(), file.size(), "hostile.ogg", false));
        int chunks = music.NumPrimed();
        while (chunks < 1000 && music.ReadChunk(false)) {
            chunks++;
        }
        EXPECT_LT(chunks, 1000);
        EXPECT_GT(music.DecodedBytes(), 0);
        EXPECT_LT(music.DecodedBytes(), 120000 * 2) << "it ends before the page";
        EXPECT_TRUE(music.TakeDamage());
        EXPECT_FALSE(music.TakeDamage()) << "reported once";
    }

    // Bytes between two pages end the stream there too.
    std::vector<uint8_t> gap = whole;
    gap.insert(gap.begin() + static_cast<long>(pages[mid].offset), 5, 0);
    EXPECT_EQ(Sound_OggCleanLength(gap.data(), gap.size()), pages[mid].offset);
}

// A packet across pages, by pages made here: the page after the one that ends
// inside a packet is marked continued, and a link does not end inside one.
TEST(OggCleanLength, PacketsAcrossPagesAndLinks) {
    struct Page {
        uint8_t flags;
        uint32_t serial, sequence;
        std::vector<uint8_t> lacing;
    };
    auto make = [](const std::vector<Page> &pages) {
        std::vector<uint8_t> file;
        for (const Page &p : pages) {
            const size_t at = file.size();
            const uint8_t header[27] = {'O', 'g', 'g', 'S', 0, p.flags};
            file.insert(file.end(), header, header + 27);
            for (int i = 0; i < 4; i++) {
                file[at + 14 + i] = static_cast<uint8_t>(p.serial >> (8 * i));
                file[at + 18 + i] = static_cast<uint8_t>(p.sequence >> (8 * i));
            }
            file[at + 26] = static_cast<uint8_t>(p.lacing.size());
            file.insert(file.end(), p.lacing.begin(), p.lacing.end());
            size_t body = 0;
            for (uint8_t l : p.lacing) {
                body += l;
            }
            file.insert(file.end(), body, 0x33);
            Seal(file, {at, file.size() - at});
        }
        return file;
    };
    constexpr uint8_t CONT = 0x01, FIRST = 0x02, LAST = 0x04;
    const Page open{FIRST, 7, 0, {30, 255}};  // its second packet goes on
    const Page goesOn{CONT, 7, 1, {255}};
    const Page ends{CONT | LAST, 7, 2, {10, 20}};
    struct {
        const char *what;
        std::vector<Page> pages;
        size_t cleanPages;
    } cases[] = {
        {"a packet across three pages", {open, goesOn, ends}, 3},
        {"not marked continued inside a packet", {open, {0, 7, 1, {255}}, ends}, 1},
        {"marked continued after a whole packet", {{FIRST, 7, 0, {30}}, goesOn}, 1},
        {"marked last inside a packet", {open, {CONT | LAST, 7, 1, {255}}}, 1},
        {"a second link of its own serial", {open, goesOn, ends, {FIRST, 8, 0, {5}}, {LAST, 8, 1, {6}}}, 5},
        {"a second link of the same serial", {open, goesOn, ends, {FIRST, 7, 0, {5}}, {LAST, 7, 1, {6}}}, 5},
        {"a page after the last not marked first", {open, goesOn, ends, {0, 7, 3, {5}}}, 3},
        {"a link without its last page", {open, goesOn}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = make(c.pages);
        const std::vector<uint8_t> clean = make(std::vector<Page>(c.pages.begin(), c.pages.begin() + c.cleanPages));
        EXPECT_EQ(Sound_OggCleanLength(file.data(), file.size()), clean.size());
    }
}

// A link whose setup header lists codeword lengths that do not make a
// complete tree: libvorbis fails its setup but keeps half its books, then
// decodes with them and divides by an empty one. The stream ends before the
// link: a first link opens nothing, a later one ends the music as damage.
TEST_F(SoundFileTest, ALinkWhoseCodebookIsNoCompleteTreeIsLeftOut) {
    const std::vector<uint8_t> link = MakeOggLink({1, 22050, 20000}, 77);
    const std::vector<OggPage> pages = PagesOf(link);
    ASSERT_GE(pages.size(), 3u);
    // The setup header follows the comment header in the second page.
    const OggPage &second = pages[1];
    const size_t segments = link[second.offset + 26];
    size_t setup = second.offset + 27 + segments;
    size_t i = 0;
    for (; i < segments && link[second.offset + 27 + i] == 255; i++) {
        setup += 255;
    }
    ASSERT_LT(i, segments);
    setup += link[second.offset + 27 + i];
    ASSERT_EQ(std::memcmp(&link[setup], "\x05vorbis", 7), 0);
    // Bits, least significant first, from the first codebook on.
    auto bit = [&](const std::vector<uint8_t> &f, size_t n) { return (f[setup + 7 + n / 8] >> (n % 8)) & 1; };
    ASSERT_EQ(bit(link, 8 + 24 + 16 + 24), 0) << "the first book lists its lengths entry by entry";
    const size_t sparse = bit(link, 8 + 24 + 16 + 24 + 1);
    // The first entry's length (five bits after a sparse book's used mark), one longer.
    const size_t first = 8 + 24 + 16 + 24 + 2 + sparse;
    ASSERT_TRUE(sparse == 0 || bit(link, first - 1) == 1) << "the first entry is in use";
    std::vector<uint8_t> broken = link;
    uint32_t length = 0;
    for (int k = 0; k < 5; k++) {
        length |= static_cast<uint32_t>(bit(broken, first + static_cast<size_t>(k))) << k;
    }
    const uint32_t longer = (length + 1) % 32;
    for (int k = 0; k < 5; k++) {
        const size_t n = setup + 7 + (first + static_cast<size_t>(k)) / 8;
        const uint8_t mask = static_cast<uint8_t>(1u << ((first + static_cast<size_t>(k)) % 8));
        broken[n] = static_cast<uint8_t>(((longer >> k) & 1) != 0 ? broken[n] | mask : broken[n] & ~mask);
    }
    Seal(broken, second);
    EXPECT_EQ(Sound_OggCleanLength(link.data(), link.size()), link.size());
    EXPECT_EQ(Sound_OggCleanLength(broken.data(), broken.size()), 0u);
    zavOggFile alone;
    EXPECT_FALSE(alone.OpenMemory(broken.data(), broken.size(), "tree.ogg", false));

    std::vector<uint8_t> chain = MakeOggLink({1, 22050, 20000}, 76);
    const size_t firstLink = chain.size();
    chain.insert(chain.end(), broken.begin(), broken.end());
    EXPECT_EQ(Sound_OggCleanLength(chain.data(), chain.size()), firstLink);
    zavOggFile music;
    ASSERT_TRUE(music.OpenMemory(chain.data(), chain.size(), "chain.ogg", false));
    int chunks = music.NumPrimed();
    while (chunks < 1000 && music.ReadChunk(false)) {
        chunks++;
    }
    EXPECT_EQ(music.DecodedBytes(), 20000 * 2) << "the first link whole, nothing of the second";
    EXPECT_TRUE(music.TakeDamage());
}

// libvorbis sets up each codebook with two arrays on the stack, an entry each
// in use: a big enough book overflows the stack of the thread that decodes
// it. The most the check allows, in its own units: entries of one book.
uint32_t MostBookEntries() { return static_cast<uint32_t>(Sound_VorbisStackBudget() / Sound_VorbisBookStack(1)); }

// Samples of a MakeVorbisWithBooks link: half a short block per packet after the first.
constexpr long HAND_MADE_SAMPLES = 399 * 128;

using Books = std::vector<VorbisBook>;

// A MakeVorbisWithBooks link plays whole as an effect, without a warning.
void ExpectHandMadePlays(RecordingSystem &recorder, const std::vector<uint8_t> &file) {
    recorder.warnings.clear();
    const AllocateResult r = Allocate(file, "fits.ogg");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.size, HAND_MADE_SAMPLES * 2);
    EXPECT_TRUE(recorder.warnings.empty()) << recorder.warnings[0];
}

// Music refuses the file called name with one warning, which starts with start.
void ExpectMusicRefused(RecordingSystem &recorder, const std::vector<uint8_t> &file, const char *name,
                        const std::string &start) {
    recorder.warnings.clear();
    zavOggFile music;
    EXPECT_FALSE(music.OpenMemory(file.data(), file.size(), name, true));
    ASSERT_EQ(recorder.warnings.size(), 1u);
    EXPECT_EQ(recorder.warnings[0].rfind(start, 0), 0u) << recorder.warnings[0];
}

// A setup whose codebook would overflow the decoding stack, wherever it
// lies among the books and however its lengths are written, is refused
// before libvorbis sees it: as an effect and as music, with one warning
// naming the file, and the sound system goes on. Books that fit, however
// many, play.
TEST_F(SoundFileTest, SetupsWhoseCodebookWouldOverflowTheDecodingStackAreRefused) {
    const uint32_t most = MostBookEntries();
    ASSERT_GT(most, 6561u) << "the largest book libvorbis's own encoder writes";
    ASSERT_LT(most, 1u << 21) << "the 24 MiB book that overflowed the main thread";
    // Books that fit on the stack are held to a link's entries too.
    const uint32_t fits = static_cast<uint32_t>(std::min<uint64_t>(most, SOUND_VORBIS_LINK_WORK.entries));
    const VorbisBook over{most + 1};
    const VorbisBook two{2}, three{3}, four{4};
    const struct {
        const char *what;
        Books books;
        uint32_t groupBook;
        bool plays;
    } cases[] = {
        {"2^21 entries in runs, alone", {{1u << 21}}, 0, false},
        {"one over the most, first of three", {over, two, three}, 1, false},
        {"one over the most, in the middle", {two, over, four}, 0, false},
        {"one over the most, last of 256",
         [&] {
             Books b(255, three);
             b.push_back(over);
             return b;
         }(),
         254, false},
        {"several far over", {{1u << 20}, {1u << 22}, {1u << 20}}, 0, false},
        {"after books with values, one of no dimensions and none in use",
         {{9, VorbisBook::RUNS, VorbisBook::ALL, 2, true}, {4, VorbisBook::SPARSE, 0, 0, true}, over},
         0,
         false},
        {"one over the most, a length each", {{most + 1, VorbisBook::LISTED}}, 0, false},
        {"one over the most in use of 2^22, marked", {two, {1u << 22, VorbisBook::SPARSE, most + 1}}, 0, false},
        {"as many as a link may list, alone", {{fits}}, 0, true},
        {"as many as a link may list, a length each", {three, {fits - 3, VorbisBook::LISTED}}, 0, true},
        {"6561 entries, as libvorbis's encoder writes", {{6561}}, 0, true},
        {"books with values, one of no dimensions and none in use",
         {{9, VorbisBook::RUNS, VorbisBook::ALL, 2, true}, {4, VorbisBook::SPARSE, 0, 0, true}, {fits - 13}},
         0,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = MakeVorbisWithBooks(c.books, c.groupBook);
        EXPECT_EQ(Sound_OggCleanLength(file.data(), file.size()), c.plays ? file.size() : 0u);
        if (c.plays) {
            ExpectHandMadePlays(rec.recorder, file);
            continue;
        }
        ExpectRefused(rec.recorder, file, "deep.ogg", "deep.ogg has a codebook that would take ");
        EXPECT_NE(rec.recorder.warnings[0].find(" KiB of stack to set up, over the " +
                                                std::to_string(Sound_VorbisStackBudget() >> 10) + " KiB allowed\n"),
                  std::string::npos)
            << rec.recorder.warnings[0];
        ExpectMusicRefused(rec.recorder, file, "deep.ogg",
                           "zavOggFile::OpenFile: deep.ogg has a codebook that would take ");
    }
    // The sound system goes on: a normal file still plays.
    rec.recorder.warnings.clear();
    const AllocateResult normal = Allocate(MakeOgg(1, RATE, 8000, {}), "normal.ogg");
    EXPECT_TRUE(normal.ok);
    EXPECT_EQ(normal.size, 8000 * 2);
    EXPECT_TRUE(rec.recorder.warnings.empty());
}

// A later link of a chained file with such a book: what comes before it
// plays, as an effect and as music, whichever serial the link has, and the
// stream ends there with the warning naming the file.
TEST_F(SoundFileTest, ALaterLinkWhoseCodebookWouldOverflowTheStackEndsTheStream) {
    const VorbisBook over{MostBookEntries() + 1};
    const std::vector<uint8_t> first = MakeVorbisWithBooks({{2}, {3}}, 0, 10);
    const struct {
        const char *what;
        Books books;
        int serial;
    } cases[] = {
        {"alone, a serial of its own", {over}, 11},
        {"first of two, the same serial", {over, {2}}, 10},
        {"after two, a serial of its own", {{2}, {3}, {1u << 21}}, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> chain = first;
        const std::vector<uint8_t> second = MakeVorbisWithBooks(c.books, c.books.size() - 1, c.serial);
        chain.insert(chain.end(), second.begin(), second.end());
        EXPECT_EQ(Sound_OggCleanLength(chain.data(), chain.size()), first.size());

        rec.recorder.warnings.clear();
        const AllocateResult r = Allocate(chain, "chain.ogg");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.size, HAND_MADE_SAMPLES * 2) << "the first link whole";
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_EQ(rec.recorder.warnings[0].rfind("zavWavFile::Allocate: chain.ogg has a codebook that would take ", 0),
                  0u)
            << rec.recorder.warnings[0];
        EXPECT_NE(rec.recorder.warnings[0].find("; it plays up to that link\n"), std::string::npos);

        zavOggFile music;
        ASSERT_TRUE(music.OpenMemory(chain.data(), chain.size(), "chain.ogg", false));
        int chunks = music.NumPrimed();
        while (chunks < 1000 && music.ReadChunk(false)) {
            chunks++;
        }
        EXPECT_EQ(music.DecodedBytes(), HAND_MADE_SAMPLES * 2) << "the first link whole";
        EXPECT_TRUE(music.TakeDamage());
    }
}

// Books whose entries, in runs, sum to total: count of them, the first ones one longer.
Books BooksOfEntries(uint32_t total, uint32_t count) {
    Books books;
    for (uint32_t i = 0; i < count; i++) {
        books.push_back({total / count + (i < total % count ? 1 : 0)});
    }
    return books;
}

// libvorbis builds all that a setup lists before the first sample, book by
// book and residue by residue: pieces that each fit sum to seconds on the
// thread that plays the sound. A link's setup is held to SOUND_VORBIS_LINK_WORK
// in each measure, counted here from the books and residues as written: at
// the bound it plays, one over it is refused with a warning naming the file
// and the measure, as an effect and as music.
TEST_F(SoundFileTest, SetupsThatAskLibvorbisForTooMuchWorkAreRefused) {
    const zavVorbisSetupWork &most = SOUND_VORBIS_LINK_WORK;
    const uint32_t entries = static_cast<uint32_t>(most.entries);
    const uint32_t tester = std::min(131072u, MostBookEntries());
    // Values of one lookup book: 256 entries in use of valueDims dimensions each.
    const uint32_t valueDims = static_cast<uint32_t>(most.values / 256);
    ASSERT_EQ(most.values % 256, 0u);
    // 32 residues of 64 partitions over a phrase book of one dimension: 64
    // codes of two numbers each.
    ASSERT_EQ(most.partitions, 32u * 64 * 2) << "the rows at the partition bound";
    const struct {
        const char *what;
        Books books;
        uint32_t groupBook;
        VorbisResidues residues;
        const char *measure;  // null: it plays
        uint64_t need;
    } cases[] = {
        {"256 small books, the most entries", BooksOfEntries(entries, 256), 0, {}, nullptr, 0},
        {"256 small books, one entry more", BooksOfEntries(entries + 1, 256), 0, {}, "codebook entries", entries + 1},
        {"256 books of 131,072 entries, each within the stack",
         Books(256, {tester}),
         0,
         {},
         "codebook entries",
         256ull * tester},
        {"three books at the stack's most, set up one at a time",
         {{tester}, {2}, {tester}, {tester}},
         1,
         {},
         "codebook entries",
         3ull * tester + 2},
        {"2^22 entries, 2 in use", {{1u << 22, VorbisBook::SPARSE, 2}, {2}}, 1, {}, "codebook entries", (1u << 22) + 2},
        {"the most values", {{256, VorbisBook::RUNS, VorbisBook::ALL, valueDims, true}}, 0, {}, nullptr, 0},
        {"one value more",
         {{256, VorbisBook::RUNS, VorbisBook::ALL, valueDims, true}, {1, VorbisBook::RUNS, VorbisBook::ALL, 1, true}},
         0,
         {},
         "codebook values",
         most.values + 1},
        {"100 books of 255 entries of 65535 dimensions",
         [] {
             Books b{{2}};
             b.insert(b.end(), 100, {255, VorbisBook::RUNS, VorbisBook::ALL, 65535, true});
             return b;
         }(),
         0,
         {},
         "codebook values",
         100ull * 255 * 65535},
        {"the most partition codes", {{64}}, 0, {32, 64}, nullptr, 0},
        {"22 residues of 64 codes of a two-dimensional phrase book",
         {{64, VorbisBook::RUNS, VorbisBook::ALL, 2}},
         0,
         {22, 8},
         "residue partition codes",
         22 * 64 * 3},
        {"64 residues of 4096 codes",
         {{4096, VorbisBook::RUNS, VorbisBook::ALL, 2}},
         0,
         {64, 64},
         "residue partition codes",
         64 * 4096 * 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = MakeVorbisWithBooks(c.books, c.groupBook, 4321, 400, c.residues);
        if (!c.measure) {
            ExpectHandMadePlays(rec.recorder, file);
            continue;
        }
        EXPECT_LT(file.size(), 1u << 20) << "a small file";
        const std::string said =
            "busy.ogg has a setup that builds " + std::to_string(c.need) + " " + c.measure + ", over the ";
        ExpectRefused(rec.recorder, file, "busy.ogg", said.c_str());
        ExpectMusicRefused(rec.recorder, file, "busy.ogg", "zavOggFile::OpenFile: " + said);
    }
}

// What the encoders a modder uses write, at their extremes of quality, rate
// and channels, stays within the bound and plays whole, as an effect and as
// music. The bound's figures came from every quality and rate in between.
TEST_F(SoundFileTest, RealEncodersSetupsAtTheirExtremesPlay) {
    const char *const tools[] = {"oggenc", "ffmpeg", "sox"};
    for (const char *tool : tools) {
        if (zavTest::RunCommand(std::string("command -v ") + tool + " >/dev/null") != 0) {
            ZAV_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
        }
    }
    TempDir dir;
    const std::string at = dir.Path() + "/";
    dir.Write("out.ogg", {});  // removed with the folder
    // Encoder, its command line from in.wav to out.ogg at quality %q, whether
    // it writes mono, and how many frames of silence it may add at the end.
    const struct {
        const char *name;
        const char *command;
        bool mono;
        long padding;
    } encoders[] = {
        {"oggenc", "oggenc -Q -q %q -o out.ogg in.wav", true, 0},
        {"ffmpeg libvorbis", "ffmpeg -nostdin -loglevel error -y -i in.wav -c:a libvorbis -q:a %q out.ogg", true, 0},
        // FFmpeg's own encoder writes stereo only, and whole blocks.
        {"ffmpeg vorbis", "ffmpeg -nostdin -loglevel error -y -i in.wav -c:a vorbis -strict -2 -q:a %q out.ogg", false,
         1024},
        {"sox", "sox in.wav -C %q out.ogg", true, 0},
    };
    constexpr long SAMPLES = 4000;
    for (const auto &e : encoders) {
        for (const int channels : {1, 2}) {
            for (const int rate : {8000, 96000}) {
                for (const int quality : {-1, 10}) {
                    if (channels == 1 && !e.mono) {
                        continue;
                    }
                    const std::string what = std::string(e.name) + ", " + std::to_string(channels) + " channels at " +
                                             std::to_string(rate) + " Hz, quality " + std::to_string(quality);
                    SCOPED_TRACE(what);
                    dir.Write("in.wav", MakeWav(channels, 16, rate, static_cast<uint32_t>(SAMPLES * channels * 2)));
                    std::string command = e.command;
                    command.replace(command.find("%q"), 2, std::to_string(quality));
                    ASSERT_EQ(zavTest::RunCommand("cd '" + at + "' && " + command + " 2>/dev/null"), 0) << command;
                    std::ifstream out(at + "out.ogg", std::ios::binary);
                    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(out), {}};
                    zavVorbisSetupWork work;
                    EXPECT_EQ(Sound_OggCleanLength(file.data(), file.size(), nullptr, &work), file.size());
                    EXPECT_GT(work.entries, 0u) << "the setup was read";
                    rec.recorder.warnings.clear();
                    const AllocateResult r = Allocate(file, "real.ogg");
                    EXPECT_TRUE(r.ok);
                    EXPECT_EQ(r.channels, channels);
                    EXPECT_EQ(r.rate, rate);
                    EXPECT_GE(r.size, SAMPLES * channels * 2) << "every sample";
                    EXPECT_LE(r.size, (SAMPLES + e.padding) * channels * 2);
                    zavOggFile music;
                    EXPECT_TRUE(music.OpenMemory(file.data(), file.size(), "real.ogg", false));
                    EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
                }
            }
        }
    }
}

// In a chained file, one link over the bound, or the link that takes all
// links' setups over SOUND_VORBIS_STREAM_LINKS times it (libvorbisfile
// unpacks them all as it opens the file), or one link more than
// SOUND_OGG_MAX_LINKS, ends the stream: what comes before plays, as an effect
// and as music, with the warning naming the file.
TEST_F(SoundFileTest, ALinkOverTheSetupBoundEndsAChainedStream) {
    const uint32_t entries = static_cast<uint32_t>(SOUND_VORBIS_LINK_WORK.entries);
    constexpr int BLOCKS = 10;
    constexpr long LINK_SAMPLES = (BLOCKS - 1) * 128;
    const Books atTheBound = BooksOfEntries(entries, 64);
    const struct {
        const char *what;
        int fitting;  // links of `books` before the one that ends it
        Books books;
        Books last;
        std::string said;
    } cases[] = {
        {"one link over, after one that fits", 1, atTheBound, BooksOfEntries(entries + 1, 64),
         "chain.ogg has a setup that builds " + std::to_string(entries + 1) + " codebook entries, over the " +
             std::to_string(entries) + " allowed; it plays up to that link\n"},
        {"links each at the bound, one more than the stream may hold", static_cast<int>(SOUND_VORBIS_STREAM_LINKS),
         atTheBound, atTheBound,
         "chain.ogg has links whose setups build " + std::to_string((SOUND_VORBIS_STREAM_LINKS + 1) * entries) +
             " codebook entries in all, over the " + std::to_string(SOUND_VORBIS_STREAM_LINKS * entries) +
             " allowed; it plays up to that link\n"},
        {"small links, one more than a stream may have",
         static_cast<int>(SOUND_OGG_MAX_LINKS),
         {{2}},
         {{2}},
         "chain.ogg has more than " + std::to_string(SOUND_OGG_MAX_LINKS) + " links; it plays up to that link\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> chain;
        for (int i = 0; i < c.fitting; i++) {
            const std::vector<uint8_t> link = MakeVorbisWithBooks(c.books, 0, 100 + i, BLOCKS);
            chain.insert(chain.end(), link.begin(), link.end());
        }
        const size_t played = chain.size();
        const std::vector<uint8_t> last = MakeVorbisWithBooks(c.last, 0, 99, BLOCKS);
        chain.insert(chain.end(), last.begin(), last.end());
        EXPECT_EQ(Sound_OggCleanLength(chain.data(), chain.size()), played);

        rec.recorder.warnings.clear();
        const AllocateResult r = Allocate(chain, "chain.ogg");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.size, c.fitting * LINK_SAMPLES * 2) << "the links before it, whole";
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        EXPECT_EQ(rec.recorder.warnings[0], "zavWavFile::Allocate: " + c.said);

        zavOggFile music;
        ASSERT_TRUE(music.OpenMemory(chain.data(), chain.size(), "chain.ogg", false));
        int chunks = music.NumPrimed();
        while (chunks < 1000 && music.ReadChunk(false)) {
            chunks++;
        }
        EXPECT_EQ(music.DecodedBytes(), c.fitting * LINK_SAMPLES * 2) << "the links before it, whole";
        EXPECT_TRUE(music.TakeDamage());
    }
}

// Decodes file on a thread of the stream thread's stack, as music decodes
// a chained file's next link: exits 0 when it decoded every sample.
[[noreturn]] void DecodeOnAStreamThread(const std::vector<uint8_t> &file) {
    struct Job {
        const std::vector<uint8_t> *file;
        long bytes = 0;
    } job{&file};
    void *thread = threadSys->CreateThread(
        "zthread_deep", &job,
        [](void *data) {
            Job *j = static_cast<Job *>(data);
            zavOggDecoder decoder;
            if (!decoder.Open(j->file->data(), j->file->size())) {
                return 1;
            }
            uint8_t out[4096];
            for (long n; (n = decoder.Read(out, sizeof(out))) > 0;) {
                j->bytes += n;
            }
            return 0;
        },
        SOUND_STREAM_STACK);
    int status = 1;
    threadSys->WaitThread(thread, &status);
    std::fprintf(stderr, "decoded %ld bytes\n", job.bytes);
    std::_Exit(thread && status == 0 ? 0 : 2);
}

// What the check lets through sets up on the smallest stack that decodes:
// the stream thread's, and the main thread's under a low stack limit. Each
// runs in a process of its own, where an overflow ends only that process.
TEST(VorbisStack, TheLargestBooksAllowedSetUpOnTheSmallestDecodingStacks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string decoded = "decoded " + std::to_string(HAND_MADE_SAMPLES * 2) + " bytes";
    // Several, as many entries as a link may list: the stack a book takes goes with its set-up.
    EXPECT_EXIT(
        {
            alarm(120);
            const uint32_t half =
                static_cast<uint32_t>(std::min<uint64_t>(MostBookEntries(), SOUND_VORBIS_LINK_WORK.entries / 2));
            DecodeOnAStreamThread(MakeVorbisWithBooks({{half}, {2}, {half - 2}}, 1));
        },
        ::testing::ExitedWithCode(0), decoded);
    // The main thread's limit, read at the time: 768 KiB leaves fewer entries
    // than a link may list.
    EXPECT_EXIT(
        {
            alarm(120);
            rlimit limit{};
            getrlimit(RLIMIT_STACK, &limit);
            limit.rlim_cur = 768u << 10;
            setrlimit(RLIMIT_STACK, &limit);
            const uint32_t most = MostBookEntries();
            if (most >= SOUND_VORBIS_LINK_WORK.entries) {
                std::fprintf(stderr, "the stack allows %u entries, no fewer than a link's\n", most);
                std::_Exit(1);
            }
            const std::vector<uint8_t> file = MakeVorbisWithBooks({{most}}, 0);
            const std::vector<uint8_t> over = MakeVorbisWithBooks({{most + 1}}, 0);
            zavOggDecoder decoder;
            const bool refused =
                !decoder.Open(over.data(), over.size()) && decoder.Refusal().reason == zavOggRefusal::BOOK_STACK;
            long bytes = 0;
            if (decoder.Open(file.data(), file.size())) {
                uint8_t out[4096];
                for (long n; (n = decoder.Read(out, sizeof(out))) > 0;) {
                    bytes += n;
                }
            }
            std::fprintf(stderr, "decoded %ld bytes%s\n", bytes, refused ? "" : ", and one more entry too");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), decoded + "\n");
}

// A codebook of one value per dimension and no dimensions, with an entry in
// use: libvorbis, setting it up, looks for how many values it has and never
// ends. The link is left out.
TEST_F(SoundFileTest, ALinkWithABookOfValuesWithoutDimensionsIsLeftOut) {
    for (const VorbisBook::Lengths lengths : {VorbisBook::RUNS, VorbisBook::SPARSE}) {
        SCOPED_TRACE(lengths);
        const std::vector<uint8_t> file =
            MakeVorbisWithBooks({{2}, {4, lengths, lengths == VorbisBook::RUNS ? VorbisBook::ALL : 1, 0, true}}, 0);
        EXPECT_EQ(Sound_OggCleanLength(file.data(), file.size()), 0u);
        ExpectRefused(rec.recorder, file, "flat.ogg", "flat.ogg is not an Ogg Vorbis stream we can decode");
    }
}

// An effect with damage keeps what comes before it, with a warning naming
// the file; one with nothing whole is refused.
TEST_F(SoundFileTest, DamagedOggEffectPlaysUpToTheDamage) {
    const std::vector<uint8_t> damaged = MakeDamagedOgg(120000, {});
    ASSERT_FALSE(damaged.empty());
    rec.recorder.warnings.clear();
    const AllocateResult r = Allocate(damaged, "hurt.ogg");
    EXPECT_EQ(r.fatal, "<no fatal error>");
    EXPECT_TRUE(r.ok);
    EXPECT_GT(r.size, 0);
    EXPECT_LT(r.size, 120000 * 2);
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0], "zavWavFile::Allocate: hurt.ogg is damaged; it plays up to the damage\n");

    // Damage in the first page of sound: nothing plays, and one warning says so.
    std::vector<uint8_t> early = MakeOgg(1, RATE, 8000, {});
    const std::vector<OggPage> pages = PagesOf(early);
    ASSERT_GE(pages.size(), 3u);
    early[pages[2].offset + pages[2].length - 1] ^= 0x5A;
    ExpectRefused(rec.recorder, early, "early.ogg", "does not decode");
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

TEST_F(SoundFileTest, MoreThanTwoChannelsAreRefused) {
    std::vector<uint8_t> file = MakeOgg(3, RATE, 5000, {});
    zavOggFile ogg;
    EXPECT_FALSE(ogg.OpenMemory(file.data(), file.size(), "surround.ogg"));
    ASSERT_EQ(rec.recorder.warnings.size(), 1u);
    EXPECT_EQ(rec.recorder.warnings[0],
              "zavOggFile::OpenFile: surround.ogg has 3 channels; only mono and stereo can play\n");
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

// Music names climbing out of the base path open nothing, though a file waits
// there; music larger than any track is not read whole.
TEST_F(SoundFileTest, MusicStaysInsideTheBasePathAndUnderItsSize) {
    const std::vector<uint8_t> good = MakeOgg(2, RATE, 9000, {});
    const std::string outside = dir.Path() + "/../zavmusic_outside.ogg";
    ASSERT_EQ(dir.Write("../zavmusic_outside.ogg", good), "../zavmusic_outside.ogg");
    for (const std::string &name : {std::string("../zavmusic_outside.ogg"), outside, std::string("a/../../x.ogg")}) {
        rec.recorder.warnings.clear();
        zavOggFile ogg;
        EXPECT_FALSE(ogg.OpenFile(name.c_str())) << name;
        ASSERT_EQ(rec.recorder.warnings.size(), 1u) << name;
        EXPECT_EQ(rec.recorder.warnings[0].rfind("zavOggFile::OpenFile: refusing " + name, 0), 0u)
            << rec.recorder.warnings[0];
    }
    // Sparse: the size costs no disk.
    const std::string big = dir.Write("big.ogg", good);
    ASSERT_EQ(truncate((dir.Path() + "/big.ogg").c_str(), 65 << 20), 0);
    rec.recorder.warnings.clear();
    zavOggFile ogg;
    EXPECT_FALSE(ogg.OpenFile(big.c_str()));
    ASSERT_FALSE(rec.recorder.warnings.empty());
    EXPECT_NE(rec.recorder.warnings[0].find("big.ogg is too large"), std::string::npos) << rec.recorder.warnings[0];
}

// A music name that finds no file says so through Missing() and warns
// nothing itself (the sound system names it once, with its asker); a
// backslash still finds a loose file (the host turns it into '/'), and a
// name of letters outside ASCII is looked for whole.
TEST_F(SoundFileTest, MusicThatFindsNoFileIsMissingUnsaid) {
    ASSERT_EQ(mkdir((dir.Path() + "/music").c_str(), 0755), 0);
    dir.Write("music/theme.ogg", MakeOgg(1, RATE, 9000, {}));
    dir.Write("music/\xC3\x84rena.ogg", MakeOgg(1, RATE, 9000, {}));
    const struct {
        const char *name;
        bool opens;
    } cases[] = {
        {"music\\none.ogg", false},
        {"music/\xC3\x84rena2.ogg", false},
        {"music\\theme.ogg", true},
        {"music/\xC3\x84rena.ogg", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec.recorder.warnings.clear();
        zavOggFile ogg;
        EXPECT_EQ(ogg.OpenFile(c.name), c.opens);
        EXPECT_EQ(ogg.Missing(), !c.opens);
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
    }
    // Damage is no absence: it warns, and is not missing.
    dir.Write("music/broken.ogg", std::vector<uint8_t>(64, 'x'));
    zavOggFile ogg;
    EXPECT_FALSE(ogg.OpenFile("music/broken.ogg"));
    EXPECT_FALSE(ogg.Missing());
    EXPECT_FALSE(rec.recorder.warnings.empty());
}

TEST_F(SoundFileTest, OpenFileReadsLooseFiles) {
    std::vector<uint8_t> file = MakeOgg(2, RATE, 9000, {});
    std::string path = dir.Write("music.ogg", file);
    zavOggFile ogg;
    ASSERT_TRUE(ogg.OpenFile(path.c_str()));
    EXPECT_EQ(ogg.GetName(), dir.EngineName("music.ogg"));
    EXPECT_EQ(ogg.Channels(), 2);
    EXPECT_EQ(ogg.Rate(), RATE);
    EXPECT_EQ(ogg.NumPrimed(), 4);
    ogg.Close();
    EXPECT_FALSE(ogg.IsOpen());

    EXPECT_FALSE(ogg.OpenFile(""));
    EXPECT_TRUE(rec.recorder.warnings.empty()) << "an empty name is no error";
    EXPECT_FALSE(ogg.OpenFile("missing.ogg"));
    EXPECT_TRUE(ogg.Missing());
}

}  // namespace
