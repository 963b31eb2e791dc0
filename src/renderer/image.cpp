/*
 * Decodes TGA and BMP pictures into tightly packed RGB or RGBA pixels, and passes PNG data on to
 * LoadPNG. LoadFromFile reads the bytes and LoadFromBuffer picks a decoder by the name. The TGA
 * and BMP decoders check the header, the size and the data length before allocating, fill a zeroed
 * buffer padded to powers of two, and hand it to SetPixels. The picture starts at the buffer's
 * first pixel; width and height describe the buffer, origWidth and origHeight the picture. A
 * refused picture goes through Refuse, which empties the image and warns.
 */
#include "renderer/image.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/endian.h"
#include "platform/system.h"

namespace {

constexpr int TGA_HEADER_SIZE = 18;
constexpr int BMP_HEADER_SIZE = 54;  // file header + 40-byte information header
constexpr int BMP_PALETTE_SIZE = 256 * 4;
constexpr int MAX_PADDED_SIZE = 1 << 29;

// Smallest power of two >= size, searched up to 2^29; larger sizes stay.
int PaddedSize(int size) {
    // The limit keeps the doubling below from overflowing int. 300 gives 512, 256 stays 256 and 0
    // gives 1.
    if (size > MAX_PADDED_SIZE) {
        return size;
    }
    int p = 1;
    while (p < size) {
        p <<= 1;
    }
    return p;
}

// Callers have checked that the bytes are there.
uint16_t Get16(const uint8_t *p) {
    // Copied bytewise because a header field may lie at an odd address, then turned from
    // little-endian to the machine's order.
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return endianSys.SwapLE16(v);
}

uint32_t Get32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return endianSys.SwapLE32(v);
}

// Whether [offset, offset + count) lies inside size bytes.
bool InData(int64_t offset, int64_t count, int size) { return offset >= 0 && count >= 0 && offset + count <= size; }

// A zeroed buffer padded to powers of two, for a picture already known to
// fit its file and, padded, MAX_IMAGE_PIXELS.
uint8_t *AllocPadded(const char *reader, const char *name, int pictureWidth, int pictureHeight, int bytesPerPixel) {
    // Widened before multiplying, so the product is not computed in int.
    const size_t bytes = size_t(PaddedSize(pictureWidth)) * size_t(PaddedSize(pictureHeight)) * size_t(bytesPerPixel);
    // The trailing parentheses zero the buffer, so the padding right of and below the picture is
    // black, and transparent in RGBA. A failed allocation gives null, which the decoders answer
    // with Clear.
    uint8_t *buffer = new (std::nothrow) uint8_t[bytes]();
    if (buffer == nullptr) {
        sys->Warning("zavImage::%s: out of memory for %s (%i x %i)\n", reader, name, pictureWidth, pictureHeight);
    }
    return buffer;
}

}  // namespace

zavImage::zavImage()
    : pixels(nullptr), width(0), height(0), origWidth(0), origHeight(0), colorType(IMAGE_RGBA), fileName() {}

zavImage::~zavImage() { delete[] pixels; }

// Leaves fileName and colorType alone, so the name can still be reported after a refusal.
void zavImage::Clear() {
    delete[] pixels;
    pixels = nullptr;
    width = height = origWidth = origHeight = 0;
}

bool zavImage::DecodesAsPNG(const char *name) {
    // Tests the extensions in the order LoadFromBuffer does, anywhere in the name: "a.tga.png"
    // counts as TGA, not PNG.
    return zavStr::IndexOf(name, ".tga") < 0 && zavStr::IndexOf(name, ".bmp") < 0 && zavStr::IndexOf(name, ".png") >= 0;
}

void zavImage::Swap(zavImage &other) {
    // Only the pointer changes hands, so no pixels are copied and each buffer keeps exactly one
    // owner.
    std::swap(pixels, other.pixels);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(origWidth, other.origWidth);
    std::swap(origHeight, other.origHeight);
    std::swap(colorType, other.colorType);
    std::swap(fileName, other.fileName);
}

void zavImage::SetPixels(uint8_t *buffer, int bufferWidth, int bufferHeight, int pictureWidth, int pictureHeight,
                         int type) {
    // Takes ownership of the buffer, which must come from new[] and must not be the one already
    // held, since that is freed first.
    delete[] pixels;
    pixels = buffer;
    width = bufferWidth;
    height = bufferHeight;
    origWidth = pictureWidth;
    origHeight = pictureHeight;
    colorType = type;
}

