// The image decoders (TGA, BMP, PNG) over random bytes. The decoder is chosen
// by the data's own signature, so real files serve as seeds: "\x89PNG" is a
// PNG, "BM" a BMP, anything else a TGA (which has no signature). A picture
// over the pixel cap is refused, never decoded.
#include <cstdint>
#include <cstring>

#include "fuzzCommon.h"
#include "renderer/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    // Empty data loads nothing, by design.
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    const char *name = "fuzz.tga";
    if (size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0) {
        name = "fuzz.png";
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        name = "fuzz.bmp";
    }
    zavImage image;
    try {
        image.LoadFromBuffer(name, data, static_cast<int>(size));
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a picture from a package is refused with a warning, never fatal
    }
    if (image.pixels == nullptr) {
        // Refused: nothing may be left behind.
        if (image.width != 0 || image.height != 0) {
            __builtin_trap();
        }
        return 0;
    }
    // Decoded within the pixel cap (padding included), whatever the header said.
    if (image.width < image.origWidth || image.height < image.origHeight || image.origWidth < 0 ||
        image.origHeight < 0 || !zavImage::PixelsFit(image.width, image.height)) {
        __builtin_trap();
    }
    // Touch every byte the sizes claim, so a buffer smaller than them shows.
    const size_t bytes = size_t(image.width) * size_t(image.height) * size_t(image.BytesPerPixel());
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) {
        sum += image.pixels[i];
    }
    // Keeps the reads from being optimised away.
    asm volatile("" : : "r"(sum));
    image.FlipVertical();
    return 0;
}
