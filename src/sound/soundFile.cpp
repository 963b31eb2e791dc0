#include "sound/soundFile.h"

#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/system.h"
#include "sound/openal/soundOAL.h"

namespace {

uint16_t ReadLE16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLE32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

char *CopyName(const char *name) {
    if (!name) {
        name = "";
    }
    size_t n = std::strlen(name);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    std::memcpy(copy, name, n + 1);
    return copy;
}

}  // namespace

ALenum Sound_GetWaveFormat(int channels, int bits) {
    if (channels == 1) {
        if (bits == 8) {
            return AL_FORMAT_MONO8;
        }
        if (bits == 16) {
            return AL_FORMAT_MONO16;
        }
    } else if (channels == 2) {
        if (bits == 8) {
            return AL_FORMAT_STEREO8;
        }
        if (bits == 16) {
            return AL_FORMAT_STEREO16;
        }
    } else {
        sys->Error("Snd_GetWaveFormat: Unsupported number of channels - %i", channels);
    }
    sys->Error("Snd_GetWaveFormat: Unknown bits format - %i", bits);
    return AL_NONE;
}

// ---------------------------------------------------------------------------
// WAV

zavWavFile::~zavWavFile() { zavSoundFreeFile(const_cast<uint8_t *>(m_file)); }

void zavWavFile::FreeBuffer() {
    if (m_buffer != 0) {
        alDeleteBuffers(1, &m_buffer);
        m_buffer = 0;
    }
}

