// Streamed music: an Ogg Vorbis file, chained or not, read chunk by chunk as
// the music thread does, looping (the first byte chooses) to its "LOOP_START"
// sample. However close to the end the loop point lies, a loop costs at most
// one seek per chunk; a loop point outside the track plays it once.
#include <cstdint>

#include "fuzzCommon.h"
#include "fuzzSound.h"
#include "sound/soundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    zavFuzzSoundInit();
    if (size < 1 || size > 1 << 20) {
        return 0;
    }
    const bool loop = (data[0] & 1) != 0;
    zavOggFile ogg;
    try {
        if (!ogg.OpenMemory(data + 1, size - 1, "music/fuzz.ogg", loop)) {
            return 0;
        }
        // Every link of a chained file comes out in the first link's layout:
        // whole frames of it, chunk after chunk.
        const int frame = 2 * ogg.Channels();
        if (frame != 2 && frame != 4) {
            __builtin_trap();
        }
        constexpr int CHUNKS = 48;
        int chunks = ogg.NumPrimed();
        while (chunks < CHUNKS && ogg.DecodedBytes() % frame == 0 && ogg.ReadChunk(loop)) {
            chunks++;
        }
        if (ogg.DecodedBytes() % frame != 0) {
            __builtin_trap();
        }
        // One seek per call at most, so one per chunk, and the calls that ended priming and the loop.
        if (ogg.LoopSeeks() > chunks + 2 || (!loop && ogg.LoopSeeks() != 0)) {
            __builtin_trap();
        }
        const int64_t start = ogg.LoopStart();
        if (ogg.LoopSeeks() > 0 && (start < 0 || start >= ogg.TotalSamples())) {
            __builtin_trap();  // an out-of-range loop point is never sought
        }
        ogg.TakeDamage();
    } catch (const zavFuzzFatal &) {
        __builtin_trap();
    }
    return 0;
}
