// Preloaded into the program by the start-up benchmark: at the first buffer
// swap it writes the monotonic clock to the descriptor named by
// ZAV_FIRST_SWAP_FD and ends the process, so that start-up is timed from
// outside, from exec to the first frame a player sees, the same way for any
// build of the program.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

struct SDL_Window;

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window *window) {
    using Swap = void (*)(SDL_Window *);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real != nullptr) {
        real(window);
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *fd = std::getenv("ZAV_FIRST_SWAP_FD");
    if (fd != nullptr) {
        const ssize_t written = write(std::atoi(fd), &now, sizeof(now));
        (void)written;
    }
    // Nothing after the first frame is timed: no shutdown, no configuration written.
    _exit(0);
}
