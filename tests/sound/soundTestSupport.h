// Shared pieces of the sound tests: a system object that records what is
// printed, WAV and Ogg Vorbis files made in memory, and a fixture that runs
// the sound system on OpenAL Soft's loopback device.
#pragma once

#include <algorithm>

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
#include "platform/system.h"
#include "platform/timer.h"
#include "sound/openal/soundOAL.h"
#include "sound/soundFile.h"
#include "sound/vorbisSetupWriter.h"
#include "sound/wavWriter.h"
#include "support/fakeSystem.h"
#include "support/scratchDir.h"
#include "support/waitUntil.h"
#include "writers/oggWriter.h"

namespace sndtest {

using RecordingSystem = zavRecordingSystem;

// Installs a RecordingSystem as `sys` while alive.
class ScopedRecorder {
public:
    ScopedRecorder() : m_previous(sys) { sys = &recorder; }
    ~ScopedRecorder() { sys = m_previous; }
    RecordingSystem recorder;

private:
    zavSystem *m_previous;
};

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

// One link of a chained Ogg Vorbis file; serial 0 takes one of its own.
struct OggLink {
    int channels;
    int rate;
    long samples;
    int serial = 0;
    std::vector<std::string> comments = {};
};

// A link alone, at its own rate: sample(i, channel), by default a tone of
// 0.05 rad a sample (0.1 on the second channel).
inline std::vector<uint8_t> MakeOggLink(const OggLink &link, int serial,
                                        const std::function<float(long, int)> &sample = {}) {
    std::vector<uint8_t> out;
    auto wave = [&sample](long i, int c) {
        return sample ? sample(i, c) : 0.5f * std::sin(static_cast<float>(i) * 0.05f * (c + 1));
    };
    if (!WriteOggVorbis(link.channels, link.rate, link.samples, link.comments, wave, 0.4f, out, serial)) {
        ADD_FAILURE() << "vorbis_encode_init_vbr failed";
    }
    return out;
}

// Links one after another, as `cat a.ogg b.ogg` chains files: each with a
// serial of its own, as separately made files have, unless it names one.
inline std::vector<uint8_t> MakeChainedOgg(const std::vector<OggLink> &links,
                                           const std::function<float(long, int)> &sample = {}) {
    std::vector<uint8_t> out;
    int serial = 100;
    for (const OggLink &link : links) {
        const std::vector<uint8_t> one = MakeOggLink(link, link.serial ? link.serial : serial++, sample);
        out.insert(out.end(), one.begin(), one.end());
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
    ov_callbacks cb = {[](void *p, size_t size, size_t n, void *s) -> size_t {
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
    TempDir() : m_scratch("zavsound"), m_path(m_scratch.Path()) {}
    // Also what was written beside the folder (a name with "../").
    ~TempDir() {
        for (const std::string &f : m_files) {
            unlink(f.c_str());
        }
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
    // The engine's name of a file written here: the folder and name, '\\' between parts.
    std::string EngineName(const std::string &name) const {
        std::string engine = m_path + "/" + name;
        std::replace(engine.begin(), engine.end(), '/', '\\');
        return engine;
    }

private:
    zavScratchDir m_scratch;
    std::string m_path;
    std::vector<std::string> m_files;
};

inline zavSoundOAL *Sound() { return static_cast<zavSoundOAL *>(soundSystem); }

// The sound system on a 22050 Hz loopback device, prints recorded.
class LoopbackTest : public ::testing::Test {
protected:
    static constexpr int RATE = 22050;

    // No game: there is never a player puppet to choose a reverb by.
    struct NoPlayer : zavSoundPlayerSource {
        bool GetPlayerState(zavSoundPlayerState &) override { return false; }
    };

    void SetUp() override {
        soundPlayer.Install(&m_noPlayer);
        // Files are found loose under the scratch folder.
        ASSERT_TRUE(Cvar_Set("zf_basepath", dir.Path().c_str()));
        ASSERT_TRUE(Cvar_Set("developer", "1"));
        Sound()->InitLoopback(RATE);
        ASSERT_TRUE(Sound()->IsInitialized());
    }
    void TearDown() override {
        Sound()->Shutdown();
        soundPlayer.Install(nullptr);
        Cvar_Set("developer", "0");
        Cvar_Set("zf_basepath", "");
    }

    // Renders in steps of 10 ms until done() holds. No count of steps bounds
    // it: on a loaded machine the streaming thread falls behind the device
    // time rendered here, and the source waits, dry, for its next chunk.
    // False (a failure naming `what`) past the hang guard.
    bool RenderUntil(const std::function<bool()> &done, const std::string &what) {
        return zavTest::WaitUntil(
            [&] {
                if (done()) {
                    return true;
                }
                Sound()->RenderLoopback(RATE / 100);
                return false;
            },
            what);
    }

    // Renders `seconds` of device time in steps of 10 ms; whether still()
    // held all along.
    bool RendersWhile(const std::function<bool()> &still, int seconds) {
        for (int i = 0; i < seconds * 100; i++) {
            if (!still()) {
                return false;
            }
            Sound()->RenderLoopback(RATE / 100);
            timerSys->Sleep(1);
        }
        return still();
    }

    TempDir dir;
    ScopedRecorder rec;

    NoPlayer m_noPlayer;
};

}  // namespace sndtest