int16_t Sound_FloatToS16(double v) {
    if (!(v == v)) {
        return 0;
    }
    v *= 32767.0;
    if (v >= 32767.0) {
        return 32767;
    }
    if (v <= -32768.0) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

namespace {

// How a WAV file stores one sample.
enum class zavWavSample { U8, S16, S24, S32, F32, F64 };

// The sample layout of a format code and bit depth; false for one that cannot
// play (compressed codes such as mu-law, A-law or ADPCM, and odd depths).
bool WavSampleKind(uint16_t tag, uint16_t bits, zavWavSample &kind) {
    if (tag == WAVE_FORMAT_PCM) {
        switch (bits) {
            case 8:
                kind = zavWavSample::U8;
                return true;
            case 16:
                kind = zavWavSample::S16;
                return true;
            case 24:
                kind = zavWavSample::S24;
                return true;
            case 32:
                kind = zavWavSample::S32;
                return true;
            default:
                return false;
        }
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && (bits == 32 || bits == 64)) {
        kind = bits == 32 ? zavWavSample::F32 : zavWavSample::F64;
        return true;
    }
    return false;
}

int16_t WavSampleToS16(const uint8_t *p, zavWavSample kind) {
    switch (kind) {
        case zavWavSample::U8:
            return static_cast<int16_t>((p[0] - 128) * 256);
        case zavWavSample::S16:
            return static_cast<int16_t>(ReadLE16(p));
        case zavWavSample::S24:
            return static_cast<int16_t>(p[1] | (p[2] << 8));
        case zavWavSample::S32:
            return static_cast<int16_t>(p[2] | (p[3] << 8));
        case zavWavSample::F32: {
            const uint32_t bits = ReadLE32(p);
            float v;
            std::memcpy(&v, &bits, 4);
            return Sound_FloatToS16(v);
        }
        case zavWavSample::F64: {
            const uint64_t bits = ReadLE32(p) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
            double v;
            std::memcpy(&v, &bits, 8);
            return Sound_FloatToS16(v);
        }
    }
    return 0;
}

}  // namespace

bool Sound_WavToS16(uint16_t tag, uint16_t bits, uint16_t channels, const uint8_t *samples, size_t frames,
                    zavArray<int16_t> &out) {
    zavWavSample kind = zavWavSample::S16;
    if (!WavSampleKind(tag, bits, kind) || channels == 0 || (frames && !samples)) {
        return false;
    }
    const size_t bytes = bits / 8u;
    const size_t frame = channels * bytes;
    const int outChannels = channels <= 2 ? channels : 1;
    out.Resize(static_cast<unsigned>(frames * outChannels));
    int16_t *o = out.Data();
    for (size_t i = 0; i < frames; i++, samples += frame) {
        if (outChannels == channels) {
            for (int c = 0; c < outChannels; c++) {
                *o++ = WavSampleToS16(samples + c * bytes, kind);
            }
        } else {
            int64_t sum = 0;
            for (size_t c = 0; c < channels; c++) {
                sum += WavSampleToS16(samples + c * bytes, kind);
            }
            *o++ = static_cast<int16_t>(sum / channels);
        }
    }
    return true;
}

namespace {

// The fmt and data chunks of a RIFF WAVE file. Chunks follow each other from
// byte 12, each padded to an even size; others (LIST, fact, cue, ...) are
// skipped. A chunk whose size runs past the end of the file ends the walk.
struct zavWavChunks {
    const uint8_t *fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t *data = nullptr;
    uint32_t dataSize = 0;  // as the file says: it may run past the end
};

zavWavChunks FindWavChunks(const uint8_t *file, size_t size) {
    zavWavChunks c;
    // The fixed 44-byte header comes first; files that say 0x110 for the fmt
    // size there exist and play.
    if (std::memcmp(file + 12, "fmt ", 4) == 0 && file[16] == 16 && std::memcmp(file + 36, "data", 4) == 0) {
        c.fmt = file + 20;
        c.fmtSize = 16;
        c.data = file + zavWavFile::HEADER_SIZE;
        c.dataSize = ReadLE32(file + 40);
        return c;
    }
    size_t pos = 12;
    while (size - pos >= 8 && !(c.fmt && c.data)) {
        const uint32_t chunkSize = ReadLE32(file + pos + 4);
        const uint8_t *body = file + pos + 8;
        const size_t left = size - pos - 8;
        if (std::memcmp(file + pos, "fmt ", 4) == 0 && !c.fmt && chunkSize <= left) {
            c.fmt = body;
            c.fmtSize = chunkSize;
        } else if (std::memcmp(file + pos, "data", 4) == 0 && !c.data) {
            c.data = body;
            c.dataSize = chunkSize;
        }
        const uint64_t padded = static_cast<uint64_t>(chunkSize) + (chunkSize & 1u);
        if (padded >= left) {
            break;
        }
        pos += 8 + static_cast<size_t>(padded);
    }
    return c;
}

}  // namespace

bool zavWavFile::Allocate(const uint8_t *data, size_t size, const char *name) {
    if (!name) {
        name = "";
    }
    m_name = name;
    m_file = data;

    // Sound shaders name Ogg Vorbis files as well as WAV files.
    if (data && size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        return AllocateOgg(data, size);
    }
    // Whatever a package holds is refused with a warning, never trusted: the
    // sound then stays silent and the game goes on.
    if (!data || size < HEADER_SIZE) {
        sys->Warning("zavWavFile::Allocate: %s is too short for a WAV header (%zu bytes)\n", name, size);
        return false;
    }
    if (std::memcmp(data, "RIFF", 4) != 0) {
        sys->Warning("zavWavFile::Allocate: RIFF header not found in %s\n", name);
        return false;
    }
    if (std::memcmp(data + 8, "WAVE", 4) != 0) {
        sys->Warning("zavWavFile::Allocate: WAVE header not found in %s\n", name);
        return false;
    }
    const zavWavChunks chunks = FindWavChunks(data, size);
    if (!chunks.fmt) {
        sys->Warning("zavWavFile::Allocate: fmt header not found in %s\n", name);
        return false;
    }
    if (!chunks.data) {
        sys->Warning("zavWavFile::Allocate: data header not found in %s\n", name);
        return false;
    }
    if (chunks.fmtSize < 16) {
        sys->Warning("zavWavFile::Allocate: fmt chunk of %s is %u bytes, under 16\n", name, chunks.fmtSize);
        return false;
    }

    const uint8_t *fmt = chunks.fmt;
    m_formatTag = ReadLE16(fmt);
    m_channels = ReadLE16(fmt + 2);
    m_sampleRate = ReadLE32(fmt + 4);
    m_byteRate = ReadLE32(fmt + 8);
    m_blockAlign = ReadLE16(fmt + 12);
    m_bits = ReadLE16(fmt + 14);
    m_dataSize = chunks.dataSize;
    m_samples = chunks.data;

    if (m_dataSize > size - static_cast<size_t>(m_samples - data)) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s runs past the end of the file (%zu bytes)\n", m_dataSize,
                     name, size);
        return false;
    }
    // WAVE_FORMAT_EXTENSIBLE names its sample format in the first two bytes of
    // a GUID whose other fourteen are fixed.
    uint16_t tag = m_formatTag;
    if (tag == 0xFFFE) {
        static const uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        tag = chunks.fmtSize >= 40 && std::memcmp(fmt + 26, GUID_TAIL, sizeof(GUID_TAIL)) == 0 ? ReadLE16(fmt + 24) : 0;
    }
    zavWavSample kind = zavWavSample::S16;
    if (!WavSampleKind(tag, m_bits, kind)) {
        sys->Warning(
            "zavWavFile::Allocate: %s holds %u-bit samples of format %u; only 8- to 32-bit PCM and float "
            "can play\n",
            name, m_bits, tag);
        return false;
    }
    if (m_channels == 0) {
        sys->Warning("zavWavFile::Allocate: %s has no channels\n", name);
        return false;
    }
    const uint32_t frame = m_channels * (m_bits / 8u);
    if (m_dataSize % frame != 0) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s is not a whole number of %u-byte frames\n", m_dataSize,
                     name, frame);
        return false;
    }
    // A header without samples would play silence without a word.
    if (m_dataSize == 0) {
        sys->Warning("zavWavFile::Allocate: %s holds no samples\n", name);
        return false;
    }
    // OpenAL takes 8- and 16-bit mono and stereo as they are.
    if ((kind == zavWavSample::U8 || kind == zavWavSample::S16) && m_channels <= 2) {
        return Upload(Sound_GetWaveFormat(m_channels, m_bits), m_samples, m_dataSize);
    }
    // The rest becomes 16-bit; more than two channels are mixed to one, which
    // OpenAL also places in the world as it does every mono sound.
    zavArray<int16_t> pcm;
    Sound_WavToS16(tag, m_bits, m_channels, m_samples, m_dataSize / frame, pcm);
    return Upload(m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.Data(), size_t{pcm.Length()} * 2);
}

bool zavWavFile::Upload(ALenum format, const void *samples, size_t bytes) {
    alGetError();
    alGenBuffers(1, &m_buffer);
    if (alGetError() != AL_NO_ERROR) {
        m_buffer = 0;
        sys->Error("zavWavFile::Allocate: failed to create buffer for %s", m_name.c_str());
    }
    if (bytes <= static_cast<size_t>(INT32_MAX)) {
        alBufferData(m_buffer, format, samples, static_cast<ALsizei>(bytes), static_cast<ALsizei>(m_sampleRate));
    }
    if (bytes > static_cast<size_t>(INT32_MAX) || alGetError() != AL_NO_ERROR) {
        sys->Warning("zavWavFile::Allocate: could not upload %s (%u Hz, %zu bytes)\n", m_name.c_str(), m_sampleRate,
                     bytes);
        FreeBuffer();
        return false;
    }
    return true;
}

