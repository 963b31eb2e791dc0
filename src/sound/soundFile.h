// The two readers that feed OpenAL buffers.
//
// zavWavFile turns a whole sound file, already loaded into memory, into one
// buffer for a sound effect: a WAV file (its RIFF chunks walked, every size
// checked against the bytes actually loaded; 8- to 32-bit PCM and float
// samples, wider ones made 16-bit and more than two channels mixed to one) or
// an Ogg Vorbis file (told by its "OggS" start), decoded whole; a looping Ogg
// effect returns to its "LOOP_START" sample where OpenAL offers loop points.
// zavOggFile decodes an Ogg Vorbis file piecewise into four rotating buffers
// for streamed music, 4096 bytes at a time, jumping back to its "LOOP_START"
// sample when it loops. Both decode through zavOggDecoder, which plays every
// link of a chained file in the first link's channels and rate.
#pragma once

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/array.h"
#include "framework/str.h"

// OpenAL format for a channel count and bit depth; anything else is fatal.
ALenum Sound_GetWaveFormat(int channels, int bits);

// Format codes of a WAV fmt chunk whose samples can play.
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

// A float sample (full scale 1.0) as signed 16-bit: scaled by 32767 and cut
// toward zero; out-of-range values clip, NaN is silence.
int16_t Sound_FloatToS16(double v);

// frames of interleaved WAV samples (format code tag: 8-, 16-, 24- or 32-bit
// PCM, 32- or 64-bit float) as signed 16-bit into out: wider samples keep
// their top 16 bits, and more than two channels are averaged into one. False
// for a layout that cannot play.
bool Sound_WavToS16(uint16_t tag, uint16_t bits, uint16_t channels, const uint8_t *samples, size_t frames,
                    zavArray<int16_t> &out);

// The sample of the first "LOOP_START=n" comment, else 0.
int64_t Sound_LoopStartComment(const vorbis_comment *comment);

// What one link's Vorbis setup header makes libvorbis 1.3.7 build before its
// first sample. Each grows with a few bytes of header: a codebook of 131,072
// entries in runs takes ten.
struct zavVorbisSetupWork {
    // Codebook entries, in use or not: each gets a length and is walked.
    uint64_t entries = 0;
    // Lookup values: a book with a lookup computes one per dimension of each
    // entry in use (up to 65535 dimensions a book).
    uint64_t values = 0;
    // Residue partition codes: a residue whose phrase book has d dimensions
    // builds d + 1 numbers for each of partitions^d codes.
    uint64_t partitions = 0;
};

// The most of each that one link's setup may ask for. The largest that
// oggenc, ffmpeg (with libvorbis and with its own encoder) and sox write, at
// every quality from -1 to 10, mono and stereo, 8000 to 96000 Hz, are 11,813
// entries (stereo at 88200 and 96000 Hz, quality 5), 9,276 values (mono at
// 96000 Hz, quality -1 and 0) and 600 partition codes: the bounds are about
// four times those. A link at all three takes libvorbis 3 to 8 ms to set up.
constexpr zavVorbisSetupWork SOUND_VORBIS_LINK_WORK = {49152, 40960, 4096};
// What all links of a chained stream may ask for together, in links at the
// bound: libvorbisfile unpacks every link's books as it opens the stream and
// sets each link up as it plays.
constexpr uint64_t SOUND_VORBIS_STREAM_LINKS = 8;
// The most links of a chained stream: libvorbisfile's opening walks them all,
// each one's headers and bounds, in time that grows faster than their count
// (10,000 links of 190 bytes took it 2.5 s).
constexpr uint64_t SOUND_OGG_MAX_LINKS = 64;

// Why Sound_OggCleanLength ended a stream before a link: a codebook that
// would overflow the decoding stack, or a setup over SOUND_VORBIS_LINK_WORK,
// or the stream's setups over SOUND_VORBIS_STREAM_LINKS times that in all, or
// more links than SOUND_OGG_MAX_LINKS.
struct zavOggRefusal {
    enum Reason { NONE, BOOK_STACK, LINK_WORK, STREAM_WORK, LINKS };
    Reason reason = NONE;
    // What is counted ("codebook entries", ...; KiB of stack for a book), how
    // many the link (or all links to it) asked for, and how many are allowed.
    const char *measure = "";
    uint64_t need = 0;
    uint64_t allowed = 0;
};

