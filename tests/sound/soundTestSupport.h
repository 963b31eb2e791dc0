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

// A codebook of a hand-made Vorbis setup (MakeVorbisWithBooks): `used` of
// its `entries` in use, their codeword lengths a complete tree. How the
// lengths are written: in runs (all in use), one per entry, or one per entry
// with a mark for those in use (the first `used` entries).
struct VorbisBook {
    enum Lengths { RUNS, LISTED, SPARSE };
    static constexpr uint32_t ALL = UINT32_MAX;
    uint32_t entries;
    Lengths lengths = RUNS;
    uint32_t used = ALL;
    uint32_t dims = 1;
    // Values of lookup type 1, one bit each: r of them, the most with r^dims
    // at most entries (none without dimensions). Else no lookup.
    bool values = false;
};

// Bits least significant first, as Vorbis headers pack them.
class VorbisBitWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = 0; i < bits; i++, m_bit++) {
            if (m_bit % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << (m_bit % 8));
        }
    }
    void PutText(const char *text) {
        for (; *text; text++) {
            Put(static_cast<uint8_t>(*text), 8);
        }
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t m_bit = 0;
};

inline int BitsOf(uint64_t v) {
    int n = 0;
    for (; v != 0; v >>= 1) {
        n++;
    }
    return n;
}

// One link of silent mono short blocks (`blocks` of them) whose setup holds
// `books`, in order: one floor without partitions and one residue that codes
// nothing, so that no book is used while decoding but libvorbis sets every
// one up. The residue's phrase book is book `groupBook`, which must list at
// least one entry. Paged by libogg.
inline std::vector<uint8_t> MakeVorbisWithBooks(const std::vector<VorbisBook> &books, uint32_t groupBook,
                                                int serial = 4321, int blocks = 400) {
    // Identification: mono, 22050 Hz, both block sizes 256.
    VorbisBitWriter id;
    id.Put(1, 8);
    id.PutText("vorbis");
    id.Put(0, 32);
    id.Put(1, 8);
    id.Put(22050, 32);
    for (int i = 0; i < 3; i++) {
        id.Put(0, 32);  // bit rates
    }
    id.Put(8, 4);
    id.Put(8, 4);
    id.Put(1, 1);
    VorbisBitWriter comment;
    comment.Put(3, 8);
    comment.PutText("vorbis");
    comment.Put(4, 32);
    comment.PutText("test");
    comment.Put(0, 32);
    comment.Put(1, 1);

    VorbisBitWriter setup;
    setup.Put(5, 8);
    setup.PutText("vorbis");
    setup.Put(books.size() - 1, 8);
    for (const VorbisBook &book : books) {
        const uint32_t used = book.used == VorbisBook::ALL ? book.entries : book.used;
        // A complete tree of `used` leaves: 2^k - m at depth k, 2m at k + 1.
        const int k = std::max(BitsOf(used) - 1, 1);
        const uint32_t m = used > (1u << k) ? used - (1u << k) : 0;
        const uint32_t shallow = used == 1 ? 1 : (1u << k) - m;
        setup.Put(0x564342, 24);
        setup.Put(book.dims, 16);
        setup.Put(book.entries, 24);
        if (book.lengths == VorbisBook::RUNS) {
            setup.Put(1, 1);
            setup.Put(static_cast<uint64_t>(k - 1), 5);
            setup.Put(shallow, BitsOf(book.entries));
            if (shallow < book.entries) {
                setup.Put(book.entries - shallow, BitsOf(book.entries - shallow));
            }
        } else {
            setup.Put(0, 1);
            setup.Put(book.lengths == VorbisBook::SPARSE ? 1 : 0, 1);
            for (uint32_t e = 0; e < book.entries; e++) {
                if (book.lengths == VorbisBook::SPARSE) {
                    setup.Put(e < used ? 1 : 0, 1);
                    if (e >= used) {
                        continue;
                    }
                }
                setup.Put(static_cast<uint64_t>(e < shallow ? k - 1 : k), 5);
            }
        }
        if (!book.values) {
            setup.Put(0, 4);
            continue;
        }
        setup.Put(1, 4);
        setup.Put(0, 32);  // least value
        setup.Put(0, 32);  // step
        setup.Put(0, 4);   // one bit a value
        setup.Put(0, 1);
        uint64_t r = 0;
        auto fits = [&book](uint64_t v) {
            uint64_t power = 1;
            for (uint32_t d = 0; d < book.dims && power <= book.entries; d++) {
                power *= v;
            }
            return power <= book.entries;
        };
        while (book.dims > 0 && fits(r + 1)) {
            r++;
        }
        for (uint64_t v = 0; v < r; v++) {
            setup.Put(v & 1, 1);
        }
    }
    setup.Put(0, 6);  // one time placeholder
    setup.Put(0, 16);
    setup.Put(0, 6);  // one floor: type 1, no partitions, range 256
    setup.Put(1, 16);
    setup.Put(0, 5);
    setup.Put(0, 2);
    setup.Put(8, 4);
    setup.Put(0, 6);  // one residue: type 1 over no samples
    setup.Put(1, 16);
    setup.Put(0, 24);
    setup.Put(0, 24);
    setup.Put(0, 24);
    setup.Put(0, 6);
    setup.Put(groupBook, 8);
    setup.Put(0, 4);
    setup.Put(0, 6);  // one mapping: one submap, no coupling
    setup.Put(0, 16);
    setup.Put(0, 1);
    setup.Put(0, 1);
    setup.Put(0, 2);
    setup.Put(0, 8);
    setup.Put(0, 8);
    setup.Put(0, 8);
    setup.Put(0, 6);  // one mode: short blocks, mapping 0
    setup.Put(0, 1);
    setup.Put(0, 16);
    setup.Put(0, 16);
    setup.Put(0, 8);
    setup.Put(1, 1);

    std::vector<uint8_t> out;
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    auto emit = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    const std::vector<uint8_t> *headers[] = {&id.bytes, &comment.bytes, &setup.bytes};
    for (int i = 0; i < 3; i++) {
        ogg_packet packet{};
        packet.packet = const_cast<uint8_t *>(headers[i]->data());
        packet.bytes = static_cast<long>(headers[i]->size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        ogg_stream_packetin(&os, &packet);
        if (i == 0) {
            while (ogg_stream_flush(&os, &page) != 0) {
                emit();
            }
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) {
        emit();
    }
    // An audio packet of one zero byte: a short block whose channel is unused.
    // After the first, each gives half a block: 128 samples.
    uint8_t silent = 0;
    for (int i = 0; i < blocks; i++) {
        ogg_packet packet{};
        packet.packet = &silent;
        packet.bytes = 1;
        packet.e_o_s = i == blocks - 1;
        packet.granulepos = static_cast<ogg_int64_t>(i) * 128;
        packet.packetno = 3 + i;
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
            emit();
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) {
        emit();
    }
    ogg_stream_clear(&os);
    return out;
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
