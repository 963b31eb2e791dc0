// Loading, the reader thread, the sound chunks and closing of the movie player.
#include "movie/ffmpeg/moviePlayerFFMpeg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/cvar.h"
#include "framework/session.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "movie/ffmpeg/ffmpegLibrary.h"
#include "movie/moviePlayer.h"
#include "platform/eventQueue.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "rhi/rhiState.h"
#include "rhi/rhiTexture.h"
#include "sound/sound.h"
#include "sound/soundFile.h"

namespace {

// What a queued packet costs beside its data.
constexpr size_t PACKET_OVERHEAD = sizeof(AVPacket) + 64;
// Records kept while a movie loads, as many as the session's queue holds.
constexpr uint32_t TYPED_CAPACITY = 4096;
// What libavformat reads of the movie's file at a time.
constexpr int IO_BUFFER_SIZE = 32768;
// The containers the game plays: its movies are AVI files. Playlists and
// scripts (hls, concat and the like) name other files to open.
const char *const MOVIE_CONTAINERS[] = {"avi"};

bool IsMovieContainer(const char *name) {
    for (const char *container : MOVIE_CONTAINERS) {
        if (name && std::strcmp(name, container) == 0) {
            return true;
        }
    }
    return false;
}

double TimeBaseSeconds(AVRational tb) { return tb.num > 0 && tb.den > 0 ? av_q2d(tb) : 0.0; }

}  // namespace

zavMoviePlayer moviePlayer;

zavSlot<zavMovieStatLines> movieStatLines("movie.statLines");

// ---------------------------------------------------------------------------
// Packet queue

zavPacketQueue::zavPacketQueue() { m_mutex = threadSys->AllocMutex(); }

zavPacketQueue::~zavPacketQueue() {
    if (m_mutex) {
        threadSys->FreeMutex(m_mutex);
        m_mutex = nullptr;
    }
    while (m_head) {
        Node *n = m_head;
        m_head = n->next;
        ffmpeg.av_packet_free(&n->packet);
        std::free(n);
    }
    m_tail = nullptr;
}

