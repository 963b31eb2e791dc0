// FFmpeg's libraries, opened when a movie first plays rather than when the
// program starts: they bring over a hundred shared libraries of their own,
// which a start that shows no movie would load for nothing. Every FFmpeg
// function the player calls goes through the one table here.
//
//   if (!ffmpeg.Load()) { sys->Warning("... %s", ffmpeg.Missing().c_str()); return; }
//   AVFrame *frame = ffmpeg.av_frame_alloc();
//
// A library or function that cannot be found leaves the table unloaded and
// says which one; the player then skips its movies. Loaded, the libraries stay
// for the life of the process. FFmpeg's own messages never reach stderr: its
// errors wait, formatted, for the player to print them through the log.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "framework/str.h"

// X(library, function): library 0 is libavutil, 1 libavcodec, 2 libavformat.
#define ZAV_FFMPEG_FUNCTIONS(X)         \
    X(0, av_calloc)                     \
    X(0, av_dict_free)                  \
    X(0, av_dict_set)                   \
    X(0, av_dict_set_int)               \
    X(0, av_frame_alloc)                \
    X(0, av_frame_free)                 \
    X(0, av_frame_move_ref)             \
    X(0, av_frame_unref)                \
    X(0, av_freep)                      \
    X(0, av_get_bytes_per_sample)       \
    X(0, av_get_packed_sample_fmt)      \
    X(0, av_get_pix_fmt_name)           \
    X(0, av_gettime)                    \
    X(0, av_log_format_line)            \
    X(0, av_log_set_callback)           \
    X(0, av_log_set_level)              \
    X(0, av_malloc)                     \
    X(0, av_pix_fmt_desc_get)           \
    X(0, av_sample_fmt_is_planar)       \
    X(1, av_packet_alloc)               \
    X(1, av_packet_free)                \
    X(1, av_packet_move_ref)            \
    X(1, av_packet_unref)               \
    X(1, avcodec_alloc_context3)        \
    X(1, avcodec_find_decoder)          \
    X(1, avcodec_free_context)          \
    X(1, avcodec_get_name)              \
    X(1, avcodec_open2)                 \
    X(1, avcodec_parameters_to_context) \
    X(1, avcodec_receive_frame)         \
    X(1, avcodec_send_packet)           \
    X(2, av_probe_input_buffer2)        \
    X(2, av_read_frame)                 \
    X(2, avformat_alloc_context)        \
    X(2, avformat_close_input)          \
    X(2, avformat_find_stream_info)     \
    X(2, avformat_open_input)           \
    X(2, avio_alloc_context)            \
    X(2, avio_context_free)

class zavFFmpegLibrary {
public:
    static constexpr int LIBRARIES = 3;

    // Opens the libraries and finds every function, once; true when all are
    // there. Safe on any thread.
    bool Load();
    bool Loaded() const { return m_state.load(std::memory_order_acquire) == LOADED; }
    // What a failed Load could not find (a library or a function), "" otherwise.
    zavStr Missing();
    // The file name library `index` is opened by (its soname, by default that
    // of the headers built against).
    const char *LibraryName(int index) const;
    // The most of FFmpeg's messages kept between two TakeMessages.
    static constexpr int MAX_MESSAGES = 16;
    // FFmpeg's messages of errors (warnings and chatter are dropped) since the
    // last call, from whatever thread it ran on, a line each; dropped gets how
    // many more came. For the main thread to print.
    std::vector<std::string> TakeMessages(int *dropped);  // filled on the worker thread
    // What FFmpeg's log callback does with one message.
    void AddMessage(void *context, int level, const char *format, va_list args);
    // Tests only: opens library `index` by another name (null: the default).
    // Forgets a failed load; after a successful one it changes nothing.
    void SetLibraryName(int index, const char *name);

#define ZAV_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    ZAV_FFMPEG_FUNCTIONS(ZAV_FFMPEG_POINTER)
#undef ZAV_FFMPEG_POINTER

private:
    enum State { NOT_TRIED, LOADED, FAILED };
    bool LoadLocked();

    std::atomic<int> m_state{NOT_TRIED};
    std::mutex m_mutex;
    const char *m_names[LIBRARIES] = {};
    std::string m_missing;  // Load may run on a worker thread
    // FFmpeg calls its log on the reader thread and the main thread.
    std::mutex m_messageMutex;
    std::vector<std::string> m_messages;  // filled on the worker thread
    std::string m_partial;                // a line not ended yet, from the worker thread
    int m_printPrefix = 1;
    int m_dropped = 0;
};

extern zavFFmpegLibrary ffmpeg;
