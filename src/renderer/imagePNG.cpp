// PNG reading and writing through libpng.
//
// libpng reports errors by calling our error callback, which must not return:
// it longjmps back to the setjmp in DecodePNG or EncodePNG. So everything
// libpng can call into, and every frame it can jump across, holds only plain
// data (the job structs below); the fatal errors and warnings of the engine
// are raised only after libpng has been left and its structures destroyed.
#include "renderer/image.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/str.h"
#include "platform/system.h"

// The version handed to libpng; every 1.6 library accepts it.
static const char *const PNG_VERSION = "1.6.12";

namespace {

struct pngReadCursor_s {
    const uint8_t *data;
    size_t remaining;
};

enum class zavPngStatus {
    ok,
    noReadStruct,
    noInfoStruct,
    noWriteStruct,
    paletted,
    unsupported,
    tooManyPixels,
    tooLarge,
    truncated,
    noMemory,
    libpngError,
};

// Shared with the callbacks through libpng's error pointer.
struct pngCallbackState_s {
    const char *name;   // for messages
    char message[256];  // libpng's error text
    bool quiet;         // a warning is noted, not printed
    bool warned;
};

struct pngReadJob_s {
    pngCallbackState_s state;
    const uint8_t *data;
    int size;
    pngReadCursor_s cursor;  // where ReadPNGFromMemory reads next
    png_structp png;
    png_infop info;
    uint8_t *pixels;  // array new; handed to the image on success
    png_bytep *rows;  // array new: no tagged heap, so any thread may decode
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
};

struct pngWriteJob_s {
    pngCallbackState_s state;
    FILE *file;
    const uint8_t *pixels;
    int width;
    int height;
    int colorType;
    png_structp png;
    png_infop info;
};

// Deflate expands at most 1032 to 1, so no PNG holds more stored bytes than
// this many times its own size.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

void ErrorFn(png_structp png, png_const_charp message) {
    pngCallbackState_s *state = static_cast<pngCallbackState_s *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof(state->message), "%s", message ? message : "unknown libpng error");
    png_longjmp(png, 1);
}

void WarningFn(png_structp png, png_const_charp message) {
    pngCallbackState_s *state = static_cast<pngCallbackState_s *>(png_get_error_ptr(png));
    if (state->quiet) {
        state->warned = true;
        return;
    }
    sys->DPrintf("libpng: %s: %s\n", state->name, message ? message : "");
}

void ReadPNGFromMemory(png_structp png, png_bytep out, png_size_t count) {
    pngReadCursor_s *cursor = static_cast<pngReadCursor_s *>(png_get_io_ptr(png));
    if (count > cursor->remaining) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, cursor->data, count);
    cursor->data += count;
    cursor->remaining -= count;
}

void FreeReadJob(pngReadJob_s *job) {
    delete[] job->rows;
    job->rows = nullptr;
    delete[] job->pixels;
    job->pixels = nullptr;
    png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
}

// Everything between setjmp and the end of decoding; kept out of DecodePNG so
// no local of the frame holding the jmp_buf changes after setjmp.
__attribute__((noinline)) zavPngStatus ReadPNGBody(pngReadJob_s *job) {
    png_structp png = job->png;
    png_infop info = job->info;
    job->cursor.data = job->data;
    job->cursor.remaining = size_t(job->size);
    png_set_read_fn(png, &job->cursor, ReadPNGFromMemory);
    png_read_info(png, info);

    png_uint_32 w, h;
    int depth, type, interlace;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    job->width = w;
    job->height = h;
    // Before any allocation: a few bytes of 1-bit rows can claim gigabytes.
    if (!zavImage::PixelsFit(w, h)) {
        return zavPngStatus::tooManyPixels;
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        return zavPngStatus::paletted;
    }
    int channels;
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            channels = 1;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            channels = 3;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            return zavPngStatus::unsupported;
    }
    // Stored bytes a pass-free image needs, filter bytes included: a header
    // claiming more than the file can hold is refused before allocating.
    const uint64_t storedRow = (uint64_t(w) * channels * depth + 7) / 8 + 1;
    if (storedRow > MAX_INFLATE_RATIO * uint64_t(job->size) / (h != 0 ? h : 1)) {
        return zavPngStatus::truncated;
    }

    // Everything becomes 8-bit RGB or RGBA; transparency chunks are not applied.
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
        return zavPngStatus::unsupported;
    }
    const uint64_t rowBytes = uint64_t(w) * (type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3);
    if (png_get_rowbytes(png, info) != rowBytes) {
        return zavPngStatus::unsupported;
    }
    if (h == 0 || rowBytes > INT_MAX / h || uint64_t(h) * sizeof(png_bytep) > INT_MAX) {
        return zavPngStatus::tooLarge;
    }

    job->pixels = new (std::nothrow) uint8_t[size_t(rowBytes * h)]();
    if (job->pixels == nullptr) {
        return zavPngStatus::noMemory;
    }
    job->rows = new (std::nothrow) png_bytep[h];
    if (job->rows == nullptr) {
        return zavPngStatus::noMemory;
    }
    for (png_uint_32 i = 0; i < h; i++) {
        job->rows[i] = job->pixels + i * rowBytes;
    }
    png_read_image(png, job->rows);
    png_read_end(png, nullptr);
    job->width = w;
    job->height = h;
    job->colorType = type == PNG_COLOR_TYPE_RGB_ALPHA ? IMAGE_RGBA : IMAGE_RGB;
    return zavPngStatus::ok;
}

