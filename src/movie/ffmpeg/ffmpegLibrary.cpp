#include "movie/ffmpeg/ffmpegLibrary.h"

#include <dlfcn.h>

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
    // FFmpeg registers its formats itself; only its chatter is kept down.
    av_log_set_level(AV_LOG_ERROR);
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