bool zavPacketQueue::Put(AVPacket *packet) {
    Node *node = static_cast<Node *>(std::malloc(sizeof(Node)));
    if (!node) {
        return false;
    }
    node->packet = nullptr;
    node->next = nullptr;
    node->end = packet == nullptr;
    if (packet) {
        node->packet = ffmpeg.av_packet_alloc();
        if (!node->packet) {
            std::free(node);
            return false;
        }
        ffmpeg.av_packet_move_ref(node->packet, packet);
    }
    threadSys->LockMutex(m_mutex, false);
    if (m_tail) {
        m_tail->next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    threadSys->UnlockMutex(m_mutex);
    return true;
}

bool zavPacketQueue::Get(AVPacket **out) {
    threadSys->LockMutex(m_mutex, false);
    *out = nullptr;
    bool result = true;
    if (m_head) {
        if (m_head->end) {
            result = false;
        } else {
            Node *n = m_head;
            m_head = n->next;
            if (!m_head) {
                m_tail = nullptr;
            }
            *out = n->packet;
            std::free(n);
        }
    }
    threadSys->UnlockMutex(m_mutex);
    return result;
}

int zavPacketQueue::Count() {
    threadSys->LockMutex(m_mutex, false);
    int n = 0;
    for (Node *p = m_head; p; p = p->next) {
        n++;
    }
    threadSys->UnlockMutex(m_mutex);
    return n;
}

void zavPacketQueue::Free(zavPacketQueue *&queue) {
    delete queue;
    queue = nullptr;
}

// ---------------------------------------------------------------------------
// Loading

zavMoviePlayer::~zavMoviePlayer() {
    // An exit during start-up may come while the preload reads: it stops
    // before the queues it fills go.
    if (m_thread && !m_preloadFile.IsEmpty()) {
        m_stop = true;
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    }
    // The sound system may already be gone at exit: free memory only.
    m_bOpen = false;
    zavPacketQueue::Free(m_videoQueue);
    zavPacketQueue::Free(m_audioQueue);
}

bool zavMoviePlayer::SetupCodecContext(int stream, AVCodecContext **context, const AVCodec **codec) {
    if (stream < 0 || !m_demuxer || stream >= static_cast<int>(m_demuxer->nb_streams)) {
        LoadWarning("zavMoviePlayer::SetupCodecContext: Couldn't find stream in %s\n", m_shownPath.c_str());
        return false;
    }
    AVStream *st = m_demuxer->streams[stream];
    *codec = ffmpeg.avcodec_find_decoder(st->codecpar->codec_id);
    if (!*codec) {
        LoadWarning("zavMoviePlayer::SetupCodecContext: Unsupported codec %s in %s\n",
                    ffmpeg.avcodec_get_name(st->codecpar->codec_id), m_shownPath.c_str());
        return false;
    }
    *context = ffmpeg.avcodec_alloc_context3(*codec);
    if (!*context || ffmpeg.avcodec_parameters_to_context(*context, st->codecpar) < 0) {
        LoadWarning("zavMoviePlayer::SetupCodecContext: Couldn't open codec %s in %s\n", (*codec)->name,
                    m_shownPath.c_str());
        return false;
    }
    (*context)->pkt_timebase = st->time_base;
    (*context)->max_pixels = MaxPixels();
    if (ffmpeg.avcodec_open2(*context, *codec, nullptr) < 0) {
        LoadWarning("zavMoviePlayer::SetupCodecContext: Couldn't open codec %s in %s\n", (*codec)->name,
                    m_shownPath.c_str());
        return false;
    }
    return true;
}

void zavMoviePlayer::LoadWarning(const char *format, ...) {
    if (!m_loadWarning.empty()) {
        return;
    }
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    m_loadWarning = text;
}

void zavMoviePlayer::ReportLibraryMessages() {
    int dropped = 0;
    for (const std::string &line : ffmpeg.TakeMessages(&dropped)) {
        sys->Printf("zavMoviePlayer: FFmpeg on %s: %s\n", m_shownPath.c_str(), line.c_str());
    }
    if (dropped > 0) {
        sys->Printf("zavMoviePlayer: FFmpeg on %s: %i more messages left out\n", m_shownPath.c_str(), dropped);
    }
}

void zavMoviePlayer::ReportLoad() {
    ReportLibraryMessages();
    // A movie skipped while it loaded failed on purpose.
    if (!m_loadWarning.empty() && !m_stop) {
        sys->Warning("%s", m_loadWarning.c_str());
    }
    m_loadWarning.clear();
    if (m_bOverLimit && !m_bOverLimitReported) {
        m_bOverLimitReported = true;
        sys->Warning("zavMoviePlayer::ReadThread: %s needs more than %i MB; the rest is left out\n",
                     m_shownPath.c_str(), static_cast<int>(m_memoryLimit >> 20));
    }
    if (m_bBadSampleFormat && !m_bBadSampleFormatReported) {
        m_bBadSampleFormatReported = true;
        sys->Warning("zavMoviePlayer::ReadThread: sound of %s in an unsupported sample format is left out\n",
                     m_shownPath.c_str());
    }
}

int zavMoviePlayer::Interrupt(void *data) { return static_cast<zavMoviePlayer *>(data)->m_stop ? 1 : 0; }

bool zavMoviePlayer::LibrariesReady(const char *file) {
    if (ffmpeg.Load()) {
        return true;
    }
    sys->Warning("zavMoviePlayer: %s is skipped: the movie libraries could not be loaded: %s\n", file ? file : "",
                 ffmpeg.Missing().c_str());
    return false;
}

bool zavMoviePlayer::OpenMovie(const char *file) {
    if (!LibrariesReady(file)) {
        return false;
    }
    PrepareLoad(file);
    const bool ok = OpenStreams();
    ReportLoad();
    return ok;
}

void zavMoviePlayer::PrepareLoad(const char *file) {
    // Whatever an earlier load left behind goes first.
    CancelPreload();
    Close();
    m_videoQueue = new zavPacketQueue;
    m_audioQueue = new zavPacketQueue;
    m_chunkMutex = threadSys->AllocMutex();
    m_chunks = m_chunkTail = nullptr;
    m_stop = false;
    m_videoDone = false;
    m_audioDone = false;
    m_bKeyLatch = false;
    m_audioClock = 0.0;
    m_videoClock = 0.0;
    m_audioPtsClock = 0.0;
    m_audioStart = 0.0;
    m_bAudioStartSet = false;
    m_queuedAudioBytes = 0;
    m_bVideoDraining = false;
    m_memoryUsed = 0;
    m_bOverLimit = false;
    m_bOverLimitReported = false;
    m_bBadSampleFormat = false;
    m_bBadSampleFormatReported = false;
    m_bBadPixelFormat = false;
    m_timerClock = false;
    m_audioPulled = false;
    m_frameLateness = 0.0;
    m_refusedOpens = 0;
    m_loadWarning.clear();

    // Messages show the file as the system writes it; a refused name is shown
    // as given and opens nothing (OpenStreams finds no such file).
    zavStr path;
    const bool resolved = zavResolveInstalledName(file ? file : "", "zavMoviePlayer::LoadVideo", &path);
    m_hostPath = resolved ? zavHostPath(path.c_str()) : zavStr();
    m_shownPath = resolved ? m_hostPath : zavStr(file ? file : "");
}

// Touches no console, cvar or GL state: PlayVideo runs it on the reader
// thread. Warnings wait in m_loadWarning for ReportLoad.
bool zavMoviePlayer::OpenStreams() {
    if (!OpenInput()) {
        return false;
    }
    // The decoders FFmpeg runs to look into the streams refuse pictures larger
    // than the player shows, as the player's own decoder does.
    const unsigned streams = m_demuxer->nb_streams;
    AVDictionary **probeOptions =
        streams ? static_cast<AVDictionary **>(ffmpeg.av_calloc(streams, sizeof(AVDictionary *))) : nullptr;
    for (unsigned i = 0; probeOptions && i < streams; i++) {
        ffmpeg.av_dict_set_int(&probeOptions[i], "max_pixels", MaxPixels(), 0);
    }
    const int probed = ffmpeg.avformat_find_stream_info(m_demuxer, probeOptions);
    for (unsigned i = 0; probeOptions && i < streams; i++) {
        ffmpeg.av_dict_free(&probeOptions[i]);
    }
    ffmpeg.av_freep(&probeOptions);
    if (probed < 0) {
        LoadWarning("zavMoviePlayer::LoadVideo: Couldn't find stream info in %s\n", m_shownPath.c_str());
        return false;
    }
    // Skipped while FFmpeg looked into it: nothing more is made.
    if (m_stop) {
        return false;
    }

    m_videoStream = m_audioStream = -1;
    for (unsigned i = 0; i < m_demuxer->nb_streams; i++) {
        const AVMediaType type = m_demuxer->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && m_videoStream < 0) {
            m_videoStream = static_cast<int32_t>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && m_audioStream < 0) {
            m_audioStream = static_cast<int32_t>(i);
        }
    }
    if (m_videoStream < 0) {
        LoadWarning("zavMoviePlayer::LoadVideo: Couldn't find video stream in %s\n", m_shownPath.c_str());
        return false;
    }
    if (!SetupCodecContext(m_videoStream, &m_videoContext, &m_videoCodec) ||
        !SetupCodecContext(m_audioStream, &m_audioContext, &m_audioCodec)) {
        return false;
    }

    m_width = m_videoContext->width;
    m_height = m_videoContext->height;
    if (m_width <= 0 || m_height <= 0 || m_width > m_maxPictureSide || m_height > m_maxPictureSide) {
        LoadWarning("zavMoviePlayer::LoadVideo: Bad video size %ix%i in %s\n", m_width, m_height, m_shownPath.c_str());
        return false;
    }
    m_sampleRate = m_audioContext->sample_rate;
    m_audioChannels = m_audioContext->ch_layout.nb_channels;
    if (m_sampleRate <= 0 || m_sampleRate > 384000 || m_audioChannels <= 0 || m_audioChannels > 64) {
        LoadWarning("zavMoviePlayer::LoadVideo: Bad audio format (%i Hz, %i channels) in %s\n", m_sampleRate,
                    m_audioChannels, m_shownPath.c_str());
        return false;
    }
    // The sound stream plays mono or stereo: more channels keep the first two.
    m_outChannels = m_audioChannels > 2 ? 2 : m_audioChannels;

    const AVStream *video = m_demuxer->streams[m_videoStream];
    m_videoTimeBase = TimeBaseSeconds(video->time_base);
    m_audioTimeBase = TimeBaseSeconds(m_demuxer->streams[m_audioStream]->time_base);
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = video->r_frame_rate;
    }
    double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (!(fps > 0.0 && fps <= 1000.0)) {
        fps = 25.0;
    }
    m_frameDuration = 1.0 / fps;

    m_picture = static_cast<uint8_t *>(ffmpeg.av_calloc(static_cast<size_t>(m_width) * m_height, 3));
    m_audioBuffer = static_cast<uint8_t *>(ffmpeg.av_calloc(AUDIO_BUFFER_SIZE, 1));
    m_audioFrame = ffmpeg.av_frame_alloc();
    if (!m_picture || !m_audioBuffer || !m_audioFrame) {
        LoadWarning("zavMoviePlayer::LoadVideo: Out of memory for %s\n", m_shownPath.c_str());
        return false;
    }

    m_frameTime = ffmpeg.av_gettime();
    m_frameDelayMs = 1000.0 / fps;
    // In seconds, one picture before the start: the first picture waits one
    // picture's time like every other.
    m_lastPts = -m_frameDuration;
    return true;
}

