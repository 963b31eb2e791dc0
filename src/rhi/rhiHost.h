// The window's pixel count as the shaders want it. The interface reads the
// window size, GL lookup, swap and configuration files from the system
// object, and the running time from the session.
#pragma once

// 1 / (width x height) of the window, 0 when it has no size.
float RHI_InvPixelCount();