void zavImage::Refuse(const char *fmt, ...) {
    char message[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof(message), fmt, ap);
    va_end(ap);
    size_t n = std::strlen(message);
    // Some callers end their format with a newline and others do not; stripping it here lets the
    // warning add exactly one.
    while (n > 0 && message[n - 1] == '\n') {
        message[--n] = 0;
    }
    Clear();
    sys->Warning("%s\n", message);
}

void zavImage::RefuseSize(const char *reader, int64_t pictureWidth, int64_t pictureHeight, int64_t bufferWidth,
                          int64_t bufferHeight) {
    char padded[64] = "";
    // The padded size is mentioned only when it differs, as it may be what breaks the limit: a 300
    // x 300 picture takes 512 x 512.
    if (bufferWidth != pictureWidth || bufferHeight != pictureHeight) {
        std::snprintf(padded, sizeof(padded), " (%lld x %lld padded)", static_cast<long long>(bufferWidth),
                      static_cast<long long>(bufferHeight));
    }
    Refuse(
        "zavImage::%s: %s is %lld x %lld pixels%s, more than a picture may have (%lld); not loaded, like a damaged "
        "picture",
        reader, fileName, static_cast<long long>(pictureWidth), static_cast<long long>(pictureHeight), padded,
        static_cast<long long>(MAX_IMAGE_PIXELS));
}

void zavImage::LoadFromFile(const char *path) {
    if (path == nullptr) {
        return;
    }
    // Set before the file is opened, so the image carries the name even when nothing could be
    // read.
    zavStr::Copy(fileName, path, sizeof(fileName));
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(path, &data, &g_heapStatic);
    // The block goes back to its heap however decoding ends.
    struct blockGuard {
        uint8_t *block;
        ~blockGuard() { zavFree(block); }
    } guard{data};
    // Returns before any decoder runs, so pixels the image already held stay as they were.
    if (size <= 0) {
        return;
    }
    LoadFromBuffer(path, data, size);
}

void zavImage::LoadFromBuffer(const char *name, const uint8_t *data, int size) {
    if (name == nullptr) {
        name = "";
    }
    // Compares addresses, not text: a caller may pass this image's own fileName, and copying a
    // buffer onto itself must be avoided.
    if (name != fileName) {
        zavStr::Copy(fileName, name, sizeof(fileName));
    }
    if (data == nullptr || size <= 0) {
        return;
    }
    // The name alone decides, not the data, and the first match wins. The extension may stand
    // anywhere in the name.
    if (zavStr::IndexOf(name, ".tga") >= 0) {
        LoadTGA(data, size);
    } else if (zavStr::IndexOf(name, ".bmp") >= 0) {
        LoadBMP(data, size);
    } else if (DecodesAsPNG(name)) {
        LoadPNG(data, size);
    } else {
        delete[] pixels;
        pixels = nullptr;
        sys->Warning("zavImage::LoadFromFile(%s) - Unknown file format\n", name);
    }
}

