// Preloaded into the program by the start-up benchmark: at the first buffer
// swap it writes the monotonic clock to the descriptor named by
// ZAV_FIRST_SWAP_FD, then a digest of the picture swapped in (its pixels read
// back first), and ends the process, so that start-up is timed from outside,
// from exec to the first frame a player sees, the same way for any build of
// the program; the digest tells the runner which picture that frame was (the
// movie's, or the loading screen's when the movie did not play).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

struct SDL_Window;

namespace {

double Seconds(const timespec &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

// FNV-1a over the frame's pixels; 0 when they could not be read. The frame
// is finished first (work the swap would do), and the read and the sum after
// it are not the program's: their seconds go to *spent.
uint64_t FrameDigest(SDL_Window *window, double *spent) {
    using ProcAddress = void *(*)(const char *);
    using DrawableSize = void (*)(SDL_Window *, int *, int *);
    using Finish = void (*)();
    using ReadBuffer = void (*)(unsigned);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void *);
    const auto proc = reinterpret_cast<ProcAddress>(dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress"));
    const auto size = reinterpret_cast<DrawableSize>(dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize"));
    if (proc == nullptr || size == nullptr) {
        return 0;
    }
    const auto finish = reinterpret_cast<Finish>(proc("glFinish"));
    const auto readBuffer = reinterpret_cast<ReadBuffer>(proc("glReadBuffer"));
    const auto readPixels = reinterpret_cast<ReadPixels>(proc("glReadPixels"));
    int w = 0, h = 0;
    size(window, &w, &h);
    if (finish == nullptr || readBuffer == nullptr || readPixels == nullptr || w <= 0 || h <= 0) {
        return 0;
    }
    finish();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    constexpr unsigned GL_BACK = 0x0405, GL_RGBA = 0x1908, GL_UNSIGNED_BYTE = 0x1401;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    readBuffer(GL_BACK);
    readPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t digest = 14695981039346656037ull;
    for (const uint8_t b : pixels) {
        digest = (digest ^ b) * 1099511628211ull;
    }
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    *spent = Seconds(end) - Seconds(start);
    return digest;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window *window) {
    using Swap = void (*)(SDL_Window *);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    // The picture the swap shows, read back before it.
    double spent = 0.0;
    const uint64_t digest = FrameDigest(window, &spent);
    if (real != nullptr) {
        real(window);
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The clock as if the read had not been.
    const double stamp = Seconds(now) - spent;
    now.tv_sec = static_cast<time_t>(stamp);
    now.tv_nsec = static_cast<long>((stamp - static_cast<double>(now.tv_sec)) * 1e9);
    const char *fd = std::getenv("ZAV_FIRST_SWAP_FD");
    if (fd != nullptr) {
        const ssize_t written = write(std::atoi(fd), &now, sizeof(now));
        const ssize_t more = write(std::atoi(fd), &digest, sizeof(digest));
        (void)written;
        (void)more;
    }
    // Nothing after the first frame is timed: no shutdown, no configuration written.
    _exit(0);
}
