// What the rendering interface needs from the platform and the session:
// the GL procedure lookup, the buffer swap, the window size, the running
// time and the first-run configuration files.
//
// The interface reaches them only through this table, so its tests can run
// against a fake GL with no window. The defaults go to the system object
// (its GL lookup, swap, window size and configuration files); the time
// defaults to SDL's milliseconds until the start-up hands in the session's.
//
//   zavRHIHost &host = RHI_GetHost();
//   host.readConfigFile = MyReadConfig;
#pragma once

struct zavRHIHost {
    // Address of a GL entry point, or null.
    void *(*getProcAddress)(const char *name);
    // Presents the back buffer.
    void (*swapBuffers)();
    // The window's size in pixels.
    int (*windowWidth)();
    int (*windowHeight)();
    // The session's running time counter (uTime of the shaders).
    int (*time)();
    // Whether "config.cfg" exists yet, and running one configuration file.
    bool (*configExists)();
    void (*readConfigFile)(const char *name);
};

zavRHIHost &RHI_GetHost();

// Puts every entry back to its default.
void RHI_ResetHost();

// 1 / (width x height) of the window, 0 when it has no size.
float RHI_InvPixelCount();