bool zavMoviePlayer::OpenInput() {
    // Only a regular file: a FIFO or device would block the demuxer. A name the
    // resolver refused opens nothing.
    m_file = m_hostPath.IsEmpty() ? nullptr : zavHostOpen(m_hostPath.c_str(), "rb");
    struct stat st;
    m_fileSize = m_file && fstat(fileno(m_file), &st) == 0 ? st.st_size : 0;
    m_filePosition = 0;
    uint8_t *buffer = m_file ? static_cast<uint8_t *>(ffmpeg.av_malloc(IO_BUFFER_SIZE)) : nullptr;
    m_io = buffer ? ffmpeg.avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, this, ReadMovieFile, nullptr, SeekMovieFile)
                  : nullptr;
    const AVInputFormat *format = nullptr;
    if (!m_io || ffmpeg.av_probe_input_buffer2(m_io, &format, m_hostPath.c_str(), nullptr, 0, 0) < 0 || !format) {
        if (!m_io) {
            ffmpeg.av_freep(&buffer);
        }
        if (m_hostPath.IsEmpty()) {
            LoadWarning(
                "zavMoviePlayer::LoadVideo: Couldn't load %s: its name was refused (the warning before says "
                "why), so the movie is not played\n",
                m_shownPath.c_str());
            return false;
        }
        LoadWarning("zavMoviePlayer::LoadVideo: Couldn't load %s\n", m_shownPath.c_str());
        return false;
    }
    // Refused before its demuxer reads a line.
    if (!m_bAnyContainer && !IsMovieContainer(format->name)) {
        LoadWarning("zavMoviePlayer::LoadVideo: Couldn't load %s: its format (%s) is not AVI\n", m_shownPath.c_str(),
                    format->name);
        return false;
    }
    m_demuxer = ffmpeg.avformat_alloc_context();
    bool opened = false;
    if (m_demuxer) {
        m_demuxer->pb = m_io;
        m_demuxer->opaque = this;
        m_demuxer->io_open = RefuseOpen;
        // A skip key ends the opening and reading of a huge movie at once.
        m_demuxer->interrupt_callback.callback = Interrupt;
        m_demuxer->interrupt_callback.opaque = this;
        // No protocol either, for a nested demuxer that opens names its own way.
        AVDictionary *options = nullptr;
        ffmpeg.av_dict_set(&options, "protocol_whitelist", "none", 0);
        opened = ffmpeg.avformat_open_input(&m_demuxer, m_hostPath.c_str(), format, &options) == 0;
        ffmpeg.av_dict_free(&options);
    }
    if (!opened) {
        m_demuxer = nullptr;
        LoadWarning("zavMoviePlayer::LoadVideo: Couldn't load %s\n", m_shownPath.c_str());
        return false;
    }
    return true;
}

