/*
 * Turns sound bytes in memory into OpenAL buffers, along two paths. Effects go through Allocate,
 * which checks a WAV header or hands Ogg data to AllocateOgg; both end in Upload, which creates
 * the one buffer. Music goes through OpenFile or OpenMemory into OpenStream, which primes the
 * rotating buffers with FillBuffer; later FillBuffer calls continue from the same stream position.
 * Both Ogg paths read through the memory callbacks, so the bytes and their zavOggMemory must
 * outlive the open vorbis stream.
 */
#include "system/al/soundFile.h"

#include <AL/alext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/al/soundOAL.h"
#include "system/system.h"

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 0x44 0xAC
// gives 0xAC44, or 44100.
uint16_t ReadLE16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLE32(const uint8_t *p) {
    // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise shift into
    // the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The copy comes from malloc and belongs to the caller; zavOggFile::Close frees it. A null name is
// copied as an empty string.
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

ALenum Snd_GetWaveFormat(int channels, int bits) {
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
    // Not reached, since Error does not return. Allocate relies on that: past this function,
    // channels are 1 or 2 and bits are 8 or 16.
    return AL_NONE;
}

// ---------------------------------------------------------------------------
// WAV

zavWavFile::~zavWavFile() {
    // Frees only the file bytes; the OpenAL buffer is deleted by FreeBuffer, which has to be
    // called separately.
    zavSoundFreeFile(const_cast<uint8_t *>(m_file));
}

// Setting the name back to 0 makes a second call harmless and marks the wave as silent.
void zavWavFile::FreeBuffer() {
    if (m_buffer != 0) {
        alDeleteBuffers(1, &m_buffer);
        m_buffer = 0;
    }
}

bool zavWavFile::Allocate(const uint8_t *data, size_t size, const char *name) {
    if (!name) {
        name = "";
    }
    m_name = name;
    // Stored before any check, so the destructor frees the bytes even when Allocate returns false.
    m_file = data;

    // Every field below is read from the fixed header: a file shorter than it
    // has none of them.
    // Sound shaders name Ogg Vorbis files as well as WAV files.
    if (data && size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
        return AllocateOgg(data, size);
    }
    if (!data || size < HEADER_SIZE) {
        sys->Warning("zavWavFile::Allocate: %s is too short for a WAV header (%zu bytes)\n", name, size);
        return false;
    }
    if (std::memcmp(data, "RIFF", 4) != 0) {
        sys->Error("zavWavFile::Allocate: RIFF header not found in %s", name);
    }
    if (std::memcmp(data + 8, "WAVE", 4) != 0) {
        sys->Error("zavWavFile::Allocate: WAVE header not found in %s", name);
    }
    if (std::memcmp(data + 12, "fmt ", 4) != 0) {
        sys->Error("zavWavFile::Allocate: fmt header not found in %s", name);
    }
    // The samples must follow the 16-byte fmt chunk directly; a file with another chunk in between
    // is refused here.
    if (std::memcmp(data + 36, "data", 4) != 0) {
        sys->Error("zavWavFile::Allocate: data header not found in %s", name);
    }
    // Only the low byte is compared: files with 0x110 there exist and play.
    if (data[16] != 16) {
        sys->Error("zavWavFile::Allocate: WAV chunk size must be 16 (%s)", name);
    }

    m_formatTag = ReadLE16(data + 20);
    m_channels = ReadLE16(data + 22);
    m_sampleRate = ReadLE32(data + 24);
    m_byteRate = ReadLE32(data + 28);
    m_blockAlign = ReadLE16(data + 32);
    m_bits = ReadLE16(data + 34);
    m_dataSize = ReadLE32(data + 40);
    m_samples = data + HEADER_SIZE;

    // The subtraction cannot wrap, because size was checked against HEADER_SIZE above. A 1044-byte
    // file may claim up to 1000 data bytes; bytes left over after the data are ignored.
    if (m_dataSize > size - HEADER_SIZE) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s runs past the end of the file (%zu bytes)\n",
                     m_dataSize, name, size);
        return false;
    }

    // Checked before the buffer exists: a fatal error leaves none behind.
    ALenum format = Snd_GetWaveFormat(m_channels, m_bits);

    // Never 0, as Snd_GetWaveFormat has ruled out other formats, so the modulo below is defined.
    // 16-bit stereo gives 2 * 2 = 4, and a data size of 10 would leave 2 bytes over and be
    // refused.
    uint32_t frame = m_channels * (m_bits / 8u);
    if (m_dataSize % frame != 0) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s is not a whole number of %u-byte frames\n",
                     m_dataSize, name, frame);
        return false;
    }
    return Upload(format, m_samples);
}