// Accepts uncompressed colour-mapped (type 1) and true-colour (type 2) pictures and refuses the
// other types by name. Everything the pixel loop relies on is checked before the buffer is made,
// except the colour indices, which are checked as they are read.
void zavImage::LoadTGA(const uint8_t *data, int size) {
    const char *name = fileName;
    if (size < TGA_HEADER_SIZE) {
        return Refuse("zavImage::LoadTGA: %s is truncated", name);
    }
    const int idLength = data[0];
    const int imageType = data[2];
    // data[3..4], the first colour-map entry, is not used: index i is the i-th stored entry.
    const int mapLength = int16_t(Get16(data + 5));
    const int mapEntrySize = data[7];
    // Read as signed 16-bit values, so a stored 40000 becomes -25536 and is refused by the size
    // check below.
    const int pictureWidth = int16_t(Get16(data + 12));
    const int pictureHeight = int16_t(Get16(data + 14));
    const int depth = data[16];

    int type = IMAGE_RGB;
    int storedBytes = 0;  // bytes a stored pixel
    switch (imageType) {
        case 1:
            if (depth == 8) {
                // The stored pixel is a one-byte index, so the depth of the map entries decides
                // whether the result has alpha.
                if (mapEntrySize == 32) {
                    type = IMAGE_RGBA;
                } else if (mapEntrySize != 24) {
                    return Refuse("%i-bit color map not supported for %s", mapEntrySize, name);
                }
                storedBytes = 1;
            } else if (depth == 24) {
                return Refuse("24 bits (indexed) is not supported for %s", name);
            } else if (depth == 32) {
                return Refuse("32 bits (indexed) is not supported for %s", name);
            } else {
                return Refuse("unknown pixel bit for %s", name);
            }
            break;
        case 2:
            if (depth == 32) {
                type = IMAGE_RGBA;
            } else if (depth != 24) {
                return Refuse("unknown pixel bit for %s", name);
            }
            storedBytes = depth / 8;
            break;
        case 3:
            return Refuse("grayscale images is not supported for %s", name);
        case 9:
            return Refuse("RLE indexed images is not supported for %s", name);
        case 10:
            return Refuse("RLE images is not supported for %s", name);
        case 11:
            return Refuse("RLE grayscale images is not supported for %s", name);
        default:
            return Refuse("%s has unknown tga type", name);
    }
    if (pictureWidth < 0 || pictureHeight < 0) {
        return Refuse("zavImage::LoadTGA: %s has a bad size (%i x %i)", name, pictureWidth, pictureHeight);
    }
    const int bufferWidth = PaddedSize(pictureWidth);
    const int bufferHeight = PaddedSize(pictureHeight);
    // Checks the padded size, since that is what gets allocated.
    if (!PixelsFit(bufferWidth, bufferHeight)) {
        return RefuseSize("LoadTGA", pictureWidth, pictureHeight, bufferWidth, bufferHeight);
    }

    // Pixels follow the header, the id field and, for type 1, the colour map. An id of 10 bytes
    // and 256 entries of 3 bytes put them at 18 + 10 + 768 = 796.
    int64_t offset = TGA_HEADER_SIZE + idLength;
    // Stays null for true-colour pictures; the pixel loop uses that to tell the two kinds apart.
    const uint8_t *palette = nullptr;
    const int entryBytes = mapEntrySize / 8;
    if (imageType == 1) {
        if (mapLength < 0) {
            return Refuse("zavImage::LoadTGA: %s has a bad colour map length (%i)", name, mapLength);
        }
        if (!InData(offset, int64_t(mapLength) * entryBytes, size)) {
            return Refuse("zavImage::LoadTGA: %s is truncated", name);
        }
        palette = data + offset;
        offset += int64_t(mapLength) * entryBytes;
    }
    // One check covers the whole pixel block, so the loop can advance src without testing it.
    if (!InData(offset, int64_t(pictureWidth) * pictureHeight * storedBytes, size)) {
        return Refuse("zavImage::LoadTGA: %s is truncated", name);
    }

    const int outBytes = type == IMAGE_RGBA ? 4 : 3;
    // Owned here until SetPixels takes it, so the refusal inside the loop frees the half-filled
    // buffer.
    std::unique_ptr<uint8_t[]> buffer(AllocPadded("LoadTGA", name, pictureWidth, pictureHeight, outBytes));
    if (!buffer) {
        return Clear();
    }
    const uint8_t *src = data + offset;
    // Stored rows are taken as bottom-up whatever the descriptor says.
    for (int row = 0; row < pictureHeight; row++) {
        // The first stored row goes to the picture's last row: with 3 rows, row 0 lands in row 2.
        // Rows are spaced by the padded width, so a 300 pixel wide RGB picture steps 512 * 3 =
        // 1536 bytes.
        uint8_t *dst = buffer.get() + size_t(pictureHeight - 1 - row) * bufferWidth * outBytes;
        for (int x = 0; x < pictureWidth; x++, dst += outBytes) {
            const uint8_t *bgra = src;
            if (palette != nullptr) {
                const int index = *src++;
                // An index byte can reach 255 while the map may hold fewer entries, and the bytes
                // behind it may not be in the data.
                if (index >= mapLength) {
                    return Refuse("zavImage::LoadTGA: %s has colour index %i outside its colour map of %i entries",
                                  name, index, mapLength);
                }
                bgra = palette + index * entryBytes;
            } else {
                src += storedBytes;
            }
            // Stored as blue, green, red; the buffer holds red, green, blue.
            dst[0] = bgra[2];
            dst[1] = bgra[1];
            dst[2] = bgra[0];
            if (outBytes == 4) {
                dst[3] = bgra[3];
            }
        }
    }
    SetPixels(buffer.release(), bufferWidth, bufferHeight, pictureWidth, pictureHeight, type);
}