int zavMoviePlayer::ReadMovieFile(void *data, uint8_t *buffer, int size) {
    zavMoviePlayer *player = static_cast<zavMoviePlayer *>(data);
    if (player->m_stop) {
        return AVERROR_EXIT;
    }
    const int64_t left = player->m_fileSize - player->m_filePosition;
    if (left <= 0 || size <= 0) {
        return AVERROR_EOF;
    }
    const size_t want = static_cast<size_t>(left < size ? left : size);
    ssize_t got;
    do {
        got = pread(fileno(player->m_file), buffer, want, player->m_filePosition);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return got == 0 ? AVERROR_EOF : AVERROR(EIO);
    }
    player->m_filePosition += got;
    return static_cast<int>(got);
}

int64_t zavMoviePlayer::SeekMovieFile(void *data, int64_t offset, int whence) {
    zavMoviePlayer *player = static_cast<zavMoviePlayer *>(data);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return player->m_fileSize;
    }
    const int64_t from = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? player->m_filePosition
                         : whence == SEEK_END ? player->m_fileSize
                                              : -1;
    if (from < 0 || offset < -from || offset > player->m_fileSize - from) {
        return AVERROR(EINVAL);
    }
    player->m_filePosition = from + offset;
    return player->m_filePosition;
}

int zavMoviePlayer::RefuseOpen(AVFormatContext *demuxer, AVIOContext **io, const char *url, int, AVDictionary **) {
    *io = nullptr;
    // Nested demuxers share the opaque of the one the player made.
    zavMoviePlayer *player = demuxer ? static_cast<zavMoviePlayer *>(demuxer->opaque) : nullptr;
    if (player) {
        player->m_refusedOpens++;
        // The name is the file's data: cut short.
        player->LoadWarning("zavMoviePlayer::LoadVideo: %s asks for another file (%.64s), which is refused\n",
                            player->m_shownPath.c_str(), url ? url : "");
    }
    return AVERROR(EPERM);
}