// How many bytes from the start of an Ogg file are whole pages as an encoder
// writes them: each page's checksum right, and each link one serial from its
// first page (the only one marked first) to its last (marked so), its pages
// numbered one after another and marked continued exactly where the page
// before ended inside a packet. Only these reach libogg: its recovery from
// lost, foreign or misnumbered pages is where a hostile file crashes it. A
// link whose setup header lists codeword lengths that do not make a complete
// tree ends the clean length at its first page: libvorbis fails that setup
// but keeps half its books, and divides by an empty one when asked again. So
// does one with a codebook of values per dimension and no dimensions, whose
// set-up never ends, one with a codebook that would take more stack to set up
// than Sound_VorbisStackBudget (libvorbis overflows the stack of the thread
// that decodes it), and one whose setup asks for more work than the bounds
// above: the main thread would stall on it. refusal, when given, says which
// ended it; work, when given, gets the sum of the clean links' setup work.
size_t Sound_OggCleanLength(const uint8_t *data, size_t size, zavOggRefusal *refusal = nullptr,
                            zavVorbisSetupWork *work = nullptr);

// The stack of the thread that streams music: it decodes Ogg Vorbis too, when
// a chained file's next link starts or a loop seeks back.
constexpr size_t SOUND_STREAM_STACK = 2u << 20;

// The stack libvorbis 1.3.7 takes to set up a codebook of used entries in use.
size_t Sound_VorbisBookStack(uint32_t used);
// The most stack one codebook may take to set up: what is left, past a margin
// for the rest of a decode, of the smaller of the main thread's stack limit
// (read now) and SOUND_STREAM_STACK.
size_t Sound_VorbisStackBudget();

// Bytes in memory that libvorbisfile reads through ZAV_OGG_MEMORY_CALLBACKS.
struct zavOggMemory {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};
extern const ov_callbacks ZAV_OGG_MEMORY_CALLBACKS;

// An Ogg Vorbis stream in memory decoded to signed 16-bit PCM, every link of a
// chained file (`cat a.ogg b.ogg`) in the first link's channels and rate: a
// link of another channel count is mixed to mono (then doubled for stereo), one
// of another rate resampled linearly. Links made with the same stream serial
// are one link to libvorbisfile, which meets a hole at the second's first page:
// decoding starts over there, with that link's own headers.
class zavOggDecoder {
public:
    zavOggDecoder() = default;
    ~zavOggDecoder() { Close(); }
    zavOggDecoder(const zavOggDecoder &) = delete;
    zavOggDecoder &operator=(const zavOggDecoder &) = delete;

    // Opens the size bytes at data, which must outlive the decoder. False
    // when they are no Ogg Vorbis stream.
    bool Open(const uint8_t *data, size_t size);
    // Why the stream ends before a link libvorbis could not set up safely
    // (Sound_OggCleanLength); reason NONE when it does not.
    const zavOggRefusal &Refusal() const { return m_refusal; }
    void Close();
    // The first link's channels and rate (what Read gives) and "LOOP_START" sample.
    int Channels() const { return m_channels; }
    long Rate() const { return m_rate; }
    int64_t LoopStart() const { return m_loopStart; }
    // PCM samples of the whole stream, each link's counted at its own rate.
    int64_t TotalSamples() const { return m_total; }
    // Up to bytes (at least a frame) of PCM, whole frames: the bytes written,
    // 0 at the end, or ov_read's error: OV_HOLE for data lost inside a link,
    // OV_EREAD where the stream's clean pages end before its bytes do.
    long Read(uint8_t *out, size_t bytes);
    // To PCM sample sample of the stream; false when it cannot.
    bool Seek(int64_t sample);

private:
    bool OpenAt(size_t offset);
    // Where the page that ends at end of the open stretch starts, when it begins a link; else -1.
    long LinkPageEndingAt(size_t end) const;
    // Converts pending frames of the current link into out: frames written.
    size_t Convert(uint8_t *out, size_t frames);
    void Restart();

    const uint8_t *m_data = nullptr;
    // The clean pages (Sound_OggCleanLength); damage follows them when m_bCut.
    size_t m_size = 0;
    bool m_bCut = false;
    zavOggRefusal m_refusal;
    // The stretch libvorbisfile reads: from the start, or from a link whose
    // serial repeats the one before.
    zavOggMemory m_source;
    size_t m_base = 0;
    OggVorbis_File m_stream{};
    bool m_bOpen = false;
    int m_channels = 0;
    long m_rate = 0;
    int64_t m_loopStart = 0;
    int64_t m_total = 0;
    // Decoded frames of the current link not yet converted.
    int16_t m_pending[2048] = {};
    size_t m_pendingFrames = 0;
    size_t m_pendingPos = 0;
    int m_linkChannels = 0;
    long m_linkRate = 0;
    // Resampling: the frame before the next output one, which lies m_phase /
    // m_rate frames past it.
    int16_t m_previous[2] = {};
    bool m_bHavePrevious = false;
    int64_t m_phase = 0;
};

