#include "movie/ffmpeg/ffmpegLibrary.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

#define ZAV_FFMPEG_SONAME(lib, major) "lib" #lib ".so." ZAV_FFMPEG_STRINGIFY(major)
#define ZAV_FFMPEG_STRINGIFY(x) ZAV_FFMPEG_STRINGIFY2(x)
#define ZAV_FFMPEG_STRINGIFY2(x) #x

// The sonames of the headers built against: the structures the player reads
// are laid out as those versions lay them out.
const char *const DEFAULT_NAMES[zavFFmpegLibrary::LIBRARIES] = {
    ZAV_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
    ZAV_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    ZAV_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
};

void LogToGame(void *context, int level, const char *format, va_list args) {
    ffmpeg.AddMessage(context, level, format, args);
}

}  // namespace

zavFFmpegLibrary ffmpeg;

bool zavFFmpegLibrary::Load() {
    if (m_state.load(std::memory_order_acquire) == LOADED) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return LoadLocked();
}

bool zavFFmpegLibrary::LoadLocked() {
    const int state = m_state.load(std::memory_order_acquire);
    if (state != NOT_TRIED) {
        return state == LOADED;
    }
    void *handles[LIBRARIES] = {};
    auto fail = [&](const std::string &what) {
        m_missing = what;
        // Nothing of a half-done load is kept.
        for (void *h : handles) {
            if (h != nullptr) {
                dlclose(h);
            }
        }
        m_state.store(FAILED, std::memory_order_release);
        return false;
    };
    for (int i = 0; i < LIBRARIES; i++) {
        const char *name = LibraryName(i);
        // Local: nothing else in the program may bind to FFmpeg's symbols.
        handles[i] = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char *error = dlerror();
            // dlerror names the file and why.
            return fail(error != nullptr ? error : std::string(name) + ": not found");
        }
    }
#define ZAV_FFMPEG_RESOLVE(library, function)                                            \
    function = reinterpret_cast<decltype(function)>(dlsym(handles[library], #function)); \
    if (function == nullptr) {                                                           \
        return fail(std::string(#function) + " in " + LibraryName(library));             \
    }
    ZAV_FFMPEG_FUNCTIONS(ZAV_FFMPEG_RESOLVE)
#undef ZAV_FFMPEG_RESOLVE
    // FFmpeg registers its formats itself; only its chatter is kept down, and
    // what is left goes to the game's log, never straight to stderr.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(LogToGame);
    m_missing.clear();
    m_state.store(LOADED, std::memory_order_release);
    return true;
}

zavStr zavFFmpegLibrary::Missing() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return zavStr(m_missing.c_str());
}

const char *zavFFmpegLibrary::LibraryName(int index) const {
    return m_names[index] != nullptr ? m_names[index] : DEFAULT_NAMES[index];
}

void zavFFmpegLibrary::SetLibraryName(int index, const char *name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= LIBRARIES || m_state.load() == LOADED) {
        return;
    }
    m_names[index] = name;
    m_state.store(NOT_TRIED);
}

void zavFFmpegLibrary::AddMessage(void *context, int level, const char *format, va_list args) {
    // The level's low byte: the bits above it carry a colour for FFmpeg's own tools.
    if ((level & 0xff) > AV_LOG_ERROR || format == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_messageMutex);
    char line[1024];
    av_log_format_line(context, level, format, args, line, sizeof(line), &m_printPrefix);
    // A message may come in pieces; a line is kept once it ends, or once it
    // is longer than a line may be.
    m_partial += line;
    for (;;) {
        size_t end = m_partial.find('\n');
        if (end == std::string::npos && m_partial.size() <= sizeof(line)) {
            break;
        }
        end = std::min(end, m_partial.size());
        if (m_messages.size() < MAX_MESSAGES) {
            m_messages.push_back(m_partial.substr(0, end));
        } else {
            m_dropped++;
        }
        m_partial.erase(0, end + 1);
    }
}

std::vector<std::string> zavFFmpegLibrary::TakeMessages(int *dropped) {
    std::lock_guard<std::mutex> lock(m_messageMutex);
    std::vector<std::string> taken;
    taken.swap(m_messages);
    if (dropped != nullptr) {
        *dropped = m_dropped;
    }
    m_dropped = 0;
    return taken;
}
