// The game window, its OpenGL context and the display modes.
#include <SDL.h>

#include <cstdlib>

#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/config.h"
#include "framework/cvar.h"
#include "platform/input.h"
#include "platform/sdl/systemSDL.h"

// Ranges are kept as the records have always had them; they are not applied.
ZAV_CVAR(v_width, "v_width", "1024", CVF_INT | CVF_ARCHIVE, "Video resoultion width");
ZAV_CVAR(v_height, "v_height", "768", CVF_INT | CVF_ARCHIVE, "Video resolution height");
ZAV_CVAR(v_windowed, "v_windowed", "0", CVF_BOOL | CVF_ARCHIVE, "Set either windowed or fullscreen mode");
ZAV_CVAR(v_borderless, "v_borderless", "0", CVF_BOOL | CVF_ARCHIVE, "Hide window border for non-fullscreen mode");
ZAV_CVAR(v_refresh, "v_refresh", "60", CVF_INT | CVF_ARCHIVE, "Video refresh rate (fullscreen only)");
ZAV_CVAR(v_vsync, "v_vsync", "1", CVF_BOOL | CVF_ARCHIVE, "Vertical sync");
ZAV_CVAR(v_depthsize, "v_depthsize", "24", CVF_INT | CVF_ARCHIVE, "Set video depth size");
ZAV_CVAR(v_stencilsize, "v_stencilsize", "8", CVF_INT | CVF_ARCHIVE, "Set video stencil size");
ZAV_CVAR(v_buffersize, "v_buffersize", "32", CVF_INT | CVF_ARCHIVE, "Set video color buffer size");
ZAV_CVAR(v_displaymonitor, "v_displaymonitor", "0", CVF_INT | CVF_ARCHIVE, "Set index for which monitor to display");
ZAV_CVAR(v_displayrestart, "v_displayrestart", "-1", CVF_INT, "Internal use only - do not modify");

namespace {

void Cmd_ListResolutions_f() {
    zavArray<zavDisplayMode> modes;
    sys->GetAvailableDisplayModes(modes);
    sys->CPrintf(0xffffff00u, "\nAvailable Resolutions:\n");
    for (const zavDisplayMode &m : modes) {
        sys->CPrintf(0xff00ff00u, "%ix%i (%i)\n", m.width, m.height, m.refresh);
    }
}
ZAV_COMMAND(s_cmdListResolutions, "listresolutions", Cmd_ListResolutions_f,
            "lists the display modes the screen offers");

const char *const WINDOW_TITLE = "Halvo EX - Version Date: " __DATE__;

}  // namespace

void zavSystemSDL::SetupFirstTimeResolutionSetting() {
    v_displaymonitor.Set("0");
    SDL_DisplayMode mode = {};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        Warning("zavSystemSDL::SetupFirstTimeResolutionSetting: %s\n", SDL_GetError());
    } else {
        v_width.Set(mode.w);
        v_height.Set(mode.h);
        v_refresh.Set(mode.refresh_rate);
        // Several displays: a borderless window rather than taking one over.
        if (m_numDisplays > 1) {
            v_windowed.Set("1");
            v_borderless.Set("1");
        }
    }
    // The command line wins over the first run's desktop mode too.
    ApplySetvarArguments();
}

void zavSystemSDL::UpdateWindowMetrics() {
    m_aspect = m_height != 0 ? static_cast<float>(m_width) / static_cast<float>(m_height) : 0.0f;
    const double pixels = static_cast<double>(m_width) * static_cast<double>(m_height);
    m_invPixelCount = pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}

void zavSystemSDL::ChooseVideoMode() {
    m_bWindowed = v_windowed.GetBool();
    m_width = v_width.GetInt();
    m_height = v_height.GetInt();
    m_displayIndex = v_displaymonitor.GetInt();
    if (m_displayIndex >= m_numDisplays) {
        m_displayIndex = m_numDisplays - 1;
    }
    if (m_displayIndex < 0) {
        m_displayIndex = 0;
    }

    // "-fullscreen" wins over "-window".
    if (CheckParam("-window")) {
        m_bWindowed = true;
    }
    if (CheckParam("-fullscreen")) {
        m_bWindowed = false;
    }
    int width = 0;
    int height = 0;
    int i = CheckParam("-width");
    if (i > 0 && i < m_argc - 1) {
        width = std::atoi(GetArgv(i + 1));
    }
    i = CheckParam("-height");
    if (i > 0 && i < m_argc - 1) {
        height = std::atoi(GetArgv(i + 1));
    }
    if (width != 0 && height != 0) {
        m_width = width;
        m_height = height;
    }
    UpdateWindowMetrics();
}

void zavSystemSDL::ValidateBufferSizes() {
    const int depth = v_depthsize.GetInt();
    if (depth != 8 && depth != 16 && depth != 24) {
        v_depthsize.Set("24");
    }
    if (v_stencilsize.GetInt() != 8) {
        v_stencilsize.Set("8");
    }
    const int colour = v_buffersize.GetInt();
    if (colour != 8 && colour != 16 && colour != 24 && colour != 32) {
        v_buffersize.Set("32");
    }
}

void zavSystemSDL::InitVideo() {
    m_numDisplays = SDL_GetNumVideoDisplays();
    if (!configFile.Exists()) {
        SetupFirstTimeResolutionSetting();
    }
    ChooseVideoMode();
    ValidateBufferSizes();

    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, v_buffersize.GetInt());
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, v_depthsize.GetInt());
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, v_stencilsize.GetInt());

    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
    if (!m_bWindowed) {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    if (v_borderless.GetBool()) {
        flags |= SDL_WINDOW_BORDERLESS;
    }

    SDL_DisplayMode current = {};
    SDL_GetCurrentDisplayMode(m_displayIndex, &current);

    const int pos = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex));
    m_window = SDL_CreateWindow(WINDOW_TITLE, pos, pos, m_width, m_height, flags);
    if (m_window == nullptr && (flags & SDL_WINDOW_FULLSCREEN)) {
        Warning("zavSystem::InitVideo: Unable to set fullscreen; trying windowed mode...\n");
        v_windowed.Set("1");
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
        want.refresh_rate = v_refresh.GetInt();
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
    SDL_GL_MakeCurrent(m_window, m_glContext);

    SDL_GL_SetSwapInterval(v_vsync.GetBool() ? 1 : 0);
    SDL_DisableScreenSaver();
    inputSys->UpdateGrab();
    inputSys->UpdateFocus();
    Printf("Video Initialized\n");
}

void zavSystemSDL::AddDisplayMode(zavArray<zavDisplayMode> &modes, const zavDisplayMode &mode) {
    // Modes that differ only in pixel format count once.
    for (const zavDisplayMode &m : modes) {
        if (m.width == mode.width && m.height == mode.height && m.refresh == mode.refresh) {
            return;
        }
    }
    modes.Push(mode);
}

void zavSystemSDL::GetAvailableDisplayModes(zavArray<zavDisplayMode> &modes) {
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
