#include "system/al/soundFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/al/soundOAL.h"
#include "system/system.h"

namespace {

uint16_t ReadLE16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLE32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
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
    return AL_NONE;
}

// ---------------------------------------------------------------------------
// WAV

zavWavFile::~zavWavFile() {
    zavSoundFreeFile(const_cast<uint8_t *>(m_file));
}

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
    m_file = data;

    // Every field below is read from the fixed header: a file shorter than it
    // has none of them.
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

    if (m_dataSize > size - HEADER_SIZE) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s runs past the end of the file (%zu bytes)\n",
                     m_dataSize, name, size);
        return false;
    }

    alGetError();
    alGenBuffers(1, &m_buffer);
    if (alGetError() != AL_NO_ERROR) {
        m_buffer = 0;
        sys->Error("zavWavFile::Allocate: failed to create buffer for %s", name);
    }

    ALenum format = Snd_GetWaveFormat(m_channels, m_bits);

    uint32_t frame = m_channels * (m_bits / 8u);
    if (m_dataSize % frame != 0) {
        sys->Warning("zavWavFile::Allocate: data size %u of %s is not a whole number of %u-byte frames\n",
                     m_dataSize, name, frame);
        FreeBuffer();
        return false;
    }

    alBufferData(m_buffer, format, m_samples, static_cast<ALsizei>(m_dataSize), static_cast<ALsizei>(m_sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        sys->Warning("zavWavFile::Allocate: could not upload %s (%u Hz, %u bytes)\n", name, m_sampleRate,
                     m_dataSize);
        FreeBuffer();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

// libvorbisfile reads the file from memory through these.
struct zavOggCallbacks {
    static size_t Read(void *ptr, size_t size, size_t count, void *source) {
        zavOggFile *f = static_cast<zavOggFile *>(source);
        if (size == 0 || count == 0) {
            return 0;
        }
        size_t left = f->m_dataSize - f->m_readPos;
        size_t items = count;
        if (items > left / size) {
            items = left / size;
        }
        std::memcpy(ptr, f->m_data + f->m_readPos, items * size);
        f->m_readPos += items * size;
        return items;
    }

    static int Seek(void *source, ogg_int64_t offset, int whence) {
        zavOggFile *f = static_cast<zavOggFile *>(source);
        ogg_int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<ogg_int64_t>(f->m_readPos);
        } else if (whence == SEEK_END) {
            base = static_cast<ogg_int64_t>(f->m_dataSize);
        } else if (whence != SEEK_SET) {
            return -1;
        }
        ogg_int64_t pos = base + offset;
        if (pos < 0 || pos > static_cast<ogg_int64_t>(f->m_dataSize)) {
            return -1;
        }
        f->m_readPos = static_cast<size_t>(pos);
        return 0;
    }

    static long Tell(void *source) { return static_cast<long>(static_cast<zavOggFile *>(source)->m_readPos); }
};

zavOggFile::~zavOggFile() { Close(); }

void zavOggFile::FreeData() {
    std::free(m_data);
    m_data = nullptr;
    m_dataSize = 0;
    m_readPos = 0;
}

bool zavOggFile::OpenFile(const char *name, bool loop) {
    if (!name || !name[0]) {
        return false;
    }
    std::string path = zavSoundMusicPath(name);
    size_t size = 0;
    uint8_t *data = zavSoundReadLooseFile(path.c_str(), &size);
    if (!data) {
        sys->Warning("zavOggFile::OpenFile: Error opening %s or file not found\n", path.c_str());
        return false;
    }
    Close();
    m_data = data;
    m_dataSize = size;
    return OpenStream(path.c_str(), loop);
}

bool zavOggFile::OpenMemory(const void *data, size_t size, const char *name, bool loop) {
    Close();
    m_data = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) {
        std::memcpy(m_data, data, size);
    }
    m_dataSize = size;
    return OpenStream(name ? name : "", loop);
}

bool zavOggFile::OpenStream(const char *name, bool loop) {
    m_name = CopyName(name);
    m_readPos = 0;
    ov_callbacks callbacks = {zavOggCallbacks::Read, zavOggCallbacks::Seek, nullptr, zavOggCallbacks::Tell};
    if (ov_open_callbacks(this, &m_stream, nullptr, 0, callbacks) < 0) {
        sys->Warning("zavOggFile::OpenFile: Error opening %s or file not found\n", name);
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

int64_t zavOggFile::LoopStart() {
    if (!m_open) {
        return 0;
    }
    vorbis_comment *comment = ov_comment(&m_stream, -1);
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
        return std::atoi(eq + 1);
    }
    return 0;
}

bool zavOggFile::ReadChunk(bool loop) {
    if (!m_open) {
        return false;
    }
    int got = 0;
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
    alBufferData(buffer, m_format, m_staging, CHUNK_SIZE, static_cast<ALsizei>(m_info->rate));
    return true;
}

void zavOggFile::Close() {
    if (m_open) {
        ov_clear(&m_stream);
        m_open = false;
    }
    m_info = nullptr;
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
}