bool zavMoviePlayer::LoadVideo(const char *file) { return OpenMovie(file) && CreatePictureTexture(); }

bool zavMoviePlayer::CreatePictureTexture() {
    zavRHITexture *texture = rhiState->CreateTexture(m_picture, RHI_WRAP_CLAMP, RHI_FILTER_LINEAR, RHI_PF_RGB,
                                                     RHI_IF_RGB8, m_width, m_height);
    if (texture != m_texture) {
        if (m_texture) {
            m_texture->Release();
        }
        m_texture = texture;
        if (m_texture) {
            m_texture->AddRef();
        }
    }
    return m_texture != nullptr;
}

// ---------------------------------------------------------------------------
// Reader thread

bool zavMoviePlayer::Account(size_t bytes) {
    if (m_bOverLimit || bytes > m_memoryLimit || m_memoryUsed > m_memoryLimit - bytes) {
        m_bOverLimit = true;
        return false;
    }
    m_memoryUsed += bytes;
    return true;
}

void zavMoviePlayer::ReadMovie() {
    m_thread = threadSys->CreateThread("ffmpeg_thread", this, ReadThreadEntry, 0);
    if (m_thread) {
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    } else {
        ReadThread();
    }
    // Prints are for the main thread.
    ReportLoad();
}

void zavMoviePlayer::Preload(const char *file) {
    PrepareLoad(file);
    m_loadDone = false;
    m_bLoadOk = false;
    m_thread = threadSys->CreateThread("ffmpeg_thread", this, PreloadThreadEntry, 0);
    // Without a thread PlayVideo loads it as it always has.
    m_preloadFile = m_thread ? (file ? file : "") : "";
}

void zavMoviePlayer::CancelPreload() {
    if (m_preloadFile.IsEmpty()) {
        return;
    }
    m_preloadFile.Clear();
    m_stop = true;
    threadSys->WaitThread(m_thread, nullptr);
    m_thread = nullptr;
    // A movie that is not played has nothing to warn about.
    m_loadWarning.clear();
    ffmpeg.TakeMessages(nullptr);
    Close();
}

int zavMoviePlayer::PreloadThreadEntry(void *data) {
    zavMoviePlayer *player = static_cast<zavMoviePlayer *>(data);
    // Without the libraries PlayVideo warns and shows nothing.
    if (!ffmpeg.Load()) {
        player->m_loadDone = true;
        return 0;
    }
    return LoadThreadEntry(data);
}

