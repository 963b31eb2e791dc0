// The movie player on FFmpeg (libavformat, libavcodec, libavutil), whose
// libraries it opens when a movie first plays (ffmpegLibrary.h).
//
// Read everything first: a reader thread ("ffmpeg_thread") opens the file,
// demultiplexes all of it, queues every compressed video packet and decodes
// all the sound into 4096-byte chunks of 16-bit PCM; the main thread waits for
// it, reading the skip keys. Then the sound system's movie-audio thread pulls
// the chunks while the main thread decodes pictures only as far as the
// handed-out sound allows (by the clock once the sound is over, or when there
// is no sound stream to follow), converts them to RGB itself and draws them as
// one aspect-fitted quad. The skip keys are never more than a picture apart.
// The intro's reading may start early (Preload, during start-up): PlayVideo
// then only waits for what is left of it.
//
// What one movie may hold in memory is bounded (SetMemoryLimit), and so is its
// picture size (SetPictureLimit); a movie past the memory limit plays what
// fitted. A file that cannot be opened or decoded is refused with a warning,
// never trusted: sizes, formats and time stamps are checked.
//
// A movie is read from the one file its name resolves to and nothing else:
// libavformat reads that file through the player's callbacks, never past the
// size it had when opened, and every other file or URL it asks for is refused
// with a warning. Only AVI files play: a playlist or a concat script (which
// names other files) is refused before its demuxer runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/str.h"
#include "platform/system.h"  // ZAV_PRINTF
#include "sound/sound.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVFrame;
struct AVPacket;
class zavEventQueue;
class zavRHITexture;

// A locked singly linked list of compressed packets. A node with the end flag
// and no packet marks the end of the stream; it stays when reached.
class zavPacketQueue {
public:
    zavPacketQueue();
    ~zavPacketQueue();
    zavPacketQueue(const zavPacketQueue &) = delete;
    zavPacketQueue &operator=(const zavPacketQueue &) = delete;

    // Moves the packet's data into a new node at the end; null appends the end
    // marker. False (the packet untouched) when memory ran out.
    bool Put(AVPacket *packet);
    // Empty: *out null, true. End marker first: *out null, false. Otherwise the
    // first packet, which the taker frees with av_packet_free.
    bool Get(AVPacket **out);
    int Count();
    // Destroys the mutex, frees every packet and the queue; nulls the pointer.
    static void Free(zavPacketQueue *&queue);

private:
    struct Node {
        AVPacket *packet;
        Node *next;
        bool end;
    };
    Node *m_head = nullptr;
    Node *m_tail = nullptr;  // the walk to the last node, kept
    void *m_mutex = nullptr;
};

// Decoded sound waiting for the movie-audio stream.
struct zavMovieAudioChunk {
    static constexpr int SIZE = 4096;
    uint8_t data[SIZE];
    int32_t filled;  // bytes in use
    int32_t readPosition;
    double pts;  // audio time at the end of the chunk's bytes, seconds
    zavMovieAudioChunk *next;
};

class zavMoviePlayer : public zavMovieAudioSource {
public:
    static constexpr int AUDIO_BUFFER_SIZE = 192000;
    static constexpr int MAX_PICTURE_SIDE = 8192;
    static constexpr size_t DEFAULT_MEMORY_LIMIT = size_t(1) << 30;

    zavMoviePlayer() = default;
    ~zavMoviePlayer() override;

    // Plays the movie named relative to the base path; no result.
    void PlayVideo(const char *file);
    // Opens FFmpeg's libraries and reads the movie on "ffmpeg_thread" while
    // the caller goes on (the intro during start-up): a PlayVideo of the
    // same file then waits only for what is left of it. Nothing is shown or
    // heard before PlayVideo.
    void Preload(const char *file);
    // Stops a preload that will not be played and frees what it read.
    void CancelPreload();
    // The next block of movie sound, or null; *finished once none is left.
    const void *GetAudioBuffer(bool *finished) override;
    // True while the audio position the picture follows is at or below 0.
    bool IsAudioClockZero();