namespace {

// The one warning for a stream that ends before a link libvorbis could not
// set up safely; false when that is not where it ends.
bool WarnRefusal(const char *who, const char *name, const zavOggDecoder &stream, const char *tail) {
    const zavOggRefusal &r = stream.Refusal();
    const unsigned long long need = r.need, allowed = r.allowed;
    switch (r.reason) {
        case zavOggRefusal::NONE:
            return false;
        case zavOggRefusal::BOOK_STACK:
            sys->Warning(
                "%s: %s has a codebook that would take %llu KiB of stack to set up, over the %llu KiB allowed%s\n", who,
                name, (need + 1023) >> 10, allowed >> 10, tail);
            return true;
        case zavOggRefusal::LINK_WORK:
            sys->Warning("%s: %s has a setup that builds %llu %s, over the %llu allowed%s\n", who, name, need,
                         r.measure, allowed, tail);
            return true;
        case zavOggRefusal::LINKS:
            sys->Warning("%s: %s has more than %llu links%s\n", who, name, allowed, tail);
            return true;
        case zavOggRefusal::STREAM_WORK:
            sys->Warning("%s: %s has links whose setups build %llu %s in all, over the %llu allowed%s\n", who, name,
                         need, r.measure, allowed, tail);
            return true;
    }
    return false;
}

}  // namespace

bool zavWavFile::AllocateOgg(const uint8_t *data, size_t size) {
    const char *name = m_name.c_str();
    zavOggDecoder stream;
    if (!stream.Open(data, size)) {
        if (!WarnRefusal("zavWavFile::Allocate", name, stream, "")) {
            sys->Warning("zavWavFile::Allocate: %s is not an Ogg Vorbis stream we can decode\n", name);
        }
        return false;
    }
    if ((stream.Channels() != 1 && stream.Channels() != 2) || stream.Rate() <= 0) {
        sys->Warning("zavWavFile::Allocate: %s has %i channels at %li Hz; only mono and stereo can play\n", name,
                     stream.Channels(), stream.Rate());
        return false;
    }
    m_formatTag = 1;
    m_channels = static_cast<uint16_t>(stream.Channels());
    m_sampleRate = static_cast<uint32_t>(stream.Rate());
    m_bits = 16;
    m_blockAlign = static_cast<uint16_t>(2 * m_channels);
    m_byteRate = m_sampleRate * m_blockAlign;
    m_loopStart = stream.LoopStart();

    // Decoded in steps, whatever length the stream claims; a stream that
    // would decode past the limit is refused rather than cut.
    constexpr size_t MAX_DECODED = 64u << 20;
    std::vector<uint8_t> pcm;
    bool bad = false;
    for (;;) {
        uint8_t chunk[4096];
        const long n = stream.Read(chunk, sizeof(chunk));
        if (n == OV_HOLE) {
            continue;
        }
        // Damage after the clean pages: the sound plays up to it, if
        // anything comes before it (else it does not decode, below).
        if (n == OV_EREAD) {
            if (!pcm.empty() && !WarnRefusal("zavWavFile::Allocate", name, stream, "; it plays up to that link")) {
                sys->Warning("zavWavFile::Allocate: %s is damaged; it plays up to the damage\n", name);
            }
            break;
        }
        if (n < 0) {
            bad = true;
            break;
        }
        if (n == 0) {
            break;
        }
        if (pcm.size() + static_cast<size_t>(n) > MAX_DECODED) {
            bad = true;
            break;
        }
        pcm.insert(pcm.end(), chunk, chunk + n);
    }
    stream.Close();
    // A frame split by a damaged stream is dropped.
    pcm.resize(pcm.size() - pcm.size() % m_blockAlign);
    if (bad || pcm.empty()) {
        sys->Warning("zavWavFile::Allocate: %s does not decode (%zu bytes of sound)\n", name, pcm.size());
        return false;
    }
    m_dataSize = static_cast<uint32_t>(pcm.size());
    m_samples = nullptr;
    if (!Upload(m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(), pcm.size())) {
        return false;
    }
    // Where the library offers it, a looping source comes back to the loop
    // start instead of the first sample.
    const int64_t frames = static_cast<int64_t>(m_dataSize / m_blockAlign);
    if (m_loopStart > 0 && m_loopStart < frames && alIsExtensionPresent("AL_SOFT_loop_points")) {
        const ALint points[2] = {static_cast<ALint>(m_loopStart), static_cast<ALint>(frames)};
        alGetError();
        alBufferiv(m_buffer, AL_LOOP_POINTS_SOFT, points);
        alGetError();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

namespace {

size_t OggMemoryRead(void *ptr, size_t size, size_t count, void *from) {
    zavOggMemory *m = static_cast<zavOggMemory *>(from);
    if (size == 0 || count == 0) {
        return 0;
    }
    const size_t left = m->size - m->pos;
    size_t items = count;
    if (items > left / size) {
        items = left / size;
    }
    std::memcpy(ptr, m->data + m->pos, items * size);
    m->pos += items * size;
    return items;
}

int OggMemorySeek(void *from, ogg_int64_t offset, int whence) {
    zavOggMemory *m = static_cast<zavOggMemory *>(from);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<ogg_int64_t>(m->pos);
    } else if (whence == SEEK_END) {
        base = static_cast<ogg_int64_t>(m->size);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    const ogg_int64_t pos = base + offset;
    if (pos < 0 || pos > static_cast<ogg_int64_t>(m->size)) {
        return -1;
    }
    m->pos = static_cast<size_t>(pos);
    return 0;
}

long OggMemoryTell(void *from) { return static_cast<long>(static_cast<zavOggMemory *>(from)->pos); }

}  // namespace

const ov_callbacks ZAV_OGG_MEMORY_CALLBACKS = {OggMemoryRead, OggMemorySeek, nullptr, OggMemoryTell};

int64_t Sound_LoopStartComment(const vorbis_comment *comment) {
    if (!comment) {
        return 0;
    }
    for (int i = 0; i < comment->comments; i++) {
        const char *text = comment->user_comments[i];
        if (!text || !text[0] || !std::strstr(text, "LOOP_START")) {
            continue;
        }
        const char *eq = std::strchr(text, '=');
        if (!eq) {
            continue;
        }
        // Saturates rather than overflows: a huge value is out of range, not wrapped into it.
        return static_cast<int64_t>(std::strtoll(eq + 1, nullptr, 10));
    }
    return 0;
}

namespace {

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not reflected,
// from 0, over the page with its checksum field as zeros.
uint32_t OggPageCrc(const uint8_t *page, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; k++) {
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            }
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// A Vorbis header's bits, least significant first; past the end it reads 0
// and remembers it.
class zavVorbisBits {
public:
    zavVorbisBits(const uint8_t *data, size_t size) : m_data(data), m_bits(size * 8) {}
    uint32_t Read(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; i++, m_pos++) {
            if (m_pos >= m_bits) {
                m_bOver = true;
                return 0;
            }
            value |= static_cast<uint32_t>((m_data[m_pos >> 3] >> (m_pos & 7)) & 1u) << i;
        }
        return value;
    }
    // False when fewer than count bits are left.
    bool Skip(uint64_t count) {
        if (m_bOver || count > m_bits - m_pos) {
            m_bOver = true;
            return false;
        }
        m_pos += count;
        return true;
    }
    bool Over() const { return m_bOver; }

private:
    const uint8_t *m_data;
    uint64_t m_bits;
    uint64_t m_pos = 0;
    bool m_bOver = false;
};

int VorbisIlog(uint32_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) {
        bits++;
    }
    return bits;
}

// Whether r to the power dims is at most entries.
bool PowerAtMost(uint64_t r, uint32_t dims, uint32_t entries) {
    uint64_t power = 1;
    for (uint32_t d = 0; d < dims; d++) {
        power *= r;
        if (power > entries) {
            return false;
        }
    }
    return true;
}

// The greatest r with r to the power dims (at least 1) at most entries.
uint64_t Lookup1Values(uint32_t entries, uint32_t dims) {
    uint64_t r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dims));
    while (r > 0 && !PowerAtMost(r, dims, entries)) {
        r--;
    }
    while (PowerAtMost(r + 1, dims, entries)) {
        r++;
    }
    return r;
}

