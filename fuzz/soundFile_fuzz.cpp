// Sound effect files (WAV, and Ogg Vorbis told by its "OggS" start) turned
// into one OpenAL buffer, on OpenAL Soft's loopback device. A file is either
// played or refused with a warning (an empty one, or one without samples,
// too); nothing it holds ends the program.
#include <AL/al.h>

#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "fuzzCommon.h"
#include "fuzzSound.h"
#include "sound/soundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzSoundInit();
    if (size > 1 << 20) {
        return 0;
    }
    // As the sound system loads it: a block of the heap "sound", freed with the wave.
    uint8_t *copy = static_cast<uint8_t *>(zavMalloc(static_cast<int>(size) + 1, &g_heapSound));
    if (size) {
        std::memcpy(copy, data, size);
    }
    zavWavFile wave;
    bool ok = false;
    try {
        ok = wave.Allocate(copy, size, "fuzz.wav");
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // outside data never ends the program
    }
    if (ok != (wave.m_buffer != 0)) {
        __builtin_trap();
    }
    if (ok) {
        ALint bytes = 0, channels = 0, bits = 0;
        alGetBufferi(wave.m_buffer, AL_SIZE, &bytes);
        alGetBufferi(wave.m_buffer, AL_CHANNELS, &channels);
        alGetBufferi(wave.m_buffer, AL_BITS, &bits);
        // Mono or stereo, 8 or 16 bits, not empty; a WAV never grows when made 16-bit.
        const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
        if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || bytes <= 0 ||
            (!ogg && static_cast<size_t>(bytes) > size)) {
            __builtin_trap();
        }
    }
    wave.FreeBuffer();
    return 0;
}
