// Set-up of the sound harnesses: OpenAL Soft's loopback device, so that
// buffers can be made without a sound card.
#pragma once

#include <cstdlib>

#include "sound/openal/soundOAL.h"

// Once per process.
inline void zavFuzzSoundInit() {
    static bool done = false;
    if (!done) {
        done = true;
        static_cast<zavSoundOAL *>(soundSystem)->InitLoopback(22050);
        std::atexit([] { soundSystem->Shutdown(); });
    }
}
