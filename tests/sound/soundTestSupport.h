// Shared pieces of the sound tests: a system object that records what is
// printed, WAV and Ogg Vorbis files made in memory, and a fixture that runs
// the sound system on OpenAL Soft's loopback device.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "framework/cvar.h"
#include "sound/oggWriter.h"
#include "support/fakeSystem.h"
#include "system/al/soundFile.h"
#include "system/al/soundOAL.h"
#include "system/system.h"
#include "system/timer.h"

namespace sndtest {

// Keeps every line printed through it; Error stays fatal.
class RecordingSystem : public zavFakeSystem {
public:
    std::vector<std::string> prints, warnings, developer;

    void Printf(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        prints.push_back(Format(format, ap));
        va_end(ap);
    }
    void CPrintf(uint32_t, const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        prints.push_back(Format(format, ap));
        va_end(ap);
    }
    void Warning(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        warnings.push_back(Format(format, ap));
        va_end(ap);
    }
    void DPrintf(const char *format, ...) override {
        va_list ap;
        va_start(ap, format);
        developer.push_back(Format(format, ap));
        va_end(ap);
    }

private:
    static std::string Format(const char *format, va_list ap) {
        char text[4096];
        std::vsnprintf(text, sizeof(text), format, ap);
        return text;
    }
};

// Installs a RecordingSystem as `sys` while alive.
class ScopedRecorder {
public:
    ScopedRecorder() : m_previous(sys) { sys = &recorder; }
    ~ScopedRecorder() { sys = m_previous; }
    RecordingSystem recorder;

private:
    zavSystem *m_previous;
};

inline void PutLE16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void PutLE32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

inline void AppendLE(std::vector<uint8_t> &v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; i++) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

// One RIFF chunk: its four-letter id and its body.
using RiffChunk = std::pair<std::string, std::vector<uint8_t>>;

// A RIFF WAVE file of the chunks in order, each padded to an even size
// except, when padLast is false, the last (many writers leave it off).
inline std::vector<uint8_t> RiffWave(const std::vector<RiffChunk> &chunks, bool padLast = true) {
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (size_t i = 0; i < chunks.size(); i++) {
        const RiffChunk &c = chunks[i];
        v.insert(v.end(), c.first.begin(), c.first.begin() + 4);
        AppendLE(v, static_cast<uint32_t>(c.second.size()), 4);
        v.insert(v.end(), c.second.begin(), c.second.end());
        if ((c.second.size() & 1) && (padLast || i + 1 < chunks.size())) {
            v.push_back(0);
        }
    }
    PutLE32(v, 4, static_cast<uint32_t>(v.size() - 8));
    return v;
}

// The body of a fmt chunk: the 16 bytes every format has, then, when extra is
// given, the size of the extension (cbSize) and extra zero bytes.
inline std::vector<uint8_t> FmtBody(uint16_t tag, int channels, int rate, int bits, int extra = -1) {
    std::vector<uint8_t> v;
    AppendLE(v, tag, 2);
    AppendLE(v, channels, 2);
    AppendLE(v, rate, 4);
    AppendLE(v, rate * channels * bits / 8, 4);
    AppendLE(v, channels * bits / 8, 2);
    AppendLE(v, bits, 2);
    if (extra >= 0) {
        AppendLE(v, extra, 2);
        v.resize(v.size() + extra);
    }
    return v;
}

// WAVE_FORMAT_EXTENSIBLE's 40-byte fmt body, its sample format subTag.
inline std::vector<uint8_t> ExtensibleFmt(uint16_t subTag, int channels, int rate, int bits) {
    std::vector<uint8_t> v = FmtBody(0xFFFE, channels, rate, bits);
    AppendLE(v, 22, 2);
    AppendLE(v, bits, 2);                       // valid bits
    AppendLE(v, (1u << channels) - 1, 4);       // channel mask
    AppendLE(v, subTag, 4);
    const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    v.insert(v.end(), tail, tail + 12);
    return v;
}

// dataBytes bytes of a ramp.
inline std::vector<uint8_t> Ramp(uint32_t dataBytes) {
    std::vector<uint8_t> v(dataBytes);
    for (uint32_t i = 0; i < dataBytes; i++) {
        v[i] = static_cast<uint8_t>(i * 7);
    }
    return v;
}

// A WAV file with the fixed 44-byte header and dataBytes bytes of a ramp.
inline std::vector<uint8_t> MakeWav(int channels, int bits, int rate, uint32_t dataBytes) {
    return RiffWave({{"fmt ", FmtBody(1, channels, rate, bits)}, {"data", Ramp(dataBytes)}});
}

// An Ogg Vorbis file of exactly `samples` frames (sample(i, channel) in -1..1),
// with the given comments ("TAG=value", or any text).
inline std::vector<uint8_t> MakeOgg(int channels, int rate, long samples, const std::vector<std::string> &comments,
                                    const std::function<float(long, int)> &sample = {}) {
    std::vector<uint8_t> out;
    auto wave = [&sample](long i, int c) {
        return sample ? sample(i, c) : 0.5f * std::sin(static_cast<float>(i) * 0.05f * (c + 1));
    };
    if (!WriteOggVorbis(channels, rate, samples, comments, wave, 0.4f, out)) {
        ADD_FAILURE() << "vorbis_encode_init_vbr failed";
    }
    return out;
}

// A mono Ogg Vorbis file of noise (so that its pages are many) whose middle
// page fails its checksum, so a reader loses it. Empty when it has too few pages.
inline std::vector<uint8_t> MakeDamagedOgg(long samples, const std::vector<std::string> &comments) {
    std::vector<uint8_t> file = MakeOgg(1, 22050, samples, comments, [](long i, int) {
        return static_cast<float>((i * 2654435761u) % 20001) / 10000.0f - 1.0f;
    });
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= file.size(); i++) {
        if (std::memcmp(&file[i], "OggS", 4) == 0) {
            pages.push_back(i);
        }
    }
    if (pages.size() < 8) {
        ADD_FAILURE() << "only " << pages.size() << " pages";
        return {};
    }
    file[pages[pages.size() / 2] + 40] ^= 0x5A;
    return file;
}