// On success job->pixels holds the picture; on failure nothing is left allocated.
zavPngStatus DecodePNG(pngReadJob_s *job) {
    job->png = png_create_read_struct(PNG_VERSION, &job->state, ErrorFn, WarningFn);
    if (job->png == nullptr) {
        return zavPngStatus::noReadStruct;
    }
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr) {
        png_destroy_read_struct(&job->png, nullptr, nullptr);
        return zavPngStatus::noInfoStruct;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        FreeReadJob(job);
        return zavPngStatus::libpngError;
    }
    const zavPngStatus status = ReadPNGBody(job);
    uint8_t *pixels = job->pixels;
    if (status == zavPngStatus::ok) {
        job->pixels = nullptr;  // kept
    }
    FreeReadJob(job);
    job->pixels = status == zavPngStatus::ok ? pixels : nullptr;
    return status;
}

__attribute__((noinline)) void WritePNGBody(pngWriteJob_s *job) {
    png_structp png = job->png;
    png_infop info = job->info;
    png_init_io(png, job->file);
    png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), 8,
                 job->colorType == IMAGE_RGBA ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t(job->width) * (job->colorType == IMAGE_RGBA ? 4 : 3);
    // The buffer's last row is the top of the file.
    for (int row = job->height - 1; row >= 0; row--) {
        png_write_row(png, job->pixels + size_t(row) * rowBytes);
    }
    png_write_end(png, nullptr);
}

zavPngStatus EncodePNG(pngWriteJob_s *job) {
    job->png = png_create_write_struct(PNG_VERSION, &job->state, ErrorFn, WarningFn);
    if (job->png == nullptr) {
        return zavPngStatus::noWriteStruct;
    }
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr) {
        png_destroy_write_struct(&job->png, nullptr);
        return zavPngStatus::noInfoStruct;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        png_destroy_write_struct(&job->png, &job->info);
        return zavPngStatus::libpngError;
    }
    WritePNGBody(job);
    png_destroy_write_struct(&job->png, &job->info);
    return zavPngStatus::ok;
}

}  // namespace

void zavImage::LoadPNG(const uint8_t *data, int size) {
    pngReadJob_s job = {};
    job.state.name = fileName;
    job.data = data;
    job.size = size;
    const zavPngStatus status = DecodePNG(&job);
    if (status == zavPngStatus::ok) {
        SetPixels(job.pixels, int(job.width), int(job.height), int(job.width), int(job.height), job.colorType);
    } else if (status == zavPngStatus::noReadStruct) {
        sys->Error("Failed to create png read struct");
    } else if (status == zavPngStatus::noInfoStruct) {
        sys->Error("Failed to create png info struct");
    } else if (status == zavPngStatus::paletted) {
        Refuse("Paletted PNGs is not yet supported (%s)", fileName);
    } else if (status == zavPngStatus::tooManyPixels) {
        RefuseSize("LoadPNG", job.width, job.height, job.width, job.height);
    } else if (status == zavPngStatus::tooLarge) {
        Refuse("zavImage::LoadPNG: %s is too large", fileName);
    } else if (status == zavPngStatus::truncated) {
        Refuse("zavImage::LoadPNG: %s is truncated: its header claims more pixels than its data can hold", fileName);
    } else if (status == zavPngStatus::noMemory) {
        Refuse("zavImage::LoadPNG: out of memory for %s", fileName);
    } else if (status == zavPngStatus::libpngError) {
        Refuse("zavImage::LoadPNG: %s: %s", fileName, job.state.message);
    } else {
        Refuse("zavImage::LoadPNG: %s has an unsupported pixel format", fileName);
    }
}

bool zavImage::DecodePNGQuietly(const char *name, const uint8_t *data, int size) {
    Clear();
    zavStr::Copy(fileName, name, sizeof(fileName));
    if (data == nullptr || size <= 0) {
        return false;
    }
    pngReadJob_s job = {};
    job.state.name = fileName;
    job.state.quiet = true;
    job.data = data;
    job.size = size;
    if (DecodePNG(&job) != zavPngStatus::ok || job.state.warned) {
        delete[] job.pixels;
        return false;
    }
    SetPixels(job.pixels, int(job.width), int(job.height), int(job.width), int(job.height), job.colorType);
    return true;
}

bool zavImage::WritePNG(FILE *file) const {
    if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
        sys->Warning("zavImage::WritePNG: nothing to write\n");
        return false;
    }
    pngWriteJob_s job = {};
    job.state.name = fileName;
    job.file = file;
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.colorType = colorType;
    const zavPngStatus status = EncodePNG(&job);
    if (status == zavPngStatus::noWriteStruct) {
        sys->Error("Failed creating png_ptr");
    } else if (status == zavPngStatus::noInfoStruct) {
        sys->Error("Failed creating PNG info_ptr");
    } else if (status != zavPngStatus::ok) {
        sys->Warning("zavImage::WritePNG: %s\n", job.state.message);
        return false;
    }
    // Buffered bytes that cannot be written (a full disk) show up here.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        sys->Warning("zavImage::WritePNG: write error\n");
        return false;
    }
    return true;
}
