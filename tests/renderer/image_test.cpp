/*
 * Checks zavImage by decoding files built in memory, writing PNG back, editing pixels and
 * replaying picture collections from disk. The builders turn a small header struct and a body into
 * a file without validating either, so a test makes a bad file by setting a field or cutting
 * bytes. Decodes mostly go through Load, which catches console output and a fatal exit and returns
 * a single string to compare with LOADED or the expected warning. Console capture and mounted
 * packages are process-wide, so whoever sets them has to put them back.
 */
#include "renderer/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "framework/zpf.h"
#include "platform/system.h"
#include "support/fatalCapture.h"
#include "support/scratchDir.h"
#include "support/skip.h"

namespace {

// ---- Fixtures: tiny TGA, BMP, PNG and zip files written byte by byte ----

using zavBytes = std::vector<uint8_t>;

// Bits above 16 are dropped, which lets callers pass negative ints through a cast: -4 is written
// as FC FF.
inline void PutLE16(zavBytes &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
inline void PutLE32(zavBytes &b, uint32_t v) {
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}

// PNG lengths, sizes and CRCs, and the checksum that ends a zlib stream, are stored high byte
// first, unlike the TGA, BMP and zip fields.
inline void PutBE32(zavBytes &b, uint32_t v) {
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void Append(zavBytes &b, const zavBytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// The bitwise form of CRC-32, which PNG chunks and zip entries share. The value is inverted on
// entry and on exit, so an earlier result can be passed as crc to carry on over more bytes.
inline uint32_t Crc32(const uint8_t *p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) {
            // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is mixed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// The defaults describe a 1 x 1 uncompressed 24-bit picture, and a test changes just what it is
// about. The fields are ints so that a value out of range, such as a width of -4, can be asked
// for; MakeTGA cuts it to the field's size.
struct tgaHeader_t {
    int type = 2;
    int depth = 24;
    int width = 1;
    int height = 1;
    int mapLength = 0;
    int mapEntrySize = 0;
    int idLength = 0;
    int descriptor = 0;
};

// Header, ID field of 'I' bytes, then body (colour map and pixels) as given.
inline zavBytes MakeTGA(const tgaHeader_t &s, const zavBytes &body) {
    zavBytes b;
    b.push_back(uint8_t(s.idLength));
    // The colour map flag follows the type and is set for type 1 alone, so type 9 is written with
    // the flag clear.
    b.push_back(s.type == 1 ? 1 : 0);
    b.push_back(uint8_t(s.type));
    PutLE16(b, 0);
    PutLE16(b, uint32_t(s.mapLength));
    b.push_back(uint8_t(s.mapEntrySize));
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, uint32_t(s.width));
    PutLE16(b, uint32_t(s.height));
    b.push_back(uint8_t(s.depth));
    b.push_back(uint8_t(s.descriptor));
    // The ID field lies between the 18-byte header and the colour map, so a decoder has to step
    // over idLength bytes to find either map or pixels.
    b.insert(b.end(), size_t(s.idLength), 'I');
    Append(b, body);
    return b;
}

// The defaults give a 1 x 1 uncompressed 24-bit bitmap. MakeBMP reads two characters of signature,
// so it must be at least that long.
struct bmpHeader_t {
    int width = 1;
    int height = 1;
    int bits = 24;
    uint32_t compression = 0;
    const char *signature = "BM";
};

// Headers, the 256-entry palette for 8 bits (given, or grey), then the rows.
inline zavBytes MakeBMP(const bmpHeader_t &s, const zavBytes &rows, const zavBytes &palette = {}) {
    zavBytes pal = palette;
    // Grey is filled in for 8 bits when no palette is given. A palette passed for another depth
    // would be written as well and counted in the data offset.
    if (s.bits == 8 && pal.empty()) {
        for (int i = 0; i < 256; i++) {
            pal.insert(pal.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
        }
    }
    // 14 bytes of file header and 40 of info header come to 54. With the 1024-byte palette of an
    // 8-bit file the rows start at 1078.
    const uint32_t dataOffset = 54 + uint32_t(pal.size());
    zavBytes b;
    b.push_back(uint8_t(s.signature[0]));
    b.push_back(uint8_t(s.signature[1]));
    PutLE32(b, dataOffset + uint32_t(rows.size()));
    PutLE32(b, 0);
    PutLE32(b, dataOffset);
    PutLE32(b, 40);
    PutLE32(b, uint32_t(s.width));
    PutLE32(b, uint32_t(s.height));
    PutLE16(b, 1);
    PutLE16(b, uint32_t(s.bits));
    PutLE32(b, s.compression);
    PutLE32(b, uint32_t(rows.size()));
    PutLE32(b, 2835);
    PutLE32(b, 2835);
    PutLE32(b, 0);
    PutLE32(b, 0);
    Append(b, pal);
    Append(b, rows);
    return b;
}

// type must have four characters. The length field counts the data alone, without type or CRC.
inline void PngChunk(zavBytes &out, const char *type, const zavBytes &data) {
    PutBE32(out, uint32_t(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    Append(out, data);
    PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

// zlib stream of stored (uncompressed) deflate blocks.
inline zavBytes ZlibStored(const zavBytes &raw) {
    zavBytes z = {0x78, 0x01};
    size_t pos = 0;
    // A do loop, so that empty input still yields one final block of length 0; without it the
    // stream would have no last block.
    do {
        // A stored block holds its length in 16 bits, so longer input is split: 70000 bytes become
        // blocks of 65535 and 4465.
        const size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        // The low bit marks the last block; the two bits above it are 0 for a stored block.
        z.push_back(pos + n == raw.size() ? 1 : 0);
        PutLE16(z, uint32_t(n));
        // The length is followed by its one's complement, which inflaters compare with it.
        PutLE16(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, with b in the high half. For the single byte 1, a
    // becomes 2 and b becomes 2, giving 0x00020002.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);
    return z;
}

// The defaults give one 8-bit RGB pixel. The values go into IHDR unchecked, so a zero width or a
// depth of 3 can be written.
struct pngHeader_t {
    uint32_t width = 1;
    uint32_t height = 1;
    int depth = 8;
    int colorType = 2;
};

// rows: height rows of packed samples, without filter bytes. extra chunks go
// between IHDR and IDAT.
inline zavBytes MakePNG(const pngHeader_t &s, const std::vector<zavBytes> &rows,
                        const std::vector<std::pair<std::string, zavBytes>> &extra = {}) {
    zavBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    zavBytes ihdr;
    PutBE32(ihdr, s.width);
    PutBE32(ihdr, s.height);
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {uint8_t(s.depth), uint8_t(s.colorType), 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    for (const auto &chunk : extra) {
        PngChunk(out, chunk.first.c_str(), chunk.second);
    }
    // Nothing ties the rows to the header's size. Tests rely on that to claim 8192 x 8192 pixels
    // over a single byte of samples, or to leave a row out.
    zavBytes raw;
    for (const zavBytes &row : rows) {
        raw.push_back(0);  // filter: none
        Append(raw, row);
    }
    PngChunk(out, "IDAT", ZlibStored(raw));
    PngChunk(out, "IEND", {});
    return out;
}

// A zip archive of stored entries.
inline zavBytes MakeStoredZip(const std::vector<std::pair<std::string, zavBytes>> &files) {
    // The entries and the central directory are built side by side, because a directory record
    // repeats its entry's CRC and sizes and adds the entry's offset. The directory is appended
    // once the entries are complete.
    zavBytes zip, dir;
    for (const auto &f : files) {
        // Read before the local header is written, so that it points at the header's first byte.
        const uint32_t offset = uint32_t(zip.size());
        const uint32_t crc = Crc32(f.second.data(), f.second.size());
        const uint32_t size = uint32_t(f.second.size());
        const uint32_t nameLength = uint32_t(f.first.size());
        PutLE32(zip, 0x04034b50);
        PutLE16(zip, 20);
        PutLE16(zip, 0);
        // Method 0 means stored, which is why the same size is written twice below, as the packed
        // and as the unpacked length.
        PutLE16(zip, 0);
        PutLE32(zip, 0);
        PutLE32(zip, crc);
        PutLE32(zip, size);
        PutLE32(zip, size);
        PutLE16(zip, nameLength);
        PutLE16(zip, 0);
        zip.insert(zip.end(), f.first.begin(), f.first.end());
        Append(zip, f.second);

        PutLE32(dir, 0x02014b50);
        PutLE16(dir, 20);
        PutLE16(dir, 20);
        PutLE16(dir, 0);
        PutLE16(dir, 0);
        PutLE32(dir, 0);
        PutLE32(dir, crc);
        PutLE32(dir, size);
        PutLE32(dir, size);
        PutLE16(dir, nameLength);
        PutLE16(dir, 0);
        PutLE16(dir, 0);
        PutLE16(dir, 0);
        PutLE16(dir, 0);
        PutLE32(dir, 0);
        PutLE32(dir, offset);
        dir.insert(dir.end(), f.first.begin(), f.first.end());
    }
    // The directory's position has to be taken before it is appended; the end record uses it to
    // lead a reader to the directory.
    const uint32_t dirOffset = uint32_t(zip.size());
    Append(zip, dir);
    PutLE32(zip, 0x06054b50);
    PutLE16(zip, 0);
    PutLE16(zip, 0);
    // The number of entries is written twice: for this disk and for the whole archive, which are
    // the same in a single-file zip.
    PutLE16(zip, uint32_t(files.size()));
    PutLE16(zip, uint32_t(files.size()));
    PutLE32(zip, uint32_t(dir.size()));
    PutLE32(zip, dirOffset);
    PutLE16(zip, 0);
    return zip;
}

// ---- Helpers ----

const uint8_t *At(const zavImage &image, int x, int y) {
    // The row stride is the buffer's width, padding included, not origWidth. In a 128-wide RGB
    // buffer, row 49 starts at byte 49 * 128 * 3 = 18816.
    return image.pixels + (size_t(y) * image.width + x) * image.BytesPerPixel();
}

// Returned as ints so that a failed comparison prints numbers. It has three or four entries
// depending on the image's format.
std::vector<int> Pixel(const zavImage &image, int x, int y) {
    const uint8_t *p = At(image, x, y);
    return std::vector<int>(p, p + image.BytesPerPixel());
}

// Means just that nothing was printed and no fatal error was raised. Empty data is silent too, so
// tests look at the pixels as well.
const std::string LOADED = "<no warning>";

// Decodes and returns what the decoder said: its warning (without the line
// end), LOADED when it said nothing, or "fatal: ..." when it ended the
// program, which no file may do.
std::string Load(zavImage &image, const char *name, const zavBytes &data, size_t n) {
    // The hook lambda captures nothing, so it has to collect into a static, which is cleared at
    // the start of the call.
    static std::string s_said;
    s_said.clear();
    const zavConsoleCapture previous = zavSetConsoleCapture([](uint32_t, const char *text) { s_said += text; });
    // zavCatchFatal turns a fatal exit into a returned string, so the line below still runs and
    // puts the previous hook back. n may be less than the size of data, which is how a cut file is
    // made.
    const std::string fatal = zavCatchFatal([&] { image.LoadFromBuffer(name, data.data(), int(n)); });
    zavSetConsoleCapture(previous);
    if (fatal != "<no fatal error>") {
        return "fatal: " + fatal;
    }
    // The line end is stripped so that expected messages can be written without it; printCapture_t
    // keeps it.
    while (!s_said.empty() && s_said.back() == '\n') {
        s_said.pop_back();
    }
    return s_said.empty() ? LOADED : s_said;
}

std::string Load(zavImage &image, const char *name, const zavBytes &data) {
    return Load(image, name, data, data.size());
}

// A new image for the call, so pixels left from an earlier decode cannot hide a failure. A cut
// file must leave no pixels, while the whole file is judged by the returned text alone.
std::string LoadPrefix(const char *name, const zavBytes &data, size_t n) {
    zavImage image;
    const std::string said = Load(image, name, data, n);
    if (n < data.size()) {
        EXPECT_EQ(image.pixels, nullptr) << name << " cut to " << n << " bytes";
    }
    return said;
}

// compare stops at the end of s, so a string shorter than the prefix does not match rather than
// being read past its end.
bool StartsWith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Collects console prints while alive.
class printCapture_t {
public:
    // The text is shared by the instances, so making a second one clears what the first had
    // collected. A Load inside its lifetime diverts the prints to Load's own string and then hands
    // the hook back.
    printCapture_t() {
        s_text.clear();
        m_previous = zavSetConsoleCapture(Hook);
    }
    ~printCapture_t() { zavSetConsoleCapture(m_previous); }
    const std::string &Text() const { return s_text; }

private:
    static void Hook(uint32_t, const char *text) { s_text += text; }
    static std::string s_text;
    zavConsoleCapture m_previous;
};
std::string printCapture_t::s_text;

// Every shorter prefix of a good file must be refused with a fatal error, and
// the whole file must load.
void ExpectEveryTruncationRefused(const char *name, const zavBytes &data, const std::string &expected) {
    // Starts at 1 because a length of 0 is passed over in silence and would not give the expected
    // message.
    for (size_t n = 1; n < data.size(); n++) {
        const std::string msg = LoadPrefix(name, data, n);
        EXPECT_TRUE(StartsWith(msg, expected)) << name << " cut to " << n << " bytes: " << msg;
    }
    // Without this check, a fixture refused for some other reason at full length could go
    // unnoticed.
    EXPECT_EQ(LoadPrefix(name, data, data.size()), LOADED) << name;
}

}  // namespace

// ---- TGA ----

TEST(ImageTGA, TrueColourIsPaddedToPowersOfTwoAndTurnedUpsideDown) {
    tgaHeader_t header;
    header.width = 100;
    header.height = 50;
    zavBytes body;
    for (int row = 0; row < 50; row++) {
        for (int x = 0; x < 100; x++) {
            // Blue holds the column and green the row, so a pixel tells where it came from. Both
            // stay below 256.
            body.insert(body.end(), {uint8_t(x), uint8_t(row), 7});  // B, G, R
        }
    }
    zavImage image;
    ASSERT_EQ(Load(image, "pics/wide.tga", MakeTGA(header, body)), LOADED);
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(image.origWidth, 100);
    EXPECT_EQ(image.origHeight, 50);
    EXPECT_EQ(image.colorType, IMAGE_RGB);
    // The first stored row ends up in buffer row 49.
    EXPECT_EQ(Pixel(image, 0, 49), (std::vector<int>{7, 0, 0}));
    // The last stored row, 49, lands in buffer row 0. Stored as B 99, G 49, R 7, the pixel reads
    // back in R, G, B order.
    EXPECT_EQ(Pixel(image, 99, 0), (std::vector<int>{7, 49, 99}));
    // Everything outside the picture is zero.
    int outside = 0;
    // Walks the full 128 x 64 buffer. Bytes cannot be negative, so the sum is 0 just when each
    // padding byte is 0.
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (x >= 100 || y >= 50) {
                for (int v : Pixel(image, x, y)) {
                    outside += v;
                }
            }
        }
    }
    EXPECT_EQ(outside, 0);
}

TEST(ImageTGA, ThirtyTwoBitsGiveRGBAAndTheDescriptorIsIgnored) {
    tgaHeader_t header;
    header.depth = 32;
    header.width = 2;
    header.height = 2;
    header.descriptor = 0x28;  // top-left origin, 8 alpha bits: still read bottom-up
    const zavBytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    zavImage image;
    ASSERT_EQ(Load(image, "a.tga", MakeTGA(header, body)), LOADED);
    EXPECT_EQ(image.colorType, IMAGE_RGBA);
    // The first stored pixel, B 1, G 2, R 3, A 4, comes out as 3, 2, 1, 4 in row 1. With a
    // top-left origin obeyed it would be in row 0.
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<int>{3, 2, 1, 4}));
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<int>{7, 6, 5, 8}));
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{11, 10, 9, 12}));
}

TEST(ImageTGA, ColourMappedPixelsTakeTheirPaletteEntries) {
    struct {
        int entrySize;
        int colorType;
    } cases[] = {{24, IMAGE_RGB}, {32, IMAGE_RGBA}};
    for (const auto &c : cases) {
        tgaHeader_t header;
        header.type = 1;
        header.depth = 8;
        header.width = 3;
        header.height = 1;
        header.mapLength = 3;
        header.mapEntrySize = c.entrySize;
        // A 5-byte ID field shifts the map, so a decoder that forgot to skip it would take its
        // colours from the 'I' bytes.
        header.idLength = 5;
        zavBytes body;
        for (int i = 0; i < 3; i++) {
            // Entry i holds 10i + 1, 10i + 2, 10i + 3 in B, G, R order, and 10i + 4 as alpha in a
            // 32-bit map.
            body.insert(body.end(), {uint8_t(10 * i + 1), uint8_t(10 * i + 2), uint8_t(10 * i + 3)});
            if (c.entrySize == 32) {
                body.push_back(uint8_t(10 * i + 4));
            }
        }
        // Pixel 0 uses entry 2, stored as 21, 22, 23, 24 and expected as 23, 22, 21, 24. Pixel 1
        // uses entry 0.
        body.insert(body.end(), {2, 0, 1});
        zavImage image;
        ASSERT_EQ(Load(image, "map.tga", MakeTGA(header, body)), LOADED) << c.entrySize;
        EXPECT_EQ(image.colorType, c.colorType);
        std::vector<int> third = {23, 22, 21, 24};
        std::vector<int> first = {3, 2, 1, 4};
        // Drops the alpha from the expected value when the map has 24-bit entries.
        third.resize(size_t(image.BytesPerPixel()));
        first.resize(size_t(image.BytesPerPixel()));
        EXPECT_EQ(Pixel(image, 0, 0), third) << c.entrySize;
        EXPECT_EQ(Pixel(image, 1, 0), first) << c.entrySize;
    }
}

TEST(ImageTGA, UnsupportedKindsAreRefusedWithAWarning) {
    struct {
        int type, depth, entrySize;
        const char *message;
    } cases[] = {
        {1, 8, 16, "16-bit color map not supported for k.tga"},
        {1, 24, 24, "24 bits (indexed) is not supported for k.tga"},
        {1, 32, 24, "32 bits (indexed) is not supported for k.tga"},
        {1, 16, 24, "unknown pixel bit for k.tga"},
        {2, 16, 0, "unknown pixel bit for k.tga"},
        {2, 8, 0, "unknown pixel bit for k.tga"},
        {3, 8, 0, "grayscale images is not supported for k.tga"},
        {9, 8, 24, "RLE indexed images is not supported for k.tga"},
        {10, 24, 0, "RLE images is not supported for k.tga"},
        {11, 8, 0, "RLE grayscale images is not supported for k.tga"},
        {0, 24, 0, "k.tga has unknown tga type"},
        {4, 24, 0, "k.tga has unknown tga type"},
        {12, 24, 0, "k.tga has unknown tga type"},
        {255, 24, 0, "k.tga has unknown tga type"},
    };
    for (const auto &c : cases) {
        tgaHeader_t header;
        header.type = c.type;
        header.depth = c.depth;
        header.mapEntrySize = c.entrySize;
        zavImage image;
        // Sixteen zero bytes are more than one pixel needs in these formats, so the refusal is
        // about the kind of file and not about missing data.
        EXPECT_EQ(Load(image, "k.tga", MakeTGA(header, zavBytes(16, 0))), c.message) << c.type << "/" << c.depth;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(ImageTGA, CraftedFilesAreRefusedWithoutReadingOutside) {
    tgaHeader_t mapped;
    // The map needs 2 * 3 = 6 bytes. "palette cut" supplies 4, and "index past palette" supplies
    // all 6 and then the indices 1 and 2, where 2 is one past the last entry.
    mapped.type = 1;
    mapped.depth = 8;
    mapped.width = 2;
    mapped.mapLength = 2;
    mapped.mapEntrySize = 24;
    // 8192 x 8192 is exactly the pixel cap and needs no padding, so the answer is truncation and
    // not the message about too many pixels.
    tgaHeader_t wide;
    wide.width = 8192;
    wide.height = 8192;
    tgaHeader_t negative;
    // Written as 0xFFFC; the expected message shows -4, so the loader treats the 16-bit size as
    // signed.
    negative.width = -4;
    tgaHeader_t longId;
    longId.idLength = 255;
    zavBytes idCut = MakeTGA(longId, {});
    // Leaves the 18-byte header and 22 of the 255 ID bytes the header announces.
    idCut.resize(40);
    tgaHeader_t badMap = mapped;
    badMap.mapLength = -1;
    struct {
        const char *what;
        zavBytes file;
        const char *message;
    } cases[] = {
        {"header cut", zavBytes(10, 2), "zavImage::LoadTGA: c.tga is truncated"},
        {"pixels cut", MakeTGA(tgaHeader_t(), {1, 2}), "zavImage::LoadTGA: c.tga is truncated"},
        {"huge size, no pixels", MakeTGA(wide, {1, 2, 3}), "zavImage::LoadTGA: c.tga is truncated"},
        {"palette cut", MakeTGA(mapped, {1, 2, 3, 4}), "zavImage::LoadTGA: c.tga is truncated"},
        {"index past palette", MakeTGA(mapped, {1, 2, 3, 4, 5, 6, 1, 2}),
         "zavImage::LoadTGA: c.tga has colour index 2 outside its colour map of 2 entries"},
        {"negative map length", MakeTGA(badMap, {0, 0}), "zavImage::LoadTGA: c.tga has a bad colour map length (-1)"},
        {"negative width", MakeTGA(negative, zavBytes(64, 0)), "zavImage::LoadTGA: c.tga has a bad size (-4 x 1)"},
        {"ID field past the end", idCut, "zavImage::LoadTGA: c.tga is truncated"},
    };
    for (const auto &c : cases) {
        zavImage image;
        EXPECT_EQ(Load(image, "c.tga", c.file), c.message) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

TEST(ImageTGA, EveryTruncationIsRefused) {
    tgaHeader_t mapped;
    mapped.type = 1;
    mapped.depth = 8;
    mapped.width = 3;
    mapped.height = 2;
    mapped.mapLength = 2;
    mapped.mapEntrySize = 32;
    mapped.idLength = 2;
    // 18 header bytes, 2 of ID, 8 of map and 6 indices make 34, so the cut can fall in each of
    // these parts. The indices are 0 and 1, valid for a map of two entries.
    ExpectEveryTruncationRefused("t.tga", MakeTGA(mapped, {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 1, 0, 1}),
                                 "zavImage::LoadTGA: t.tga is truncated");
    tgaHeader_t rgba;
    rgba.depth = 32;
    rgba.width = 2;
    rgba.height = 2;
    ExpectEveryTruncationRefused("t.tga", MakeTGA(rgba, zavBytes(16, 9)), "zavImage::LoadTGA: t.tga is truncated");
}

// ---- BMP ----

TEST(ImageBMP, RowsHonourTheirPaddingAndAreBottomUp) {
    bmpHeader_t header;
    header.width = 3;
    header.height = 2;
    zavBytes rows;
    for (int row = 0; row < 2; row++) {
        for (int x = 0; x < 3; x++) {
            rows.insert(rows.end(), {uint8_t(x), uint8_t(row), 200});  // B, G, R
        }
        // Three pixels take 9 bytes, and rows are padded to a multiple of 4. The filler is not
        // zero, so padding read as pixels would show up in the checks.
        rows.insert(rows.end(), 3, 0xEE);  // padding to 12 bytes
    }
    zavImage image;
    ASSERT_EQ(Load(image, "p.bmp", MakeBMP(header, rows)), LOADED);
    // The width 3 grows to the next power of two, while the height 2 already is one.
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.origWidth, 3);
    EXPECT_EQ(image.origHeight, 2);
    EXPECT_EQ(image.colorType, IMAGE_RGB);
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(Pixel(image, 2, 1), (std::vector<int>{200, 0, 2}));
    EXPECT_EQ(Pixel(image, 2, 0), (std::vector<int>{200, 1, 2}));
    // Column 3 exists just in the buffer and has to be zero, not the 0xEE of the row's padding.
    EXPECT_EQ(Pixel(image, 3, 0), (std::vector<int>{0, 0, 0}));
}

TEST(ImageBMP, EachBmpPixelFormatReadsAsItsColours) {
    // Black except for entry 5, so a pixel of index 5 gives its colour only when both the index
    // and the B, G, R order are read properly.
    zavBytes palette(1024, 0);
    palette[5 * 4 + 0] = 30;  // B
    palette[5 * 4 + 1] = 20;  // G
    palette[5 * 4 + 2] = 10;  // R
    // Five bits a channel: red 31, green 1, blue 2. The expected 248, 8 and 16 are these values
    // times 8, so full red is 248 and not 255.
    const int v16 = (31 << 10) | (1 << 5) | 2;
    struct {
        int bits;
        zavBytes row;  // one pixel, padded
        zavBytes palette;
        int colorType;
        std::vector<int> pixel;
    } cases[] = {
        {8, {5, 0, 0, 0}, palette, IMAGE_RGB, {10, 20, 30}},
        {16, {uint8_t(v16), uint8_t(v16 >> 8), 0, 0}, {}, IMAGE_RGB, {248, 8, 16}},
        {24, {1, 2, 3, 0}, {}, IMAGE_RGB, {3, 2, 1}},
        {32, {1, 2, 3, 4}, {}, IMAGE_RGBA, {3, 2, 1, 4}},
    };
    for (const auto &c : cases) {
        bmpHeader_t header;
        header.bits = c.bits;
        zavImage image;
        ASSERT_EQ(Load(image, "f.bmp", MakeBMP(header, c.row, c.palette)), LOADED) << c.bits;
        EXPECT_EQ(image.colorType, c.colorType) << c.bits;
        EXPECT_EQ(Pixel(image, 0, 0), c.pixel) << c.bits;
    }
}

TEST(ImageBMP, NegativeHeightIsReadAsBottomUpAnyway) {
    // Two rows of a single pixel, each 3 bytes and 1 of padding.
    const zavBytes rows = {1, 1, 1, 0, 2, 2, 2, 0};
    bmpHeader_t up;
    up.height = 2;
    bmpHeader_t down = up;
    down.height = -2;
    zavImage a, b;
    ASSERT_EQ(Load(a, "u.bmp", MakeBMP(up, rows)), LOADED);
    ASSERT_EQ(Load(b, "d.bmp", MakeBMP(down, rows)), LOADED);
    EXPECT_EQ(b.origHeight, 2);
    // The second stored row is in buffer row 0, as in the file with positive height, and
    // origHeight loses the sign.
    EXPECT_EQ(Pixel(b, 0, 0), (std::vector<int>{2, 2, 2}));
    // 1 and 2 are powers of two, so neither buffer has padding and 1 * 2 * 3 = 6 bytes cover the
    // picture.
    EXPECT_EQ(0, std::memcmp(a.pixels, b.pixels, size_t(a.width * a.height * 3)));
}

TEST(ImageBMP, UnsupportedKindsAreRefusedInOrder) {
    // The first rows carry several faults at once. "BA" comes with compression and 4 bits too, so
    // its message shows that the signature is checked first, then compression, then depth.
    struct {
        const char *signature;
        uint32_t compression;
        int bits;
        const char *message;
    } cases[] = {
        {"BA", 1, 4, "bitmap (k.bmp) has unknown header ID ('BM' only supported"},
        {"BM", 1, 4, "compression not supported for bitmap (k.bmp)"},
        {"BM", 0, 4, "monochrome and 4-bit pixels not supported for bitmap (k.bmp)"},
        {"BM", 0, 1, "monochrome and 4-bit pixels not supported for bitmap (k.bmp)"},
        {"BM", 0, 0, "monochrome and 4-bit pixels not supported for bitmap (k.bmp)"},
        {"BM", 0, 12, "bitmap (k.bmp) has unknown pixel format (12)"},
        {"BM", 0, 30000, "bitmap (k.bmp) has unknown pixel format (30000)"},
    };
    for (const auto &c : cases) {
        bmpHeader_t header;
        header.signature = c.signature;
        header.compression = c.compression;
        header.bits = c.bits;
        zavImage image;
        EXPECT_EQ(Load(image, "k.bmp", MakeBMP(header, zavBytes(16, 0))), c.message) << c.bits;
    }
    zavImage image;
    // A single wrong byte is reported as a bad signature and not as a truncated file.
    EXPECT_EQ(Load(image, "k.bmp", {'X'}), "bitmap (k.bmp) has unknown header ID ('BM' only supported");
}

TEST(ImageBMP, CraftedFilesAreRefusedWithoutReadingOutside) {
    bmpHeader_t eight;
    eight.bits = 8;
    zavBytes noPalette = MakeBMP(eight, {0, 0, 0, 0});
    // Keeps the two headers and 500 of the 1024 palette bytes.
    noPalette.resize(54 + 500);
    bmpHeader_t zeroWidth;
    zeroWidth.width = 0;
    // Zero times this height is no pixels at all, so a test of the product alone would not notice
    // the bad width.
    zeroWidth.height = 1 << 30;
    bmpHeader_t minHeight;
    // INT_MIN has no positive counterpart in an int, so a loader cannot simply negate it to get
    // the number of rows.
    minHeight.height = INT_MIN;
    bmpHeader_t huge;
    // Exactly at the pixel cap, so the file gets as far as the check of its data length.
    huge.width = 8192;
    huge.height = 8192;
    // Rows of 4 * 3 = 12 bytes need no padding, 36 bytes in total. "rows cut" has 35, and the load
    // after the loop has all 36.
    bmpHeader_t tall;
    tall.width = 4;
    tall.height = 3;
    struct {
        const char *what;
        zavBytes file;
        const char *message;
    } cases[] = {
        {"header cut", {'B', 'M', 0, 0, 0, 0, 0, 0}, "zavImage::LoadBMP: c.bmp is truncated"},
        {"palette cut", noPalette, "zavImage::LoadBMP: c.bmp is truncated"},
        {"rows cut", MakeBMP(tall, zavBytes(12 * 2 + 11, 0)), "zavImage::LoadBMP: c.bmp is truncated"},
        {"huge size", MakeBMP(huge, zavBytes(64, 0)), "zavImage::LoadBMP: c.bmp is truncated"},
        {"zero width", MakeBMP(zeroWidth, {}), "zavImage::LoadBMP: c.bmp has a bad size (0 x 1073741824)"},
        {"INT_MIN height", MakeBMP(minHeight, zavBytes(64, 0)),
         "zavImage::LoadBMP: c.bmp has a bad size (1 x -2147483648)"},
    };
    for (const auto &c : cases) {
        zavImage image;
        EXPECT_EQ(Load(image, "c.bmp", c.file), c.message) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
    // The last row may lack its padding.
    zavImage image;
    EXPECT_EQ(Load(image, "c.bmp", MakeBMP(tall, zavBytes(12 * 2 + 12, 0))), LOADED);
    // The full rows would take 24 bytes, 9 of pixels and 3 of padding twice. The file stops after
    // 12 + 9 = 21, where the last pixel ends.
    bmpHeader_t odd;
    odd.width = 3;
    odd.height = 2;
    EXPECT_EQ(Load(image, "c.bmp", MakeBMP(odd, zavBytes(12 + 9, 0))), LOADED);
}

TEST(ImageBMP, EveryTruncationIsRefused) {
    bmpHeader_t header;
    header.bits = 8;
    // Four 8-bit pixels fill a row without padding, so the file's last byte is a pixel. With
    // padding at the end, the shortest cuts would load and the loop below would fail.
    header.width = 4;
    header.height = 3;
    const zavBytes file = MakeBMP(header, zavBytes(12, 7));
    // One byte cannot hold "BM", so this length gets the signature message; from two bytes on the
    // file counts as truncated.
    EXPECT_EQ(LoadPrefix("t.bmp", file, 1), "bitmap (t.bmp) has unknown header ID ('BM' only supported");
    for (size_t n = 2; n < file.size(); n++) {
        EXPECT_EQ(LoadPrefix("t.bmp", file, n), "zavImage::LoadBMP: t.bmp is truncated") << n;
    }
    EXPECT_EQ(LoadPrefix("t.bmp", file, file.size()), LOADED);
}

// ---- PNG ----

namespace {

// x counts bytes, not pixels, and the sum wraps at 256. Rows(2, 2, 3, 0) starts its second row
// with 13, 20, 27, so neighbouring rows and channels differ.
std::vector<zavBytes> Rows(uint32_t width, uint32_t height, int bytesPerPixel, int seed) {
    std::vector<zavBytes> rows(height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width * uint32_t(bytesPerPixel); x++) {
            rows[y].push_back(uint8_t(x * 7 + y * 13 + uint32_t(seed)));
        }
    }
    return rows;
}

}  // namespace

TEST(ImagePNG, KeepsItsSizeAndTheTopRowFirst) {
    pngHeader_t header;
    header.width = 100;
    header.height = 50;
    const std::vector<zavBytes> rows = Rows(100, 50, 3, 1);
    zavImage image;
    ASSERT_EQ(Load(image, "w.png", MakePNG(header, rows)), LOADED);
    // Unlike TGA and BMP, the buffer is not padded to powers of two.
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    EXPECT_EQ(image.origWidth, 100);
    EXPECT_EQ(image.origHeight, 50);
    EXPECT_EQ(image.colorType, IMAGE_RGB);
    for (int y = 0; y < 50; y++) {
        // Buffer row y equals the file's row y, 100 * 3 = 300 bytes, so there is no flip either.
        ASSERT_EQ(0, std::memcmp(At(image, 0, y), rows[size_t(y)].data(), 300)) << y;
    }
}

TEST(ImagePNG, OtherFormatsBecomeEightBitRGBOrRGBA) {
    // The second pixel is the one compared, which proves the unpacking. 0x40 is the bits 0, 1, so
    // pixel 1 is white; the low half of 0x1F is 15, the largest 4-bit value, and scales to 255.
    // Sixteen-bit samples keep their high byte: 0x1234 becomes 0x12.
    struct {
        const char *what;
        int colorType, depth;
        zavBytes row;  // two pixels
        int imageType;
        std::vector<int> second;
    } cases[] = {
        {"RGBA 8", 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}, IMAGE_RGBA, {5, 6, 7, 8}},
        {"grey 8", 0, 8, {10, 77}, IMAGE_RGB, {77, 77, 77}},
        {"grey 1", 0, 1, {0x40}, IMAGE_RGB, {255, 255, 255}},
        {"grey 4", 0, 4, {0x1F}, IMAGE_RGB, {255, 255, 255}},
        {"grey 16", 0, 16, {0, 0, 0x12, 0x34}, IMAGE_RGB, {0x12, 0x12, 0x12}},
        {"grey and alpha 8", 4, 8, {1, 2, 3, 4}, IMAGE_RGBA, {3, 3, 3, 4}},
        {"RGB 16", 2, 16, {0, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}, IMAGE_RGB, {0xA1, 0xC3, 0xE5}},
        {"RGBA 16", 6, 16, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, IMAGE_RGBA, {1, 3, 5, 7}},
    };
    for (const auto &c : cases) {
        pngHeader_t header;
        header.width = 2;
        header.colorType = c.colorType;
        header.depth = c.depth;
        zavImage image;
        ASSERT_EQ(Load(image, "g.png", MakePNG(header, {c.row})), LOADED) << c.what;
        EXPECT_EQ(image.colorType, c.imageType) << c.what;
        EXPECT_EQ(image.width, 2) << c.what;
        EXPECT_EQ(Pixel(image, 1, 0), c.second) << c.what;
    }
}

TEST(ImagePNG, PalettedIsRefused) {
    pngHeader_t header;
    header.colorType = 3;
    const zavBytes plte = {1, 2, 3};
    zavImage image;
    // The palette goes in through the extra chunks because PNG wants PLTE before IDAT. The file is
    // well formed, so it is refused for its kind.
    EXPECT_EQ(Load(image, "p.png", MakePNG(header, {{0}}, {{"PLTE", plte}})),
              "Paletted PNGs is not yet supported (p.png)");
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(ImagePNG, CraftedFilesAreRefusedWithLibpngsReason) {
    pngHeader_t header;
    header.width = 2;
    header.height = 2;
    const zavBytes good = MakePNG(header, Rows(2, 2, 3, 0));
    zavBytes badSignature = good;
    badSignature[1] = 'Q';
    zavBytes badCrc = good;
    // 8 signature bytes, 8 for the chunk's length and type and 13 of data put the first CRC byte
    // at offset 29. One flipped bit is enough.
    badCrc[8 + 8 + 13] ^= 1;  // the IHDR's CRC
    pngHeader_t huge;
    // At the cap exactly, so the refusal has to come from comparing the claimed pixels with the
    // amount of data.
    huge.width = 8192;
    huge.height = 8192;
    pngHeader_t zero;
    zero.width = 0;
    pngHeader_t badDepth;
    badDepth.depth = 3;
    struct {
        const char *what;
        zavBytes file;
        const char *prefix;
    } cases[] = {
        {"not a png", badSignature, "zavImage::LoadPNG: c.png: "},
        {"IHDR CRC", badCrc, "zavImage::LoadPNG: c.png: "},
        {"rows missing", MakePNG(header, Rows(2, 1, 3, 0)), "zavImage::LoadPNG: c.png: "},
        {"zero width", MakePNG(zero, {{}}), "zavImage::LoadPNG: c.png: "},
        {"bad depth", MakePNG(badDepth, {{0}}), "zavImage::LoadPNG: c.png: "},
        {"huge size, tiny data", MakePNG(huge, {{0}}),
         "zavImage::LoadPNG: c.png is truncated: its header claims more pixels than its data can hold"},
    };
    for (const auto &c : cases) {
        zavImage image;
        const std::string msg = Load(image, "c.png", c.file);
        // Most cases fix just the start of the message, because the reason after it is worded by
        // libpng.
        EXPECT_TRUE(StartsWith(msg, c.prefix)) << c.what << ": " << msg;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

// The quiet decoder (the start's decode ahead, on a second thread) gives
// what the loud one gives, or refuses without a word whatever the loud one
// says, so that its caller decodes again where the warning belongs.
TEST(ImagePNG, TheQuietDecodeGivesTheLoudOnesPixelsOrRefusesSilently) {
    pngHeader_t rgb;
    rgb.width = 5;
    rgb.height = 3;
    pngHeader_t rgba = rgb;
    rgba.colorType = 6;
    pngHeader_t grey = rgb;
    grey.colorType = 0;
    // Five 4-bit pixels take 20 bits, so a row is 3 bytes; that is why the table asks for Rows(3,
    // 3, 1, 4) with a width of 5.
    grey.depth = 4;
    pngHeader_t paletted = rgb;
    paletted.colorType = 3;
    pngHeader_t huge;
    huge.width = 8192;
    huge.height = 8192;
    zavBytes badCrc = MakePNG(rgb, Rows(5, 3, 3, 2));
    badCrc[8 + 8 + 13] ^= 1;
    const struct {
        const char *what;
        zavBytes file;
        bool decodes;
    } cases[] = {
        {"RGB", MakePNG(rgb, Rows(5, 3, 3, 2)), true},
        {"RGBA", MakePNG(rgba, Rows(5, 3, 4, 9)), true},
        {"grey 4", MakePNG(grey, Rows(3, 3, 1, 4)), true},
        {"paletted", MakePNG(paletted, {{0}}, {{"PLTE", {1, 2, 3}}}), false},
        {"IHDR CRC", badCrc, false},
        {"rows missing", MakePNG(rgb, Rows(5, 1, 3, 0)), false},
        {"huge size, tiny data", MakePNG(huge, {{0}}), false},
        {"truncated", zavBytes(badCrc.begin(), badCrc.begin() + 40), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zavImage loud;
        const std::string said = Load(loud, "q.png", c.file);
        // Created after the loud decode, so it collects what the quiet one prints and nothing
        // else.
        printCapture_t prints;
        zavImage quiet;
        const bool decoded = quiet.DecodePNGQuietly("q.png", c.file.data(), int(c.file.size()));
        EXPECT_EQ(prints.Text(), "");
        EXPECT_EQ(decoded, c.decodes);
        // Ties the two decoders together: the loud one must stay silent in exactly the cases that
        // the quiet one accepts.
        EXPECT_EQ(said == LOADED, c.decodes) << said;
        // A refused picture has nothing to compare, but the quiet decoder must not leave a partial
        // buffer behind.
        if (!decoded) {
            EXPECT_EQ(quiet.pixels, nullptr);
            continue;
        }
        ASSERT_NE(loud.pixels, nullptr);
        ASSERT_NE(quiet.pixels, nullptr);
        EXPECT_EQ(quiet.width, loud.width);
        EXPECT_EQ(quiet.height, loud.height);
        EXPECT_EQ(quiet.origWidth, loud.origWidth);
        EXPECT_EQ(quiet.colorType, loud.colorType);
        EXPECT_STREQ(quiet.fileName, "q.png");
        EXPECT_EQ(0, std::memcmp(quiet.pixels, loud.pixels, size_t(loud.width) * loud.height * loud.BytesPerPixel()));
    }
}

TEST(ImagePNG, EveryTruncationIsRefused) {
    pngHeader_t header;
    header.width = 3;
    header.height = 2;
    header.colorType = 6;
    // The expected text stops at the file name, because a cut may be refused with libpng's reason
    // after a colon or with the loader's own "is truncated".
    ExpectEveryTruncationRefused("t.png", MakePNG(header, Rows(3, 2, 4, 5)), "zavImage::LoadPNG: t.png");
}

// ---- The pixel cap, checked from every header before any allocation ----

namespace {

// A whole PNG of width x height 1-bit grey pixels, all black, deflated: a
// few kilobytes however many pixels.
zavBytes BlackBitPNG(uint32_t width, uint32_t height) {
    // A row is width bits rounded up to bytes plus a filter byte: 2048 + 1 for a width of 16384.
    // Zeros serve both as black pixels and as filter type 0.
    zavBytes raw(size_t(height) * ((width + 7) / 8 + 1), 0);
    // compress2 takes this as the room available and overwrites it with the length used, hence the
    // resize after the call.
    uLongf packedSize = compressBound(uLong(raw.size()));
    zavBytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    zavBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    zavBytes ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // Depth 1 and colour type 0, then the compression, filter and interlace bytes.
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

}  // namespace

TEST(ImageLoad, PicturesOverThePixelCapAreRefused) {
    // The three builders supply a few bytes however large the size, so a picture the cap lets
    // through is answered with truncation. That is how the cases exactly at the cap are told from
    // those above it.
    const auto tga = [](int width, int height) {
        tgaHeader_t header;
        header.width = width;
        header.height = height;
        return MakeTGA(header, zavBytes(12, 0));
    };
    const auto bmp = [](int width, int height) {
        bmpHeader_t header;
        header.width = width;
        header.height = height;
        return MakeBMP(header, zavBytes(12, 0));
    };
    const auto png = [](uint32_t width, uint32_t height) {
        pngHeader_t header;
        header.width = width;
        header.height = height;
        header.depth = 1;
        header.colorType = 0;
        return MakePNG(header, {{0}});
    };
    // 67108864 is 8192 * 8192, and a picture of exactly that many pixels is within the limit. PNG
    // is measured as it is: 16000 x 4097 is 65552000 and passes. TGA and BMP are measured after
    // padding: the same size becomes 16384 x 8192 and fails, while 4097 x 4097 becomes 8192 x 8192
    // and passes.
    const std::string over = ", more than a picture may have (67108864); not loaded, like a damaged picture";
    struct {
        const char *name;
        zavBytes file;
        std::string said;  // a prefix of the warning
    } cases[] = {
        // A 16384 x 16384 PNG of a few kilobytes, whole: 805 MB and a long
        // decode without the cap.
        {"whole.png", BlackBitPNG(16384, 16384), "zavImage::LoadPNG: whole.png is 16384 x 16384 pixels" + over},
        {"wide.png", png(8193, 8192), "zavImage::LoadPNG: wide.png is 8193 x 8192 pixels" + over},
        {"at.png", png(8192, 8192), "zavImage::LoadPNG: at.png is truncated"},
        {"narrow.png", png(16000, 4097), "zavImage::LoadPNG: narrow.png is truncated"},
        {"wide.tga", tga(8193, 8192), "zavImage::LoadTGA: wide.tga is 8193 x 8192 pixels (16384 x 8192 padded)" + over},
        {"huge.tga", tga(32767, 32767),
         "zavImage::LoadTGA: huge.tga is 32767 x 32767 pixels (32768 x 32768 padded)" + over},
        // Under the cap itself, over it once padded to powers of two.
        {"padded.tga", tga(16000, 4097),
         "zavImage::LoadTGA: padded.tga is 16000 x 4097 pixels (16384 x 8192 padded)" + over},
        {"at.tga", tga(8192, 8192), "zavImage::LoadTGA: at.tga is truncated"},
        {"padded at.tga", tga(4097, 4097), "zavImage::LoadTGA: padded at.tga is truncated"},
        {"wide.bmp", bmp(8193, 8192), "zavImage::LoadBMP: wide.bmp is 8193 x 8192 pixels (16384 x 8192 padded)" + over},
        {"huge.bmp", bmp(0x7FFFFFFF, 0x7FFFFFFF),
         "zavImage::LoadBMP: huge.bmp is 2147483647 x 2147483647 pixels" + over},
        {"down.bmp", bmp(16384, -16384), "zavImage::LoadBMP: down.bmp is 16384 x 16384 pixels" + over},
        {"padded.bmp", bmp(16000, 4097),
         "zavImage::LoadBMP: padded.bmp is 16000 x 4097 pixels (16384 x 8192 padded)" + over},
        {"at.bmp", bmp(8192, 8192), "zavImage::LoadBMP: at.bmp is truncated"},
    };
    for (const auto &c : cases) {
        zavImage image;
        const std::string said = Load(image, c.name, c.file);
        EXPECT_TRUE(StartsWith(said, c.said)) << c.name << ": " << said;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
}

// ---- Choosing the decoder, and files from the packages ----

TEST(ImageLoad, TheFirstKnownExtensionInThePathDecides) {
    tgaHeader_t header;
    const zavBytes tga = MakeTGA(header, {1, 2, 3});
    zavImage image;
    // The name holds .png ahead of .tga and the TGA data still loads, so standing earlier in the
    // path does not make an extension win.
    EXPECT_EQ(Load(image, "shot.png.tga", tga), LOADED);
    EXPECT_EQ(image.origWidth, 1);
    // The match is case-sensitive, so PIC.TGA is as unknown as a name with no extension. The data
    // is a good TGA, which shows that the content is not consulted.
    struct {
        const char *name;
    } unknown[] = {{"PIC.TGA"}, {"pic"}, {"pic.jpg"}};
    for (const auto &c : unknown) {
        zavImage other;
        EXPECT_EQ(Load(other, c.name, tga),
                  std::string("zavImage::LoadFromFile(") + c.name + ") - Unknown file format");
        EXPECT_EQ(other.pixels, nullptr) << c.name;
    }
    // Empty data: nothing happens at all.
    printCapture_t prints;
    zavImage empty;
    // "pic" would be an unknown format, yet nothing is printed: the length is looked at before the
    // name.
    empty.LoadFromBuffer("pic", tga.data(), 0);
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(prints.Text(), "");
}

TEST(ImageLoad, FromThePackages) {
    tgaHeader_t header;
    header.width = 3;
    // b.txt contains the same good TGA as a.tga, so its refusal can come only from its name.
    const zavBytes zip = MakeStoredZip({{"textures/a.tga", MakeTGA(header, zavBytes(9, 4))},
                                        {"textures/empty.tga", {}},
                                        {"textures/b.txt", MakeTGA(header, zavBytes(9, 4))}});
    ASSERT_TRUE(zavPakFile::LoadZipBuffer("images.zpf", zip.data(), int(zip.size())));
    {
        zavImage image;
        image.LoadFromFile("textures/a.tga");
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.origWidth, 3);
        EXPECT_STREQ(image.fileName, "textures/a.tga");
    }
    // An empty entry is treated like a missing one: no picture and no message.
    for (const char *silent : {"textures/missing.tga", "textures/empty.tga"}) {
        printCapture_t prints;
        zavImage image;
        image.LoadFromFile(silent);
        EXPECT_EQ(image.pixels, nullptr) << silent;
        EXPECT_EQ(prints.Text(), "") << silent;
    }
    {
        printCapture_t prints;
        zavImage image;
        image.LoadFromFile("textures/b.txt");
        EXPECT_EQ(image.pixels, nullptr);
        // Read through printCapture_t, so the line end is part of the text here.
        EXPECT_EQ(prints.Text(), "zavImage::LoadFromFile(textures/b.txt) - Unknown file format\n");
    }
    {
        zavImage image;
        const std::string msg = zavCatchFatal([&] { image.LoadFromFile("textures/a.tga.bmp.png"); });
        EXPECT_EQ(msg, "<no fatal error>");  // absent: silent
    }
    // Unmounts the archive, which would otherwise still answer lookups in later tests.
    zavPakFile::Shutdown();
}

// ---- Writing PNG ----

namespace {

// Writes to a temporary file that vanishes when closed and reads it back. An empty result means
// that no file could be made or that the reading fell short, while ok reports on the writing.
zavBytes WriteToBytes(const zavImage &image, bool *ok) {
    FILE *f = std::tmpfile();
    if (f == nullptr) {
        *ok = false;
        return {};
    }
    *ok = image.WritePNG(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // C requires a seek or rewind between writing and reading the same stream; this one also
    // returns to the first byte.
    std::rewind(f);
    // ftell gives -1 on failure, which is turned into an empty buffer and not into a huge size.
    zavBytes bytes(size_t(size > 0 ? size : 0));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        bytes.clear();
    }
    std::fclose(f);
    return bytes;
}

}  // namespace

TEST(ImageWritePNG, RoundTripPutsTheLastBufferRowOnTop) {
    for (int type : {IMAGE_RGBA, IMAGE_RGB}) {
        zavImage image;
        image.width = image.origWidth = 3;
        image.height = image.origHeight = 2;
        image.colorType = type;
        image.AllocPixels();
        const int rowBytes = 3 * image.BytesPerPixel();
        for (int i = 0; i < rowBytes * 2; i++) {
            // At most 24 bytes, so the largest value is 23 * 11 + 1 = 254. No value repeats, and a
            // misplaced byte is seen.
            image.pixels[i] = uint8_t(i * 11 + 1);
        }
        bool ok = false;
        const zavBytes png = WriteToBytes(image, &ok);
        ASSERT_TRUE(ok) << type;
        zavImage back;
        ASSERT_EQ(Load(back, "back.png", png), LOADED) << type;
        EXPECT_EQ(back.colorType, type);
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        // The writer starts with the last buffer row and the reader keeps the file's order, so a
        // round trip swaps the two rows.
        EXPECT_EQ(0, std::memcmp(back.pixels, image.pixels + rowBytes, size_t(rowBytes))) << type;
        EXPECT_EQ(0, std::memcmp(back.pixels + rowBytes, image.pixels, size_t(rowBytes))) << type;
    }
}

TEST(ImageWritePNG, FailuresAreReportedNotFatal) {
    zavImage empty;
    printCapture_t prints;
    // Starts as true, so the false checked below has to come from the call.
    bool ok = true;
    EXPECT_EQ(zavCatchFatal([&] { ok = empty.WritePNG(stdout); }), "<no fatal error>");
    EXPECT_FALSE(ok);
    EXPECT_EQ(prints.Text(), "zavImage::WritePNG: nothing to write\n");

    zavImage image;
    // Alloc zeroes the pixels, so the PNG made from them is very small and may fit whole in a
    // stream's buffer. An error may then appear no sooner than the flush, and WritePNG has to
    // report that as well.
    image.Alloc(64, 64);
    // A stream opened for reading refuses every write.
    zavScratchDir dir("zavimage");
    ASSERT_TRUE(dir.Made());
    const std::string path = dir / "image_write_ro.png";
    { std::ofstream(path) << "x"; }
    FILE *readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(zavCatchFatal([&] { ok = image.WritePNG(readOnly); }), "<no fatal error>");
    EXPECT_FALSE(ok);
    std::fclose(readOnly);
    std::remove(path.c_str());
    // A full disk.
    if (FILE *full = std::fopen("/dev/full", "wb")) {
        // Set again, because the read-only case left it false. On a system without /dev/full this
        // block is passed over.
        ok = true;
        EXPECT_EQ(zavCatchFatal([&] { ok = image.WritePNG(full); }), "<no fatal error>");
        EXPECT_FALSE(ok);
        std::fclose(full);
    }
}

// ---- Flipping, blitting, allocating ----

TEST(ImageEdit, FlipVerticalSwapsRowsAndKeepsAMiddleRow) {
    zavImage none;
    // Flipping an image without pixels does nothing and allocates nothing.
    none.FlipVertical();
    EXPECT_EQ(none.pixels, nullptr);

    struct {
        int height;
        std::vector<int> after;  // first byte of each row
    } cases[] = {{1, {0}}, {2, {1, 0}}, {3, {2, 1, 0}}, {4, {3, 2, 1, 0}}};
    for (const auto &c : cases) {
        zavImage image;
        image.Alloc(2, c.height);
        for (int y = 0; y < c.height; y++) {
            // Two RGBA pixels make a row of 8 bytes, filled with the row's own number so that its
            // origin can be read after the flip.
            std::fill(image.pixels + y * 8, image.pixels + y * 8 + 8, uint8_t(y));
        }
        image.FlipVertical();
        for (int y = 0; y < c.height; y++) {
            EXPECT_EQ(Pixel(image, 1, y), std::vector<int>(4, c.after[size_t(y)])) << c.height << "/" << y;
        }
    }
}

TEST(ImageEdit, BlitKeepsEarlierCopiesAndSetsAlpha) {
    zavImage sheet;
    // The sheet starts zeroed. An alpha of 0 marks a pixel no copy has claimed, and that is what
    // the next blits depend on.
    sheet.Alloc(4, 4);
    zavImage rgb;
    rgb.width = rgb.origWidth = 2;
    rgb.height = rgb.origHeight = 2;
    rgb.colorType = IMAGE_RGB;
    rgb.AllocPixels();
    std::fill(rgb.pixels, rgb.pixels + 12, uint8_t(9));
    // Covers (1, 1) to (2, 2). An RGB source has no alpha, so the copied pixels are made opaque.
    zavImage::Blit(sheet, rgb, 1, 1);
    EXPECT_EQ(Pixel(sheet, 1, 1), (std::vector<int>{9, 9, 9, 255}));
    EXPECT_EQ(Pixel(sheet, 2, 2), (std::vector<int>{9, 9, 9, 255}));
    EXPECT_EQ(Pixel(sheet, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(sheet, 3, 3), (std::vector<int>{0, 0, 0, 0}));

    zavImage rgba;
    rgba.Alloc(2, 2);
    for (int i = 0; i < 4; i++) {
        uint8_t *p = rgba.pixels + i * 4;
        p[0] = p[1] = p[2] = 5;
        // The first pixel is transparent and the other three have alpha 100, so both outcomes can
        // be checked with one source.
        p[3] = i == 0 ? 0 : 100;
    }
    // Source pixel 0 falls on (2, 2), already opaque from the first blit, and is dropped; the
    // other three land on unclaimed pixels.
    zavImage::Blit(sheet, rgba, 2, 2);
    EXPECT_EQ(Pixel(sheet, 2, 2), (std::vector<int>{9, 9, 9, 255}));  // earlier copy wins
    EXPECT_EQ(Pixel(sheet, 3, 2), (std::vector<int>{5, 5, 5, 100}));
    EXPECT_EQ(Pixel(sheet, 3, 3), (std::vector<int>{5, 5, 5, 100}));

    // A zero source alpha copies the colour but leaves the alpha at 0.
    zavImage::Blit(sheet, rgba, 0, 0);
    EXPECT_EQ(Pixel(sheet, 0, 0), (std::vector<int>{5, 5, 5, 0}));

    // An RGB destination takes every copy.
    zavImage flat;
    flat.width = flat.origWidth = 2;
    flat.height = flat.origHeight = 2;
    flat.colorType = IMAGE_RGB;
    flat.AllocPixels();
    zavImage::Blit(flat, rgb, 0, 0);
    // Three bytes a pixel leave no room for an alpha to record the first copy, so the 5s replace
    // the 9s.
    zavImage::Blit(flat, rgba, 0, 0);
    EXPECT_EQ(Pixel(flat, 1, 1), (std::vector<int>{5, 5, 5}));
}

TEST(ImageEdit, BlitOutsideTheDestinationIsAFailedCheck) {
    zavImage sheet;
    sheet.Alloc(4, 4);
    zavImage tile;
    tile.Alloc(2, 2);
    // 3 + 2 = 5 passes the sheet's width of 4; the next line does the same for the height.
    EXPECT_FATAL(zavImage::Blit(sheet, tile, 3, 0), "Assertion failed: ");
    EXPECT_FATAL(zavImage::Blit(sheet, tile, 0, 3), "Assertion failed: ");
    EXPECT_FATAL(zavImage::Blit(sheet, tile, -1, 0), "Assertion failed: ");
    // INT_MAX + 2 does not fit an int, so the bounds check has to hold without trusting that sum.
    EXPECT_FATAL(zavImage::Blit(sheet, tile, INT_MAX, 0), "Assertion failed: ");
    zavImage::Blit(sheet, tile, 2, 2);  // fits exactly
}

TEST(ImageEdit, AllocAndAllocPixels) {
    zavImage image;
    EXPECT_EQ(image.colorType, IMAGE_RGBA);
    EXPECT_EQ(image.pixels, nullptr);
    image.Alloc(5, 3);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.origWidth, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.origHeight, 3);
    EXPECT_EQ(image.colorType, IMAGE_RGBA);
    // 5 * 3 pixels of 4 bytes are 60. Alloc keeps 5 x 3 as asked, with no padding to powers of
    // two.
    EXPECT_EQ(size_t(std::count(image.pixels, image.pixels + 60, 0)), 60u);

    // AllocPixels takes its size from the fields, so the format has to be set first. Three bytes a
    // pixel give 45.
    image.colorType = IMAGE_RGB;
    image.AllocPixels();  // replaces the old buffer
    EXPECT_EQ(size_t(std::count(image.pixels, image.pixels + 45, 0)), 45u);
    EXPECT_EQ(image.BytesPerPixel(), 3);
}

// ---- Outside corpora: every file loads or is refused, never crashes ----

namespace {

std::string CorpusDir() {
    // The variable, when set, is used as it is and replaces the default place entirely.
    if (const char *env = std::getenv("ZAV_CORPUS")) {
        return env;
    }
    // The corpora sit beside the checkout.
    const std::string path = ZAV_SOURCE_DIR;
    return path + "/../shared/corpus";
}

// extension must be four characters long, dot included, because the last four of the name are
// compared, in exact case. A directory that cannot be opened gives an empty list, which the
// callers turn into a skip.
std::vector<std::string> ListFiles(const std::string &dir, const char *extension) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    // readdir promises no order, so sorting makes runs and their messages repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

zavBytes ReadFile(const std::string &path) {
    // A file that cannot be opened gives no bytes rather than an error.
    std::ifstream in(path, std::ios::binary);
    return zavBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a corpus file; the fatal message, or LOADED.
std::string LoadCorpusFile(zavImage &image, const std::string &path) {
    const zavBytes data = ReadFile(path);
    return Load(image, path.c_str(), data);
}

// Away from CI a checkout without the corpora skips their replay; under CI
// (CI=true) a missing corpus is a failure, so the replay can never be lost
// quietly.
bool SamePicture(const zavImage &a, const zavImage &b) {
    // Size and format are compared first, so that the byte count taken from a is right for b too
    // when memcmp runs.
    return a.width == b.width && a.height == b.height && a.colorType == b.colorType &&
           std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height * a.BytesPerPixel()) == 0;
}

}  // namespace

TEST(ImageCorpus, PngSuiteFilesLoadOrAreRefusedWithoutCrashing) {
    const std::string dir = CorpusDir() + "/pngsuite/png";
    const std::vector<std::string> files = ListFiles(dir, ".png");
    if (files.empty()) {
        ZAV_SKIP() << "no PngSuite at " << dir;
    }
    int loaded = 0;
    for (const std::string &name : files) {
        zavImage image;
        const std::string msg = LoadCorpusFile(image, dir + "/" + name);
        // Names: three letters, n or i (interlace), the colour type, ...; x* files are corrupt.
        const char colourType = name.size() > 4 ? name[4] : '?';
        if (name[0] == 'x') {
            EXPECT_NE(msg, LOADED) << name;
        } else if (colourType == '3') {
            EXPECT_EQ(msg.rfind("Paletted PNGs is not yet supported (", 0), 0u) << name << ": " << msg;
        } else {
            ASSERT_EQ(msg, LOADED) << name;
            EXPECT_GT(image.width, 0) << name;
            EXPECT_EQ(image.width, image.origWidth) << name;
            loaded++;
        }
        if (msg != LOADED) {
            EXPECT_EQ(image.pixels, nullptr) << name;
        }
    }
    // A lower bound, so the test cannot pass on a folder where nearly all files are refused.
    EXPECT_GT(loaded, 50);
    // Interlaced files decode to the same pixels as their plain twins.
    int pairs = 0;
    for (const std::string &name : files) {
        // The twin's name differs in the fourth letter alone: basi0g01.png pairs with
        // basn0g01.png. Paletted files are left out because they are refused and have no pixels to
        // compare.
        if (name.compare(0, 4, "basi") == 0 && name[4] != '3') {
            zavImage interlaced, plain;
            ASSERT_EQ(LoadCorpusFile(interlaced, dir + "/" + name), LOADED) << name;
            ASSERT_EQ(LoadCorpusFile(plain, dir + "/basn" + name.substr(4)), LOADED) << name;
            EXPECT_TRUE(SamePicture(interlaced, plain)) << name;
            pairs++;
        }
    }
    EXPECT_GT(pairs, 5);
}

TEST(ImageCorpus, BmpSuiteFilesLoadOrAreRefusedWithoutCrashing) {
    const std::string dir = CorpusDir() + "/bmpsuite";
    int files = 0;
    int loaded = 0;
    // A file may load or be refused in any of the four folders; what is checked is that pixels go
    // with the one and a message with the other.
    for (const char *sub : {"g", "q", "b", "x"}) {
        for (const std::string &name : ListFiles(dir + "/" + sub, ".bmp")) {
            zavImage image;
            const std::string msg = LoadCorpusFile(image, dir + "/" + sub + "/" + name);
            files++;
            if (msg == LOADED) {
                loaded++;
                EXPECT_NE(image.pixels, nullptr) << name;
                // The buffer may be wider than the picture, since widths are padded to a power of
                // two.
                EXPECT_GE(image.width, image.origWidth) << name;
            } else {
                EXPECT_EQ(image.pixels, nullptr) << name;
                EXPECT_FALSE(msg.empty()) << name;
            }
        }
    }
    // Decided after the loop, once it is known that none of the folders held a file.
    if (files == 0) {
        ZAV_SKIP() << "no BMP Suite at " << dir;
    }
    EXPECT_GT(loaded, 0);
    // The same picture as 24 and 32 bits a pixel (rows of 381 bytes padded to 384).
    zavImage rgb24, rgb32;
    ASSERT_EQ(LoadCorpusFile(rgb24, dir + "/g/rgb24.bmp"), LOADED);
    ASSERT_EQ(LoadCorpusFile(rgb32, dir + "/g/rgb32.bmp"), LOADED);
    EXPECT_EQ(rgb24.origWidth, 127);
    EXPECT_EQ(rgb24.origHeight, 64);
    EXPECT_EQ(rgb24.width, 128);
    // Counted instead of checked pixel by pixel, so a mismatch gives one failure and not up to 127
    // * 64 = 8128.
    int differences = 0;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 127; x++) {
            // At works out the address with each image's own pixel size, 3 or 4 bytes. Comparing 3
            // bytes leaves out the alpha of the 32-bit file.
            differences += std::memcmp(At(rgb24, x, y), At(rgb32, x, y), 3) != 0;
        }
    }
    EXPECT_EQ(differences, 0);
}