// Decodes a whole Ogg file in memory to 16-bit PCM, straight through.
inline std::vector<uint8_t> DecodeOgg(const std::vector<uint8_t> &file) {
    struct Src {
        const std::vector<uint8_t> *data;
        size_t pos;
    } src{&file, 0};
    ov_callbacks cb = {
        [](void *p, size_t size, size_t n, void *s) -> size_t {
            Src *src = static_cast<Src *>(s);
            size_t left = src->data->size() - src->pos;
            size_t items = size ? (left / size < n ? left / size : n) : 0;
            std::memcpy(p, src->data->data() + src->pos, items * size);
            src->pos += items * size;
            return items;
        },
        nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    std::vector<uint8_t> pcm;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) {
        ADD_FAILURE() << "cannot decode the test file";
        return pcm;
    }
    char buf[4096];
    int bitstream = 0;
    long n;
    while ((n = ov_read(&vf, buf, sizeof(buf), 0, 2, 1, &bitstream)) > 0) {
        pcm.insert(pcm.end(), buf, buf + n);
    }
    ov_clear(&vf);
    return pcm;
}

// A scratch folder removed with its files at the end.
class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/zavsoundXXXXXX";
        const char *made = mkdtemp(templ);
        m_path = made ? made : "/tmp";
    }
    ~TempDir() {
        for (const std::string &f : m_files) {
            unlink(f.c_str());
        }
        rmdir(m_path.c_str());
    }
    // Writes a file and returns its name (the base path is the folder).
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::string path = m_path + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
            std::fclose(f);
        }
        m_files.push_back(path);
        return name;
    }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

inline zavSoundOAL *Sound() { return static_cast<zavSoundOAL *>(soundSystem); }

// The sound system on a 22050 Hz loopback device, prints recorded.
class LoopbackTest : public ::testing::Test {
protected:
    static constexpr int RATE = 22050;

    void SetUp() override {
        // Files are found loose under the scratch folder.
        ASSERT_TRUE(Cvar_Set("zf_basepath", dir.Path().c_str()));
        ASSERT_TRUE(Cvar_Set("developer", "1"));
        Sound()->InitLoopback(RATE);
        ASSERT_TRUE(Sound()->IsInitialized());
    }
    void TearDown() override {
        Sound()->Shutdown();
        Cvar_Set("developer", "0");
        Cvar_Set("zf_basepath", "");
    }

    // Renders until done() holds, at most `limit` device seconds; false when it never did.
    bool RenderUntil(const std::function<bool()> &done, int limit = 20) {
        for (int i = 0; i < limit * 100; i++) {
            if (done()) {
                return true;
            }
            Sound()->RenderLoopback(RATE / 100);
            timerSys->Sleep(1);
        }
        return done();
    }

    TempDir dir;
    ScopedRecorder rec;
};

}  // namespace sndtest