// Accepts uncompressed 8, 16, 24 and 32-bit pictures. Only 32-bit ones become RGBA; the others
// become RGB.
void zavImage::LoadBMP(const uint8_t *data, int size) {
    const char *name = fileName;
    // Comes before the header length check, so short data of another kind is reported as not being
    // a bitmap rather than as truncated.
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        return Refuse("bitmap (%s) has unknown header ID ('BM' only supported\n", name);
    }
    if (size < BMP_HEADER_SIZE) {
        return Refuse("zavImage::LoadBMP: %s is truncated", name);
    }
    const int32_t storedWidth = int32_t(Get32(data + 18));
    const int32_t storedHeight = int32_t(Get32(data + 22));
    const int bits = Get16(data + 28);
    const uint32_t compression = Get32(data + 30);
    if (compression != 0) {
        return Refuse("compression not supported for bitmap (%s)\n", name);
    }
    if (bits < 8) {
        return Refuse("monochrome and 4-bit pixels not supported for bitmap (%s)\n", name);
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Refuse("bitmap (%s) has unknown pixel format (%i)\n", name, bits);
    }
    // Absolute sizes; a stored height's sign does not change the row order.
    const int64_t absWidth = storedWidth < 0 ? -int64_t(storedWidth) : storedWidth;
    const int64_t absHeight = storedHeight < 0 ? -int64_t(storedHeight) : storedHeight;
    // The sizes are 64-bit because negating the lowest 32-bit value gives 2147483648, which does
    // not fit int and is refused here.
    if (absWidth < 1 || absHeight < 1 || absWidth > INT_MAX || absHeight > INT_MAX) {
        return Refuse("zavImage::LoadBMP: %s has a bad size (%i x %i)", name, storedWidth, storedHeight);
    }
    const int pictureWidth = int(absWidth);
    const int pictureHeight = int(absHeight);
    const int bufferWidth = PaddedSize(pictureWidth);
    const int bufferHeight = PaddedSize(pictureHeight);
    if (!PixelsFit(bufferWidth, bufferHeight)) {
        return RefuseSize("LoadBMP", pictureWidth, pictureHeight, bufferWidth, bufferHeight);
    }

    // Pixels are read from directly behind the header at 54, or from 54 + 1024 = 1078 when an
    // 8-bit picture's palette comes between.
    int64_t offset = BMP_HEADER_SIZE;
    const uint8_t *palette = nullptr;
    if (bits == 8) {
        if (!InData(offset, BMP_PALETTE_SIZE, size)) {
            return Refuse("zavImage::LoadBMP: %s is truncated", name);
        }
        palette = data + offset;
        offset += BMP_PALETTE_SIZE;
    }
    // Rows are padded to 4 bytes; the last row's padding may be missing.
    const int storedBytes = bits / 8;
    const int64_t rowBytes = int64_t(pictureWidth) * storedBytes;
    // Rounds up to a multiple of 4: five 24-bit pixels take 15 bytes, so rows start 16 apart.
    const int64_t rowStride = (rowBytes + 3) & ~int64_t(3);
    // Testing a single row first bounds rowStride by the data size, which keeps the product with
    // the height within 64 bits.
    if (rowBytes > size || !InData(offset, rowStride * (pictureHeight - 1) + rowBytes, size)) {
        return Refuse("zavImage::LoadBMP: %s is truncated", name);
    }

    const int type = bits == 32 ? IMAGE_RGBA : IMAGE_RGB;
    const int outBytes = type == IMAGE_RGBA ? 4 : 3;
    std::unique_ptr<uint8_t[]> buffer(AllocPadded("LoadBMP", name, pictureWidth, pictureHeight, outBytes));
    if (!buffer) {
        return Clear();
    }
    for (int row = 0; row < pictureHeight; row++) {
        // Computed afresh for each row, which steps over the padding bytes.
        const uint8_t *src = data + offset + row * rowStride;
        uint8_t *dst = buffer.get() + size_t(pictureHeight - 1 - row) * bufferWidth * outBytes;
        for (int x = 0; x < pictureWidth; x++, src += storedBytes, dst += outBytes) {
            switch (bits) {
                case 8: {
                    // Needs no range check, unlike the TGA map: the palette is known to have 256
                    // entries, and index 255 ends at byte 1023.
                    const uint8_t *entry = palette + src[0] * 4;
                    dst[0] = entry[2];
                    dst[1] = entry[1];
                    dst[2] = entry[0];
                    break;
                }
                case 16: {
                    // Five bits a channel with the top bit ignored. Shifting by 3 scales 0..31 to
                    // 0..248, so 0x7C00 becomes 248, 0, 0.
                    const int v = Get16(src);
                    dst[0] = uint8_t(((v >> 10) & 31) << 3);
                    dst[1] = uint8_t(((v >> 5) & 31) << 3);
                    dst[2] = uint8_t((v & 31) << 3);
                    break;
                }
                default:  // 24 and 32
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    // An output pixel has a fourth byte only for 32-bit pictures; writing it for
                    // 24-bit ones would hit the next pixel, or run past the buffer at its end.
                    if (bits == 32) {
                        dst[3] = src[3];
                    }
                    break;
            }
        }
    }
    SetPixels(buffer.release(), bufferWidth, bufferHeight, pictureWidth, pictureHeight, type);
}