// What a Vorbis setup header (packet) asks of libvorbis before it decodes.
struct zavVorbisSetup {
    // libvorbis sets up every codebook: their codeword lengths make complete
    // trees, and none has one value per dimension without dimensions.
    bool bSetsUp = true;
    // The most stack one codebook takes to be set up (Sound_VorbisBookStack).
    size_t bookStack = 0;
    zavVorbisSetupWork work;
};

// Adds what one codebook (dims, entries, used of them in use, lookup type)
// makes libvorbis build: vorbis_staticbook_unpack allocates a length for
// every entry and vorbis_book_init_decode walks them all; _book_unquantize
// computes dims values for each entry in use, whatever the values written.
void AddBookWork(zavVorbisSetupWork &work, uint32_t dims, uint32_t entries, uint32_t used, uint32_t lookup) {
    work.entries += entries;
    if (lookup == 1 || lookup == 2) {
        work.values += static_cast<uint64_t>(used) * dims;
    }
}

// Skips a floor (floor0_unpack, floor1_unpack in floor0.c and floor1.c): both
// are bounded by their own fields, so only their length matters here.
bool SkipVorbisFloor(zavVorbisBits &b) {
    const uint32_t type = b.Read(16);
    if (type == 0) {
        b.Skip(8 + 16 + 16 + 6 + 8);
        const uint32_t books = b.Read(4) + 1;
        return b.Skip(static_cast<uint64_t>(books) * 8);
    }
    if (type != 1) {
        return false;
    }
    const uint32_t partitions = b.Read(5);
    uint32_t partitionClass[31] = {};
    uint32_t classes = 0;
    for (uint32_t j = 0; j < partitions; j++) {
        partitionClass[j] = b.Read(4);
        classes = std::max(classes, partitionClass[j] + 1);
    }
    uint32_t classDims[16] = {};
    for (uint32_t j = 0; j < classes; j++) {
        classDims[j] = b.Read(3) + 1;
        const uint32_t subs = b.Read(2);
        if (subs != 0) {
            b.Read(8);
        }
        b.Skip(8u << subs);
    }
    b.Read(2);
    const uint32_t rangeBits = b.Read(4);
    for (uint32_t j = 0; j < partitions; j++) {
        b.Skip(static_cast<uint64_t>(classDims[partitionClass[j]]) * rangeBits);
    }
    return !b.Over();
}

// Reads a residue (res0_unpack, res0.c) and adds what res0_look builds for it
// when decoding starts: a code of the phrase book's dims partition numbers for
// each of partitions^dims values, a block apiece. libvorbis refuses a setup
// whose values outnumber the phrase book's entries, so the count stops there.
bool ReadVorbisResidue(zavVorbisBits &b, const std::vector<std::pair<uint32_t, uint32_t>> &books,
                       zavVorbisSetupWork &work) {
    if (b.Read(16) > 2) {
        return false;
    }
    b.Skip(24 + 24 + 24);
    const uint32_t partitions = b.Read(6) + 1;
    const uint32_t groupBook = b.Read(8);
    uint32_t cascades = 0;
    for (uint32_t j = 0; j < partitions; j++) {
        uint32_t cascade = b.Read(3);
        if (b.Read(1) != 0) {
            cascade |= b.Read(5) << 3;
        }
        for (; cascade != 0; cascade &= cascade - 1) {
            cascades++;
        }
    }
    if (!b.Skip(static_cast<uint64_t>(cascades) * 8) || groupBook >= books.size()) {
        return false;
    }
    const uint32_t dims = books[groupBook].first;
    const uint32_t entries = books[groupBook].second;
    uint64_t values = 1;
    for (uint32_t d = 0; d < dims && values <= entries; d++) {
        values *= partitions;
    }
    if (dims == 0 || values > entries) {
        return false;
    }
    work.partitions += values * (dims + 1);
    return true;
}