    // Bytes of compressed video and decoded sound one movie may hold.
    void SetMemoryLimit(size_t bytes) { m_memoryLimit = bytes; }
    // The widest and tallest picture a movie may have (MAX_PICTURE_SIDE).
    void SetPictureLimit(int side) { m_maxPictureSide = side; }

    // Interleaves count samples from sample `first` of decoded sound in an
    // FFmpeg sample format into signed 16-bit, keeping the first outChannels
    // channels (at most inChannels). False for a format it cannot read.
    static bool ConvertAudioSamples(const uint8_t *const *planes, int format, int inChannels, int outChannels,
                                    int first, int count, int16_t *out);
    // Converts a decoded picture to packed RGB (width x height x 3, rows back to
    // back); only the part both share is written. False for a pixel format it
    // cannot read (the buffer is then left alone).
    static bool ConvertPictureToRGB(const AVFrame *frame, uint8_t *rgb, int width, int height);
    // The movie's rectangle in a W x H window, aspect kept, centred.
    static void FitToWindow(float W, float H, float w, float h, float &x, float &y, float &drawW, float &drawH);

protected:
    // Loads FFmpeg's libraries if need be; without them, warns that the movie
    // is skipped and returns false.
    bool LibrariesReady(const char *file);
    bool LoadVideo(const char *file);
    // LoadVideo without the texture: demuxer, decoders, queues, buffers.
    bool OpenMovie(const char *file);
    // The picture's texture (GL: main thread).
    bool CreatePictureTexture();
    // Frees what an earlier movie left, resets the state and makes the paths.
    void PrepareLoad(const char *file);
    // Opens the file and its decoders; safe on any thread (warnings wait for ReportLoad).
    bool OpenStreams();
    // The demuxer over the one resolved file, for the containers the game plays.
    bool OpenInput();
    // libavformat's only way to the file: reads and seeks inside its size at opening.
    static int ReadMovieFile(void *data, uint8_t *buffer, int size);
    static int64_t SeekMovieFile(void *data, int64_t offset, int whence);
    // Every other file a demuxer asks for: refused, counted and warned about.
    static int RefuseOpen(AVFormatContext *demuxer, AVIOContext **io, const char *url, int flags,
                          AVDictionary **options);
    bool SetupCodecContext(int stream, AVCodecContext **context, const AVCodec **codec);
    // Runs the reader on "ffmpeg_thread" and waits for it.
    void ReadMovie();
    // PlayVideo's load: opening and reading on "ffmpeg_thread" while the skip
    // keys are answered here; a skip interrupts FFmpeg at once.
    bool LoadAnsweringKeys(const char *file);
    static int LoadThreadEntry(void *data);
    static int PreloadThreadEntry(void *data);
    static int ReadThreadEntry(void *data);
    static int Interrupt(void *data);
    // Keeps the first warning of a load; ReportLoad prints it on the main thread.
    void LoadWarning(const char *format, ...) ZAV_PRINTF(2, 3);
    void ReportLoad();
    // Prints what FFmpeg said about the movie since the last time, through the log.
    void ReportLibraryMessages();
    int ReadThread();
    void DecodeAudioPacket(AVPacket *packet);  // null drains the decoder
    void QueueAudioFrame(const AVFrame *frame);
    void QueueAudioSamples(const uint8_t *data, int bytes);
    const uint8_t *TakeAudioChunk(double *pts, bool *chunkDone);
    void FreeAudioChunks();
    void Close();

    // Playback (main thread).
    // PlayVideo's work, with the quit held back until it returns.
    void Play(const char *file);
    bool SkipKeyQueued();
    // Polls the input and answers the skip keys (and a held quit, as a skip);
    // the other records are dropped, or, while a movie loads, kept in order:
    // every record in typed, and those after the last skip key in afterSkip.
    void PollSkipKeys(zavEventQueue *typed = nullptr, zavEventQueue *afterSkip = nullptr);
    // Sleeps ms milliseconds, reading the skip keys meanwhile.
    void WaitAnsweringKeys(int ms);
    void StartClocks();
    void UpdateTimerClock();
    bool IsVideoBehindAudio();
    void DecodeVideo();
    bool WaitForNextFrame();
    // Clears to black, decodes what is due and draws the picture, swaps.
    void DrawFrame();
    // The clear and the picture's quad, no swap.
    void DrawPicture();
    // One DrawPicture finished unseen: the driver compiles what the movie's
    // drawing needs before the first frame is due.
    void PrepareDrawing();

