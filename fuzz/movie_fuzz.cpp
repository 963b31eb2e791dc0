// Movies: the bytes are written to a file under a scratch base path, then
// opened, demultiplexed, their sound decoded and their pictures decoded as the
// player does, without a display. Bounded: small pictures, a few megabytes of
// memory, at most a few hundred pictures; the sound is pulled to its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/cvar.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"
#include "movie/moviePlayer.h"
#include "support/scratchDir.h"

namespace {

class FuzzPlayer : public zavMoviePlayer {
public:
    ~FuzzPlayer() override { Close(); }

    void Run(const char *file) {
        SetMemoryLimit(size_t(8) << 20);
        SetPictureLimit(256);
        if (OpenMovie(file)) {
            ReadMovie();
            StartClocks();
            // Every picture as fast as it decodes, the sound counted as over.
            m_audioDone = true;
            m_audioPtsClock = 1e9;
            for (int calls = 0; calls < 400 && !m_videoDone; calls++) {
                DecodeVideo();
            }
            // Every chunk of sound, as the sound stream takes them.
            m_timerClock = false;
            m_audioPtsClock = 1.0;
            m_videoClock = 1.0;
            bool finished = false;
            for (int i = 0; i < 100000 && !finished; i++) {
                const void *block = GetAudioBuffer(&finished);
                if (block == nullptr && !finished) {
                    __builtin_trap();  // with the sound over, only its end gives no chunk
                }
            }
            if (!finished || m_memoryUsed > m_memoryLimit) {
                __builtin_trap();
            }
        }
        Close();
    }
};

FuzzPlayer s_player;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    static std::string base;
    if (base.empty()) {
        // Removed when the run ends.
        static zavScratchDir *dir = new zavScratchDir("zavfuzzmovie");
        base = dir->Made() ? dir->Path() : "/tmp";
        zf_basepath.Set(base.c_str());
    }
    if (size > 1 << 20) {
        return 0;
    }
    const std::string path = base + "/fuzz.avi";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    if (size) {
        std::fwrite(data, 1, size, f);
    }
    std::fclose(f);
    try {
        s_player.Run("fuzz.avi");
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // outside data never ends the program
    }
    return 0;
}