bool zavMoviePlayer::LoadAnsweringKeys(const char *file) {
    // A preload of this file goes on where it is; anything else is loaded now.
    const bool preloaded = !m_preloadFile.IsEmpty() && std::strcmp(m_preloadFile.c_str(), file ? file : "") == 0;
    if (preloaded) {
        m_preloadFile.Clear();
    } else {
        // Cancels a preload of another file first.
        PrepareLoad(file);
        m_loadDone = false;
        m_bLoadOk = false;
    }
    // What the player types while the movie loads: the game's again when
    // nothing is shown (no movie, or a skip), so keys typed as the window
    // appears are not lost to a movie that never plays.
    // A key that skipped a movie that is there is consumed with what came
    // before it; with no movie, a skip key is the game's like any other.
    struct stat st;
    const bool present = stat(m_hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    zavEventQueue typed(TYPED_CAPACITY);
    zavEventQueue afterSkip(TYPED_CAPACITY);
    if (!preloaded) {
        m_thread = threadSys->CreateThread("ffmpeg_thread", this, LoadThreadEntry, 0);
    }
    if (m_thread) {
        // The keys are read at least once, however fast the load: a key
        // pressed while it ran is answered before a picture is made.
        bool done = false;
        do {
            done = m_loadDone;
            if (!m_stop) {
                PollSkipKeys(&typed, &afterSkip);
            }
            if (!done) {
                timerSys->Sleep(1);
            }
        } while (!done);
        threadSys->WaitThread(m_thread, nullptr);
        m_thread = nullptr;
    } else {
        LoadThreadEntry(this);
    }
    ReportLoad();
    if (!m_bLoadOk || m_stop) {
        zavEventQueue &back = present && m_stop ? afterSkip : typed;
        gameEvent_s ev;
        zavEventTime when;
        while (back.Read(ev, when)) {
            Session_PostEvent(session.m_eventQueue, ev, when);
        }
    }
    return m_bLoadOk;
}

int zavMoviePlayer::LoadThreadEntry(void *data) {
    zavMoviePlayer *player = static_cast<zavMoviePlayer *>(data);
    player->m_bLoadOk = player->OpenStreams();
    if (player->m_bLoadOk && !player->m_stop) {
        player->ReadThread();
    }
    player->m_loadDone = true;
    return 0;
}

int zavMoviePlayer::ReadThreadEntry(void *data) { return static_cast<zavMoviePlayer *>(data)->ReadThread(); }

int zavMoviePlayer::ReadThread() {
    AVPacket *packet = ffmpeg.av_packet_alloc();
    while (packet && !m_bOverLimit && !m_stop && ffmpeg.av_read_frame(m_demuxer, packet) >= 0) {
        if (packet->stream_index == m_videoStream) {
            if (!Account(static_cast<size_t>(packet->size) + PACKET_OVERHEAD) || !m_videoQueue->Put(packet)) {
                m_bOverLimit = true;
            }
        } else if (packet->stream_index == m_audioStream) {
            DecodeAudioPacket(packet);
        }
        ffmpeg.av_packet_unref(packet);
    }
    ffmpeg.av_packet_free(&packet);
    if (!m_bOverLimit) {
        DecodeAudioPacket(nullptr);
    }
    m_videoQueue->Put(nullptr);
    m_audioQueue->Put(nullptr);
    return 0;
}

void zavMoviePlayer::DecodeAudioPacket(AVPacket *packet) {
    // A packet the decoder refuses is dropped; what it already holds still comes out.
    ffmpeg.avcodec_send_packet(m_audioContext, packet);
    while (!m_bOverLimit && ffmpeg.avcodec_receive_frame(m_audioContext, m_audioFrame) == 0) {
        QueueAudioFrame(m_audioFrame);
        ffmpeg.av_frame_unref(m_audioFrame);
    }
}

void zavMoviePlayer::QueueAudioFrame(const AVFrame *frame) {
    const int channels = frame->ch_layout.nb_channels;
    const int n = frame->nb_samples;
    // A frame whose layout changed mid-stream cannot join the others.
    if (n <= 0 || channels != m_audioChannels || !frame->extended_data) {
        return;
    }
    if (!m_bAudioStartSet) {
        m_bAudioStartSet = true;
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double start = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * m_audioTimeBase : 0.0;
        m_audioStart = std::isfinite(start) && start > 0.0 && start < 86400.0 ? start : 0.0;
    }
    m_audioClock += static_cast<double>(n) / m_sampleRate;

    const int frameBytes = m_outChannels * 2;
    const int slice = AUDIO_BUFFER_SIZE / frameBytes;
    int16_t *out = reinterpret_cast<int16_t *>(m_audioBuffer);
    for (int first = 0; first < n && !m_bOverLimit; first += slice) {
        const int count = n - first < slice ? n - first : slice;
        if (!ConvertAudioSamples(frame->extended_data, frame->format, channels, m_outChannels, first, count, out)) {
            m_bBadSampleFormat = true;
            return;
        }
        QueueAudioSamples(m_audioBuffer, count * frameBytes);
    }
}

bool zavMoviePlayer::ConvertAudioSamples(const uint8_t *const *planes, int format, int inChannels, int outChannels,
                                         int first, int count, int16_t *out) {
    if (!planes || inChannels <= 0 || outChannels <= 0 || outChannels > inChannels || first < 0 || count < 0 ||
        !ffmpeg.Load()) {
        return false;
    }
    // A number the enumeration does not hold is no format at all: it must not
    // become one.
    if (format <= AV_SAMPLE_FMT_NONE || format >= AV_SAMPLE_FMT_NB) {
        return false;
    }
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(format);
    const bool planar = ffmpeg.av_sample_fmt_is_planar(fmt) != 0;
    const int bytes = ffmpeg.av_get_bytes_per_sample(fmt);
    if (bytes <= 0) {
        return false;
    }
    for (int c = 0; c < (planar ? outChannels : 1); c++) {
        if (!planes[c]) {
            return false;
        }
    }
    for (int i = 0; i < count; i++) {
        const size_t s = static_cast<size_t>(first) + i;
        for (int c = 0; c < outChannels; c++) {
            const uint8_t *p = planar ? planes[c] + s * bytes : planes[0] + (s * inChannels + c) * bytes;
            int16_t v = 0;
            switch (ffmpeg.av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_U8:
                    v = static_cast<int16_t>((p[0] - 128) * 256);
                    break;
                case AV_SAMPLE_FMT_S16: {
                    int16_t x;
                    std::memcpy(&x, p, 2);
                    v = x;
                    break;
                }
                case AV_SAMPLE_FMT_S32: {
                    int32_t x;
                    std::memcpy(&x, p, 4);
                    v = static_cast<int16_t>(x >> 16);
                    break;
                }
                case AV_SAMPLE_FMT_S64: {
                    int64_t x;
                    std::memcpy(&x, p, 8);
                    v = static_cast<int16_t>(x >> 48);
                    break;
                }
                case AV_SAMPLE_FMT_FLT: {
                    float x;
                    std::memcpy(&x, p, 4);
                    v = Sound_FloatToS16(x);
                    break;
                }
                case AV_SAMPLE_FMT_DBL: {
                    double x;
                    std::memcpy(&x, p, 8);
                    v = Sound_FloatToS16(x);
                    break;
                }
                default:
                    return false;
            }
            *out++ = v;
        }
    }
    return true;
}

// The list only grows at its tail, where the one partly filled chunk is.
void zavMoviePlayer::QueueAudioSamples(const uint8_t *data, int bytes) {
    threadSys->LockMutex(m_chunkMutex, false);
    const double bytesPerSecond = static_cast<double>(m_sampleRate) * m_outChannels * 2;
    while (bytes > 0) {
        zavMovieAudioChunk *chunk = m_chunkTail;
        if (!chunk || chunk->filled >= zavMovieAudioChunk::SIZE) {
            if (!Account(sizeof(zavMovieAudioChunk))) {
                break;
            }
            chunk = static_cast<zavMovieAudioChunk *>(std::malloc(sizeof(zavMovieAudioChunk)));
            if (!chunk) {
                m_bOverLimit = true;
                break;
            }
            chunk->filled = 0;
            chunk->readPosition = 0;
            chunk->next = nullptr;
            if (m_chunkTail) {
                m_chunkTail->next = chunk;
            } else {
                m_chunks = chunk;
            }
            m_chunkTail = chunk;
        }
        const int room = zavMovieAudioChunk::SIZE - chunk->filled;
        const int take = bytes < room ? bytes : room;
        std::memcpy(chunk->data + chunk->filled, data, static_cast<size_t>(take));
        chunk->filled += take;
        data += take;
        bytes -= take;
        m_queuedAudioBytes += static_cast<uint64_t>(take);
        chunk->pts = m_audioStart + static_cast<double>(m_queuedAudioBytes) / bytesPerSecond;
    }
    threadSys->UnlockMutex(m_chunkMutex);
}

const uint8_t *zavMoviePlayer::TakeAudioChunk(double *pts, bool *chunkDone) {
    threadSys->LockMutex(m_chunkMutex, false);
    const uint8_t *result = nullptr;
    *chunkDone = false;
    *pts = 0.0;
    zavMovieAudioChunk *chunk = m_chunks;
    if (chunk) {
        const int left = chunk->filled - chunk->readPosition;
        const int take = left < 0 ? 0 : (left > zavMovieAudioChunk::SIZE ? zavMovieAudioChunk::SIZE : left);
        std::memcpy(m_handOut, chunk->data + chunk->readPosition, static_cast<size_t>(take));
        // The last chunk's tail plays as silence.
        std::memset(m_handOut + take, 0, static_cast<size_t>(zavMovieAudioChunk::SIZE - take));
        chunk->readPosition += zavMovieAudioChunk::SIZE;
        *pts = chunk->pts;
        result = m_handOut;
        if (chunk->readPosition >= chunk->filled) {
            m_chunks = chunk->next;
            if (!m_chunks) {
                m_chunkTail = nullptr;
            }
            std::free(chunk);
            *chunkDone = true;
        }
    }
    threadSys->UnlockMutex(m_chunkMutex);
    return result;
}

const void *zavMoviePlayer::GetAudioBuffer(bool *finished) {
    m_audioPulled = true;
    *finished = false;
    // Held until the first picture has moved the video clock (or there is none).
    if (m_audioPtsClock > 0.0 && m_videoClock <= 0.0 && !m_videoDone) {
        return nullptr;
    }
    if (!m_audioQueue || m_stop || m_timerClock) {
        return nullptr;
    }
    double pts = 0.0;
    bool chunkDone = false;
    const uint8_t *block = TakeAudioChunk(&pts, &chunkDone);
    if (!block) {
        m_audioDone = true;
        *finished = true;
        return nullptr;
    }
    m_audioDone = false;
    if (chunkDone) {
        m_audioPtsClock = pts;
    }
    return block;
}

bool zavMoviePlayer::IsAudioClockZero() { return m_audioPtsClock <= 0.0; }

void zavMoviePlayer::FreeAudioChunks() {
    if (m_chunkMutex) {
        threadSys->FreeMutex(m_chunkMutex);
        m_chunkMutex = nullptr;
    }
    while (m_chunks) {
        zavMovieAudioChunk *c = m_chunks;
        m_chunks = c->next;
        std::free(c);
    }
    m_chunkTail = nullptr;
}

// Also undoes a load that failed part way.
void zavMoviePlayer::Close() {
    // What FFmpeg said while the pictures decoded, under the movie's name.
    ReportLibraryMessages();
    if (m_bOpen) {
        soundSystem->StopMovieAudio();
    }
    if (m_bAudioSourceSet) {
        soundSystem->SetMovieAudioSource(nullptr);
        m_bAudioSourceSet = false;
    }
    zavPacketQueue::Free(m_videoQueue);
    zavPacketQueue::Free(m_audioQueue);
    FreeAudioChunks();
    // Nothing of FFmpeg's was made before its libraries were there.
    if (ffmpeg.Loaded()) {
        ffmpeg.av_freep(&m_picture);
        ffmpeg.av_freep(&m_audioBuffer);
        ffmpeg.av_frame_free(&m_audioFrame);
        ffmpeg.avcodec_free_context(&m_videoContext);
        ffmpeg.avcodec_free_context(&m_audioContext);
        ffmpeg.avformat_close_input(&m_demuxer);
        // The demuxer leaves the player's own reader alone; its buffer may
        // have been replaced meanwhile.
        if (m_io) {
            ffmpeg.av_freep(&m_io->buffer);
            ffmpeg.avio_context_free(&m_io);
        }
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_videoCodec = m_audioCodec = nullptr;
    if (m_texture) {
        m_texture->Release();
        m_texture = nullptr;
    }
    m_thread = nullptr;
    m_bOpen = false;
}