// Reads the codebooks as libvorbis 1.3.7 does (vorbis_staticbook_unpack,
// codebook.c), then the floors and residues. Where it would refuse the
// header, what was read so far is the answer: libvorbis then sets up none of
// the books, though it has unpacked them.
zavVorbisSetup ReadVorbisSetup(const std::vector<uint8_t> &packet) {
    zavVorbisSetup setup;
    if (packet.size() < 7 || packet[0] != 5 || std::memcmp(&packet[1], "vorbis", 6) != 0) {
        return setup;
    }
    zavVorbisBits b(packet.data() + 7, packet.size() - 7);
    const uint32_t count = b.Read(8) + 1;
    // Each book's dimensions and entries, for the residues' phrase books.
    std::vector<std::pair<uint32_t, uint32_t>> books;
    for (uint32_t i = 0; i < count; i++) {
        if (b.Read(24) != 0x564342) {
            return setup;
        }
        const uint32_t dims = b.Read(16);
        const uint32_t entries = b.Read(24);
        // The codeword lengths of the entries in use, as shares of a
        // complete tree of 2^32: libvorbis builds its decoding tables only
        // where they fill it exactly (or where one entry is in use). Where
        // they do not it fails the setup, but keeps the books it built before
        // that one and leaves the rest empty, and decodes with them when
        // asked again: it divides by an empty book's dimensions.
        uint64_t filled = 0;
        uint32_t used = 0;
        if (b.Read(1) != 0) {
            // Lengths in runs, one longer each time.
            uint32_t entry = 0;
            for (uint32_t length = b.Read(5) + 1; entry < entries; length++) {
                const uint32_t run = b.Read(VorbisIlog(entries - entry));
                if (b.Over() || length > 32 || run > entries - entry) {
                    return setup;
                }
                entry += run;
                used += run;
                filled += static_cast<uint64_t>(run) << (32 - length);
            }
        } else {
            const bool sparse = b.Read(1) != 0;
            for (uint32_t e = 0; e < entries && !b.Over(); e++) {
                if (!sparse || b.Read(1) != 0) {
                    const uint32_t length = b.Read(5) + 1;
                    used++;
                    filled += static_cast<uint64_t>(1) << (32 - length);
                }
            }
        }
        if (b.Over()) {
            return setup;
        }
        // Set up even where the lengths make no tree: the stack is taken first.
        setup.bookStack = std::max(setup.bookStack, Sound_VorbisBookStack(used));
        if (used > 1 && filled != static_cast<uint64_t>(1) << 32) {
            setup.bSetsUp = false;
        }
        const uint32_t lookup = b.Read(4);
        AddBookWork(setup.work, dims, entries, used, lookup);
        books.emplace_back(dims, entries);
        if (lookup == 1 || lookup == 2) {
            b.Read(32);
            b.Read(32);
            const uint32_t valueBits = b.Read(4) + 1;
            b.Read(1);
            // A lookup of one value per dimension has none without
            // dimensions; setting up such a book, libvorbis looks for how
            // many there are and never ends (_book_maptype1_quantvals).
            uint64_t values = static_cast<uint64_t>(entries) * dims;
            if (lookup == 1) {
                values = dims == 0 ? 0 : Lookup1Values(entries, dims);
                setup.bSetsUp = setup.bSetsUp && (dims > 0 || used == 0);
            }
            if (!b.Skip(values * valueBits)) {
                return setup;
            }
        } else if (lookup != 0) {
            return setup;
        }
        if (b.Over()) {
            return setup;
        }
    }
    // Time placeholders, then the floors and the residues.
    const uint32_t times = b.Read(6) + 1;
    if (!b.Skip(static_cast<uint64_t>(times) * 16)) {
        return setup;
    }
    const uint32_t floors = b.Read(6) + 1;
    for (uint32_t i = 0; i < floors; i++) {
        if (!SkipVorbisFloor(b)) {
            return setup;
        }
    }
    const uint32_t residues = b.Read(6) + 1;
    for (uint32_t i = 0; i < residues && ReadVorbisResidue(b, books, setup.work); i++) {
    }
    return setup;
}

}  // namespace

size_t Sound_VorbisBookStack(uint32_t used) {
    // vorbis_book_init_decode (sharedbook.c) sorts a book's codewords
    // through an alloca'd pointer per entry in use (codep) and numbers them
    // in an alloca'd int per entry (sortindex). Both go when it returns: the
    // books are set up one after another, so the largest alone counts.
    // qsort itself copies on the stack only under 1 KiB (glibc's msort).
    return static_cast<size_t>(used) * (sizeof(uint32_t *) + sizeof(int));
}

size_t Sound_VorbisStackBudget() {
    // Besides a book's arrays, a setup or decode runs through the game's own
    // frames (on the main thread whatever plays a sound) and libvorbis's
    // others: its largest decoding alloca is vorbis_book_decodevs_add's 16
    // bytes per sample of half a block, 64 KiB at the 8192-sample limit
    // (info.c); the rest are per channel.
    constexpr size_t MARGIN = 512u << 10;
    size_t smallest = SOUND_STREAM_STACK;
    // The main thread's stack grows up to its limit; unlimited, the music
    // thread's is the smaller.
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < smallest) {
        smallest = static_cast<size_t>(limit.rlim_cur);
    }
    return smallest > MARGIN ? smallest - MARGIN : 0;
}