class zavWavFile {
public:
    static constexpr size_t HEADER_SIZE = 44;

    zavWavFile() = default;
    ~zavWavFile();
    zavWavFile(const zavWavFile &) = delete;
    zavWavFile &operator=(const zavWavFile &) = delete;

    // Checks the size bytes at data and uploads the samples into a new buffer.
    // A file that is malformed, empty, without samples, or holds samples
    // OpenAL cannot play (mu-law, ADPCM, ...), gives one warning naming it and false, and the wave stays
    // silent (buffer 0). The wave keeps data (and frees it with the heap when
    // it owns it).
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
    bool Upload(ALenum format, const void *samples, size_t bytes);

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

    // Opens name below the base path of loose files, else from the packages
    // (messages then name the entry and its package), and primes the four buffers; loop primes across the loop point,
    // so a track shorter than four chunks still fills them all when it loops. False with a warning when the file is
    // not a stream we can play. A missing file is false without a warning (Missing() tells): the sound system names
    // it, once, with who asked. A loop start outside the track gives a warning; the track then plays once.
    bool OpenFile(const char *name, bool loop = false);
    // The last OpenFile found no file of that name, loose or packaged.
    bool Missing() const { return m_bMissing; }
    // The same from bytes in memory (copied); name is for messages.
    bool OpenMemory(const void *data, size_t size, const char *name, bool loop = false);

    // Decodes the next 4096 bytes into the staging area: false at the end of a
    // stream that does not loop (or whose loop start is out of range), or on
    // damage. A loop costs one seek; a stretch from the loop point shorter
    // than a chunk is kept and repeated from memory. Touches no OpenAL state
    // and prints nothing, so it runs on any thread without the sound lock.
    bool ReadChunk(bool loop);
    // Uploads the staging area into buffer.
    void UploadChunk(ALuint buffer);
    // ReadChunk, then UploadChunk.
    bool FillBuffer(ALuint buffer, bool loop);
    // True once after decoding met damage (a lost page or packet): the stream
    // ended there as at its end. The caller reports it on its own thread.
    bool TakeDamage();
    // The PCM sample that a loop returns to (the "LOOP_START" comment, else 0).
    int64_t LoopStart() const;
    // Seeks back to the loop point so far.
    int LoopSeeks() const { return m_loopSeeks; }
    // Ends the stream and deletes the four buffers.
    void Close();

    bool IsOpen() const { return m_bOpen; }
    // Buffers that OpenFile filled, from the first; only these are queued.
    int NumPrimed() const { return m_numPrimed; }
    const ALuint *Buffers() const { return m_buffers; }
    const uint8_t *Staging() const { return m_staging; }
    int Channels() const { return m_bOpen ? m_decoder.Channels() : 0; }
    long Rate() const { return m_bOpen ? m_decoder.Rate() : 0; }
    int64_t TotalSamples() const { return m_total; }
    ALenum Format() const { return m_format; }
    int32_t DecodedBytes() const { return m_decoded.load(); }
    const char *GetName() const { return m_name ? m_name : ""; }

private:
    bool OpenStream(const char *name, bool loop);
    void FreeData();

    zavOggDecoder m_decoder;
    // The whole file, read once (malloc'd, owned); the decoder pulls from it.
    zavOggMemory m_source;
    char *m_name = nullptr;
    int64_t m_total = 0;
    ALuint m_buffers[NUM_BUFFERS] = {};
    // Written by the streaming thread, read by others.
    std::atomic<int32_t> m_decoded{0};
    ALenum m_format = 0;
    bool m_bOpen = false;
    bool m_bMissing = false;
    int m_numPrimed = 0;
    int64_t m_loopStart = 0;
    bool m_bLoopValid = false;
    // The stretch from the loop point to the end, repeated to at least a
    // chunk, once it is known to be shorter than a chunk; and where in it the
    // next chunk starts.
    std::vector<uint8_t> m_loopBody;  // filled on the streaming worker thread
    size_t m_loopPos = 0;
    // What was read since the last seek to the loop point, while that is no
    // more than a chunk.
    std::vector<uint8_t> m_collected;  // filled on the streaming worker thread
    bool m_bCollecting = false;
    int m_loopSeeks = 0;
    bool m_bDamageSeen = false;
    bool m_bDamaged = false;
    uint8_t m_staging[CHUNK_SIZE] = {};
};
