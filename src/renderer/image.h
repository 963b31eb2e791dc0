// zavImage: a decoded picture, a block of 8-bit RGB or RGBA pixels with its
// sizes. It is filled from a TGA, BMP or PNG file (the decoder is chosen by
// the file name), from the window's back buffer, or by blitting other images
// into it, and it can be written out as a PNG.
//
//   zavImage image;
//   image.LoadFromFile("textures/wall.tga");   // pixels stay null when absent
//   if (image.pixels) { ...make a texture... }
//
//   zavImage shot;
//   shot.ReadScreen();                          // bottom row first
//   if (!shot.WritePNG(file)) { ...report it... }
//
// TGA and BMP pictures are padded to power-of-two sizes: width and height are
// the buffer's, origWidth and origHeight the picture's, which sits in the top
// left corner. Decoded images have their top row first; screen images their
// bottom row first, which is the order WritePNG expects.
//
// Every decoder checks the file's sizes, counts and indices against its
// bytes, and its header's size against MAX_IMAGE_PIXELS before allocating; an
// unsupported, truncated, corrupt or oversized file is a warning naming the
// file and leaves the pixels null, so the caller takes its fallback (the
// texture cache, the default texture). Main thread only (the packages, the
// messages), but for DecodePNGQuietly.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/system.h"

enum {
    IMAGE_RGB = 0,   // 3 bytes a pixel: R, G, B
    IMAGE_RGBA = 1,  // 4 bytes a pixel: R, G, B, A
};

constexpr int MAX_IMAGE_PATH = 256;
// Most pixels a decoded picture may have, padding included (8192 x 8192):
// past it a few bytes of header would cost gigabytes and minutes.
constexpr int64_t MAX_IMAGE_PIXELS = int64_t(8192) * 8192;

class zavImage {
public:
    zavImage();
    ~zavImage();
    zavImage(const zavImage &) = delete;
    zavImage &operator=(const zavImage &) = delete;

    // Reads the file through the packages and decodes it by its name
    // (".tga", then ".bmp", then ".png" anywhere in the path, case-sensitive).
    // A missing or empty file leaves the image as it was, silently; an
    // unknown name is a warning and null pixels.
    void LoadFromFile(const char *path);
    // The same over bytes already in memory; name plays the path's part.
    void LoadFromBuffer(const char *name, const uint8_t *data, int size);

    // A PNG's bytes decoded without a word: false, the image empty, when
    // they cannot be (or libpng has a warning to give), for the caller to
    // decode them again where their messages belong. It touches nothing
    // global and no tagged heap, so any thread may call it.
    bool DecodePNGQuietly(const char *name, const uint8_t *data, int size);
    // Whether LoadFromBuffer decodes a file of that name as a PNG.
    static bool DecodesAsPNG(const char *name);
    // Trades pixels, sizes and names with other.
    void Swap(zavImage &other);
    // width x height RGBA, zeroed.
    void Alloc(int width, int height);
    // Zeroed pixels for the current width, height and colorType.
    void AllocPixels();
    // The window's back buffer as RGBA, bottom row first.
    void ReadScreen();
    // Writes the image as a PNG (last buffer row at the top of the file) to a
    // file the caller opened for binary writing and closes. False, with a
    // warning, when the image is empty or the file could not be written.
    bool WritePNG(FILE *file) const;
    // Reverses the order of the rows in place.
    void FlipVertical();
    // Copies the whole source into dest with its top-left corner at (x, y);
    // where dest is RGBA and its alpha is already set, dest wins. The source
    // must lie inside dest (checked).
    static void Blit(zavImage &dest, const zavImage &source, int x, int y);

    int BytesPerPixel() const { return colorType == IMAGE_RGBA ? 4 : 3; }
    // Whether a decoded buffer of these sizes is within MAX_IMAGE_PIXELS.
    static bool PixelsFit(int64_t bufferWidth, int64_t bufferHeight) {
        return bufferWidth * bufferHeight <= MAX_IMAGE_PIXELS;
    }
    // Frees the pixels and zeroes the sizes.
    void Clear();

    uint8_t *pixels;  // owned (array new); null when empty
    int32_t width;    // of the pixel buffer
    int32_t height;
    int32_t origWidth;  // of the picture itself
    int32_t origHeight;
    int32_t colorType;              // IMAGE_RGB or IMAGE_RGBA
    char fileName[MAX_IMAGE_PATH];  // the path given to LoadFromFile, named by every decoding error

private:
    void LoadTGA(const uint8_t *data, int size);
    void LoadBMP(const uint8_t *data, int size);
    void LoadPNG(const uint8_t *data, int size);
    // A file that cannot be decoded: the warning, and no pixels.
    void Refuse(const char *fmt, ...) ZAV_PRINTF(2, 3);
    // Refuse for a picture of more than MAX_IMAGE_PIXELS.
    void RefuseSize(const char *reader, int64_t width, int64_t height, int64_t bufferWidth, int64_t bufferHeight);
    // Takes the decoded buffer and its sizes.
    void SetPixels(uint8_t *buffer, int bufferWidth, int bufferHeight, int pictureWidth, int pictureHeight, int type);
};
