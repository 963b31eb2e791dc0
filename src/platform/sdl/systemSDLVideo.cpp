// The game window, its OpenGL context and the display modes.
#include <SDL.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/input.h"
#include "platform/sdl/systemSDL.h"

namespace {

const char *const WINDOW_TITLE = "Halvo EX - Version Date: " __DATE__;

// Mesa's software rasterizer, in the "dri" folder beside the GL library
// unless LIBGL_DRIVERS_PATH names another, as Mesa looks for it.
const char *const SOFTWARE_GL_DRIVER = "swrast_dri.so";

// Whether the GL driver will be Mesa's software rasterizer: asked for, or no
// GPU device that another driver could use.
bool SoftwareGL() {
    const char *forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced != nullptr && forced[0] != '\0' && std::strcmp(forced, "0") != 0) {
        return true;
    }
    return access("/dev/dri", F_OK) != 0;
}

// The folder of the drivers Mesa searches first; "" when it is the GL
// library's own "dri".
std::string GLDriverFolder() {
    const char *path = std::getenv("LIBGL_DRIVERS_PATH");
    if (path == nullptr || path[0] == '\0') {
        return "";
    }
    const char *end = std::strchr(path, ':');
    return end != nullptr ? std::string(path, end) : std::string(path);
}

// EGL and GL as the warm-up calls them, opened by name: the program links
// neither, and the context of its own needs no window (Mesa's surfaceless
// platform).
const char *const EGL_LIBRARY = "libEGL.so.1";
constexpr int32_t EGL_EXTENSIONS = 0x3055;
constexpr unsigned EGL_PLATFORM_SURFACELESS_MESA = 0x31DD;
constexpr unsigned EGL_OPENGL_API = 0x30A2;
constexpr unsigned GL_FRAGMENT_SHADER = 0x8B30;

// The smallest shader: what the compile sets up the first time is the same
// for any (its built-in functions, about a sixth of the start's main thread).
const char *const WARM_UP_SHADER = "void main() { gl_FragColor = vec4(1.0); }\n";

struct eglCalls_s {
    void *(*getProcAddress)(const char *);
    const char *(*queryString)(void *, int32_t);
    unsigned (*initialize)(void *, int32_t *, int32_t *);
    unsigned (*bindAPI)(unsigned);
    void *(*createContext)(void *, void *, void *, const int32_t *);
    unsigned (*makeCurrent)(void *, void *, void *, void *);
    unsigned (*destroyContext)(void *, void *);
    unsigned (*terminate)(void *);
    unsigned (*releaseThread)();
};

// False when the library lacks one of them.
bool FindEGLCalls(void *library, eglCalls_s &calls) {
    auto find = [library](auto &call, const char *name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        return call != nullptr;
    };
    return find(calls.getProcAddress, "eglGetProcAddress") && find(calls.queryString, "eglQueryString") &&
           find(calls.initialize, "eglInitialize") && find(calls.bindAPI, "eglBindAPI") &&
           find(calls.createContext, "eglCreateContext") && find(calls.makeCurrent, "eglMakeCurrent") &&
           find(calls.destroyContext, "eglDestroyContext") && find(calls.terminate, "eglTerminate") &&
           find(calls.releaseThread, "eglReleaseThread");
}

// One shader compiled on the context current on this thread; false when
// the GL calls are missing.
bool CompileWarmUpShader(const eglCalls_s &egl) {
    using CreateShader = unsigned (*)(unsigned);
    using ShaderSource = void (*)(unsigned, int, const char *const *, const int *);
    using CompileShader = void (*)(unsigned);
    using DeleteShader = void (*)(unsigned);
    const auto create = reinterpret_cast<CreateShader>(egl.getProcAddress("glCreateShader"));
    const auto source = reinterpret_cast<ShaderSource>(egl.getProcAddress("glShaderSource"));
    const auto compile = reinterpret_cast<CompileShader>(egl.getProcAddress("glCompileShader"));
    const auto remove = reinterpret_cast<DeleteShader>(egl.getProcAddress("glDeleteShader"));
    if (create == nullptr || source == nullptr || compile == nullptr || remove == nullptr) {
        return false;
    }
    const unsigned shader = create(GL_FRAGMENT_SHADER);
    if (shader == 0) {
        return false;
    }
    source(shader, 1, &WARM_UP_SHADER, nullptr);
    compile(shader);
    remove(shader);
    return true;
}

}  // namespace