namespace {

// The first measure of need over allowed (times links): a refusal naming it, else reason NONE.
zavOggRefusal OverWork(const zavVorbisSetupWork &need, uint64_t links, zavOggRefusal::Reason reason) {
    const zavVorbisSetupWork &most = SOUND_VORBIS_LINK_WORK;
    const struct {
        const char *measure;
        uint64_t need, allowed;
    } measures[] = {{"codebook entries", need.entries, most.entries * links},
                    {"codebook values", need.values, most.values * links},
                    {"residue partition codes", need.partitions, most.partitions * links}};
    zavOggRefusal refusal;
    for (const auto &m : measures) {
        if (m.need > m.allowed) {
            refusal.reason = reason;
            refusal.measure = m.measure;
            refusal.need = m.need;
            refusal.allowed = m.allowed;
            break;
        }
    }
    return refusal;
}

// Why a link with this setup, after links whose setups asked for done, may not play; reason NONE when it may.
zavOggRefusal RefuseSetup(const zavVorbisSetup &setup, const zavVorbisSetupWork &done) {
    zavOggRefusal refusal;
    const size_t budget = Sound_VorbisStackBudget();
    if (setup.bookStack > budget) {
        refusal.reason = zavOggRefusal::BOOK_STACK;
        refusal.measure = "KiB of stack for one codebook";
        refusal.need = setup.bookStack;
        refusal.allowed = budget;
        return refusal;
    }
    refusal = OverWork(setup.work, 1, zavOggRefusal::LINK_WORK);
    if (refusal.reason != zavOggRefusal::NONE) {
        return refusal;
    }
    const zavVorbisSetupWork sum = {done.entries + setup.work.entries, done.values + setup.work.values,
                                    done.partitions + setup.work.partitions};
    return OverWork(sum, SOUND_VORBIS_STREAM_LINKS, zavOggRefusal::STREAM_WORK);
}

}  // namespace

size_t Sound_OggCleanLength(const uint8_t *data, size_t size, zavOggRefusal *refusal, zavVorbisSetupWork *work) {
    // Each link's setup header is read too (ReadVorbisSetup).
    if (refusal) {
        *refusal = zavOggRefusal();
    }
    zavVorbisSetupWork done;
    uint64_t links = 0;
    constexpr uint8_t CONTINUED = 0x01;
    constexpr uint8_t FIRST = 0x02;
    constexpr uint8_t LAST = 0x04;
    size_t clean = 0;
    bool inLink = false;
    bool packetOpen = false;  // the page before ended inside a packet
    uint32_t serial = 0;
    uint32_t next = 0;
    // The link's first three packets, to the setup header.
    size_t linkStart = 0;
    int packet = 0;
    std::vector<uint8_t> setup;
    while (data != nullptr && size - clean >= 27) {
        const uint8_t *page = data + clean;
        const uint8_t flags = page[5];
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0 || (flags & ~(CONTINUED | FIRST | LAST)) != 0) {
            break;
        }
        const size_t segments = page[26];
        if (size - clean < 27 + segments) {
            break;
        }
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; i++) {
            length += page[27 + i];
        }
        if (size - clean < length || OggPageCrc(page, length) != ReadLE32(page + 22)) {
            break;
        }
        const uint32_t pageSerial = ReadLE32(page + 14);
        const uint32_t sequence = ReadLE32(page + 18);
        const bool continued = (flags & CONTINUED) != 0;
        if (!inLink) {
            if ((flags & FIRST) == 0 || continued) {
                break;
            }
            if (++links > SOUND_OGG_MAX_LINKS) {
                if (refusal) {
                    refusal->reason = zavOggRefusal::LINKS;
                    refusal->measure = "links";
                    refusal->need = links;
                    refusal->allowed = SOUND_OGG_MAX_LINKS;
                }
                break;
            }
            serial = pageSerial;
            linkStart = clean;
            packet = 0;
            setup.clear();
        } else if ((flags & FIRST) != 0 || pageSerial != serial || sequence != next || continued != packetOpen) {
            break;
        }
        next = sequence + 1;
        if (segments > 0) {
            packetOpen = page[27 + segments - 1] == 255;
        } else if (!inLink) {
            packetOpen = false;
        }
        inLink = true;
        const uint8_t *body = page + 27 + segments;
        for (size_t i = 0; i < segments && packet <= 2; i++) {
            const uint8_t lacing = page[27 + i];
            if (packet == 2) {
                setup.insert(setup.end(), body, body + lacing);
            }
            body += lacing;
            if (lacing == 255) {
                continue;
            }
            if (packet == 2) {
                const zavVorbisSetup books = ReadVorbisSetup(setup);
                const zavOggRefusal refused = RefuseSetup(books, done);
                if (refused.reason != zavOggRefusal::NONE) {
                    if (refusal) {
                        *refusal = refused;
                    }
                    return linkStart;
                }
                if (!books.bSetsUp) {
                    return linkStart;
                }
                done.entries += books.work.entries;
                done.values += books.work.values;
                done.partitions += books.work.partitions;
                if (work) {
                    *work = done;
                }
            }
            packet++;
        }
        if ((flags & LAST) != 0) {
            // A link ends with its last packet whole.
            if (packetOpen) {
                break;
            }
            inLink = false;
        }
        clean += length;
    }
    return clean;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis decoding, link by link

bool zavOggDecoder::Open(const uint8_t *data, size_t size) {
    Close();
    m_data = data;
    m_size = Sound_OggCleanLength(data, size, &m_refusal);
    m_bCut = m_size < size;
    if (!data || m_size == 0 || !OpenAt(0)) {
        const zavOggRefusal refused = m_refusal;
        Close();
        m_refusal = refused;
        return false;
    }
    const vorbis_info *info = ov_info(&m_stream, 0);
    m_channels = info ? info->channels : 0;
    m_rate = info ? info->rate : 0;
    m_loopStart = Sound_LoopStartComment(ov_comment(&m_stream, 0));
    m_total = ov_pcm_total(&m_stream, -1);
    return true;
}

bool zavOggDecoder::OpenAt(size_t offset) {
    if (m_bOpen) {
        ov_clear(&m_stream);
        m_bOpen = false;
    }
    m_base = offset;
    m_source.data = m_data + offset;
    m_source.size = m_size - offset;
    m_source.pos = 0;
    if (ov_open_callbacks(&m_source, &m_stream, nullptr, 0, ZAV_OGG_MEMORY_CALLBACKS) < 0) {
        return false;
    }
    m_bOpen = true;
    // Opening a chain reads its last link's headers last: decoding starts over at the first.
    ov_pcm_seek(&m_stream, 0);
    Restart();
    return true;
}