// Makes a blank RGBA image of exactly the given size, without padding, so buffer and picture sizes
// are equal. Its zero alpha is what Blit takes as free space.
void zavImage::Alloc(int newWidth, int newHeight) {
    zavCheck(newWidth >= 0 && newHeight >= 0);
    delete[] pixels;
    pixels = new uint8_t[size_t(newWidth) * size_t(newHeight) * 4]();
    width = origWidth = newWidth;
    height = origHeight = newHeight;
    colorType = IMAGE_RGBA;
}

// Uses the width, height and colorType already set, so those must be right before the call;
// origWidth and origHeight are left alone.
void zavImage::AllocPixels() {
    zavCheck(width >= 0 && height >= 0);
    delete[] pixels;
    pixels = new uint8_t[size_t(width) * size_t(height) * size_t(BytesPerPixel())]();
}

void zavImage::FlipVertical() {
    if (pixels == nullptr) {
        return;
    }
    // Whole buffer rows are swapped, padding included: a 300 row picture in a 512 row buffer then
    // occupies rows 212 to 511.
    const size_t rowBytes = size_t(width) * BytesPerPixel();
    // With an odd height the middle row is its own mirror and stays in place.
    for (int i = 0; i < height / 2; i++) {
        uint8_t *top = pixels + size_t(i) * rowBytes;
        uint8_t *bottom = pixels + size_t(height - 1 - i) * rowBytes;
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

// Copies source into dest with its first pixel at (x, y). The source must fit entirely, since
// nothing is clipped, and its whole buffer is copied, padding included. A destination without
// alpha is simply overwritten.
void zavImage::Blit(zavImage &dest, const zavImage &source, int x, int y) {
    zavCheck(dest.pixels && source.pixels);
    // The sum is made in 64 bits, so a large x cannot wrap round and pass the check.
    zavCheck(x >= 0 && int64_t(x) + source.width <= dest.width);
    zavCheck(y >= 0 && int64_t(y) + source.height <= dest.height);
    const int destBytes = dest.BytesPerPixel();
    const int sourceBytes = source.BytesPerPixel();
    for (int r = 0; r < source.height; r++) {
        for (int c = 0; c < source.width; c++) {
            uint8_t *d = dest.pixels + (size_t(y + r) * dest.width + x + c) * destBytes;
            const uint8_t *s = source.pixels + (size_t(r) * source.width + c) * sourceBytes;
            // Earlier copies win where they overlap.
            if (destBytes == 4 && d[3] != 0) {
                // A destination pixel with non-zero alpha counts as taken, so an RGBA destination
                // should start with zero alpha, as Alloc leaves it.
                continue;
            }
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (destBytes == 4) {
                if (sourceBytes == 3) {
                    // A source without alpha is opaque, and marking it so keeps later copies off
                    // this pixel.
                    d[3] = 255;
                } else if (s[3] != 0) {
                    // Where the source alpha is 0 the colour is still written but the pixel's
                    // alpha stays 0, so a later copy may fill it.
                    d[3] = s[3];
                }
            }
        }
    }
}
