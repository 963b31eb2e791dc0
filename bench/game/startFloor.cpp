// What the platform alone takes to a first frame, the floor under the
// program's start-up: SDL's video, an OpenAL device and context, an OpenGL
// window of the program's size and context, one clear and the first swap.
// Run by the start-up benchmark (--startup_floor) as the program is.
#include <AL/alc.h>
#include <SDL.h>
#include <SDL_opengl.h>

int main(int, char **) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        return 1;
    }
    ALCdevice *device = alcOpenDevice(nullptr);
    ALCcontext *context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (context != nullptr) {
        alcMakeContextCurrent(context);
    }
    SDL_Window *window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, gl);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    return 0;
}