void zavOggDecoder::Close() {
    if (m_bOpen) {
        ov_clear(&m_stream);
        m_bOpen = false;
    }
    m_data = nullptr;
    m_size = 0;
    m_bCut = false;
    m_refusal = zavOggRefusal();
    m_source = zavOggMemory();
    m_base = 0;
    m_channels = 0;
    m_rate = 0;
    m_loopStart = 0;
    m_total = 0;
    Restart();
}

void zavOggDecoder::Restart() {
    m_pendingFrames = 0;
    m_pendingPos = 0;
    m_linkChannels = 0;
    m_linkRate = 0;
    m_bHavePrevious = false;
    m_phase = 0;
}

long zavOggDecoder::LinkPageEndingAt(size_t end) const {
    // The header, a full segment table and full segments.
    constexpr size_t MAX_PAGE = 27 + 255 + 255 * 255;
    const uint8_t *data = m_source.data;
    if (end > m_source.size || end < 28) {
        return -1;
    }
    // Not the stretch's own first page: every start over moves forward.
    for (size_t start = end > MAX_PAGE ? end - MAX_PAGE : 1; start + 27 < end; start++) {
        if (std::memcmp(data + start, "OggS", 4) != 0 || data[start + 4] != 0 || !(data[start + 5] & 0x02)) {
            continue;
        }
        const size_t segments = data[start + 26];
        size_t pageEnd = start + 27 + segments;
        if (pageEnd > end) {
            continue;
        }
        for (size_t i = 0; i < segments; i++) {
            pageEnd += data[start + 27 + i];
        }
        if (pageEnd == end) {
            return static_cast<long>(start);
        }
    }
    return -1;
}

size_t zavOggDecoder::Convert(uint8_t *out, size_t frames) {
    const int in = m_linkChannels;
    const int channels = m_channels;
    auto put = [&](size_t index, const int16_t *frame) {
        std::memcpy(out + index * channels * 2, frame, static_cast<size_t>(channels) * 2);
    };
    size_t written = 0;
    while (written < frames && m_pendingPos < m_pendingFrames) {
        const int16_t *p = m_pending + m_pendingPos * static_cast<size_t>(in);
        int16_t frame[2] = {p[0], in > 1 ? p[1] : p[0]};
        if (in != channels) {
            int64_t sum = 0;
            for (int c = 0; c < in; c++) {
                sum += p[c];
            }
            frame[0] = frame[1] = static_cast<int16_t>(sum / in);
        }
        if (m_linkRate == m_rate) {
            put(written++, frame);
            m_pendingPos++;
            continue;
        }
        if (!m_bHavePrevious) {
            std::memcpy(m_previous, frame, sizeof(frame));
            m_bHavePrevious = true;
            m_phase = 0;
            m_pendingPos++;
            continue;
        }
        if (m_phase < m_rate) {
            int16_t between[2];
            for (int c = 0; c < 2; c++) {
                between[c] = static_cast<int16_t>(m_previous[c] + (frame[c] - m_previous[c]) * m_phase / m_rate);
            }
            put(written++, between);
            m_phase += m_linkRate;
            continue;
        }
        m_phase -= m_rate;
        std::memcpy(m_previous, frame, sizeof(frame));
        m_pendingPos++;
    }
    return written;
}

long zavOggDecoder::Read(uint8_t *out, size_t bytes) {
    const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
    if (!m_bOpen || frameBytes == 0 || bytes < frameBytes) {
        return 0;
    }
    for (;;) {
        if (m_pendingPos < m_pendingFrames) {
            const size_t frames = Convert(out, bytes / frameBytes);
            if (frames > 0) {
                return static_cast<long>(frames * frameBytes);
            }
            continue;
        }
        int link = 0;
        const long n = ov_read(&m_stream, reinterpret_cast<char *>(m_pending), sizeof(m_pending), 0, 2, 1, &link);
        if (n == OV_HOLE) {
            const long start = LinkPageEndingAt(static_cast<size_t>(ov_raw_tell(&m_stream)));
            if (start > 0 && OpenAt(m_base + static_cast<size_t>(start))) {
                continue;
            }
        }
        if (n == 0 && m_bCut) {
            return OV_EREAD;
        }
        if (n <= 0) {
            return n;
        }
        const vorbis_info *info = ov_info(&m_stream, -1);
        if (!info || info->channels < 1 || info->rate < 1) {
            return OV_EBADLINK;
        }
        if (info->channels != m_linkChannels || info->rate != m_linkRate) {
            m_linkChannels = info->channels;
            m_linkRate = info->rate;
            m_bHavePrevious = false;
        }
        m_pendingFrames = static_cast<size_t>(n) / (2u * static_cast<size_t>(m_linkChannels));
        m_pendingPos = 0;
    }
}

bool zavOggDecoder::Seek(int64_t sample) {
    if (!m_data) {
        return false;
    }
    // Started over at a later link: the whole stream is opened again.
    if ((m_base != 0 || !m_bOpen) && !OpenAt(0)) {
        return false;
    }
    if (ov_pcm_seek(&m_stream, sample) != 0) {
        return false;
    }
    Restart();
    return true;
}

zavOggFile::~zavOggFile() { Close(); }

void zavOggFile::FreeData() {
    std::free(const_cast<uint8_t *>(m_source.data));
    m_source = zavOggMemory();
}

bool zavOggFile::OpenFile(const char *name, bool loop) {
    m_bMissing = false;
    if (!name || !name[0]) {
        return false;
    }
    zavStr path;
    if (!zavSoundMusicPath(name, &path)) {
        return false;  // the package would refuse the name too
    }
    size_t size = 0;
    uint8_t *data = zavSoundReadLooseFile(path.c_str(), &size);
    if (!data) {
        // The game's own package and mods carry music too; a loose file wins.
        uint8_t *packed = zavSoundLoadFile(name, &size);
        if (packed) {
            const bool ok = OpenMemory(packed, size, zavSoundPackedName(name).c_str(), loop);
            zavSoundFreeFile(packed);
            return ok;
        }
        m_bMissing = true;
        return false;
    }
    Close();
    m_source.data = data;
    m_source.size = size;
    return OpenStream(path.c_str(), loop);
}