    // Bytes about to be kept; false (and the reader stops) past the limit.
    bool Account(size_t bytes);

    AVFormatContext *m_demuxer = nullptr;
    // The movie's file, read through m_io.
    FILE *m_file = nullptr;
    int64_t m_fileSize = 0;
    int64_t m_filePosition = 0;
    AVIOContext *m_io = nullptr;
    // Files or URLs the demuxer asked for and did not get.
    int m_refusedOpens = 0;
    // Tests only: any container, to try what stands behind the container check.
    bool m_bAnyContainer = false;
    AVCodecContext *m_videoContext = nullptr;
    AVCodecContext *m_audioContext = nullptr;
    const AVCodec *m_videoCodec = nullptr;
    const AVCodec *m_audioCodec = nullptr;
    uint8_t *m_picture = nullptr;
    uint8_t *m_audioBuffer = nullptr;
    AVFrame *m_audioFrame = nullptr;
    int64_t m_frameTime = 0;
    int64_t m_currentPacketPts = 0;
    double m_audioClock = 0.0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_videoStream = -1;
    int32_t m_audioStream = -1;
    void *m_thread = nullptr;
    zavRHITexture *m_texture = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_videoDone{false};
    std::atomic<bool> m_audioDone{false};
    bool m_bKeyLatch = false;
    // PlayVideo runs: skip keys are read between the pictures a catch-up decodes.
    bool m_bAnswerKeys = false;
    zavPacketQueue *m_videoQueue = nullptr;
    zavPacketQueue *m_audioQueue = nullptr;
    zavMovieAudioChunk *m_chunks = nullptr;
    zavMovieAudioChunk *m_chunkTail = nullptr;
    void *m_chunkMutex = nullptr;
    std::atomic<double> m_videoClock{0.0};
    std::atomic<double> m_audioPtsClock{0.0};
    double m_frameDelayMs = 0.0;
    double m_lastPts = 0.0;
    double m_videoTime = 0.0;
    double m_audioTime = 0.0;
    bool m_bOpen = false;

    // Stream facts checked at load.
    double m_videoTimeBase = 0.0;  // seconds per time-stamp unit, 0 when unusable
    double m_audioTimeBase = 0.0;
    double m_frameDuration = 0.04;
    int m_sampleRate = 0;
    int m_audioChannels = 0;  // the decoder's
    int m_outChannels = 0;    // what the sound stream plays (1 or 2)
    double m_audioStart = 0.0;
    bool m_bAudioStartSet = false;
    uint64_t m_queuedAudioBytes = 0;
    bool m_bVideoDraining = false;

    // Reader limits and what it saw; reported on the main thread.
    size_t m_memoryLimit = DEFAULT_MEMORY_LIMIT;
    int m_maxPictureSide = MAX_PICTURE_SIDE;
    int64_t MaxPixels() const { return static_cast<int64_t>(m_maxPictureSide) * m_maxPictureSide; }
    size_t m_memoryUsed = 0;
    bool m_bOverLimit = false;
    bool m_bOverLimitReported = false;
    bool m_bBadSampleFormat = false;
    bool m_bBadSampleFormatReported = false;
    bool m_bBadPixelFormat = false;
    std::string m_loadWarning;  // filled on the loader worker thread
    zavStr m_shownPath;         // for messages, as the system writes it
    zavStr m_hostPath;
    std::atomic<bool> m_loadDone{false};
    bool m_bLoadOk = false;
    // The file the running or finished preload reads, "" without one.
    zavStr m_preloadFile;

    // Without a running sound stream the picture follows the clock instead.
    std::atomic<bool> m_timerClock{false};
    std::atomic<bool> m_audioPulled{false};
    bool m_bAudioSourceSet = false;
    int64_t m_playStart = 0;
    int64_t m_clockStart = 0;
    double m_frameLateness = 0.0;

    uint8_t m_handOut[zavMovieAudioChunk::SIZE] = {};
};