void zavSystemSDL::StartGLDriverLoad() {
    if (m_glDriverLoad.Pending() || m_glDriverLibraries[0] != nullptr || !SoftwareGL()) {
        return;
    }
    // SDL's GL library for this video driver: GLX on X11, EGL elsewhere.
    const char *video = SDL_GetCurrentVideoDriver();
    if (video == nullptr || std::strcmp(video, "dummy") == 0) {
        return;
    }
    m_glLibrary = std::strcmp(video, "x11") == 0 ? "libGL.so.1" : "libEGL.so.1";
    m_glDriverFolder = GLDriverFolder();
    m_glDriverLoad.Start("gl_driver_load", LoadGLDriver, this, ZAV_STEP_SILENT);
    // Its EGL library waits for the driver's load on the dynamic loader's
    // lock, then the set-up runs beside the game's start.
    StartGLWarmUp();
}

const char *zavSystemSDL::LoadGLDriver(void *self) {
    zavSystemSDL *s = static_cast<zavSystemSDL *>(self);
    // As Mesa and SDL open them, so their own opening finds them loaded.
    void *gl = dlopen(s->m_glLibrary, RTLD_NOW | RTLD_LOCAL);
    if (gl == nullptr) {
        return nullptr;
    }
    s->m_glDriverLibraries[0] = gl;
    std::string folder = s->m_glDriverFolder;
    if (folder.empty()) {
        char origin[PATH_MAX] = {};
        if (dlinfo(gl, RTLD_DI_ORIGIN, origin) != 0) {
            return nullptr;
        }
        folder = std::string(origin) + "/dri";
    }
    // Not there (another driver's system): nothing is loaded ahead.
    s->m_glDriverLibraries[1] = dlopen((folder + "/" + SOFTWARE_GL_DRIVER).c_str(), RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

void zavSystemSDL::FinishGLDriverLoad() { m_glDriverLoad.Finish(); }

void zavSystemSDL::StartGLWarmUp() {
    // Only where the driver is loaded ahead: a software GL.
    if (m_glWarmUp.Pending() || m_eglDisplay != nullptr || !m_glDriverLoad.Pending()) {
        return;
    }
    m_glWarmUp.Start("gl_compiler_warm_up", WarmUpGLCompiler, this, ZAV_STEP_SILENT);
}

const char *zavSystemSDL::WarmUpGLCompiler(void *self) {
    zavSystemSDL *s = static_cast<zavSystemSDL *>(self);
    void *library = dlopen(EGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    s->m_eglLibrary = library;
    eglCalls_s egl = {};
    if (!FindEGLCalls(library, egl)) {
        return nullptr;
    }
    const char *extensions = egl.queryString(nullptr, EGL_EXTENSIONS);
    using PlatformDisplay = void *(*)(unsigned, void *, const int32_t *);
    const auto platformDisplay = reinterpret_cast<PlatformDisplay>(egl.getProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr ||
        platformDisplay == nullptr) {
        return nullptr;
    }
    void *display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
    if (display == nullptr || egl.initialize(display, nullptr, nullptr) == 0) {
        return nullptr;
    }
    s->m_eglDisplay = display;
    // The thread's EGL state, made by the first call that binds, goes with it.
    if (egl.bindAPI(EGL_OPENGL_API) != 0) {
        s->m_eglContext = egl.createContext(display, nullptr, nullptr, nullptr);
        if (s->m_eglContext != nullptr && egl.makeCurrent(display, nullptr, nullptr, s->m_eglContext) != 0) {
            s->m_bGLWarmedUp = CompileWarmUpShader(egl);
            egl.makeCurrent(display, nullptr, nullptr, nullptr);
        }
    }
    egl.releaseThread();
    return nullptr;
}

void zavSystemSDL::EndGLWarmUp() {
    m_glWarmUp.Finish();
    eglCalls_s egl = {};
    if (m_eglDisplay == nullptr || !FindEGLCalls(m_eglLibrary, egl)) {
        return;
    }
    if (m_eglContext != nullptr) {
        egl.destroyContext(m_eglDisplay, m_eglContext);
        m_eglContext = nullptr;
    }
    egl.terminate(m_eglDisplay);
    m_eglDisplay = nullptr;
    // The library stays until the video's end (ShutdownVideo), as the
    // driver's own do.
}

void zavSystemSDL::CloseGLDriverLoad() {
    FinishGLDriverLoad();
    for (void *&library : m_glDriverLibraries) {
        if (library != nullptr) {
            dlclose(library);
            library = nullptr;
        }
    }
}

int zavSystemSDL::CountDisplays() {
    m_numDisplays = SDL_GetNumVideoDisplays();
    return m_numDisplays;
}

bool zavSystemSDL::GetDesktopMode(zavDisplayMode &mode) {
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        Warning("zavSystemSDL::SetupFirstTimeResolutionSetting: %s\n", SDL_GetError());
        return false;
    }
    mode = {desktop.w, desktop.h, desktop.refresh_rate,
            desktop.h != 0 ? static_cast<float>(desktop.w) / static_cast<float>(desktop.h) : 0.0f};
    return true;
}

bool zavSystemSDL::InitVideo(const zavVideoSettings &video) {
    bool fellBack = false;
    // The driver's libraries are the context's to load from here on.
    FinishGLDriverLoad();

    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, video.colourBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, video.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, video.stencilBits);

    // Shown at the start-up's end (FinishStartup), once nothing more of it
    // can fail.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
    if (!m_bWindowed) {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    if (video.borderless) {
        flags |= SDL_WINDOW_BORDERLESS;
    }

    SDL_DisplayMode current = {};
    SDL_GetCurrentDisplayMode(m_displayIndex, &current);

    const int pos = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex));
    m_window = SDL_CreateWindow(WINDOW_TITLE, pos, pos, m_width, m_height, flags);
    if (m_window == nullptr && (flags & SDL_WINDOW_FULLSCREEN)) {
        Warning("zavSystem::InitVideo: Unable to set fullscreen; trying windowed mode...\n");
        fellBack = true;
        const int height = current.h - 64;
        m_height = height;
        m_width = (height / 3) * 4;
        flags &= ~static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN);
        m_window = SDL_CreateWindow(WINDOW_TITLE, pos, pos, m_width, m_height, flags);
    }
    if (m_window == nullptr) {
        Error("zavSystem::InitVideo: Failed to create window");
    }
    // The rest of the program reads these as the window's own.
    UpdateWindowMetrics();

    if (!m_bWindowed) {
        SDL_DisplayMode want = {};
        want.w = m_width;
        want.h = m_height;
        want.refresh_rate = video.refresh;
        SDL_DisplayMode closest = {};
        const bool found = SDL_GetClosestDisplayMode(m_displayIndex, &want, &closest) != nullptr;
        if (SDL_SetWindowDisplayMode(m_window, found ? &closest : nullptr) < 0) {
            Error("zavSystem::InitVideo: Failed to set display mode (%s)", SDL_GetError());
        }
    }

    Printf("Available video displays: %i\n", m_numDisplays);
    const char *displayName = SDL_GetDisplayName(m_displayIndex);
    Printf("Display monitor: %s\n", displayName ? displayName : "");

    m_glContext = SDL_GL_CreateContext(m_window);
    if (m_glContext == nullptr) {
        Error("zavSystem::InitVideo: Failed to create opengl context (%s)", SDL_GetError());
    }
    // The context holds the driver now.
    CloseGLDriverLoad();
    SDL_GL_MakeCurrent(m_window, m_glContext);

    SDL_GL_SetSwapInterval(video.vsync ? 1 : 0);
    SDL_DisableScreenSaver();
    inputSys->UpdateGrab();
    inputSys->UpdateFocus();
    Printf("Video Initialized\n");
    return fellBack;
}

void zavSystemSDL::AddDisplayMode(std::vector<zavDisplayMode> &modes, const zavDisplayMode &mode) {
    // Modes that differ only in pixel format count once.
    for (const zavDisplayMode &m : modes) {
        if (m.width == mode.width && m.height == mode.height && m.refresh == mode.refresh) {
            return;
        }
    }
    modes.push_back(mode);
}

void zavSystemSDL::GetAvailableDisplayModes(std::vector<zavDisplayMode> &modes) {
    const int count = SDL_GetNumDisplayModes(m_displayIndex);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(m_displayIndex, i, &mode) != 0) {
            continue;
        }
        const float aspect = mode.h != 0 ? static_cast<float>(mode.w) / static_cast<float>(mode.h) : 0.0f;
        AddDisplayMode(modes, zavDisplayMode{mode.w, mode.h, mode.refresh_rate, aspect});
    }
}

const char *zavSystemSDL::GetDisplayName(int index) {
    if (index < 0 || index >= m_numDisplays) {
        return nullptr;
    }
    return SDL_GetDisplayName(index);
}