bool zavOggFile::OpenMemory(const void *data, size_t size, const char *name, bool loop) {
    Close();
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) {
        std::memcpy(copy, data, size);
    }
    m_source.data = copy;
    m_source.size = size;
    return OpenStream(name ? name : "", loop);
}

bool zavOggFile::OpenStream(const char *name, bool loop) {
    m_name = CopyName(name);
    if (!m_decoder.Open(m_source.data, m_source.size)) {
        if (!WarnRefusal("zavOggFile::OpenFile", name, m_decoder, "")) {
            sys->Warning("zavOggFile::OpenFile: Error opening %s or file not found\n", name);
        }
        FreeData();
        return false;
    }
    m_bOpen = true;
    // More channels would be uploaded as interleaved stereo: noise.
    if (m_decoder.Channels() != 1 && m_decoder.Channels() != 2) {
        sys->Warning("zavOggFile::OpenFile: %s has %i channels; only mono and stereo can play\n", name,
                     m_decoder.Channels());
        Close();
        return false;
    }
    m_total = m_decoder.TotalSamples();
    m_format = m_decoder.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    m_loopStart = m_decoder.LoopStart();
    m_bLoopValid = m_loopStart >= 0 && m_loopStart < m_total;
    if (loop && !m_bLoopValid && m_total > 0) {
        sys->Warning("zavOggFile::OpenFile: loop start %lld of %s is outside its %lld samples; it plays once\n",
                     static_cast<long long>(m_loopStart), name, static_cast<long long>(m_total));
    }

    alGetError();
    alGenBuffers(NUM_BUFFERS, m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        for (ALuint &b : m_buffers) {
            b = 0;
        }
        sys->Warning("zavOggFile::OpenFile: no buffers for %s\n", name);
        Close();
        return false;
    }
    m_numPrimed = 0;
    for (int i = 0; i < NUM_BUFFERS; i++) {
        if (!FillBuffer(m_buffers[i], loop)) {
            break;
        }
        m_numPrimed++;
    }
    return true;
}

int64_t zavOggFile::LoopStart() const { return m_bOpen ? m_loopStart : 0; }

bool zavOggFile::ReadChunk(bool loop) {
    if (!m_bOpen) {
        return false;
    }
    uint8_t *staging = m_staging;
    int got = 0;
    while (got < CHUNK_SIZE) {
        if (!m_loopBody.empty()) {
            const int n = static_cast<int>(std::min<size_t>(m_loopBody.size() - m_loopPos, CHUNK_SIZE - got));
            std::memcpy(staging + got, m_loopBody.data() + m_loopPos, static_cast<size_t>(n));
            m_loopPos = (m_loopPos + static_cast<size_t>(n)) % m_loopBody.size();
            got += n;
            m_decoded += n;
            continue;
        }
        const long n = m_decoder.Read(staging + got, static_cast<size_t>(CHUNK_SIZE - got));
        if (n > 0) {
            if (m_bCollecting) {
                // Past a chunk's worth the stretch is long: a seek per loop is at most one per chunk.
                m_bCollecting = m_collected.size() + static_cast<size_t>(n) <= CHUNK_SIZE;
                if (m_bCollecting) {
                    m_collected.insert(m_collected.end(), m_staging + got, m_staging + got + n);
                } else {
                    m_collected.clear();
                }
            }
            got += static_cast<int>(n);
            m_decoded += static_cast<int32_t>(n);
            continue;
        }
        // A damaged stream ends where the damage starts, as its end would.
        if (n < 0 && !m_bDamageSeen) {
            m_bDamageSeen = true;
            m_bDamaged = true;
        }
        if (!loop || !m_bLoopValid) {
            return false;
        }
        if (m_bCollecting) {
            // The whole stretch from the loop point, shorter than a chunk, has
            // been read since the last seek: it is repeated from memory from
            // now on rather than sought back to over and over. Repeated up to
            // a chunk's size, it copies in at most two steps.
            if (m_collected.empty()) {
                return false;
            }
            while (m_loopBody.size() < CHUNK_SIZE) {
                m_loopBody.insert(m_loopBody.end(), m_collected.begin(), m_collected.end());
            }
            m_loopPos = 0;
            m_collected.clear();
            m_bCollecting = false;
            continue;
        }
        m_loopSeeks++;
        if (!m_decoder.Seek(m_loopStart)) {
            return false;
        }
        m_bCollecting = true;
        m_collected.clear();
    }
    return true;
}

bool zavOggFile::FillBuffer(ALuint buffer, bool loop) {
    if (!ReadChunk(loop)) {
        return false;
    }
    UploadChunk(buffer);
    return true;
}

void zavOggFile::UploadChunk(ALuint buffer) {
    alBufferData(buffer, m_format, m_staging, CHUNK_SIZE, static_cast<ALsizei>(m_decoder.Rate()));
}

void zavOggFile::Close() {
    m_decoder.Close();
    m_bOpen = false;
    FreeData();
    if (m_buffers[0] != 0) {
        alDeleteBuffers(NUM_BUFFERS, m_buffers);
        for (ALuint &b : m_buffers) {
            b = 0;
        }
    }
    std::free(m_name);
    m_name = nullptr;
    m_numPrimed = 0;
    m_loopStart = 0;
    m_bLoopValid = false;
    m_loopBody.clear();
    m_loopPos = 0;
    m_collected.clear();
    m_bCollecting = false;
    m_bDamageSeen = false;
    m_bDamaged = false;
}

bool zavOggFile::TakeDamage() {
    const bool damaged = m_bDamaged;
    m_bDamaged = false;
    return damaged;
}