bool zavWavFile::Upload(ALenum format, const void *samples) {
    // Clears any earlier error, so that the check after alGenBuffers sees only its own.
    alGetError();
    alGenBuffers(1, &m_buffer);
    if (alGetError() != AL_NO_ERROR) {
        m_buffer = 0;
        sys->Error("zavWavFile::Allocate: failed to create buffer for %s", m_name.c_str());
    }
    // OpenAL copies the samples during this call, which is why AllocateOgg can pass a local
    // vector.
    alBufferData(m_buffer, format, samples, static_cast<ALsizei>(m_dataSize), static_cast<ALsizei>(m_sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        sys->Warning("zavWavFile::Allocate: could not upload %s (%u Hz, %u bytes)\n", m_name.c_str(), m_sampleRate,
                     m_dataSize);
        FreeBuffer();
        return false;
    }
    return true;
}

bool zavWavFile::AllocateOgg(const uint8_t *data, size_t size) {
    const char *name = m_name.c_str();
    // Lives on the stack: the stream keeps a pointer to it, so each return after a successful open
    // must come after ov_clear.
    zavOggMemory source;
    source.data = data;
    source.size = size;
    OggVorbis_File stream{};
    if (ov_open_callbacks(&source, &stream, nullptr, 0, ZAV_OGG_MEMORY_CALLBACKS) < 0) {
        sys->Warning("zavWavFile::Allocate: %s is not an Ogg Vorbis stream we can decode\n", name);
        return false;
    }
    const vorbis_info *info = ov_info(&stream, -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
        sys->Warning("zavWavFile::Allocate: %s has %i channels at %li Hz; only mono and stereo can play\n", name,
                     info ? info->channels : 0, info ? info->rate : 0L);
        ov_clear(&stream);
        return false;
    }
    // Fills the fields as a 16-bit PCM WAV header would. Stereo at 44100 Hz gives a block align of
    // 4 and a byte rate of 176400.
    m_formatTag = 1;
    m_channels = static_cast<uint16_t>(info->channels);
    m_sampleRate = static_cast<uint32_t>(info->rate);
    m_bits = 16;
    m_blockAlign = static_cast<uint16_t>(2 * m_channels);
    m_byteRate = m_sampleRate * m_blockAlign;
    m_loopStart = Snd_LoopStartComment(ov_comment(&stream, -1));

    // Decoded in steps, whatever length the stream claims; a stream that
    // would decode past the limit is refused rather than cut.
    constexpr size_t MAX_DECODED = 64u << 20;
    std::vector<uint8_t> pcm;
    bool bad = false;
    for (;;) {
        char chunk[4096];
        int bitstream = 0;
        // The arguments ask for little-endian, 16-bit, signed samples, matching the AL 16-bit
        // formats chosen below.
        const long n = ov_read(&stream, chunk, sizeof(chunk), 0, 2, 1, &bitstream);
        // A hole is a gap in the stream data, not its end; decoding goes on with what follows.
        if (n == OV_HOLE) {
            continue;
        }
        if (n < 0) {
            bad = true;
            break;
        }
        if (n == 0) {
            break;
        }
        // Tested before the insert, so pcm stays within 64 MiB and its size fits both m_dataSize
        // and ALsizei.
        if (pcm.size() + static_cast<size_t>(n) > MAX_DECODED) {
            bad = true;
            break;
        }
        pcm.insert(pcm.end(), chunk, chunk + n);
    }
    // This also frees what info points to; the fields and the loop start were copied out before
    // it.
    ov_clear(&stream);
    // A frame split by a damaged stream is dropped.
    pcm.resize(pcm.size() - pcm.size() % m_blockAlign);
    if (bad || pcm.empty()) {
        sys->Warning("zavWavFile::Allocate: %s does not decode (%zu bytes of sound)\n", name, pcm.size());
        return false;
    }
    m_dataSize = static_cast<uint32_t>(pcm.size());
    // The decoded samples die with pcm on return, so no pointer to them is kept; m_file still
    // holds the compressed bytes.
    m_samples = nullptr;
    if (!Upload(m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data())) {
        return false;
    }
    // Where the library offers it, a looping source comes back to the loop
    // start instead of the first sample.
    const int64_t frames = static_cast<int64_t>(m_dataSize / m_blockAlign);
    // Loop points count frames, not bytes: 352800 bytes of 16-bit stereo are 88200 frames, so a
    // loop start from 1 to 88199 is used. Zero needs no points, since a loop returns to the first
    // sample anyway.
    if (m_loopStart > 0 && m_loopStart < frames && alIsExtensionPresent("AL_SOFT_loop_points")) {
        const ALint points[2] = {static_cast<ALint>(m_loopStart), static_cast<ALint>(frames)};
        alGetError();
        alBufferiv(m_buffer, AL_LOOP_POINTS_SOFT, points);
        // Discards a failure: the buffer still plays and loops from its first sample, and the
        // error does not reach a later check.
        alGetError();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

namespace {

// Follows fread: only whole items are copied and counted. With 10 bytes left, a request for 5
// items of 4 bytes yields 2 items and moves pos by 8. Dividing left by size avoids an overflow in
// size * count. The subtraction relies on pos never passing size, which this function and
// OggMemorySeek both keep.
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
    // The end itself is a valid position, as libvorbisfile seeks there to learn the length. A
    // refused seek leaves pos unchanged.
    if (pos < 0 || pos > static_cast<ogg_int64_t>(m->size)) {
        return -1;
    }
    m->pos = static_cast<size_t>(pos);
    return 0;
}

long OggMemoryTell(void *from) { return static_cast<long>(static_cast<zavOggMemory *>(from)->pos); }

}  // namespace

// The null entry is the close callback: ov_clear leaves the bytes alone, and their owner frees
// them.
const ov_callbacks ZAV_OGG_MEMORY_CALLBACKS = {OggMemoryRead, OggMemorySeek, nullptr, OggMemoryTell};

int64_t Snd_LoopStartComment(const vorbis_comment *comment) {
    if (!comment) {
        return 0;
    }
    for (int i = 0; i < comment->comments; i++) {
        const char *text = comment->user_comments[i];
        // The tag is searched for anywhere in the comment, with case respected. "LOOP_START=44100"
        // gives 44100; text after the equals sign that is not a number gives 0.
        if (!text || !text[0] || !std::strstr(text, "LOOP_START")) {
            continue;
        }
        const char *eq = std::strchr(text, '=');
        if (!eq) {
            continue;
        }
        return std::atoi(eq + 1);
    }
    return 0;
}

zavOggFile::~zavOggFile() { Close(); }

void zavOggFile::FreeData() {
    std::free(const_cast<uint8_t *>(m_source.data));
    // Also resets size and pos, so no later read can reach the freed bytes.
    m_source = zavOggMemory();
}

bool zavOggFile::OpenFile(const char *name, bool loop) {
    if (!name || !name[0]) {
        return false;
    }
    std::string path = zavSoundMusicPath(name);
    size_t size = 0;
    uint8_t *data = zavSoundReadLooseFile(path.c_str(), &size);
    if (!data) {
        // The game's own package and mods carry music too; a loose file wins.
        uint8_t *packed = zavSoundLoadFile(name, &size);
        if (packed) {
            // OpenMemory takes its own malloc'd copy, because FreeData uses free while these bytes
            // belong to the sound heap; they can go back at once.
            const bool ok = OpenMemory(packed, size, path.c_str(), loop);
            zavSoundFreeFile(packed);
            return ok;
        }
        sys->Warning("zavOggFile::OpenFile: Error opening %s or file not found\n", path.c_str());
        return false;
    }
    // Closing waits until the new bytes are in hand, so a missing file leaves the current track
    // open. It must come before m_source is overwritten, or the old bytes would leak.
    Close();
    m_source.data = data;
    m_source.size = size;
    return OpenStream(path.c_str(), loop);
}

bool zavOggFile::OpenMemory(const void *data, size_t size, const char *name, bool loop) {
    // Frees m_source and m_name, so neither data nor name may point into this object.
    Close();
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) {
        std::memcpy(copy, data, size);
    }
    m_source.data = copy;
    m_source.size = size;
    return OpenStream(name ? name : "", loop);
}

// Expects a closed object whose m_source already holds malloc'd bytes. The stream keeps the
// address of m_source, so this object must stay where it is while open.
bool zavOggFile::OpenStream(const char *name, bool loop) {
    m_name = CopyName(name);
    m_source.pos = 0;
    if (ov_open_callbacks(&m_source, &m_stream, nullptr, 0, ZAV_OGG_MEMORY_CALLBACKS) < 0) {
        sys->Warning("zavOggFile::OpenFile: Error opening %s or file not found\n", name);
        // A failed open leaves nothing for ov_clear to do, and m_open is still false, so only the
        // bytes are released.
        FreeData();
        return false;
    }
    m_open = true;
    m_info = ov_info(&m_stream, -1);
    // More channels would be uploaded as interleaved stereo: noise.
    if (!m_info || (m_info->channels != 1 && m_info->channels != 2)) {
        sys->Warning("zavOggFile::OpenFile: %s has %i channels; only mono and stereo can play\n", name,
                     m_info ? m_info->channels : 0);
        Close();
        return false;
    }
    m_total = ov_pcm_total(&m_stream, -1);
    ov_pcm_seek(&m_stream, 0);
    m_format = m_info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;

    alGetError();
    alGenBuffers(NUM_BUFFERS, m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        // Close deletes the buffers when the first name is not 0, so the names are cleared before
        // it is called.
        for (ALuint &b : m_buffers) {
            b = 0;
        }
        sys->Warning("zavOggFile::OpenFile: no buffers for %s\n", name);
        Close();
        return false;
    }
    m_numPrimed = 0;
    for (int i = 0; i < NUM_BUFFERS; i++) {
        // Running out early is not an error. Without looping, 10000 decoded bytes fill two buffers
        // (8192 bytes); the third chunk comes up short, so NumPrimed is 2 and the open still
        // succeeds.
        if (!FillBuffer(m_buffers[i], loop)) {
            break;
        }
        m_numPrimed++;
    }
    return true;
}

int64_t zavOggFile::LoopStart() {
    if (!m_open) {
        return 0;
    }
    return Snd_LoopStartComment(ov_comment(&m_stream, -1));
}

bool zavOggFile::ReadChunk(bool loop) {
    if (!m_open) {
        return false;
    }
    int got = 0;
    // ov_read may return fewer bytes than asked for, so reads are repeated until the chunk is
    // full.
    while (got < CHUNK_SIZE) {
        int bitstream = 0;
        long n = ov_read(&m_stream, reinterpret_cast<char *>(m_staging) + got, CHUNK_SIZE - got, 0, 2, 1,
                         &bitstream);
        if (n <= 0) {
            if (!loop) {
                return false;
            }
            // A loop start past the end fails the seek or reads nothing: the
            // stream ends instead of spinning.
            if (ov_pcm_seek(&m_stream, LoopStart()) != 0) {
                return false;
            }
            // Appends behind what is already staged, so the join falls inside the chunk: with 1000
            // bytes left before the end, the other 3096 come from the loop start.
            n = ov_read(&m_stream, reinterpret_cast<char *>(m_staging) + got, CHUNK_SIZE - got, 0, 2, 1,
                        &bitstream);
            if (n <= 0) {
                return false;
            }
        }
        got += static_cast<int>(n);
        m_decoded += static_cast<int32_t>(n);
    }
    return true;
}

bool zavOggFile::FillBuffer(ALuint buffer, bool loop) {
    if (!ReadChunk(loop)) {
        return false;
    }
    // m_info is set here, since ReadChunk fails on a closed stream. Uploads are a full CHUNK_SIZE,
    // and OpenAL copies them, so the staging area can be reused for the next buffer.
    alBufferData(buffer, m_format, m_staging, CHUNK_SIZE, static_cast<ALsizei>(m_info->rate));
    return true;
}

void zavOggFile::Close() {
    if (m_open) {
        // Must precede FreeData, because the stream still refers to m_source. It also frees what
        // m_info points to, hence the reset below.
        ov_clear(&m_stream);
        m_open = false;
    }
    m_info = nullptr;
    FreeData();
    if (m_buffers[0] != 0) {
        // OpenAL refuses to delete buffers still queued on a source, so the source must release
        // them first.
        alDeleteBuffers(NUM_BUFFERS, m_buffers);
        for (ALuint &b : m_buffers) {
            b = 0;
        }
    }
    std::free(m_name);
    m_name = nullptr;
    m_numPrimed = 0;
}
