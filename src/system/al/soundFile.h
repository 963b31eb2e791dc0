// The two readers that feed OpenAL buffers.
//
// zavWavFile turns a whole sound file, already loaded into memory, into one
// buffer for a sound effect: a WAV file (the fixed 44-byte header, its sizes
// checked against the bytes actually loaded) or an Ogg Vorbis file (told by
// its "OggS" start), decoded whole; a looping Ogg effect returns to its
// "LOOP_START" sample where OpenAL offers loop points. zavOggFile decodes an
// Ogg Vorbis file piecewise into four rotating buffers for streamed music,
// 4096 bytes at a time, jumping back to its "LOOP_START" sample when it loops.
#pragma once

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

#include "framework/str.h"

// OpenAL format for a channel count and bit depth; anything else is fatal.
ALenum Snd_GetWaveFormat(int channels, int bits);

// The sample of the first "LOOP_START=n" comment, else 0.
int64_t Snd_LoopStartComment(const vorbis_comment *comment);

// Bytes in memory that libvorbisfile reads through ZAV_OGG_MEMORY_CALLBACKS.
struct zavOggMemory {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};
extern const ov_callbacks ZAV_OGG_MEMORY_CALLBACKS;

class zavWavFile {
public:
    static constexpr size_t HEADER_SIZE = 44;

    zavWavFile() = default;
    ~zavWavFile();
    zavWavFile(const zavWavFile &) = delete;
    zavWavFile &operator=(const zavWavFile &) = delete;

    // Checks the header of the size bytes at data and uploads the samples into a
    // new buffer. Malformed WAV tags are fatal; sizes that do not fit the loaded
    // bytes, and Ogg Vorbis streams that do not decode, give a warning and
    // false, and the wave stays silent (buffer 0). The wave keeps data (and
    // frees it with the heap when it owns it).
    bool Allocate(const uint8_t *data, size_t size, const char *name);
    // The sample a looping Ogg effect returns to (0 for WAV files).
    int64_t LoopStart() const { return m_loopStart; }
    // Deletes the buffer (sound shutdown).
    void FreeBuffer();

    const char *GetName() const { return m_name.c_str(); }

    zavStr m_name;
    uint16_t m_formatTag = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_byteRate = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bits = 0;
    uint32_t m_dataSize = 0;
    const uint8_t *m_samples = nullptr;
    const uint8_t *m_file = nullptr;
    ALuint m_buffer = 0;

private:
    bool AllocateOgg(const uint8_t *data, size_t size);
    bool Upload(ALenum format, const void *samples);

    int64_t m_loopStart = 0;
};

class zavOggFile {
public:
    static constexpr int NUM_BUFFERS = 4;
    static constexpr int CHUNK_SIZE = 4096;

    zavOggFile() = default;
    ~zavOggFile();
    zavOggFile(const zavOggFile &) = delete;
    zavOggFile &operator=(const zavOggFile &) = delete;

    // Opens name below the base path of loose files, else from the packages,
    // and primes the four buffers; loop primes across the loop point, so a
    // track shorter than four chunks still fills them all when it loops. False
    // with a warning when the file is missing or not a stream we can play.
    bool OpenFile(const char *name, bool loop = false);
    // The same from bytes in memory (copied); name is for messages.
    bool OpenMemory(const void *data, size_t size, const char *name, bool loop = false);

    // Decodes the next 4096 bytes into the staging area: false at the end of a
    // stream that does not loop, or on a decoding error.
    bool ReadChunk(bool loop);
    // ReadChunk, then uploads the staging area into buffer.
    bool FillBuffer(ALuint buffer, bool loop);
    // The PCM sample that a loop returns to (the "LOOP_START" comment, else 0).
    int64_t LoopStart();
    // Ends the stream and deletes the four buffers.
    void Close();

    bool IsOpen() const { return m_open; }
    // Buffers that OpenFile filled, from the first; only these are queued.
    int NumPrimed() const { return m_numPrimed; }
    const ALuint *Buffers() const { return m_buffers; }
    const uint8_t *Staging() const { return m_staging; }
    int Channels() const { return m_info ? m_info->channels : 0; }
    long Rate() const { return m_info ? m_info->rate : 0; }
    int64_t TotalSamples() const { return m_total; }
    ALenum Format() const { return m_format; }
    int32_t DecodedBytes() const { return m_decoded; }
    const char *GetName() const { return m_name ? m_name : ""; }

private:
    bool OpenStream(const char *name, bool loop);
    void FreeData();

    OggVorbis_File m_stream{};
    vorbis_info *m_info = nullptr;
    // The whole file, read once (malloc'd, owned); libvorbisfile pulls from it.
    zavOggMemory m_source;
    char *m_name = nullptr;
    int64_t m_total = 0;
    ALuint m_buffers[NUM_BUFFERS] = {};
    int32_t m_decoded = 0;
    ALenum m_format = 0;
    bool m_open = false;
    int m_numPrimed = 0;
    uint8_t m_staging[CHUNK_SIZE] = {};
};
